import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

// The outcome of a payment and what was bought.
Page {
    id: page
    // What a screen reader calls the page.
    title: "支付结果"

    property bool success: false
    property string message
    property string productTitle
    property string productPrice
    property string orderNo
    property string productType

    PaymentResultPageState {
        id: pageState
        success: page.success
        message: page.message
        productTitle: page.productTitle
        productPrice: page.productPrice
        orderNo: page.orderNo
        productType: page.productType
    }

    background: Rectangle { color: Theme.neutralFill }

    header: ToolBar {
        implicitHeight: 56
        background: Rectangle { color: "white" }
        ToolButton {
            id: backButton
            Accessible.onPressAction: backButton.clicked()
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            contentItem: Icon { name: "close"; color: Theme.title }
            Accessible.role: Accessible.Button
            Accessible.name: "关闭支付结果"
            onClicked: pageState.done()
        }
        Label {
            anchors.centerIn: parent
            text: page.title
            font.pixelSize: Theme.sp(18)
            font.bold: true
            color: Theme.title
        }
    }

    // A row of the order card; a screen reader reads it as "label value".
    component InfoRow: RowLayout {
        id: row
        property string label
        property string value
        property string reading
        property bool emphasised: false
        Layout.fillWidth: true
        Layout.topMargin: 14
        spacing: 12
        Accessible.role: Accessible.StaticText
        Accessible.name: row.reading
        Text { text: row.label; font.pixelSize: Theme.sp(14); color: Theme.hintText }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            text: row.value
            font.pixelSize: Theme.sp(row.emphasised ? 20 : 14)
            font.bold: row.emphasised
            color: Theme.title
            elide: Text.ElideMiddle
        }
    }

    Flickable {
        id: scrollView
        Accessible.role: Accessible.Pane
        Accessible.onScrollDownAction: ScrollSteps.down(scrollView)
        Accessible.onScrollUpAction: ScrollSteps.up(scrollView)
        anchors.fill: parent
        contentHeight: content.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: content
            x: 16
            y: 32
            width: page.width - 32
            spacing: 0

            // Status header.
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 84
                implicitHeight: 84
                radius: 42
                color: pageState.success ? "#4CD964" : Theme.alertRed
                Icon { anchors.centerIn: parent; name: pageState.success ? "check" : "error_outline"; size: 52; color: "white" }
            }
            ReadableText {
                heading: true
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 18
                text: pageState.title
                font.pixelSize: Theme.sp(22)
                font.bold: true
                color: Theme.title
            }
            ReadableText {
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: content.width - 32
                Layout.topMargin: 8
                text: pageState.message
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Theme.sp(14)
                color: Theme.secondaryText
            }

            // Order card.
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 28
                implicitHeight: card.implicitHeight + 32
                radius: 14
                color: "white"
                ColumnLayout {
                    id: card
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 18
                    anchors.topMargin: 4
                    spacing: 0
                    Repeater {
                        model: pageState.rows
                        delegate: InfoRow {
                            required property var modelData
                            label: modelData.label
                            value: modelData.value
                            reading: modelData.reading
                            emphasised: modelData.emphasised
                        }
                    }
                }
            }

            PayFilledButton {
                Layout.fillWidth: true
                Layout.topMargin: 32
                text: "查看充值记录"
                fill: Theme.payIndigo
                onClicked: pageState.viewRechargeRecords()
            }
            PayOutlinedButton {
                Layout.fillWidth: true
                Layout.topMargin: 12
                implicitHeight: 50
                text: "完成"
                Accessible.name: "完成，关闭支付结果"
                onClicked: pageState.done()
            }
        }
    }
}
