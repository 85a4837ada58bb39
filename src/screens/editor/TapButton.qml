import QtQuick
import QtQuick.Controls
import Vantelo

// A button drawn by its user: no Material insets, Enter and Space press it,
// and a ring outside its shape shows keyboard focus.
AbstractButton {
    id: control

    property color fill: "transparent"
    property color borderColor: "transparent"
    property real radius: 8

    focusPolicy: Qt.StrongFocus
    padding: 0
    Accessible.role: Accessible.Button
    Accessible.name: control.text
    // A screen reader's press (or toggle, on the check-box-like chips) is a tap.
    Accessible.onPressAction: control.clicked()
    Accessible.onToggleAction: control.clicked()
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    background: Rectangle {
        radius: control.radius
        color: control.down ? Qt.darker(control.fill.a > 0 ? control.fill : Theme.pressedFill, 1.06) : control.fill
        border.width: control.borderColor.a > 0 ? 1 : 0
        border.color: control.borderColor
        FocusRing {
            shown: control.visualFocus
            cornerRadius: control.radius
        }
    }
}
