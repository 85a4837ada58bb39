import QtQuick
import Vantelo

// A 40 × 40 rounded tile in the accent at 10 % with a back arrow in the accent;
// a tap closes the screen.
AppButton {
    id: button

    property color accent: Theme.indigo

    implicitWidth: 40
    implicitHeight: 40
    padding: 0
    Accessible.name: "返回"
    contentItem: Icon {
        name: "arrow_back_ios_new"
        size: 20
        color: button.accent
    }
    background: Rectangle {
        radius: 12
        color: Qt.rgba(button.accent.r, button.accent.g, button.accent.b, button.down ? 0.2 : 0.1)
    }
    onClicked: Navigator.pop()
}
