pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantelo

// "导出到日历": the save sheet where the user picks the file (desktop), then
// the pages fetched with a cancel button, then the outcome. The profile screen
// loads this file when the row is tapped, and only then.
Item {
    // Once every part of this file is complete: the save dialog may open at once.
    Component.onCompleted: Qt.callLater(() => exportState.start())

    CalendarExportState {
        id: exportState
        onSaveLocationRequested: saveDialog.show(exportState.suggestedFile)
    }

    FileSheet {
        id: saveDialog
        title: "导出到日历"
        mode: FileSheetState.Save
        suffix: "ics"
        kindName: "日历文件（.ics）"
        onChosen: path => exportState.saveTo(path)
    }

    AppDialog {
        id: progressDialog
        readonly property bool wanted: exportState.phase !== CalendarExportState.Idle
        heading: exportState.heading
        iconName: exportState.phase === CalendarExportState.Done ? "check_circle"
                : exportState.phase === CalendarExportState.Failed ? "error_outline" : "event_available"
        iconColor: exportState.phase === CalendarExportState.Failed ? Theme.failure
                 : exportState.phase === CalendarExportState.Done ? Theme.success : Theme.accent
        onWantedChanged: wanted ? open() : close()
        // Esc or a tap outside: cancels a running export, closes an outcome.
        onClosed: exportState.close()
        content: [
            ProgressBar {
                Layout.fillWidth: true
                visible: exportState.phase === CalendarExportState.Exporting
                indeterminate: exportState.progress < 0
                value: Math.max(0, exportState.progress)
                Material.accent: Theme.accent
                Accessible.role: Accessible.ProgressBar
                Accessible.name: exportState.progressText
            },
            Text {
                Layout.fillWidth: true
                visible: text.length > 0
                text: exportState.progressText
                color: Theme.bodyText
                font.pixelSize: Theme.sp(14)
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            },
            Text {
                Layout.fillWidth: true
                visible: text.length > 0
                text: exportState.detailText
                color: exportState.phase === CalendarExportState.Failed ? Theme.failure : Theme.bodyText
                font.pixelSize: Theme.sp(14)
                wrapMode: Text.WrapAnywhere
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        ]
        buttons: DialogButton {
            text: exportState.buttonText
            Accessible.name: exportState.phase === CalendarExportState.Exporting ? "取消导出" : "关闭导出结果"
            fill: exportState.phase === CalendarExportState.Exporting ? Theme.neutralFill : Theme.indigo
            textColor: exportState.phase === CalendarExportState.Exporting ? "black" : "white"
            onClicked: exportState.close()
        }
    }
}
