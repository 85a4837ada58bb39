import QtQuick
import Vantelo

// A square floating button with an icon, 56 × 56 unless set otherwise.
AppButton {
    id: button

    property string iconName: "add"
    property color fill: Theme.accent
    property color iconColor: "white"
    property real radius: 16

    implicitWidth: 56
    implicitHeight: 56
    padding: 0
    contentItem: Icon { name: button.iconName; size: 28; color: button.iconColor }
    background: Rectangle {
        implicitWidth: 56
        implicitHeight: 56
        radius: button.radius
        color: button.down ? Qt.darker(button.fill, 1.1) : button.fill
        // A soft shadow under the button.
        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.topMargin: 3
            anchors.bottomMargin: -3
            radius: parent.radius
            color: Theme.accentShadow
        }
    }
}
