import QtQuick
import Vantelo

// A round minus or plus button of a stepper.
TapButton {
    id: control

    property string iconName: "add"

    implicitWidth: 32
    implicitHeight: 32
    radius: 16
    fill: "#F3F4F6"
    borderColor: "#E5E7EB"
    contentItem: Icon {
        name: control.iconName
        size: 18
        color: control.enabled ? "#333333" : "#BBBBBB"
    }
}
