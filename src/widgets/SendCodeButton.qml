import QtQuick
import Vantelo

// "发送验证码" / "重新发送(59s)", 48 high: blue while it can send, grey while counting down.
AppButton {
    id: button

    implicitHeight: 48
    implicitWidth: 116
    font.pixelSize: Theme.sp(14)
    contentItem: Text {
        text: button.text
        font: button.font
        color: button.enabled ? "white" : "#757575"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitHeight: 48
        radius: 10
        color: button.enabled ? Theme.accent : Theme.divider
        border.width: button.visualFocus ? 3 : 0
        border.color: Theme.accentDeep
    }
}
