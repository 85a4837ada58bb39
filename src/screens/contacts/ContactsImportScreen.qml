pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantelo

// "从通讯录导入": a contacts file, the dates it gives with their check boxes,
// one reminder rule for all, then the import with progress and its outcome.
Page {
    id: page
    // What a screen reader calls the page.
    title: "从通讯录导入"

    ContactsImportScreenState { id: screenState }

    readonly property bool showsList: screenState.phase === ContactsImportScreenState.Previewing
                                      || screenState.phase === ContactsImportScreenState.Importing
                                      || screenState.phase === ContactsImportScreenState.Finished

    background: Rectangle { color: Theme.pageBackground }

    header: ToolBar {
        implicitHeight: 56
        background: Rectangle { color: "white" }
        ToolButton {
            id: backButton
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            contentItem: Icon { name: "arrow_back"; color: "black" }
            Accessible.role: Accessible.Button
            Accessible.name: "返回"
            Accessible.onPressAction: backButton.clicked()
            onClicked: screenState.goBack()
        }
        Label {
            anchors.centerIn: parent
            text: page.title
            font.pixelSize: Theme.sp(18)
            font.bold: true
            color: "black"
        }
    }

    // First step, and where a failed reading lands: what the import does and the button.
    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 64
        visible: screenState.phase === ContactsImportScreenState.Choosing || screenState.phase === ContactsImportScreenState.Failed
        spacing: 16
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "contacts"
            size: 64
            color: Theme.blue
        }
        ReadableText {
            Layout.fillWidth: true
            heading: true
            text: "导入生日和纪念日"
            font.pixelSize: Theme.sp(18)
            font.bold: true
            color: "#333333"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        ReadableText {
            Layout.fillWidth: true
            text: screenState.picksContacts
                  ? "从通讯录选择联系人，其中的生日、纪念日和农历生日会先列出来，确认后再导入。已有的事件不会重复导入。"
                  : "选择从手机通讯录导出的 .vcf 文件，其中的生日、纪念日和农历生日会先列出来，确认后再导入。已有的事件不会重复导入。"
            font.pixelSize: Theme.sp(14)
            color: "#666666"
            lineHeight: Math.round(Theme.sp(14) * 1.5)
            lineHeightMode: Text.FixedHeight
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        ReadableText {
            Layout.fillWidth: true
            visible: screenState.phase === ContactsImportScreenState.Failed
            alert: true
            text: screenState.errorText
            font.pixelSize: Theme.sp(14)
            color: Theme.failure
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        PrimaryButton {
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: screenState.chooseText
            onClicked: screenState.chooseSource()
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        visible: screenState.phase === ContactsImportScreenState.Reading
        spacing: 12
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: parent.visible
            Material.accent: Theme.blue
            Accessible.ignored: true
        }
        ReadableText {
            Layout.alignment: Qt.AlignHCenter
            text: "正在读取 " + screenState.fileName
            font.pixelSize: Theme.sp(14)
            color: "#666666"
        }
    }

    ListView {
        id: list
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: bottomBar.top
        visible: page.showsList
        clip: true
        spacing: 8
        topMargin: 12
        bottomMargin: 12
        model: screenState.candidates
        Accessible.role: Accessible.List
        Accessible.name: "找到的日期"
        Accessible.onScrollDownAction: ScrollSteps.down(list)
        Accessible.onScrollUpAction: ScrollSteps.up(list)

        header: Item {
            width: list.width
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
                        text: screenState.fileName
                        font.pixelSize: Theme.sp(12)
                        color: "#9CA3AF"
                        elide: Text.ElideMiddle
                    }
                    ReadableText {
                        Layout.fillWidth: true
                        heading: true
                        text: screenState.headerText
                        font.pixelSize: Theme.sp(17)
                        font.bold: true
                        color: "#333333"
                        wrapMode: Text.Wrap
                    }
                    ReadableText {
                        Layout.fillWidth: true
                        visible: text.length > 0
                        alert: screenState.summaryIsFailure
                        text: screenState.summaryText
                        font.pixelSize: Theme.sp(15)
                        font.bold: true
                        color: screenState.summaryIsFailure ? Theme.failure : Theme.success
                        wrapMode: Text.Wrap
                    }
                    ReadableText {
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: screenState.problemsHeading.length > 0 ? screenState.problemsHeading + "，详见列表末尾" : ""
                        font.pixelSize: Theme.sp(13)
                        color: "#B45309"
                        wrapMode: Text.Wrap
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        ReadableText {
                            text: "提醒"
                            font.pixelSize: Theme.sp(14)
                            color: "#666666"
                        }
                        EditorComboBox {
                            Layout.fillWidth: true
                            enabled: screenState.phase === ContactsImportScreenState.Previewing
                            accessibleName: "提醒规则"
                            model: screenState.reminderOptions
                            currentIndex: screenState.reminderIndex
                            onActivated: (index) => screenState.chooseReminder(index)
                        }
                    }
                    ReadableText {
                        Layout.fillWidth: true
                        text: "不勾选通知方式，不消耗短信和电话额度；导入后可在编辑事件时勾选。"
                        font.pixelSize: Theme.sp(12)
                        color: "#9CA3AF"
                        wrapMode: Text.Wrap
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        visible: screenState.phase === ContactsImportScreenState.Previewing
                        spacing: 12
                        ReadableText {
                            Layout.fillWidth: true
                            text: "已勾选 " + screenState.tickedCount + " 个"
                            font.pixelSize: Theme.sp(14)
                            color: "#4B5563"
                        }
                        TextLinkButton {
                            text: screenState.toggleAllText
                            enabled: screenState.candidateCount > 0
                            Accessible.name: screenState.toggleAllText === "全选" ? "全选未导入的日期" : "全不选"
                            onClicked: screenState.toggleAll()
                        }
                    }
                    ReadableText {
                        Layout.fillWidth: true
                        visible: text.length > 0
                        alert: true
                        text: screenState.limitText
                        font.pixelSize: Theme.sp(13)
                        color: Theme.failure
                        wrapMode: Text.Wrap
                    }
                }
            }
        }

        delegate: Item {
            id: row
            required property int index
            required property string title
            required property string dateText
            required property string detailText
            required property string statusText
            required property string note
            required property bool ticked
            required property bool failed
            required property string description
            width: ListView.view.width
            implicitHeight: box.implicitHeight

            CheckBox {
                id: box
                x: 16
                width: parent.width - 32
                enabled: screenState.phase === ContactsImportScreenState.Previewing
                checked: row.ticked
                padding: 12
                spacing: 8
                Material.accent: Theme.blue
                Accessible.name: row.title
                Accessible.description: row.description
                // The value, not the tap: a screen reader's toggle sets checked alone.
                onCheckedChanged: if (box.checked !== row.ticked) screenState.setTicked(row.index, box.checked)
                background: Rectangle {
                    radius: 12
                    color: "white"
                    border.width: box.visualFocus ? 2 : 0
                    border.color: Theme.blue
                }
                contentItem: Item {
                    implicitHeight: texts.implicitHeight
                    ColumnLayout {
                    id: texts
                    // The check box's own indicator sits on the left.
                    x: box.indicator.width + box.spacing
                    width: parent.width - x
                    spacing: 4
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Text {
                            Layout.fillWidth: true
                            text: row.title
                            font.pixelSize: Theme.sp(15)
                            font.bold: true
                            color: "#333333"
                            wrapMode: Text.Wrap
                        }
                        Rectangle {
                            visible: row.statusText.length > 0 && !row.statusText.startsWith("失败") && !row.statusText.startsWith("网络")
                            Layout.alignment: Qt.AlignTop
                            implicitWidth: statusLabel.implicitWidth + 12
                            implicitHeight: statusLabel.implicitHeight + 4
                            radius: 6
                            color: row.statusText === "已导入" ? "#2027AE60" : "#F0F3F8"
                            Text {
                                id: statusLabel
                                anchors.centerIn: parent
                                text: row.statusText
                                font.pixelSize: Theme.sp(12)
                                color: row.statusText === "已导入" ? "#27AE60" : "#6B7280"
                            }
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: row.dateText
                        font.pixelSize: Theme.sp(13)
                        color: "#4B5563"
                        wrapMode: Text.Wrap
                    }
                    Text {
                        Layout.fillWidth: true
                        text: row.detailText
                        font.pixelSize: Theme.sp(12)
                        color: "#5A7BEF"
                        wrapMode: Text.Wrap
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: row.note.length > 0
                        text: row.note
                        font.pixelSize: Theme.sp(12)
                        color: "#B45309"
                        wrapMode: Text.Wrap
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: row.failed
                        text: row.statusText
                        font.pixelSize: Theme.sp(12)
                        color: Theme.failure
                        wrapMode: Text.Wrap
                    }
                    }
                }
            }
        }

        footer: ColumnLayout {
            width: list.width
            visible: screenState.problemLines.length > 0
            spacing: 6
            ReadableText {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 12
                heading: true
                text: screenState.problemsHeading
                font.pixelSize: Theme.sp(14)
                font.bold: true
                color: "#B45309"
                wrapMode: Text.Wrap
            }
            Repeater {
                model: screenState.problemLines
                delegate: ReadableText {
                    required property string modelData
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    text: modelData
                    font.pixelSize: Theme.sp(13)
                    color: "#6B7280"
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    // The import button, the progress with 取消, or 完成.
    Rectangle {
        id: bottomBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: page.showsList
        height: visible ? bar.implicitHeight + 24 : 0
        color: "white"
        ColumnLayout {
            id: bar
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 8
            ProgressBar {
                Layout.fillWidth: true
                visible: screenState.phase === ContactsImportScreenState.Importing
                value: screenState.progress
                Material.accent: Theme.blue
                Accessible.role: Accessible.ProgressBar
                Accessible.name: screenState.progressText
            }
            ReadableText {
                Layout.fillWidth: true
                visible: screenState.phase === ContactsImportScreenState.Importing
                text: screenState.progressText
                font.pixelSize: Theme.sp(14)
                color: "#4B5563"
                horizontalAlignment: Text.AlignHCenter
            }
            PrimaryButton {
                Layout.fillWidth: true
                visible: screenState.phase === ContactsImportScreenState.Previewing
                enabled: screenState.canImport
                text: "导入"
                Accessible.name: screenState.importName
                onClicked: screenState.startImport()
            }
            OutlinedButton {
                Layout.fillWidth: true
                visible: screenState.phase === ContactsImportScreenState.Importing
                enabled: !screenState.cancelling
                text: "取消"
                tint: "#6B7280"
                Accessible.name: "取消导入"
                onClicked: screenState.cancelImport()
            }
            PrimaryButton {
                Layout.fillWidth: true
                visible: screenState.phase === ContactsImportScreenState.Finished
                text: "完成"
                Accessible.name: "完成导入"
                onClicked: screenState.goBack()
            }
        }
    }
}
