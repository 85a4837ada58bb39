import QtQuick
import QtQuick.Layouts
import Vantelo

// One name-and-value pair. The fields take their text from the entry once,
// when the card is made; after that every edit goes to the entry with this id.
Rectangle {
    id: card

    required property EventFormState formState
    required property var fieldId
    required property int index
    required property string fieldKey
    required property string fieldValue
    // The empty half of a half-typed pair, once a save was refused for it.
    required property string keyError
    required property string valueError

    implicitHeight: content.implicitHeight + 32
    radius: 14
    color: "white"
    border.color: Theme.cardBorder

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        z: -1
        radius: card.radius
        color: Theme.shadowRaised
    }

    TapButton {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 6
        implicitWidth: 36
        implicitHeight: 36
        radius: 18
        Accessible.name: "删除信息 " + (nameField.text.length > 0 ? nameField.text : card.index + 1)
        contentItem: Icon { name: "delete_outline"; size: 22; color: Theme.deleteIcon }
        onClicked: card.formState.removeCustomField(card.fieldId)
    }

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        anchors.rightMargin: 48
        spacing: 8

        ReadableText { text: "信息名"; font.pixelSize: Theme.sp(13); color: Theme.tertiaryText }
        EditorTextField {
            id: nameField
            Layout.fillWidth: true
            fieldHeight: 44
            placeholderText: "请输入信息名"
            accessibleName: "信息名"
            errorText: card.keyError
            Component.onCompleted: text = card.fieldKey
            onEdited: value => card.formState.updateCustomField(card.fieldId, "key", value)
        }
        ReadableText { text: "信息值"; font.pixelSize: Theme.sp(13); color: Theme.tertiaryText }
        EditorTextField {
            Layout.fillWidth: true
            fieldHeight: 44
            placeholderText: "请输入信息值"
            accessibleName: "信息值"
            errorText: card.valueError
            Component.onCompleted: text = card.fieldValue
            onEdited: value => card.formState.updateCustomField(card.fieldId, "value", value)
        }
    }
}
