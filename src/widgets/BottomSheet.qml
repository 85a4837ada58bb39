import QtQuick
import QtQuick.Controls

// A modal sheet that slides up from the bottom: white, top corners rounded.
// A tap outside, a drag down or Esc dismisses it without a result.
Drawer {
    id: sheet

    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
    modal: true
    dragMargin: 0
    padding: 0

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: "white"
        }
        Rectangle { // squares off the bottom corners
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 16
            color: "white"
        }
    }
}
