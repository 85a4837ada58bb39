pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantelo

// Membership plans, paid with the Alipay app.
Page {
    id: page
    // What a screen reader calls the page.
    title: "VIP会员续期"

    readonly property color purple: "#7C3AED"

    VipSubscribePageState { id: screenState }

    background: Rectangle { color: Theme.neutralFill }

    header: ToolBar {
        implicitHeight: 56
        background: Rectangle { color: "white" }
        ToolButton {
            id: backButton
            Accessible.onPressAction: backButton.clicked()
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            contentItem: Icon { name: "arrow_back"; color: Theme.title }
            Accessible.role: Accessible.Button
            Accessible.name: "返回"
            onClicked: Navigator.pop()
        }
        Label {
            anchors.centerIn: parent
            text: page.title
            font.pixelSize: Theme.sp(18)
            font.bold: true
            color: Theme.title
        }
    }

    OfflineBanner {
        id: offlineBanner
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: implicitHeight
        notice: screenState.offline
    }

    Flickable {
        id: scrollView
        Accessible.role: Accessible.Pane
        Accessible.onScrollDownAction: ScrollSteps.down(scrollView)
        Accessible.onScrollUpAction: ScrollSteps.up(scrollView)
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: offlineBanner.bottom
        anchors.bottom: parent.bottom
        contentHeight: content.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: content
            x: 16
            y: 16
            width: page.width - 32
            spacing: 0

            // Membership state.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: statusRow.implicitHeight + 36
                radius: 14
                color: "white"
                RowLayout {
                    id: statusRow
                    anchors.fill: parent
                    anchors.margins: 18
                    spacing: 12
                    Rectangle {
                        implicitWidth: 44
                        implicitHeight: 44
                        radius: 22
                        color: "#F3E8FF"
                        Icon { anchors.centerIn: parent; name: "workspace_premium"; color: page.purple; size: 26 }
                    }
                    ReadableText {
                        Layout.fillWidth: true
                        text: Theme.keepTogether(screenState.statusText)
                        Accessible.name: screenState.statusText
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.sp(15)
                        font.bold: true
                        color: Theme.heading
                    }
                }
            }

            Item { implicitHeight: 16 }

            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 24
                Layout.bottomMargin: 24
                visible: screenState.loading
                running: screenState.loading
                Material.accent: page.purple
            }

            Rectangle {
                Layout.fillWidth: true
                visible: screenState.showEmpty
                // 110 high; taller when large text needs it.
                implicitHeight: Math.max(110, emptyColumn.implicitHeight + 24)
                radius: 14
                color: "white"
                Column {
                    id: emptyColumn
                    anchors.centerIn: parent
                    spacing: 6
                    Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "shopping_bag"; size: 32; color: Theme.faintIcon }
                    ReadableText { anchors.horizontalCenter: parent.horizontalCenter; text: "暂无法获取商品信息"; font.pixelSize: Theme.sp(15); color: Theme.secondaryText }
                    ReadableText { anchors.horizontalCenter: parent.horizontalCenter; text: "请检查网络后重试"; font.pixelSize: Theme.sp(13); color: Theme.hintText }
                }
            }

            Repeater {
                model: screenState.loading ? [] : screenState.plans
                delegate: Rectangle {
                    id: card
                    required property var modelData
                    readonly property bool selected: card.modelData.selected

                    Layout.fillWidth: true
                    Layout.bottomMargin: 12
                    implicitHeight: cardRow.implicitHeight + 32
                    radius: 14
                    color: "white"
                    border.width: card.selected ? 2 : (card.activeFocus ? 1 : 0)
                    border.color: card.selected ? page.purple : Theme.vipBorder

                    Accessible.role: Accessible.RadioButton
                    Accessible.name: card.modelData.accessibleName
                    Accessible.description: card.modelData.accessibleDescription
                    Accessible.checkable: true
                    Accessible.checked: card.selected
                    Accessible.onPressAction: screenState.selectPlan(card.modelData.productId)

                    TapHandler { onTapped: screenState.selectPlan(card.modelData.productId) }
                    activeFocusOnTab: true
                    Keys.onSpacePressed: screenState.selectPlan(card.modelData.productId)
                    Keys.onReturnPressed: screenState.selectPlan(card.modelData.productId)

                    // Icon, name and validity, price. When large text would
                    // squeeze the name or break the validity into more than
                    // two lines, the price goes under them.
                    GridLayout {
                        id: cardRow
                        // Measured against the card's inner width, which does not depend on this choice.
                        readonly property real textRoom: content.width - 32 - 48 - priceColumn.implicitWidth - 2 * columnSpacing
                        readonly property bool wide: content.width <= 0 || textRoom >= Math.max(planName.implicitWidth, validityMetrics.advanceWidth / 2)
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.margins: 16
                        columns: wide ? 3 : 2
                        columnSpacing: 12
                        rowSpacing: 8

                        Rectangle {
                            Layout.rowSpan: cardRow.wide ? 1 : 2
                            implicitWidth: 48
                            implicitHeight: 48
                            radius: 12
                            color: card.selected ? "#F3E8FF" : Theme.neutralFill
                            Icon {
                                anchors.centerIn: parent
                                name: card.modelData.icon
                                size: 26
                                color: card.selected ? page.purple : Theme.promptText
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            // Name and badge; with large text the badge goes under the name.
                            Flow {
                                Layout.fillWidth: true
                                spacing: 8
                                Text {
                                    id: planName
                                    text: card.modelData.name
                                    font.pixelSize: Theme.sp(16)
                                    font.bold: true
                                    color: card.selected ? page.purple : Theme.title
                                }
                                Rectangle {
                                    implicitWidth: badgeText.implicitWidth + 12
                                    implicitHeight: badgeText.implicitHeight + 4
                                    radius: 6
                                    color: card.modelData.badgeBackground
                                    Text {
                                        id: badgeText
                                        anchors.centerIn: parent
                                        text: card.modelData.badge
                                        font.pixelSize: Theme.sp(11)
                                        color: card.modelData.badgeColor
                                    }
                                }
                            }
                            TextMetrics { id: validityMetrics; font: validityText.font; text: validityText.text }
                            Text {
                                id: validityText
                                Layout.fillWidth: true
                                // A number keeps its unit on its line ("30 天" never splits).
                                text: Theme.keepTogether(card.modelData.validity)
                                font.pixelSize: Theme.sp(13)
                                color: Theme.tertiaryText
                                wrapMode: Text.Wrap
                            }
                        }
                        ColumnLayout {
                            id: priceColumn
                            readonly property int side: cardRow.wide ? Qt.AlignRight : Qt.AlignLeft
                            spacing: 4
                            Text {
                                Layout.alignment: priceColumn.side
                                text: card.modelData.price
                                font.pixelSize: Theme.sp(22)
                                font.bold: true
                                color: card.selected ? page.purple : Theme.title
                            }
                            Text {
                                Layout.alignment: priceColumn.side
                                visible: card.modelData.perMonth.length > 0
                                text: card.modelData.perMonth
                                font.pixelSize: Theme.sp(12)
                                color: Theme.hintText
                            }
                        }
                    }
                }
            }

            ReadableText {
                heading: true
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                text: "支付方式"
                font.pixelSize: Theme.sp(16)
                font.bold: true
                color: Theme.title
            }

            // The one payment method, always selected.
            Rectangle {
                Layout.fillWidth: true
                // 60 high; taller when large text needs it.
                implicitHeight: Math.max(60, methodRow.implicitHeight + 16)
                radius: 14
                color: "white"
                border.width: 2
                border.color: Theme.alipay
                Accessible.role: Accessible.RadioButton
                Accessible.name: "支付方式：支付宝"
                Accessible.checkable: true
                Accessible.checked: true
                RowLayout {
                    id: methodRow
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 12
                    Icon { name: "account_balance_wallet"; size: 26; color: Theme.alipay }
                    Text { Layout.fillWidth: true; text: "支付宝"; font.pixelSize: Theme.sp(16); color: Theme.title }
                    Icon { name: "check_circle"; size: 24; color: Theme.alipay }
                }
            }

            PayFilledButton {
                Layout.fillWidth: true
                Layout.topMargin: 28
                text: screenState.payButtonText
                fill: page.purple
                disabledFill: "#D8B4FE"
                busy: screenState.paying
                enabled: screenState.canPay
                Accessible.name: screenState.payButtonText + "会员"
                onClicked: screenState.subscribe()
            }
        }
    }
}
