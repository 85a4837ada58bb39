pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Vantelo

// Above the dates found: the file, the counts, the outcome, the reminder rule
// for all and 全选/全不选.
Item {
    id: header
    // Made by the list, which hands over no properties: the state comes through the view.
    readonly property ContactsImportScreenState importState: (ListView.view as ContactsImportList)?.importState ?? null
    width: ListView.view ? ListView.view.width : 0
    implicitHeight: headerCard.implicitHeight + 8
    Rectangle {
        id: headerCard
        x: 16
        width: parent.width - 32
        implicitHeight: headerColumn.implicitHeight + 32
        radius: 16
        color: "white"
        ColumnLayout {
            id: headerColumn
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 10
            ReadableText {
                Layout.fillWidth: true
                text: header.importState.fileName
                font.pixelSize: Theme.sp(12)
                color: Theme.hintText
                elide: Text.ElideMiddle
            }
            ReadableText {
                Layout.fillWidth: true
                heading: true
                text: header.importState.headerText
                font.pixelSize: Theme.sp(17)
                font.bold: true
                color: Theme.text
                wrapMode: Text.Wrap
            }
            ReadableText {
                Layout.fillWidth: true
                visible: text.length > 0
                alert: header.importState.summaryIsFailure
                text: header.importState.summaryText
                font.pixelSize: Theme.sp(15)
                font.bold: true
                color: header.importState.summaryIsFailure ? Theme.failure : Theme.success
                wrapMode: Text.Wrap
            }
            ReadableText {
                Layout.fillWidth: true
                visible: text.length > 0
                text: header.importState.problemsHeading.length > 0 ? header.importState.problemsHeading + "，详见列表末尾" : ""
                font.pixelSize: Theme.sp(13)
                color: Theme.warningText
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                ReadableText {
                    text: "提醒"
                    font.pixelSize: Theme.sp(14)
                    color: Theme.secondaryText
                }
                EditorComboBox {
                    Layout.fillWidth: true
                    enabled: header.importState?.phase === ContactsImportScreenState.Previewing
                    accessibleName: "提醒规则"
                    model: header.importState.reminderOptions
                    currentIndex: header.importState.reminderIndex
                    onActivated: (index) => header.importState.chooseReminder(index)
                }
            }
            ReadableText {
                Layout.fillWidth: true
                text: "不勾选通知方式，不消耗短信和电话额度；导入后可在编辑事件时勾选。"
                font.pixelSize: Theme.sp(12)
                color: Theme.hintText
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                visible: header.importState?.phase === ContactsImportScreenState.Previewing
                spacing: 12
                ReadableText {
                    Layout.fillWidth: true
                    text: "已勾选 " + header.importState.tickedCount + " 个"
                    font.pixelSize: Theme.sp(14)
                    color: Theme.bodyText
                }
                TextLinkButton {
                    text: header.importState.toggleAllText
                    enabled: header.importState.candidateCount > 0
                    Accessible.name: header.importState.toggleAllText === "全选" ? "全选未导入的日期" : "全不选"
                    onClicked: header.importState.toggleAll()
                }
            }
            ReadableText {
                Layout.fillWidth: true
                visible: text.length > 0
                alert: true
                text: header.importState.limitText
                font.pixelSize: Theme.sp(13)
                color: Theme.failure
                wrapMode: Text.Wrap
            }
        }
    }
}
