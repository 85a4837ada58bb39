import QtQuick
import QtQuick.Layouts
import Vantelo

// A labelled value of the timing, reminder and custom cards; a tap on the value copies it.
// A screen reader reads label and value as one item, and presses it to copy.
RowLayout {
    id: item

    property string label
    property string value
    property string accessibleName
    property string accessibleDescription
    signal tapped()

    spacing: 8
    Accessible.role: Accessible.Button
    Accessible.name: item.accessibleName
    Accessible.description: item.accessibleDescription
    Accessible.onPressAction: item.tapped()

    Text {
        Layout.preferredWidth: 84
        Layout.alignment: Qt.AlignTop
        text: item.label
        font.pixelSize: Theme.sp(14)
        color: "#888888"
        wrapMode: Text.Wrap
    }
    Item {
        Layout.fillWidth: true
        implicitHeight: valueRow.implicitHeight

        RowLayout {
            id: valueRow
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 6
            Text {
                Layout.fillWidth: true
                text: item.value
                font.pixelSize: Theme.sp(14)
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
