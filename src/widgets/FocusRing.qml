import QtQuick
import Vantelo

// The keyboard focus mark of a control drawn by its user: a ring just
// outside its shape, so it shows on a filled button of the ring's own colour
// too. Put it in the control's background and bind `shown` to visualFocus.
Rectangle {
    property bool shown: false
    property real cornerRadius: 8

    anchors.fill: parent
    anchors.margins: -3
    radius: cornerRadius + 3
    color: "transparent"
    border.width: 2
    border.color: Theme.focusRing
    visible: shown
}
