import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

// A rounded text field of the event form with its validator message underneath.
// The text is the field's own: the owner gives the starting text and hears every edit.
// Enter moves on to the next field; the form is sent only by its button.
ColumnLayout {
    id: root

    property alias text: field.text
    property alias placeholderText: field.placeholderText
    property alias field: field
    property string errorText
    property string accessibleName
    property int fieldHeight: 48
    signal edited(string text)

    spacing: 4

    TextField {
        id: field
        Layout.fillWidth: true
        Layout.preferredHeight: root.fieldHeight
        topInset: 0
        bottomInset: 0
        leftPadding: 14
        rightPadding: 14
        topPadding: 0
        bottomPadding: 0
        verticalAlignment: TextInput.AlignVCenter
        font.pixelSize: Theme.sp(15)
        color: Theme.text
        placeholderTextColor: Theme.promptText
        selectByMouse: true
        Accessible.role: Accessible.EditableText
        Accessible.name: root.accessibleName
        EnterKey.type: Qt.EnterKeyNext
        Keys.onReturnPressed: event => FormKeys.next(field, event)
        Keys.onEnterPressed: event => FormKeys.next(field, event)
        onTextEdited: root.edited(text)
        background: Rectangle {
            radius: 12
            color: Theme.fieldFill
            border.width: field.activeFocus ? 1.5 : 1
            border.color: root.errorText.length > 0 ? Theme.errorText : (field.activeFocus ? Theme.accent : Theme.fieldBorder)
        }
    }
    ReadableText {
        alert: true
        visible: root.errorText.length > 0
        Layout.leftMargin: 12
        text: root.errorText
        color: Theme.errorText
        font.pixelSize: Theme.sp(12)
    }
}
