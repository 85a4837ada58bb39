import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

Page {
    id: page

    ForgotPasswordScreenState { id: screenState }

    background: Rectangle { color: "white" }

    Flickable {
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
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                AppTextField {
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
                    Layout.alignment: Qt.AlignTop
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
                tint: "#2575FC"
                onClicked: screenState.back()
            }
        }
    }
}
