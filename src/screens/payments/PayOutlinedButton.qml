import QtQuick
import QtQuick.Controls
import Vantelo

// Outlined button of the payment screens: the size set is the size seen, text as written.
Button {
    id: button
    Accessible.onPressAction: button.clicked()

    property color tint: Theme.secondaryText
    property color border: Theme.outline

    implicitHeight: 46
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0
    font.pixelSize: Theme.sp(15)
    font.capitalization: Font.MixedCase
    Accessible.role: Accessible.Button
    Accessible.name: button.text
    contentItem: Text {
        text: button.text
        font: button.font
        color: button.enabled ? button.tint : Theme.disabledText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitHeight: 46
        radius: 12
        color: button.down ? Theme.pressedWhite : "white"
        border.color: button.border
        border.width: 1
    }
}
