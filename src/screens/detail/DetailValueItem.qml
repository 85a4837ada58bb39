import QtQuick
import QtQuick.Layouts
import Vantelo

// A labelled value of the timing, reminder and custom cards; a tap on the value copies it.
RowLayout {
    id: item

    property string label
    property string value
    property string accessibleName
    signal tapped()

    spacing: 8

    Text {
        Layout.preferredWidth: 84
        Layout.alignment: Qt.AlignTop
        text: item.label
        font.pixelSize: 14
        color: "#888888"
        wrapMode: Text.Wrap
    }
    Item {
        Layout.fillWidth: true
        implicitHeight: valueRow.implicitHeight
        Accessible.role: Accessible.Button
        Accessible.name: item.accessibleName
        Accessible.onPressAction: item.tapped()

        RowLayout {
            id: valueRow
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 6
            Text {
                Layout.fillWidth: true
                text: item.value
                font.pixelSize: 14
                color: "#333333"
                wrapMode: Text.Wrap
            }
            Icon {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 2
                name: "content_copy"
                size: 14
                color: "#BBBBBB"
            }
        }
        TapHandler {
            onTapped: item.tapped()
        }
    }
}
