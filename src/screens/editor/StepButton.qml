import QtQuick
import Vantelo

// A round minus or plus button of a stepper.
TapButton {
    id: control

    property string iconName: "add"

    implicitWidth: 32
    implicitHeight: 32
    radius: 16
    fill: Theme.pressedFill
    borderColor: Theme.fieldBorder
    contentItem: Icon {
        name: control.iconName
        size: 18
        color: control.enabled ? Theme.text : Theme.disabledText
    }
}
