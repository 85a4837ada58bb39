import QtQuick
import Vantelo

// A Material icon by name ("home", "school", "event", "person" …).
Text {
    property string name
    property real size: 24

    text: name
    font.family: Theme.iconFamily
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.NativeRendering
}
