import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

// A rounded form field with a leading icon, an optional eye button and its
// validator message underneath.
ColumnLayout {
    id: root

    property alias text: field.text
    property alias placeholderText: field.placeholderText
    property alias inputMethodHints: field.inputMethodHints
    property alias maximumLength: field.maximumLength
    property string iconName
    property bool secret: false
    property bool hidden: true
    property bool showEye: false
    property string errorText
    // What a screen reader calls the field; the hint by default.
    property string accessibleName: field.placeholderText
    // Enter moves on to the next field instead of saying `accepted` (forms
    // of several fields, sent only by their button).
    property bool nextOnEnter: false
    signal eyeClicked()
    signal edited(string text)
    // Enter in the field.
    signal accepted()

    function clearFocus() { field.focus = false }
    function enterPressed(event: KeyEvent): void {
        if (root.nextOnEnter)
            FormKeys.next(field, event)
        else
            event.accepted = false // the field says `accepted`
    }

    spacing: 4

    TextField {
        id: field
        Layout.fillWidth: true
        Layout.preferredHeight: 52
        leftPadding: root.iconName.length > 0 ? 44 : 14
        rightPadding: root.showEye ? 44 : 14
        // Material keeps room for an underline below the text; this field has none.
        topPadding: 0
        bottomPadding: 0
        verticalAlignment: TextInput.AlignVCenter
        echoMode: root.secret && root.hidden ? TextInput.Password : TextInput.Normal
        font.pixelSize: Theme.sp(15)
        color: Theme.text
        placeholderTextColor: Theme.placeholder
        onTextEdited: root.edited(text)
        onAccepted: root.accepted()
        EnterKey.type: root.nextOnEnter ? Qt.EnterKeyNext : Qt.EnterKeyDefault
        Keys.onReturnPressed: event => root.enterPressed(event)
        Keys.onEnterPressed: event => root.enterPressed(event)
        Accessible.role: Accessible.EditableText
        Accessible.name: root.accessibleName
        // Qt 6.4 gives a screen reader no name for a field it marks as a
        // password (as one connects); the description says what it is instead.
        Accessible.description: root.secret ? root.accessibleName : ""
        background: Rectangle {
            radius: 12
            color: Theme.fieldFill
            border.width: field.activeFocus ? 1.5 : 1
            border.color: root.errorText.length > 0 ? Theme.errorText : (field.activeFocus ? Theme.accent : Theme.fieldBorder)
        }
        Icon {
            visible: root.iconName.length > 0
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            name: root.iconName
            size: 22
            color: Theme.placeholder
        }
        Icon {
            visible: root.showEye
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            name: root.hidden ? "visibility_off" : "visibility"
            size: 22
            color: Theme.placeholder
            MouseArea {
                anchors.fill: parent
                anchors.margins: -8
                Accessible.role: Accessible.Button
                Accessible.ignored: !root.showEye
                Accessible.name: root.hidden ? "显示密码" : "隐藏密码"
                Accessible.onPressAction: root.eyeClicked()
                onClicked: root.eyeClicked()
            }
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
