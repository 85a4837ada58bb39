import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

Page {
    id: page
    // What a screen reader calls the page.
    title: "重置密码"

    ForgotPasswordScreenState { id: screenState }

    // Enter anywhere in the form resets the password, as the button would, when it can be pressed.
    Keys.onReturnPressed: if (resetButton.enabled) resetButton.clicked()
    Keys.onEnterPressed: if (resetButton.enabled) resetButton.clicked()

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
            spacing: 16

            AuthHeader {
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 12
                subtitle: "重置您的密码"
            }
            ErrorBanner {
                Layout.fillWidth: true
                bordered: false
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
                placeholderText: "请输入新密码"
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
                placeholderText: "请再次输入新密码"
                secret: true
                showEye: true
                hidden: screenState.confirmationHidden
                text: screenState.confirmation
                errorText: screenState.confirmationError
                onEdited: value => screenState.confirmation = value
                onEyeClicked: screenState.toggleConfirmationHidden()
            }
            PrimaryButton {
                id: resetButton
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: "重置密码"
                busy: screenState.loading
                enabled: !screenState.loading
                onClicked: screenState.submit()
            }
            OutlinedButton {
                Layout.fillWidth: true
                text: "返回登录"
                tint: Theme.accent
                onClicked: screenState.back()
            }
        }
    }
}
