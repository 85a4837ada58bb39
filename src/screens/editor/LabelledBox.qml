import QtQuick
import Vantelo

// A drop-down with its name on the top edge of the box, as outlined inputs show it.
Item {
    id: box

    property string label
    default property alias content: holder.data

    implicitHeight: 48

    Item {
        id: holder
        anchors.fill: parent
    }
    Rectangle {
        x: 10
        y: -8
        width: caption.implicitWidth + 8
        height: 16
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
