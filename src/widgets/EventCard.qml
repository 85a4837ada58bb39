import QtQuick
import QtQuick.Layouts
import Vantelo

// One event of the list: title, date and repeat, description, days and tag.
// A screen reader meets it as one item, the title and then everything else
// it shows (readingText); pressing it opens the event, and its edit and
// delete buttons stay buttons of their own.
Rectangle {
    id: card

    property string title
    property string readingText
    property string dateText
    property string repeatText
    property string description
    property bool showDescription: false
    property string daysText
    property string tagText
    property color categoryColor: Theme.secondaryText
    property color categoryLightColor: Theme.searchFill
    property bool completed: false
    // The list's keyboard position is on this card.
    property bool keyboardFocus: false
    signal opened()
    signal editRequested()
    signal deleteRequested()

    implicitHeight: content.implicitHeight + 32
    radius: 16
    color: "white"
    clip: true
    border.width: keyboardFocus ? 2 : 0
    border.color: Theme.accent
    Accessible.role: Accessible.ListItem
    Accessible.name: card.title
    Accessible.description: card.readingText
    Accessible.onPressAction: card.opened()
    // The list's keyboard position is the screen reader's focus too.
    Accessible.focusable: true
    Accessible.focused: card.keyboardFocus

    MouseArea {
        anchors.fill: parent
        onClicked: card.opened()
    }

    Rectangle {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 5
        color: card.categoryColor
    }

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 21
        anchors.rightMargin: 16
        anchors.topMargin: 16
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: card.title
                font.pixelSize: Theme.sp(17)
                font.bold: true
                color: Theme.heading
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            Rectangle {
                visible: card.completed
                Layout.alignment: Qt.AlignTop
                implicitWidth: doneText.implicitWidth + 12
                implicitHeight: doneText.implicitHeight + 4
                radius: 6
                color: Theme.doneFill
                Text { id: doneText; anchors.centerIn: parent; text: "已完成"; font.pixelSize: Theme.sp(11); color: Theme.doneText }
            }
        }

        // Date and, at the right, the repeat pill; with large text the pill
        // goes under the date.
        GridLayout {
            id: dateRow
            Layout.fillWidth: true
            columns: dateIcon.width + dateLabel.implicitWidth + repeatPill.implicitWidth + 2 * columnSpacing <= content.width ? 3 : 2
            columnSpacing: 6
            rowSpacing: 6
            Icon { id: dateIcon; name: "calendar_today"; size: 16; color: Theme.tertiaryText; Layout.alignment: dateRow.columns === 3 ? Qt.AlignVCenter : Qt.AlignTop }
            Text {
                id: dateLabel
                Layout.fillWidth: true
                text: card.dateText
                font.pixelSize: Theme.sp(13)
                color: Theme.summaryText
                wrapMode: Text.Wrap
            }
            Rectangle {
                id: repeatPill
                Layout.columnSpan: dateRow.columns === 3 ? 1 : 2
                implicitWidth: repeat.implicitWidth + 12
                implicitHeight: repeat.implicitHeight + 6
                radius: 6
                color: Theme.tagFill
                Text { id: repeat; anchors.centerIn: parent; text: card.repeatText; font.pixelSize: Theme.sp(11); color: Theme.tagText }
            }
        }

        Text {
            visible: card.showDescription
            Layout.fillWidth: true
            text: card.description
            font.pixelSize: Theme.sp(13)
            color: Theme.secondaryText
            wrapMode: Text.Wrap
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            // Days and tag; with large text the tag goes under the days.
            Flow {
                id: daysFlow
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 10
                Row {
                    spacing: 6
                    Icon { id: daysIcon; name: "access_time"; size: 16; color: Theme.tertiaryText; anchors.verticalCenter: daysLabel.verticalCenter }
                    Text {
                        id: daysLabel
                        width: Math.min(implicitWidth, daysFlow.width - daysIcon.width - 6)
                        text: card.daysText
                        font.pixelSize: Theme.sp(13)
                        color: Theme.summaryText
                        wrapMode: Text.Wrap
                    }
                }
                Rectangle {
                    implicitWidth: tag.implicitWidth + 12
                    implicitHeight: tag.implicitHeight + 6
                    radius: 6
                    color: card.categoryLightColor
                    Text { id: tag; anchors.centerIn: parent; text: card.tagText; font.pixelSize: Theme.sp(11); color: card.categoryColor }
                }
            }
            Rectangle {
                Layout.alignment: Qt.AlignBottom
                implicitWidth: 32
                implicitHeight: 32
                radius: 8
                color: Theme.tagFill
                Icon { anchors.centerIn: parent; name: "edit"; size: 18; color: Theme.tagText }
                MouseArea {
                    anchors.fill: parent
                    Accessible.role: Accessible.Button
                    Accessible.name: "编辑事件：" + card.title
                    Accessible.onPressAction: card.editRequested()
                    onClicked: card.editRequested()
                }
            }
            Rectangle {
                Layout.alignment: Qt.AlignBottom
                implicitWidth: 32
                implicitHeight: 32
                radius: 8
                color: Theme.deleteTint
                Icon { anchors.centerIn: parent; name: "delete_outline"; size: 18; color: Theme.danger }
                MouseArea {
                    anchors.fill: parent
                    Accessible.role: Accessible.Button
                    Accessible.name: "删除事件：" + card.title
                    Accessible.onPressAction: card.deleteRequested()
                    onClicked: card.deleteRequested()
                }
            }
        }
    }
}
