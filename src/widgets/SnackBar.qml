import QtQuick
import QtQuick.Controls
import Vantelo

// Short messages at the bottom of the screen; a new one replaces the old.
Item {
    id: root

    property string text
    property color background: "#323232"
    property bool floating: false

    function show(message: string, tint: color, durationMs: int, isFloating: bool) {
        root.text = message
        root.background = tint.valid ? tint : "#323232"
        root.floating = isFloating
        hideTimer.interval = durationMs
        hideTimer.restart()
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

        Text {
            id: label
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            verticalAlignment: Text.AlignVCenter
            text: root.text
            color: "white"
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
    }

    Timer {
        id: hideTimer
        onTriggered: root.visible = false
    }
}
