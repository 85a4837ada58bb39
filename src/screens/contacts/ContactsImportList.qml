pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantelo

// The dates found, one check box each, under a card with the counts, the
// reminder rule and 全选/全不选, and above what was left out of the file.
ListView {
    id: list
    required property ContactsImportScreenState importState
    clip: true
    spacing: 8
    topMargin: 12
    bottomMargin: 12
    model: list.importState.candidates
    Accessible.role: Accessible.List
    Accessible.name: "找到的日期"
    Accessible.onScrollDownAction: ScrollSteps.down(list)
    Accessible.onScrollUpAction: ScrollSteps.up(list)
    objectName: "contactsList"
    // A new file's dates start under the header, not below it.
    onCountChanged: if (list.count > 0 && list.importState.phase === ContactsImportScreenState.Previewing) list.positionViewAtBeginning()

    // Files of their own: Qt 6.4's ListView makes its header and footer in a
    // context of its own, which a component bound to this file refuses.
    header: Qt.createComponent(Qt.resolvedUrl("ContactsImportHeader.qml"))
    footer: Qt.createComponent(Qt.resolvedUrl("ContactsImportProblems.qml"))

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
        required property bool imported
        width: ListView.view.width
        implicitHeight: box.implicitHeight

        CheckBox {
            id: box
            x: 16
            width: parent.width - 32
            enabled: list.importState.phase === ContactsImportScreenState.Previewing
            checked: row.ticked
            // A text keeps the indicator on the left; the texts below draw it.
            text: row.title
            padding: 12
            spacing: 8
            Material.accent: Theme.accent
            Accessible.name: row.title
            Accessible.description: row.description
            // The value, not the tap: a screen reader's toggle sets checked alone.
            onCheckedChanged: if (box.checked !== row.ticked) list.importState.setTicked(row.index, box.checked)
            background: Rectangle {
                radius: 12
                color: "white"
                FocusRing { shown: box.visualFocus; cornerRadius: 12 }
            }
            // The indicator is drawn at the left padding: the texts start after it.
            contentItem: ColumnLayout {
                spacing: 4
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: box.indicator.width + box.spacing
                    spacing: 8
                    Text {
                        Layout.fillWidth: true
                        text: row.title
                        font.pixelSize: Theme.sp(15)
                        font.bold: true
                        color: Theme.text
                        wrapMode: Text.Wrap
                    }
                    Label {
                        visible: row.statusText.length > 0 && !row.failed
                        Layout.alignment: Qt.AlignTop
                        text: row.statusText
                        font.pixelSize: Theme.sp(12)
                        color: row.imported ? Theme.doneText : Theme.slateText
                        leftPadding: 6
                        rightPadding: 6
                        topPadding: 2
                        bottomPadding: 2
                        background: Rectangle {
                            radius: 6
                            color: row.imported ? Theme.doneFill : Theme.tagFill
                        }
                    }
                }
                Text {
                    Layout.fillWidth: true
                    Layout.leftMargin: box.indicator.width + box.spacing
                    text: row.dateText
                    font.pixelSize: Theme.sp(13)
                    color: Theme.bodyText
                    wrapMode: Text.Wrap
                }
                Text {
                    Layout.fillWidth: true
                    Layout.leftMargin: box.indicator.width + box.spacing
                    text: row.detailText
                    font.pixelSize: Theme.sp(12)
                    color: Theme.tagText
                    wrapMode: Text.Wrap
                }
                Text {
                    Layout.fillWidth: true
                    Layout.leftMargin: box.indicator.width + box.spacing
                    visible: row.note.length > 0
                    text: row.note
                    font.pixelSize: Theme.sp(12)
                    color: Theme.warningText
                    wrapMode: Text.Wrap
                }
                Text {
                    Layout.fillWidth: true
                    Layout.leftMargin: box.indicator.width + box.spacing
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
