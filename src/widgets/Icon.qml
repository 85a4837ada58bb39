import QtQuick
import Vantelo

// A Material icon by name ("home", "school", "event", "person" …). The icon
// font's ligature names ("phone", "lock") mean nothing read aloud, so icons
// stay out of the accessibility tree; the control around one carries the name.
Text {
    property string name
    property real size: 24

    text: name
    font.family: Theme.iconFamily
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.NativeRendering
    Accessible.ignored: true
}
