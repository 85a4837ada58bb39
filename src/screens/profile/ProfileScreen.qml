pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantelo

// The "我的" tab and the "/profile" route: user card, balances, menu, footer.
Page {
    id: page
    // What a screen reader calls the page.
    title: "我的"

    ProfileScreenState {
        id: screenState
        onInvitationCopied: invitationDialog.open()
        onPrivacyPolicyRequested: privacyDialog.openPrivacyPolicy()
        // A fresh export each time: the dialog starts it when loaded.
        onCalendarExportRequested: {
            calendarExport.active = false
            calendarExport.active = true
        }
    }

    background: Rectangle { color: Theme.pageBackground }

    component Card: Rectangle {
        radius: 16
        color: "white"
        // A light shadow under the card.
        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.bottomMargin: -2
            radius: parent.radius
            color: Theme.shadow
        }
    }

    // A row of the user card; a screen reader reads it as "label value".
    component InfoRow: RowLayout {
        id: infoRow
        property string iconName
        property string text
        property string reading
        Layout.fillWidth: true
        spacing: 8
        Accessible.role: Accessible.StaticText
        Accessible.name: infoRow.reading
        Icon { name: infoRow.iconName; size: 18; color: Theme.profileIcon }
        Text {
            Layout.fillWidth: true
            text: infoRow.text
            color: Theme.bodyText
            font.pixelSize: Theme.sp(14)
            elide: Text.ElideRight
        }
    }

    component BalanceRow: RowLayout {
        id: balanceRow
        property string label
        property string value
        property string reading
        property string rechargeName
        signal recharge()
        Layout.fillWidth: true
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Accessible.role: Accessible.StaticText
            Accessible.name: balanceRow.reading
            Text { Layout.fillWidth: true; text: balanceRow.label; color: Theme.slateText; font.pixelSize: Theme.sp(14) }
            Text { Layout.fillWidth: true; text: balanceRow.value; color: Theme.heading; font.pixelSize: Theme.sp(22); font.bold: true }
        }
        PillButton {
            text: "充值"
            Accessible.name: balanceRow.rechargeName
            onClicked: balanceRow.recharge()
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
        id: flick
        Accessible.role: Accessible.Pane
        Accessible.onScrollDownAction: ScrollSteps.down(flick)
        Accessible.onScrollUpAction: ScrollSteps.up(flick)
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: offlineBanner.bottom
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 16
            y: 20
            width: flick.width - 32
            spacing: 16

            // User card
            Card {
                Layout.fillWidth: true
                implicitHeight: userColumn.implicitHeight + 40
                ColumnLayout {
                    id: userColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 20
                    spacing: 10
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.bottomMargin: 4
                        spacing: 12
                        ReadableText {
                            heading: true
                            Layout.fillWidth: true
                            text: screenState.displayName
                            color: Theme.heading
                            font.pixelSize: Theme.sp(22)
                            font.bold: true
                            // Large text wraps the name rather than cutting it.
                            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        }
                        PillButton {
                            text: screenState.vipButtonText
                            iconName: "workspace_premium"
                            onClicked: screenState.openVipSubscribe()
                        }
                    }
                    Repeater {
                        model: screenState.infoRows
                        delegate: InfoRow {
                            required property var modelData
                            Layout.fillWidth: true
                            iconName: modelData.icon
                            text: modelData.text
                            reading: modelData.reading
                        }
                    }
                }
            }

            // Balances
            Card {
                Layout.fillWidth: true
                implicitHeight: balanceColumn.implicitHeight + 40
                ColumnLayout {
                    id: balanceColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 20
                    spacing: 16
                    Repeater {
                        model: screenState.balances
                        delegate: ColumnLayout {
                            id: balance
                            required property var modelData
                            required property int index
                            Layout.fillWidth: true
                            spacing: 16
                            // The divider between the two rows.
                            Rectangle { visible: balance.index > 0; Layout.fillWidth: true; implicitHeight: 1; color: Theme.hairline }
                            BalanceRow {
                                Layout.fillWidth: true
                                label: balance.modelData.label
                                value: balance.modelData.value
                                reading: balance.modelData.reading
                                rechargeName: balance.modelData.rechargeName
                                onRecharge: screenState.openRecharge(balance.modelData.kind)
                            }
                        }
                    }
                }
            }

            // Menu
            Card {
                Layout.fillWidth: true
                implicitHeight: menu.implicitHeight
                color: "transparent"
                Column {
                    id: menu
                    width: parent.width
                    Repeater {
                        model: screenState.menuItems
                        delegate: ProfileMenuItem {
                            required property var modelData
                            required property int index
                            width: menu.width
                            text: modelData.title
                            subtitle: modelData.subtitle
                            iconName: modelData.icon
                            accent: modelData.accent
                            firstInGroup: index === 0
                            lastInGroup: index === screenState.menuItems.length - 1
                            onClicked: screenState.openMenuItem(modelData.key)
                        }
                    }
                }
            }

            // Footer
            ColumnLayout {
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 4
                ReadableText {
                    Layout.alignment: Qt.AlignHCenter
                    text: screenState.versionText
                    color: Theme.profileIcon
                    font.pixelSize: Theme.sp(13)
                }
                ReadableText {
                    Layout.alignment: Qt.AlignHCenter
                    text: screenState.companyName
                    color: Theme.profileFooter
                    font.pixelSize: Theme.sp(12)
                }
                DialogButton {
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    Layout.preferredHeight: 52
                    text: "退出登录"
                    fill: "#FFEFEE"
                    textColor: Theme.danger
                    font.pixelSize: Theme.sp(16)
                    onClicked: logoutDialog.open()
                }
            }
        }
    }

    AppDialog {
        id: invitationDialog
        objectName: "invitationDialog"
        heading: "邀请语已复制"
        iconName: "check_circle"
        iconColor: Theme.success
        content: [
            ReadableText {
                Layout.fillWidth: true
                text: "直接粘贴发给微信、QQ 好友即可！"
                color: Theme.text
                font.pixelSize: Theme.sp(15)
                wrapMode: Text.Wrap
            },
            ReadableText {
                Layout.fillWidth: true
                text: "好友通过你的链接注册后，你们双方都能获得："
                color: Theme.text
                font.pixelSize: Theme.sp(15)
                wrapMode: Text.Wrap
            },
            ReadableText {
                Layout.fillWidth: true
                text: "• 1年VIP会员\n• 10条短信提醒额度\n• 10分钟电话提醒额度"
                color: Theme.secondaryText
                font.pixelSize: Theme.sp(14)
                // A multiple of the text's size, not of the font's own (tall) line height.
                lineHeightMode: Text.FixedHeight
                lineHeight: Math.round(font.pixelSize * 1.3)
            }
        ]
        buttons: DialogButton {
            text: "确定"
            fill: Theme.indigo
            textColor: "white"
            onClicked: invitationDialog.close()
        }
    }

    AppDialog {
        id: logoutDialog
        objectName: "logoutDialog"
        heading: "退出登录"
        content: [
            ReadableText {
                Layout.fillWidth: true
                text: "确定要退出登录吗？"
                color: Theme.bodyText
                font.pixelSize: Theme.sp(15)
                wrapMode: Text.Wrap
            }
        ]
        buttons: [
            DialogButton {
                text: "取消"
                fill: Theme.neutralFill
                textColor: "black"
                onClicked: logoutDialog.close()
            },
            DialogButton {
                text: "退出"
                fill: Theme.danger
                textColor: "white"
                onClicked: {
                    logoutDialog.close()
                    screenState.logout()
                }
            }
        ]
    }

    // Shown while signing out; it cannot be dismissed.
    Popup {
        parent: Overlay.overlay
        visible: screenState.loggingOut
        modal: true
        closePolicy: Popup.NoAutoClose
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        padding: 24
        background: Rectangle { radius: 16; color: "white" }
        BusyIndicator {
            running: parent.visible
            Material.accent: Theme.indigo
            Accessible.role: Accessible.Indicator
            Accessible.name: "正在退出登录"
        }
    }

    TermsDialog {
        id: privacyDialog
        headerColor: "#009688"
    }

    // Loaded at the first export: it brings in Qt Quick Dialogs.
    Loader {
        id: calendarExport
        active: false
        source: "CalendarExportDialog.qml"
    }
}
