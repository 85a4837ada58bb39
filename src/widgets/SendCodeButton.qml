import QtQuick
import QtQuick.Controls
import Vantelo

Button {
    id: button

    implicitHeight: 48
    implicitWidth: 116
    font.pixelSize: 14
    contentItem: Text {
        text: button.text
        font: button.font
        color: button.enabled ? "white" : "#757575"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 10
        color: button.enabled ? "#2575FC" : "#E0E0E0"
    }
}
