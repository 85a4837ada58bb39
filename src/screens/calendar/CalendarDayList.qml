import QtQuick
import Vantelo

// The selected day's events as cards, or "这一天没有事件". The screen puts
// the selector row and the month above the cards as the list's header, so
// that with large text everything scrolls together. (No bound components:
// a view declared in another file makes its delegates there.)
ListView {
    id: dayList

    required property CalendarScreenState screenState
    // The height left under the header, for the empty day's message.
    readonly property real roomBelowHeader: height - (headerItem ? headerItem.height : 0)

    // The header grows after the list is laid out (the month's rows arrive,
    // the text size changes) and a new day's cards replace the old: a list
    // at its top stays there, showing the whole header.
    property bool atTop: true
    onMovementStarted: atTop = false
    onMovementEnded: atTop = contentY <= originY + 1
    onOriginYChanged: if (atTop) Qt.callLater(dayList.positionViewAtBeginning)
    onCountChanged: if (atTop) Qt.callLater(dayList.positionViewAtBeginning)
    currentIndex: -1

    Accessible.role: Accessible.Pane
    Accessible.onScrollDownAction: ScrollSteps.down(dayList)
    Accessible.onScrollUpAction: ScrollSteps.up(dayList)
    clip: true
    spacing: 12
    bottomMargin: 16
    boundsBehavior: Flickable.StopAtBounds
    model: dayList.screenState.dayEvents

    delegate: Item {
        id: row
        required property int index
        required property string title
        required property string description
        required property string tagText
        required property string reminder
        required property string categoryIcon
        required property color categoryColor
        required property color categoryLightColor
        required property string accessibleName
        required property string accessibleDescription

        width: ListView.view.width
        implicitHeight: card.implicitHeight
        CalendarEventCard {
            id: card
            x: 16
            width: parent.width - 32
            title: row.title
            description: row.description
            tagText: row.tagText
            reminder: row.reminder
            categoryIcon: row.categoryIcon
            categoryColor: row.categoryColor
            categoryLightColor: row.categoryLightColor
            accessibleName: row.accessibleName
            accessibleDescription: row.accessibleDescription
            onOpened: dayList.screenState.openEvent(row.index)
        }
    }

    footer: Item {
        width: ListView.view.width
        height: dayList.count === 0 ? Math.max(empty.implicitHeight + 24, dayList.roomBelowHeader - 16) : 0
        visible: dayList.count === 0
        Column {
            id: empty
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(12, (parent.height - height) / 2 - 16)
            spacing: 10
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "event"
                size: 52
                color: Theme.faintIcon
            }
            ReadableText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "这一天没有事件"
                font.pixelSize: Theme.sp(15)
                color: Theme.hintText
            }
        }
    }
}
