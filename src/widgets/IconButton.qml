import QtQuick
import Vantelo

// A 40 × 40 button showing one icon; the name says what it does.
AppButton {
    id: button

    property string iconName
    property color iconColor: Theme.accent
    property real iconSize: 24

    implicitWidth: 40
    implicitHeight: 40
    padding: 0
    flat: true
    contentItem: Icon {
        name: button.iconName
        size: button.iconSize
        color: button.iconColor
        opacity: button.enabled ? 1 : 0.35
    }
    background: Rectangle {
        radius: 12
        color: button.down ? Qt.rgba(button.iconColor.r, button.iconColor.g, button.iconColor.b, 0.12) : "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.accent
    }
}
