pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Vantelo

// Below the dates found: what was left out of the file, card by card.
ColumnLayout {
    id: problems
    // Made by the list, which hands over no properties: the state comes through the view.
    readonly property ContactsImportScreenState importState: (ListView.view as ContactsImportList)?.importState ?? null
    width: ListView.view ? ListView.view.width : 0
    visible: problems.importState.problemLines.length > 0
    spacing: 6
    ReadableText {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 12
        heading: true
        text: problems.importState.problemsHeading
        font.pixelSize: Theme.sp(14)
        font.bold: true
        color: Theme.warningText
        wrapMode: Text.Wrap
    }
    Repeater {
        model: problems.importState.problemLines
        delegate: ReadableText {
            required property string modelData
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            text: modelData
            font.pixelSize: Theme.sp(13)
            color: Theme.slateText
            wrapMode: Text.Wrap
        }
    }
}
