import QtQuick
import QtQuick.Controls
import Vantelo

// Short messages at the bottom of the screen; a new one replaces the old.
// The bar is an alert: a screen reader says each message as it appears.
Item {
    id: root

    property string text
    property color background: Theme.snackBar
    property bool floating: false
    property string icon

    function show(message: string, tint: color, durationMs: int, isFloating: bool, iconName: string) {
        root.text = message
        root.icon = iconName
        root.background = tint.valid ? tint : Theme.snackBar
        root.floating = isFloating
        hideTimer.interval = durationMs
        hideTimer.restart()
        // Hidden first: a message that replaces another appears anew.
        root.visible = false
        root.visible = true
    }

    visible: false
    height: bar.height + (floating ? 24 : 0)
    z: 1000

    Rectangle {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: root.floating ? 12 : 0
        height: label.implicitHeight + 28
        radius: root.floating ? 8 : 0
        color: root.background
        Accessible.role: Accessible.AlertMessage
        Accessible.name: root.text

        Icon {
            id: leadingIcon
            visible: root.icon.length > 0
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            name: root.icon
            size: 20
            color: "white"
        }
        Text {
            id: label
            anchors.fill: parent
            anchors.leftMargin: leadingIcon.visible ? 48 : 16
            anchors.rightMargin: 16
            verticalAlignment: Text.AlignVCenter
            text: root.text
            color: "white"
            font.pixelSize: Theme.sp(14)
            wrapMode: Text.Wrap
        }
    }

    Timer {
        id: hideTimer
        onTriggered: root.visible = false
    }
}
