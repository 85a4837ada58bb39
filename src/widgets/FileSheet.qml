pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

// The app's own file chooser, a sheet from the bottom: quick places, the
// folder shown with its parent, the folders and files of the kind asked for,
// and (saving) the name field. FileSheetState decides what a typed name means.
BottomSheet {
    id: sheet

    property alias mode: sheetState.mode
    property alias suffix: sheetState.suffix
    property string title
    // What the kind of file is called in the empty folder's text ("iCalendar 文件").
    property string kindName
    readonly property string acceptText: sheetState.mode === FileSheetState.Save ? "保存" : "打开"
    signal chosen(string path)

    // Shows `path` (a folder, or a file whose name is proposed) and opens.
    function show(path: string): void {
        sheetState.start(path)
        open()
    }

    height: parent ? Math.round(parent.height * 0.86) : 600
    onOpened: sheetState.mode === FileSheetState.Save ? nameField.forceActiveFocus() : list.forceActiveFocus()

    FileSheetState {
        id: sheetState
        onChosen: path => {
            sheet.close()
            sheet.chosen(path)
        }
        onReplaceRequested: name => replaceDialog.ask(name)
    }

    contentItem: ColumnLayout {
        spacing: 0
        Accessible.role: Accessible.Dialog
        Accessible.name: sheet.title

        // 取消 | title | 保存/打开
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 8
            TextLinkButton {
                text: "取消"
                tint: Theme.hintText
                Accessible.name: "取消，不选择文件"
                onClicked: sheet.close()
            }
            ReadableText {
                heading: true
                Layout.fillWidth: true
                text: sheet.title
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Theme.sp(17)
                font.weight: Font.DemiBold
                color: Theme.heading
                wrapMode: Text.Wrap
            }
            TextLinkButton {
                text: sheet.acceptText
                font.weight: Font.DemiBold
                enabled: sheetState.canAccept
                Accessible.name: sheet.acceptText + "文件"
                onClicked: sheetState.accept()
            }
        }

        Flow {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            spacing: 8
            Repeater {
                model: sheetState.places
                delegate: AppButton {
                    id: chip
                    required property var modelData
                    text: modelData.name
                    flat: true
                    implicitHeight: Math.max(32, chipText.implicitHeight + 8)
                    horizontalPadding: 14
                    Accessible.name: "打开" + modelData.name
                    onClicked: sheetState.openFolder(modelData.path)
                    contentItem: Text {
                        id: chipText
                        text: chip.text
                        font.pixelSize: Theme.sp(14)
                        color: Theme.accent
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        radius: height / 2
                        color: chip.down ? Theme.chipPressed : Theme.chipFill
                        border.width: chip.visualFocus ? 2 : 0
                        border.color: Theme.accent
                    }
                }
            }
        }

        // The folder shown, with the way up.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 16
            Layout.topMargin: 8
            spacing: 4
            IconButton {
                iconName: "arrow_upward"
                enabled: sheetState.canGoUp
                Accessible.name: "上一级文件夹"
                onClicked: sheetState.goUp()
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                ReadableText {
                    Layout.fillWidth: true
                    text: sheetState.folderName
                    font.pixelSize: Theme.sp(15)
                    font.weight: Font.DemiBold
                    color: Theme.text
                    elide: Text.ElideRight
                }
                ReadableText {
                    Layout.fillWidth: true
                    text: sheetState.folder
                    font.pixelSize: Theme.sp(12)
                    color: Theme.hintText
                    elide: Text.ElideMiddle
                }
            }
        }

        Rectangle { Layout.fillWidth: true; Layout.topMargin: 8; height: 1; color: Theme.dividerLight }

        ListView {
            id: list
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: sheetState.entries
            keyNavigationEnabled: true
            activeFocusOnTab: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            Accessible.role: Accessible.List
            Accessible.name: "文件夹 " + sheetState.folderName + " 的内容"
            Keys.onReturnPressed: sheetState.activate(currentIndex)
            Keys.onEnterPressed: sheetState.activate(currentIndex)

            delegate: ItemDelegate {
                id: row
                required property int index
                required property string name
                required property bool isFolder
                required property string detail
                required property string accessibleName
                width: ListView.view.width
                padding: 12
                leftPadding: 16
                highlighted: ListView.isCurrentItem && list.activeFocus
                Accessible.role: Accessible.ListItem
                Accessible.name: row.accessibleName
                Accessible.onPressAction: sheetState.activate(row.index)
                onClicked: {
                    list.currentIndex = row.index
                    sheetState.activate(row.index)
                }
                contentItem: RowLayout {
                    spacing: 12
                    Icon {
                        Layout.alignment: Qt.AlignTop
                        name: row.isFolder ? "folder" : "insert_drive_file"
                        size: 24
                        color: row.isFolder ? Theme.folderIcon : Theme.accent
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            Layout.fillWidth: true
                            text: row.name
                            font.pixelSize: Theme.sp(15)
                            color: Theme.text
                            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        }
                        Text {
                            Layout.fillWidth: true
                            visible: row.detail.length > 0
                            text: row.detail
                            font.pixelSize: Theme.sp(12)
                            color: Theme.hintText
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }

            ReadableText {
                anchors.centerIn: parent
                width: parent.width - 48
                visible: sheetState.empty
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "这个文件夹里没有子文件夹或" + sheet.kindName
                font.pixelSize: Theme.sp(14)
                color: Theme.hintText
            }
        }

        ReadableText {
            alert: true
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            visible: text.length > 0
            text: sheetState.message
            color: Theme.failure
            font.pixelSize: Theme.sp(13)
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        }

        // Saving: the name, with Enter to save.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12
            visible: sheetState.mode === FileSheetState.Save
            AppTextField {
                id: nameField
                Layout.fillWidth: true
                iconName: "edit"
                placeholderText: "文件名"
                accessibleName: "文件名"
                text: sheetState.fileName
                onEdited: text => sheetState.fileName = text
                onAccepted: sheetState.accept()
            }
        }
    }

    AppDialog {
        id: replaceDialog
        property string fileName
        function ask(name: string): void {
            fileName = name
            open()
        }
        heading: "文件已存在，要替换吗？"
        iconName: "warning_amber"
        iconColor: Theme.folderIcon
        content: ReadableText {
            Layout.fillWidth: true
            text: replaceDialog.fileName
            font.pixelSize: Theme.sp(14)
            color: Theme.bodyText
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        }
        buttons: [
            DialogButton {
                text: "取消"
                Accessible.name: "取消，不替换"
                onClicked: replaceDialog.close()
            },
            DialogButton {
                text: "替换"
                Accessible.name: "替换文件 " + replaceDialog.fileName
                fill: Theme.failure
                textColor: "white"
                onClicked: {
                    replaceDialog.close()
                    sheetState.confirmReplace()
                }
            }
        ]
    }
}
