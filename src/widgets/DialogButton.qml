import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

// A filled dialog button, 44 high, shown at its own size and in mixed case.
Button {
    id: button
    Accessible.onPressAction: button.clicked()

    property color fill: Theme.neutralFill
    property color textColor: Theme.heading

    // Buttons side by side share the row equally.
    Layout.fillWidth: true
    Layout.preferredWidth: 1
    implicitHeight: 44
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0
    font.pixelSize: Theme.sp(15)
    font.bold: true
    font.capitalization: Font.MixedCase
    Accessible.role: Accessible.Button
    Accessible.name: button.text
    contentItem: Text {
        text: button.text
        font: button.font
        color: button.textColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 10
        color: button.fill
        opacity: button.down ? 0.85 : 1
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.indigo
    }
}
