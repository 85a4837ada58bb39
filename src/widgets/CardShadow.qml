import QtQuick
import Vantelo

// The light shadow under a white card: a soft edge a little below it.
Item {
    id: shadow

    property real radius: 16

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: -3
        anchors.leftMargin: -1
        anchors.rightMargin: -1
        radius: shadow.radius + 1
        color: Theme.shadowFaint
    }
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: -1
        radius: shadow.radius
        color: Theme.shadow
    }
}
