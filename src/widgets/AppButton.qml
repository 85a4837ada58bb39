import QtQuick
import QtQuick.Controls

// The base of every button of the app. Material draws a button 6 px inside
// its size on each side and in capitals; here the size set is the size seen
// and the text shows as written. PrimaryButton, OutlinedButton, TextLinkButton,
// SendCodeButton and FloatingActionButton build on it.
Button {
    id: control

    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0
    font.capitalization: Font.MixedCase
    Accessible.role: Accessible.Button
    Accessible.name: control.text
    Accessible.onPressAction: control.clicked()
    // Qt 6.4 reports no disabled state to screen readers (and QML cannot
    // set one): the description says it.
    property string stateDescription: control.enabled ? "" : "暂不可用"
    Accessible.description: control.stateDescription
    // Space presses a button; Enter does too on the desktop, so that Enter on
    // a focused button never reaches the form around it.
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
}
