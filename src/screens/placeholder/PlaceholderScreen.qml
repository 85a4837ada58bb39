import QtQuick
import QtQuick.Controls
import Vantelo

// Stands for a screen that is not built yet: its title and a way back.
Page {
    id: page

    property bool showBack: true
    property var eventId
    property var event

    background: Rectangle { color: Theme.pageBackground }
    header: ToolBar {
        visible: page.showBack
        implicitHeight: 56
        background: Rectangle { color: "white" }
        ToolButton {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            contentItem: Icon { name: "arrow_back"; color: "black" }
            onClicked: Navigator.pop()
        }
        Label {
            anchors.centerIn: parent
            text: page.title
            font.pixelSize: 18
            font.bold: true
            color: "black"
        }
    }
    Label {
        anchors.centerIn: parent
        visible: !page.showBack
        text: page.title
        font.pixelSize: 20
        color: "#666666"
    }
}
