import QtQuick
import Vantelo

// Full-width outlined button, 50 high (taller when large text needs it):
// border and text in one colour.
AppButton {
    id: button

    property color tint: Theme.accent

    implicitHeight: Math.max(50, implicitContentHeight + 16)
    font.pixelSize: Theme.sp(16)
    contentItem: Text {
        text: button.text
        font: button.font
        color: button.tint
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 12
        color: button.down ? Qt.rgba(button.tint.r, button.tint.g, button.tint.b, 0.08) : "transparent"
        border.color: button.tint
        border.width: button.visualFocus ? 3 : 1.5
    }
}
