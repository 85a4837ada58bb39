pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantelo

// Creates a QR order, shows its code and waits for the payment. Cannot be
// closed while an order is being polled; destroys itself once closed.
Popup {
    id: dialog

    readonly property color alipayBlue: Theme.alipay
    // Sections have a fixed width: the dialog is always 300 wide.
    readonly property real sectionWidth: width - 40
    // Emitted once: true only when the payment was confirmed.
    signal closedWith(bool paid)

    function show(product: var) {
        dialog.open()
        dialogState.begin(product)
    }

    width: 300
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    padding: 0
    modal: true
    focus: true
    // Never by tapping outside; Esc and Back only while no poller runs.
    closePolicy: dialogState.canClose ? Popup.CloseOnEscape : Popup.NoAutoClose
    Overlay.modal: Rectangle { color: Theme.scrimDark }

    AlipayQrDialogState {
        id: dialogState
        onCloseRequested: paid => {
            dialog.close()
            dialog.closedWith(paid)
            dialog.destroy(300)
        }
    }

    // Closed by Esc or Back: the state ends the dialog as the cross would.
    onClosed: dialogState.close()

    background: Rectangle { radius: 16; color: "white" }

    contentItem: ColumnLayout {
        spacing: 0

        // Title row; the cross only while no poller runs.
        RowLayout {
            Layout.preferredWidth: dialog.width - 28
            Layout.leftMargin: 20
            Layout.topMargin: 8
            implicitHeight: 48
            ReadableText {
                heading: true
                Layout.fillWidth: true
                text: "支付宝扫码支付"
                font.pixelSize: Theme.sp(17)
                font.bold: true
                color: Theme.title
            }
            ToolButton {
                id: closeButton
                Accessible.onPressAction: closeButton.clicked()
                visible: dialogState.canClose
                contentItem: Icon { name: "close"; color: Theme.secondaryText; size: 22 }
                Accessible.role: Accessible.Button
                Accessible.name: "关闭扫码支付"
                onClicked: dialogState.close()
            }
            Item { visible: !dialogState.canClose; implicitWidth: 48; implicitHeight: 48 }
        }

        // Creating the order.
        ColumnLayout {
            Layout.preferredWidth: dialog.sectionWidth
            Layout.fillWidth: false // nested layouts fill by default
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 20
            Layout.bottomMargin: 20
            visible: dialogState.view === AlipayQrDialogState.Creating
            spacing: 14
            BusyIndicator { Layout.alignment: Qt.AlignHCenter; running: parent.visible; Material.accent: dialog.alipayBlue }
            ReadableText { Layout.alignment: Qt.AlignHCenter; text: "正在生成订单…"; font.pixelSize: Theme.sp(14); color: Theme.secondaryText }
            Item { implicitHeight: 10 }
        }

        // Error view.
        ColumnLayout {
            Layout.preferredWidth: dialog.sectionWidth
            Layout.fillWidth: false
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 20
            Layout.bottomMargin: 20
            visible: dialogState.view === AlipayQrDialogState.Error
            spacing: 12
            Icon { Layout.alignment: Qt.AlignHCenter; name: "error"; size: 48; color: Theme.alertRed }
            ReadableText {
                Layout.fillWidth: true
                text: dialogState.errorText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Theme.sp(14)
                color: Theme.text
            }
            PayFilledButton {
                Layout.fillWidth: true
                Layout.topMargin: 8
                implicitHeight: 44
                text: "重试"
                fill: dialog.alipayBlue
                disabledFill: Theme.accentDisabled
                enabled: !dialogState.polling
                Accessible.name: "重试支付"
                onClicked: dialogState.retry()
            }
        }

        // Paid.
        ColumnLayout {
            Layout.preferredWidth: dialog.sectionWidth
            Layout.fillWidth: false
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 20
            Layout.bottomMargin: 20
            visible: dialogState.view === AlipayQrDialogState.Paid
            spacing: 12
            Icon { Layout.alignment: Qt.AlignHCenter; name: "check_circle"; size: 64; color: Theme.success }
            ReadableText { Layout.alignment: Qt.AlignHCenter; text: dialogState.paidText; font.pixelSize: Theme.sp(16); font.bold: true; color: Theme.title }
            Item { implicitHeight: 12 }
        }

        // The code and the wait.
        ColumnLayout {
            Layout.preferredWidth: dialog.sectionWidth
            Layout.fillWidth: false
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 20
            visible: dialogState.view === AlipayQrDialogState.Qr
            spacing: 0

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 224
                implicitHeight: 224
                radius: 8
                color: "white"
                border.color: Theme.qrBorder
                QrCode {
                    anchors.centerIn: parent
                    width: 200
                    height: 200
                    text: dialogState.qrPayload
                    Accessible.role: Accessible.Graphic
                    Accessible.name: "支付二维码"
                }
            }
            ReadableText {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 14
                text: dialogState.productLine
                font.pixelSize: Theme.sp(15)
                font.bold: true
                color: Theme.title
            }
            ReadableText {
                Layout.fillWidth: true
                Layout.topMargin: 6
                text: "请打开「支付宝」App 扫一扫完成支付"
                font.pixelSize: Theme.sp(13)
                color: Theme.secondaryText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap // large text takes two lines
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 14
                visible: !dialogState.timedOut
                spacing: 8
                BusyIndicator {
                    implicitWidth: 18
                    implicitHeight: 18
                    running: parent.visible && dialogState.polling
                    Material.accent: dialog.alipayBlue
                }
                ReadableText {
                    text: dialogState.waitingText
                    font.pixelSize: Theme.sp(13)
                    color: Theme.hintText
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 14
                visible: dialogState.timedOut
                spacing: 10
                PayOutlinedButton {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: 42
                    text: "关闭"
                    Accessible.name: "关闭扫码支付"
                    onClicked: dialogState.close()
                }
                PayFilledButton {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: 42
                    font.pixelSize: Theme.sp(14)
                    text: "我已支付，查询"
                    fill: dialog.alipayBlue
                    disabledFill: Theme.accentDisabled
                    enabled: !dialogState.polling
                    Accessible.name: "我已支付，查询支付结果"
                    onClicked: dialogState.queryAgain()
                }
            }
        }
    }
}
