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
}
