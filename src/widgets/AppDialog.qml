import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

// A rounded modal dialog: an optional icon and the title, the content, and a
// row of buttons. Tapping outside closes it unless dismissible is false.
Popup {
    id: dialog

    property string heading
    property string iconName
    property color iconColor: Theme.text
    property bool dismissible: true
    property alias content: body.data
    property alias buttons: buttonRow.data

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: dismissible ? Popup.CloseOnPressOutside | Popup.CloseOnEscape : Popup.NoAutoClose
    width: Math.min(parent ? parent.width - 48 : 320, 340)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 24
    background: Rectangle { radius: 16; color: "white" }

    ColumnLayout {
        anchors.fill: parent
        spacing: 16
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.heading
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            visible: dialog.heading.length > 0
            Icon {
                visible: dialog.iconName.length > 0
                name: dialog.iconName
                size: 24
                color: dialog.iconColor
            }
            ReadableText {
                heading: true
                Layout.fillWidth: true
                text: dialog.heading
                color: Theme.heading
                font.pixelSize: Theme.sp(18)
                font.bold: true
                wrapMode: Text.Wrap
            }
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: 8
        }
        RowLayout {
            id: buttonRow
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 12
        }
    }
}
