import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantelo

// Filled button of the payment screens, in the colour given and a lighter one
// when disabled; a white spinner replaces the label while busy. 50 high,
// taller when large text needs it.
Button {
    id: button
    Accessible.onPressAction: button.clicked()

    property bool busy: false
    property color fill: Theme.payIndigo
    property color disabledFill: Theme.payDisabled

    // The height at the usual text size.
    property real minimumHeight: 50

    implicitHeight: Math.max(minimumHeight, implicitContentHeight + 16)
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0
    font.pixelSize: Theme.sp(16)
    font.bold: true
    font.capitalization: Font.MixedCase
    Accessible.role: Accessible.Button
    Accessible.name: button.text
    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: Math.max(24, label.implicitHeight)
        Text {
            id: label
            anchors.centerIn: parent
            visible: !button.busy
            text: button.text
            font: button.font
            color: "white"
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: button.busy
            running: button.busy
            width: 24
            height: 24
            Material.accent: "white"
        }
    }
    background: Rectangle {
        radius: 12
        color: button.enabled || button.busy ? (button.down ? Qt.darker(button.fill, 1.1) : button.fill) : button.disabledFill
        FocusRing { shown: button.visualFocus; cornerRadius: 12 }
    }
}
