pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantelo

// SMS and call-minute packs in a bottom sheet, paid by QR code.
Popup {
    id: sheet

    property bool voiceTab: false
    readonly property color indigo: Theme.payIndigo

    width: parent ? parent.width : 390
    // As high as its content; with large text at most the window's height
    // less a strip of the page above, and its content scrolls.
    height: parent ? Math.min(implicitHeight, parent.height - 40) : implicitHeight
    y: parent ? parent.height - height : 0
    topPadding: 10
    leftPadding: 20
    rightPadding: 20
    bottomPadding: 24
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Overlay.modal: Rectangle { color: Theme.scrim }

    // Made for one showing (PaymentOverlays); it goes once its exit has run.
    onClosed: sheet.destroy(300)

    enter: Transition { NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 844; duration: 200; easing.type: Easing.OutCubic } }
    exit: Transition { NumberAnimation { property: "y"; to: sheet.parent ? sheet.parent.height : 844; duration: 160 } }

    RechargeSheetState {
        id: sheetState
        voiceTab: sheet.voiceTab
        onQrDialogRequested: product => {
            const dialog = qrDialogComponent.createObject(sheet, { parent: sheet.parent })
            if (!dialog) {
                sheetState.qrDialogFailed(qrDialogComponent.errorString())
                return
            }
            dialog.closedWith.connect(paid => sheetState.qrDialogClosed(paid))
            dialog.show(product)
        }
        onCloseRequested: sheet.close()
    }

    Component {
        id: qrDialogComponent
        AlipayQrDialog {}
    }

    // The sheet draws its own white panel with rounded top corners.
    background: Rectangle {
        color: "white"
        radius: 20
        // Square bottom corners: only the top is rounded.
        Rectangle { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom; height: 20; color: "white" }
    }

    Flickable {
        id: sheetFlick
        Accessible.role: Accessible.Pane
        Accessible.onScrollDownAction: ScrollSteps.down(sheetFlick)
        Accessible.onScrollUpAction: ScrollSteps.up(sheetFlick)
        anchors.fill: parent
        implicitHeight: sheetColumn.implicitHeight
        contentHeight: sheetColumn.implicitHeight
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: interactive
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: sheetColumn
            width: sheetFlick.width
            spacing: 0

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 40
                implicitHeight: 4
                radius: 2
                color: Theme.outline
            }
            OfflineBanner {
                Layout.topMargin: 12
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                radius: 8
                notice: sheetState.offline
            }
            ReadableText {
                heading: true
                Layout.topMargin: 16
                text: "余额充值"
                font.pixelSize: Theme.sp(20)
                font.bold: true
                color: Theme.title
            }
            ReadableText {
                Layout.topMargin: 4
                text: "通过支付宝扫码支付"
                font.pixelSize: Theme.sp(13)
                color: Theme.hintText
            }

            // Tabs.
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 18
                // 44 high; taller when large text needs it.
                implicitHeight: Math.max(44, Math.ceil(tabLine.height) + 20)
                radius: 12
                color: Theme.pressedFill
                FontMetrics { id: tabLine; font.pixelSize: Theme.sp(15); font.bold: true }
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 4
                    spacing: 4
                    Repeater {
                        model: [{ label: "短信充值", voice: false }, { label: "电话充值", voice: true }]
                        delegate: Rectangle {
                            id: tab
                            required property var modelData
                            readonly property bool current: sheetState.voiceTab === tab.modelData.voice
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            radius: 9
                            color: tab.current ? "white" : "transparent"
                            Accessible.role: Accessible.PageTab
                            Accessible.name: tab.modelData.label
                            Accessible.selectable: true
                            Accessible.selected: tab.current
                            Accessible.onPressAction: sheetState.selectTab(tab.modelData.voice)
                            Text {
                                anchors.centerIn: parent
                                text: tab.modelData.label
                                font.pixelSize: Theme.sp(15)
                                font.bold: tab.current
                                color: tab.current ? sheet.indigo : Theme.tertiaryText
                            }
                            TapHandler { onTapped: sheetState.selectTab(tab.modelData.voice) }
                            activeFocusOnTab: true
                            Keys.onSpacePressed: sheetState.selectTab(tab.modelData.voice)
                            Keys.onReturnPressed: sheetState.selectTab(tab.modelData.voice)
                        }
                    }
                }
            }

            // Packs of the tab.
            Item {
                Layout.fillWidth: true
                Layout.topMargin: 16
                implicitHeight: sheetState.loading ? 180 : (sheetState.packs.length > 0 ? grid.implicitHeight : 180)

                BusyIndicator {
                    anchors.centerIn: parent
                    visible: sheetState.loading
                    running: sheetState.loading
                    Material.accent: sheet.indigo
                }

                Column {
                    anchors.centerIn: parent
                    visible: !sheetState.loading && sheetState.packs.length === 0
                    spacing: 6
                    Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "shopping_bag"; size: 40; color: Theme.faintIcon }
                    ReadableText { anchors.horizontalCenter: parent.horizontalCenter; text: "暂无法获取充值商品"; font.pixelSize: Theme.sp(15); color: Theme.secondaryText }
                    ReadableText { anchors.horizontalCenter: parent.horizontalCenter; text: "请检查网络后重试"; font.pixelSize: Theme.sp(13); color: Theme.hintText }
                }

                GridLayout {
                    id: grid
                    anchors.left: parent.left
                    anchors.right: parent.right
                    visible: !sheetState.loading && sheetState.packs.length > 0
                    columns: 2
                    columnSpacing: 12
                    rowSpacing: 12
                    Repeater {
                        model: sheetState.packs
                        delegate: Rectangle {
                            id: pack
                            required property var modelData
                            readonly property bool selected: pack.modelData.selected
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            // 78 high; taller when large text needs it.
                            implicitHeight: Math.max(78, packTexts.implicitHeight + 16)
                            radius: 12
                            color: pack.selected ? "#F0F1FE" : "white"
                            border.width: pack.selected ? 2 : 1
                            border.color: pack.selected || pack.activeFocus ? sheet.indigo : Theme.fieldBorder
                            Accessible.role: Accessible.RadioButton
                            Accessible.name: pack.modelData.accessibleName
                            Accessible.checkable: true
                            Accessible.checked: pack.selected
                            Accessible.onPressAction: sheetState.selectPack(pack.modelData.productId)
                            Column {
                                id: packTexts
                                anchors.centerIn: parent
                                spacing: 4
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: Theme.keepTogether(pack.modelData.label)
                                    font.pixelSize: Theme.sp(18)
                                    font.bold: true
                                    color: pack.selected ? sheet.indigo : Theme.title
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: pack.modelData.priceLabel
                                    font.pixelSize: Theme.sp(14)
                                    color: Theme.tertiaryText
                                }
                            }
                            TapHandler { onTapped: sheetState.selectPack(pack.modelData.productId) }
                            activeFocusOnTab: true
                            Keys.onSpacePressed: sheetState.selectPack(pack.modelData.productId)
                            Keys.onReturnPressed: sheetState.selectPack(pack.modelData.productId)
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 20
                spacing: 12
                PayOutlinedButton {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    minimumHeight: 50
                    text: "返回"
                    Accessible.name: "返回，关闭充值"
                    onClicked: sheet.close()
                }
                PayFilledButton {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: "立即充值"
                    fill: sheet.indigo
                    disabledFill: Theme.payDisabled
                    busy: sheetState.paying
                    enabled: sheetState.canBuy
                    onClicked: sheetState.buy()
                }
            }
        }
    }
}
