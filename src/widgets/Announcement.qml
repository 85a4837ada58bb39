import QtQuick

// Says a short text to a screen reader without drawing it. Qt 6.4 has no
// call that announces; an alert that appears with a new name does reach the
// screen reader (AT-SPI: the name change, then "showing"). The alert leaves
// the accessibility tree again once it has been said.
Item {
    id: root

    property string message

    function say(text: string): void {
        // Hidden first, so that the same text said twice appears twice.
        root.visible = false
        root.message = text
        root.visible = true
        hideTimer.restart()
    }

    width: 1
    height: 1
    visible: false
    Accessible.role: Accessible.AlertMessage
    Accessible.name: root.message

    Timer {
        id: hideTimer
        interval: 8000
        onTriggered: root.visible = false
    }
}
