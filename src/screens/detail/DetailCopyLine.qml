import QtQuick
import QtQuick.Layouts
import Vantelo

// One line of the info card: an icon, the text and a copy mark; a tap copies.
Item {
    id: line

    property string icon
    property color iconColor: Theme.secondaryText
    property string text
    property bool emphasized: false
    property int maxLines: 0
    property string accessibleName
    property string accessibleDescription
    signal tapped()

    implicitHeight: row.implicitHeight + 8
    Accessible.role: Accessible.Button
    Accessible.name: line.accessibleName
    Accessible.description: line.accessibleDescription
    Accessible.onPressAction: line.tapped()

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Icon {
            visible: line.icon.length > 0
            Layout.alignment: Qt.AlignTop
            name: line.icon
            size: 18
            color: line.iconColor
        }
        Text {
            Layout.fillWidth: true
            text: line.text
            font.pixelSize: Theme.sp(line.emphasized ? 20 : 15)
            font.weight: line.emphasized ? Font.DemiBold : Font.Normal
            color: line.emphasized ? Theme.heading : Theme.text
            wrapMode: Text.Wrap
            maximumLineCount: line.maxLines > 0 ? line.maxLines : 1000
            elide: Text.ElideRight
        }
        Icon {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: line.emphasized ? 5 : 2
            name: "content_copy"
            size: 14
            color: Theme.disabledText
        }
    }

    TapHandler {
        onTapped: line.tapped()
    }
}
