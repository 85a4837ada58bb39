import QtQuick
import Vantelo

// A drop-down with its name on the top edge of the box, as outlined inputs
// show it. With large text the caption reaches into the box: the box grows
// and its content starts below the caption (captionOverlap).
Item {
    id: box

    property string label
    default property alias content: holder.data
    readonly property real captionOverlap: Math.max(0, captionBack.height / 2 - 6)

    implicitHeight: holder.children.length > 0 ? Math.max(48, holder.children[0].implicitHeight) : 48

    Item {
        id: holder
        anchors.fill: parent
    }
    Rectangle {
        id: captionBack
        x: 10
        y: -height / 2
        width: caption.implicitWidth + 8
        height: Math.max(16, caption.implicitHeight)
        color: "white"
        ReadableText {
            id: caption
            anchors.centerIn: parent
            text: box.label
            font.pixelSize: Theme.sp(12)
            color: Theme.accent
        }
    }
}
