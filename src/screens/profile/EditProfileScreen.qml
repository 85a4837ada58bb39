pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantelo

// Profile editing: "资料修改" (basic data and the account deletion) or
// "修改密码" (the password section alone).
Page {
    id: page

    property bool showProfileSection: true
    property bool showPasswordSection: false

    EditProfileScreenState {
        id: screenState
        showProfileSection: page.showProfileSection
        showPasswordSection: page.showPasswordSection
    }

    title: screenState.title
    background: Rectangle { color: Theme.pageBackground }

    // The buttons send the forms, or Ctrl+Enter anywhere on the page; Enter in
    // a field moves on to the next one.
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: page.StackView.status === StackView.Active
        onActivated: screenState.submit()
    }

    header: ToolBar {
        implicitHeight: 56
        background: Rectangle { color: Theme.indigo }
        ToolButton {
            id: backButton
            Accessible.onPressAction: backButton.clicked()
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            contentItem: Icon { name: "arrow_back"; color: "white" }
            Accessible.role: Accessible.Button
            Accessible.name: "返回"
            onClicked: Navigator.pop()
        }
        Label {
            anchors.centerIn: parent
            text: screenState.title
            color: "white"
            font.pixelSize: Theme.sp(18)
            font.bold: true
        }
    }

    component SectionCard: Rectangle {
        id: card
        property string heading
        property string iconName
        default property alias content: cardBody.data
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 40
        radius: 16
        color: "white"
        ColumnLayout {
            id: cardColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 20
            spacing: 16
            RowLayout {
                spacing: 8
                Icon { name: card.iconName; size: 22; color: Theme.indigo }
                ReadableText { heading: true; text: card.heading; color: Theme.heading; font.pixelSize: Theme.sp(17); font.bold: true }
            }
            ColumnLayout {
                id: cardBody
                Layout.fillWidth: true
                spacing: 14
            }
        }
    }

    component FieldLabel: ReadableText {
        color: Theme.formLabel
        font.pixelSize: Theme.sp(14)
        font.weight: Font.Medium
    }

    Flickable {
        id: flick
        Accessible.role: Accessible.Pane
        Accessible.onScrollDownAction: ScrollSteps.down(flick)
        Accessible.onScrollUpAction: ScrollSteps.up(flick)
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: flick.width - 32
            spacing: 16

            SectionCard {
                visible: screenState.showProfileSection
                heading: "基本资料"
                iconName: "person_outline"
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    FieldLabel { text: "用户名" }
                    AppTextField {
                        Layout.fillWidth: true
                        accessibleName: "用户名"
                        iconName: "person"
                        placeholderText: "请输入用户名"
                        text: screenState.username
                        errorText: screenState.usernameError
                        onEdited: value => screenState.username = value
                        nextOnEnter: true
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    FieldLabel { text: "邮箱" }
                    AppTextField {
                        Layout.fillWidth: true
                        accessibleName: "邮箱"
                        iconName: "email"
                        placeholderText: "请输入邮箱"
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        text: screenState.email
                        errorText: screenState.emailError
                        onEdited: value => screenState.email = value
                        nextOnEnter: true
                    }
                }
                PrimaryButton {
                    Layout.fillWidth: true
                    minimumHeight: 48
                    topInset: 0
                    bottomInset: 0
                    text: "保存资料"
                    fill: Theme.indigo
                    busy: screenState.loading
                    enabled: !screenState.loading
                    Accessible.role: Accessible.Button
                    Accessible.name: "保存资料"
                    onClicked: screenState.saveProfile()
                }
            }

            SectionCard {
                visible: screenState.showPasswordSection
                heading: "修改密码"
                iconName: "lock_outline"
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    FieldLabel { text: "原密码" }
                    AppTextField {
                        Layout.fillWidth: true
                        accessibleName: "原密码"
                        iconName: "lock"
                        placeholderText: "请输入原密码"
                        secret: true
                        showEye: true
                        hidden: screenState.oldPasswordHidden
                        text: screenState.oldPassword
                        onEdited: value => screenState.oldPassword = value
                        nextOnEnter: true
                        onEyeClicked: screenState.toggleOldPasswordHidden()
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    FieldLabel { text: "新密码" }
                    AppTextField {
                        Layout.fillWidth: true
                        accessibleName: "新密码"
                        iconName: "lock_reset"
                        placeholderText: "至少8位，含字母和数字"
                        secret: true
                        showEye: true
                        hidden: screenState.newPasswordHidden
                        text: screenState.newPassword
                        onEdited: value => screenState.newPassword = value
                        nextOnEnter: true
                        onEyeClicked: screenState.toggleNewPasswordHidden()
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    FieldLabel { text: "确认新密码" }
                    AppTextField {
                        Layout.fillWidth: true
                        accessibleName: "确认新密码"
                        iconName: "lock"
                        placeholderText: "请再次输入新密码"
                        secret: true
                        showEye: true
                        hidden: screenState.confirmationHidden
                        text: screenState.confirmation
                        onEdited: value => screenState.confirmation = value
                        nextOnEnter: true
                        onEyeClicked: screenState.toggleConfirmationHidden()
                    }
                }
                PrimaryButton {
                    Layout.fillWidth: true
                    minimumHeight: 48
                    topInset: 0
                    bottomInset: 0
                    text: "修改密码"
                    fill: Theme.danger
                    enabled: !screenState.loading
                    Accessible.role: Accessible.Button
                    Accessible.name: "修改密码"
                    onClicked: screenState.changePassword()
                }
            }

            // The deletion card.
            Rectangle {
                visible: screenState.showProfileSection
                Layout.fillWidth: true
                implicitHeight: dangerColumn.implicitHeight + 40
                radius: 16
                color: "white"
                border.color: Theme.dangerBorder
                border.width: 1
                ColumnLayout {
                    id: dangerColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 20
                    spacing: 12
                    RowLayout {
                        spacing: 8
                        Icon { name: "delete_outline"; size: 22; color: Theme.errorIcon }
                        ReadableText { heading: true; text: "注销账号"; color: Theme.errorIcon; font.pixelSize: Theme.sp(17); font.bold: true }
                    }
                    ReadableText {
                        Layout.fillWidth: true
                        text: "注销后账号及全部数据将被永久删除且无法恢复。"
                        color: Theme.slateText
                        font.pixelSize: Theme.sp(14)
                        wrapMode: Text.Wrap
                    }
                    Button {
                        id: deleteButton
                        Accessible.onPressAction: deleteButton.clicked()
                        Layout.fillWidth: true
                        // 48 high; taller when large text needs it.
                        implicitHeight: Math.max(48, implicitContentHeight + 12)
                        topInset: 0
                        bottomInset: 0
                        leftInset: 0
                        rightInset: 0
                        text: "永久注销账号"
                        font.pixelSize: Theme.sp(15)
                        font.capitalization: Font.MixedCase
                        enabled: !screenState.loading
                        Accessible.role: Accessible.Button
                        Accessible.name: "永久注销账号"
                        onClicked: screenState.confirmDeleteAccount()
                        contentItem: Item {
                            implicitWidth: deleteRow.implicitWidth
                            implicitHeight: deleteRow.implicitHeight
                            Row {
                                id: deleteRow
                                anchors.centerIn: parent
                                spacing: 6
                                Icon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "logout"
                                    size: 20
                                    color: deleteButton.enabled ? Theme.errorIcon : Theme.disabledFill
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: deleteButton.text
                                    font: deleteButton.font
                                    color: deleteButton.enabled ? Theme.errorIcon : Theme.disabledFill
                                }
                            }
                        }
                        background: Rectangle {
                            radius: 12
                            color: deleteButton.down ? Theme.dangerPressed : "white"
                            border.width: deleteButton.visualFocus ? 2 : 1.5
                            border.color: deleteButton.enabled ? Theme.errorIcon : Theme.disabledFill
                        }
                    }
                }
            }
        }
    }

    // First confirmation; a tap outside answers no.
    AppDialog {
        id: firstDeletionDialog
        objectName: "firstDeletionDialog"
        heading: "注销账号"
        iconName: "warning"
        iconColor: Theme.errorIcon
        visible: screenState.deletionStep === EditProfileScreenState.FirstConfirmation
        onClosed: {
            if (screenState.deletionStep === EditProfileScreenState.FirstConfirmation)
                screenState.answerFirstConfirmation(false)
        }
        content: [
            ReadableText {
                Layout.fillWidth: true
                text: "注销后将永久删除您的账号及全部数据，包括：\n\n"
                      + "• 账号信息（手机号、邮箱）\n• 所有生日/事件提醒\n• 短信与电话通知记录\n• 反馈记录\n\n"
                      + "此操作无法撤销，请谨慎操作。"
                color: Theme.bodyText
                font.pixelSize: Theme.sp(15)
                // A multiple of the text's size, not of the font's own (tall) line height.
                lineHeightMode: Text.FixedHeight
                lineHeight: Math.round(font.pixelSize * 1.25)
                wrapMode: Text.Wrap
            }
        ]
        buttons: [
            DialogButton {
                text: "取消"
                fill: Theme.neutralFill
                textColor: Theme.slateText
                onClicked: screenState.answerFirstConfirmation(false)
            },
            DialogButton {
                text: "确认注销"
                fill: Theme.errorIcon
                textColor: "white"
                onClicked: screenState.answerFirstConfirmation(true)
            }
        ]
    }

    // Second confirmation: the word "注销" typed.
    AppDialog {
        id: wordDialog
        objectName: "wordDialog"
        heading: "请输入“注销”以继续"
        visible: screenState.deletionStep === EditProfileScreenState.WordConfirmation
        onOpened: {
            wordField.text = ""
            wordField.forceActiveFocus()
        }
        onClosed: {
            if (screenState.deletionStep === EditProfileScreenState.WordConfirmation)
                screenState.answerWordConfirmation(false, "")
        }
        content: [
            TextField {
                id: wordField
                Layout.fillWidth: true
                // 48 high; taller when large text needs it.
                Layout.preferredHeight: Math.max(48, Math.ceil(wordLine.height) + 16)
                FontMetrics { id: wordLine; font: wordField.font }
                topInset: 0
                bottomInset: 0
                topPadding: 0
                bottomPadding: 0
                leftPadding: 14
                rightPadding: 14
                verticalAlignment: TextInput.AlignVCenter
                placeholderText: "请输入：注销"
                font.pixelSize: Theme.sp(15)
                Accessible.role: Accessible.EditableText
                Accessible.name: "输入注销以确认"
                onAccepted: screenState.answerWordConfirmation(true, wordField.text)
                background: Rectangle {
                    radius: 8
                    color: "white"
                    border.width: wordField.activeFocus ? 2 : 1
                    border.color: wordField.activeFocus ? Theme.errorIcon : Theme.disabledFill
                }
            }
        ]
        buttons: [
            DialogButton {
                text: "取消"
                fill: Theme.neutralFill
                textColor: Theme.slateText
                onClicked: screenState.answerWordConfirmation(false, "")
            },
            DialogButton {
                text: "永久删除"
                fill: Theme.errorIcon
                textColor: "white"
                onClicked: screenState.answerWordConfirmation(true, wordField.text)
            }
        ]
    }
}
