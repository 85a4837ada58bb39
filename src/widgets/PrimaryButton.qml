import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantelo

// Full-width filled button, 50 high; a small white spinner replaces the label while busy.
AppButton {
    id: button

    property bool busy: false
    property color fill: Theme.accent

    implicitHeight: 50
    stateDescription: button.busy ? "正在处理，请稍候" : button.enabled ? "" : "暂不可用"
    font.pixelSize: Theme.sp(16)
    font.bold: true
    contentItem: Item {
        implicitHeight: 24
        Text {
            anchors.centerIn: parent
            visible: !button.busy
            text: button.text
            font: button.font
            color: "white"
        }
        BusyIndicator {
            anchors.centerIn: parent
            Accessible.ignored: true // the button's description says it
            visible: button.busy
            running: button.busy
            width: 24
            height: 24
            Material.accent: "white"
        }
    }
    background: Rectangle {
        implicitHeight: 50
        radius: 12
        color: button.enabled || button.busy ? button.fill : Theme.disabledFill
        border.width: button.visualFocus ? 3 : 0
        border.color: Qt.darker(button.fill, 1.6)
    }
}
