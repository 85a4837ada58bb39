import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

Page {
    id: page
    // What a screen reader calls the page.
    title: "登录"

    LoginScreenState { id: screenState }

    // Enter anywhere in the form signs in, as the button would, when it can be pressed.
    Keys.onReturnPressed: if (loginButton.enabled) loginButton.clicked()
    Keys.onEnterPressed: if (loginButton.enabled) loginButton.clicked()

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
            y: 48
            width: page.width - 48
            spacing: 0

            AuthHeader {
                Layout.alignment: Qt.AlignHCenter
                subtitle: "登录您的账号"
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 32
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
                    AgreementRow {
                        Layout.fillWidth: true
                        checked: screenState.agreementAccepted
                        onToggled: value => screenState.agreementAccepted = value
                        onLinkTapped: title => termsDialog.openDocument(title)
                    }
                    PrimaryButton {
                        id: loginButton
                        Layout.fillWidth: true
                        text: "登 录"
                        busy: screenState.loading
                        enabled: screenState.canSubmit
                        onClicked: screenState.login()
                    }
                }
            }

            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 20
                spacing: 0
                ReadableText { text: "还没有账号？"; color: Theme.mutedText; font.pixelSize: Theme.sp(14) }
                TextLinkButton {
                    text: "立即注册"
                    font.bold: true
                    tint: Theme.accent
                    Accessible.name: "立即注册新账号"
                    onClicked: screenState.openRegister()
                }
                Item { implicitWidth: 8 }
                TextLinkButton {
                    text: "忘记密码？"
                    tint: Theme.mutedText
                    Accessible.name: "忘记密码，重置密码"
                    onClicked: screenState.openForgotPassword()
                }
            }
        }
    }

    LazyTermsDialog { id: termsDialog }
}
