import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

// A rounded form field with a leading icon, an optional eye button and its
// validator message underneath. When large text would cut the hint inside the
// empty field, the hint shows whole above it instead.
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
    // The hint is wider than the field's line: it shows above the field.
    readonly property bool hintAbove: hintPlace.above

    function clearFocus() { field.focus = false }
    function enterPressed(event: KeyEvent): void {
        if (root.nextOnEnter)
            FormKeys.next(field, event)
        else
            event.accepted = false // the field says `accepted`
    }

    spacing: 4

    TextMetrics { id: hintMetrics; font: field.font; text: field.placeholderText }
    // Where the hint goes is settled once the field has its width: while the
    // form around is still being laid out the field passes through narrower
    // widths, and moving it then would leave it out of place.
    QtObject {
        id: hintPlace
        property bool above: false
        readonly property bool fits: field.width <= 0 || field.placeholderText.length === 0
            || hintMetrics.advanceWidth <= field.width - field.leftPadding - field.rightPadding
        function settle(): void { hintPlace.above = !hintPlace.fits }
        onFitsChanged: Qt.callLater(hintPlace.settle)
    }
    FontMetrics { id: lineMetrics; font: field.font }

    TextField {
        id: field
        Layout.fillWidth: true
        Layout.topMargin: root.hintAbove ? hintLabel.implicitHeight + 6 : 0
        // 52 high; taller when large text needs it.
        Layout.preferredHeight: Math.max(52, Math.ceil(lineMetrics.height) + 16)
        leftPadding: root.iconName.length > 0 ? 44 : 14
        rightPadding: root.showEye ? 44 : 14
        // Material keeps room for an underline below the text; this field has none.
        topPadding: 0
        bottomPadding: 0
        verticalAlignment: TextInput.AlignVCenter
        echoMode: root.secret && root.hidden ? TextInput.Password : TextInput.Normal
        // The default mask (a full-width circle in the CJK font) runs into one
        // bar: a bullet with some room around each.
        passwordCharacter: "\u2022"
        font.letterSpacing: echoMode === TextInput.Password ? 3 : 0
        font.pixelSize: Theme.sp(15)
        color: Theme.text
        // Kept, unseen, while the hint shows above: the field stays as wide
        // as its hint wants to be, which rows beside it go by.
        placeholderTextColor: root.hintAbove ? "transparent" : Theme.promptText
        onTextEdited: root.edited(text)
        onAccepted: root.accepted()
        EnterKey.type: root.nextOnEnter ? Qt.EnterKeyNext : Qt.EnterKeyDefault
        Keys.onReturnPressed: event => root.enterPressed(event)
        Keys.onEnterPressed: event => root.enterPressed(event)
        Accessible.role: Accessible.EditableText
        Accessible.name: root.accessibleName
        // Qt 6.4 gives a screen reader no name for a field it marks as a
        // password (as one connects); the description says what it is instead.
        // A hint that is not the name is said after it.
        Accessible.description: {
            const hint = field.placeholderText !== root.accessibleName ? field.placeholderText : ""
            if (!root.secret)
                return hint
            return hint.length > 0 ? root.accessibleName + "，" + hint : root.accessibleName
        }
        background: Rectangle {
            radius: 12
            color: Theme.fieldFill
            border.width: field.activeFocus ? 1.5 : 1
            border.color: root.errorText.length > 0 ? Theme.errorText : (field.activeFocus ? Theme.accent : Theme.fieldBorder)
        }
        // The hint above the field. A child of the field, so that a screen
        // reader hears it once, with the field; a tap on it focuses the field.
        Text {
            id: hintLabel
            visible: root.hintAbove
            anchors.bottom: parent.top
            anchors.bottomMargin: 6
            x: 4
            width: parent.width - 8
            // Laid out only when shown: a hidden text still loads its glyphs.
            text: root.hintAbove ? field.placeholderText : ""
            color: Theme.slateText
            font.pixelSize: Theme.sp(13)
            wrapMode: Text.Wrap
            TapHandler { onTapped: field.forceActiveFocus() }
        }
        Icon {
            visible: root.iconName.length > 0
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            name: root.iconName
            size: 22
            color: Theme.promptText
        }
        Icon {
            visible: root.showEye
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            name: root.hidden ? "visibility_off" : "visibility"
            size: 22
            color: Theme.promptText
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
