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

    ContactsImportScreenState {
        id: screenState
        onFileRequested: fileSheet.show(screenState.suggestedFolder)
    }

    FileSheet {
        id: fileSheet
        title: "选择通讯录文件"
        mode: FileSheetState.Open
        suffix: "vcf"
        kindName: "通讯录文件（.vcf）"
        onChosen: path => screenState.openFile(path)
    }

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
            color: Theme.accent
        }
        ReadableText {
            Layout.fillWidth: true
            heading: true
            text: "导入生日和纪念日"
            font.pixelSize: Theme.sp(18)
            font.bold: true
            color: Theme.text
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        ReadableText {
            Layout.fillWidth: true
            text: screenState.picksContacts
                  ? "从通讯录选择联系人，其中的生日、纪念日和农历生日会先列出来，确认后再导入。已有的事件不会重复导入。"
                  : "选择从手机通讯录导出的 .vcf 文件，其中的生日、纪念日和农历生日会先列出来，确认后再导入。已有的事件不会重复导入。"
            font.pixelSize: Theme.sp(14)
            color: Theme.secondaryText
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
            Material.accent: Theme.accent
            Accessible.ignored: true
        }
        ReadableText {
            Layout.alignment: Qt.AlignHCenter
            text: "正在读取 " + screenState.fileName
            font.pixelSize: Theme.sp(14)
            color: Theme.secondaryText
        }
    }

    ContactsImportList {
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: bottomBar.top
        visible: page.showsList
        importState: screenState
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
                Material.accent: Theme.accent
                Accessible.role: Accessible.ProgressBar
                Accessible.name: screenState.progressText
            }
            ReadableText {
                Layout.fillWidth: true
                visible: screenState.phase === ContactsImportScreenState.Importing
                text: screenState.progressText
                font.pixelSize: Theme.sp(14)
                color: Theme.bodyText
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
                tint: Theme.slateText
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
