import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

Page {
    id: page
    // What a screen reader calls the page.
    title: "注册"

    RegisterScreenState { id: screenState }

    // Enter anywhere in the form registers, as the button would, when it can be pressed.
    Keys.onReturnPressed: if (registerButton.enabled) registerButton.clicked()
    Keys.onEnterPressed: if (registerButton.enabled) registerButton.clicked()

    background: Rectangle { color: "white" }

    Flickable {
        id: scrollView
        Accessible.role: Accessible.Pane
        Accessible.onScrollDownAction: ScrollSteps.down(scrollView)
        Accessible.onScrollUpAction: ScrollSteps.up(scrollView)
        anchors.fill: parent
        contentHeight: column.implicitHeight + 80
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: 24
            y: 40
            width: page.width - 48
            spacing: 0

            AuthHeader {
                Layout.alignment: Qt.AlignHCenter
                subtitle: "创建新账号"
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 28
                implicitHeight: form.implicitHeight + 48
                radius: 16
                color: "white"
                border.color: Theme.dividerLight

                ColumnLayout {
                    id: form
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 24
                    spacing: 16

                    ErrorBanner {
                        Layout.fillWidth: true
                        message: screenState.errorMessage
                    }
                    AppTextField {
                        Layout.fillWidth: true
                        iconName: "phone"
                        placeholderText: "请输入手机号"
                        inputMethodHints: Qt.ImhDialableCharactersOnly
                        text: screenState.mobile
                        errorText: screenState.mobileError
                        onEdited: value => screenState.mobile = value
                    }
                    // Field and button side by side; the button goes below when large
                    // text would cut the field's hint.
                    GridLayout {
                        id: codeRow
                        Layout.fillWidth: true
                        columns: codeField.implicitWidth + 12 + sendCode.implicitWidth <= codeRow.width ? 2 : 1
                        columnSpacing: 12
                        rowSpacing: 12
                        AppTextField {
                            id: codeField
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            iconName: "sms"
                            placeholderText: "请输入验证码"
                            inputMethodHints: Qt.ImhDigitsOnly
                            text: screenState.code
                            errorText: screenState.codeError
                            onEdited: value => screenState.code = value
                        }
                        SendCodeButton {
                            id: sendCode
                            Layout.alignment: Qt.AlignTop
                            Layout.fillWidth: codeRow.columns === 1
                            Layout.topMargin: 2
                            text: screenState.sendCodeLabel
                            enabled: screenState.sendCodeEnabled
                            onClicked: screenState.sendSmsCode()
                        }
                    }
                    AppTextField {
                        Layout.fillWidth: true
                        iconName: "lock"
                        placeholderText: "请输入密码"
                        secret: true
                        showEye: true
                        hidden: screenState.passwordHidden
                        text: screenState.password
                        errorText: screenState.passwordError
                        onEdited: value => screenState.password = value
                        onEyeClicked: screenState.togglePasswordHidden()
                    }
                    AppTextField {
                        Layout.fillWidth: true
                        iconName: "lock"
                        placeholderText: "请再次输入密码"
                        secret: true
                        showEye: true
                        hidden: screenState.confirmationHidden
                        text: screenState.confirmation
                        errorText: screenState.confirmationError
                        onEdited: value => screenState.confirmation = value
                        onEyeClicked: screenState.toggleConfirmationHidden()
                    }
                    AgreementRow {
                        Layout.fillWidth: true
                        checked: screenState.agreementAccepted
                        onToggled: value => screenState.agreementAccepted = value
                        onLinkTapped: title => termsDialog.openDocument(title)
                    }
                    PrimaryButton {
                        id: registerButton
                        Layout.fillWidth: true
                        text: "注 册"
                        busy: screenState.loading
                        enabled: screenState.canSubmit
                        onClicked: screenState.submit()
                    }
                }
            }

            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 20
                spacing: 0
                ReadableText { text: "已有账号？"; color: Theme.mutedText; font.pixelSize: Theme.sp(14) }
                TextLinkButton {
                    text: "立即登录"
                    font.bold: true
                    tint: Theme.accent
                    Accessible.name: "立即登录，返回登录页面"
                    onClicked: screenState.openLogin()
                }
            }
        }
    }

    LazyTermsDialog { id: termsDialog }
}
