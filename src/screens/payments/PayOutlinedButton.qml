import QtQuick
import QtQuick.Controls
import Vantelo

// Outlined button of the payment screens: the size set is the size seen, text as written.
Button {
    id: button
    Accessible.onPressAction: button.clicked()

    property color tint: "#666666"
    property color border: "#DDDDDD"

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
        color: button.enabled ? button.tint : "#BBBBBB"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitHeight: 46
        radius: 12
        color: button.down ? "#F2F2F2" : "white"
        border.color: button.border
        border.width: 1
    }
}
