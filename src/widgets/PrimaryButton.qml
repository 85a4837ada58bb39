import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantelo

// Full-width filled button, 50 high (taller when large text needs it); a
// small white spinner replaces the label while busy.
AppButton {
    id: button

    property bool busy: false
    property color fill: Theme.accent
    // The height at the usual text size; large text makes the button taller.
    property real minimumHeight: 50

    implicitHeight: Math.max(minimumHeight, implicitContentHeight + 16)
    stateDescription: button.busy ? "正在处理，请稍候" : button.enabled ? "" : "暂不可用"
    font.pixelSize: Theme.sp(16)
    font.bold: true
    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: Math.max(24, label.implicitHeight)
        Text {
            id: label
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
        radius: 12
        color: button.enabled || button.busy ? button.fill : Theme.disabledFill
        border.width: button.visualFocus ? 3 : 0
        border.color: Qt.darker(button.fill, 1.6)
    }
}
