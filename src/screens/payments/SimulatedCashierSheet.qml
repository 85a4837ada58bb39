import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

// The development bridge's stand-in for the Alipay app: pays the order
// through the local service, or cancels.
Popup {
    id: cashier

    parent: Overlay.overlay
    width: parent ? parent.width : 390
    y: parent ? parent.height - height : 0
    padding: 20
    bottomPadding: 28
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    visible: SimulatedCashier.active
    Overlay.modal: Rectangle { color: Theme.scrim }

    // Esc and Back cancel, as leaving the Alipay app would.
    onClosed: {
        if (SimulatedCashier.active)
            SimulatedCashier.answer(false)
    }

    background: Rectangle {
        color: "white"
        radius: 20
        Rectangle { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom; height: 20; color: "white" }
    }

    ColumnLayout {
        width: parent.width
        spacing: 0

        RowLayout {
            spacing: 10
            Rectangle {
                implicitWidth: 36
                implicitHeight: 36
                radius: 8
                color: Theme.alipay
                // The logo.
                Accessible.role: Accessible.Graphic
                Accessible.name: "支付宝"
                Text { anchors.centerIn: parent; text: "支"; color: "white"; font.pixelSize: Theme.sp(20); font.bold: true }
            }
            ColumnLayout {
                spacing: 2
                ReadableText { heading: true; text: "支付宝收银台（模拟）"; font.pixelSize: Theme.sp(17); font.bold: true; color: Theme.title }
                ReadableText { text: "开发环境，由本地服务完成支付"; font.pixelSize: Theme.sp(12); color: Theme.hintText }
            }
        }
        ReadableText {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            text: "¥" + SimulatedCashier.amount
            font.pixelSize: Theme.sp(34)
            font.bold: true
            color: Theme.title
        }
        ReadableText {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 6
            text: "订单号 " + SimulatedCashier.orderNo
            font.pixelSize: Theme.sp(12)
            color: Theme.hintText
        }
        PayFilledButton {
            Layout.fillWidth: true
            Layout.topMargin: 28
            text: "模拟支付"
            fill: Theme.alipay
            Accessible.name: "模拟支付，完成付款"
            onClicked: SimulatedCashier.answer(true)
        }
        PayOutlinedButton {
            Layout.fillWidth: true
            Layout.topMargin: 12
            implicitHeight: 50
            text: "取消"
            Accessible.name: "取消支付"
            onClicked: SimulatedCashier.answer(false)
        }
    }
}
