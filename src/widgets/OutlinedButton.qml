import QtQuick
import Vantelo

// Full-width outlined button, 50 high: border and text in one colour.
AppButton {
    id: button

    property color tint: Theme.accent

    implicitHeight: 50
    font.pixelSize: Theme.sp(16)
    contentItem: Text {
        text: button.text
        font: button.font
        color: button.tint
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitHeight: 50
        radius: 12
        color: button.down ? Qt.rgba(button.tint.r, button.tint.g, button.tint.b, 0.08) : "transparent"
        border.color: button.tint
        border.width: button.visualFocus ? 3 : 1.5
    }
}
