pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Vantelo

// The weekday header (Sunday first) and the month: each day's number with
// its lunar day under it, today and the selected day on a circle, a red dot
// under days with events. Swiping sideways moves to the neighbouring month;
// the keyboard moves the selection. Rows grow with the text size.
ColumnLayout {
    id: monthGrid

    required property CalendarScreenState screenState

    // The new month slides in from the side it comes from.
    function slide(delta: int): void { slideIn.play(delta) }

    spacing: 0

    // A cell's parts at the current text size; every cell shares them.
    readonly property real cellWidth: monthView.width / 7
    FontMetrics { id: dayFont; font.pixelSize: Theme.sp(16); font.bold: true }
    FontMetrics { id: lunarFont; font.pixelSize: Theme.sp(12) }
    // The circle holds both lines; with large text it becomes a rounded box.
    readonly property real markWidth: Math.min(cellWidth - 2, Math.max(44, dayFont.advanceWidth("28") + 12))
    readonly property real markHeight: Math.max(44, dayFont.height + lunarFont.height + 2)
    // Room for the dot under the mark, so neither covers the other.
    readonly property real cellHeight: Math.max(56, markHeight + 2 + 12)

    Row {
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        Layout.topMargin: 4
        Repeater {
            model: monthGrid.screenState.weekdayLabels
            delegate: ReadableText {
                required property string modelData
                width: monthGrid.cellWidth
                height: Math.max(30, implicitHeight + 6)
                text: modelData
                font.pixelSize: Theme.sp(13)
                font.weight: Font.Medium
                color: Theme.secondaryText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    Item {
        id: monthView
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        Layout.bottomMargin: 6
        implicitHeight: monthGrid.screenState.days.weekCount * monthGrid.cellHeight
        clip: true

        // The keyboard moves the selection: arrows by day and week,
        // Page Up and Page Down by month.
        activeFocusOnTab: true
        Accessible.role: Accessible.Table
        Accessible.name: "月历 " + monthGrid.screenState.yearText + monthGrid.screenState.monthText + "，方向键选择日期"
        Keys.onLeftPressed: monthGrid.screenState.moveSelection(-1)
        Keys.onRightPressed: monthGrid.screenState.moveSelection(1)
        Keys.onUpPressed: monthGrid.screenState.moveSelection(-7)
        Keys.onDownPressed: monthGrid.screenState.moveSelection(7)
        Keys.onPressed: event => {
            if (event.key === Qt.Key_PageUp && monthGrid.screenState.canGoPrevious)
                monthGrid.screenState.previousMonth()
            else if (event.key === Qt.Key_PageDown && monthGrid.screenState.canGoNext)
                monthGrid.screenState.nextMonth()
            else
                return
            event.accepted = true
        }

        Behavior on implicitHeight { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }

        Grid {
            id: grid
            columns: 7
            // Follows the finger while a swipe is under way.
            transform: Translate { x: swipe.active ? swipe.activeTranslation.x * 0.6 : 0 }

            Repeater {
                model: monthGrid.screenState.days
                delegate: Item {
                    id: cell
                    required property int day
                    required property string lunar
                    required property bool today
                    required property bool selected
                    required property bool marked
                    required property string accessibleName

                    width: monthGrid.cellWidth
                    height: monthGrid.cellHeight

                    Accessible.role: cell.day > 0 ? Accessible.Button : Accessible.NoRole
                    Accessible.ignored: cell.day <= 0
                    Accessible.name: cell.accessibleName
                    Accessible.selectable: cell.day > 0
                    Accessible.selected: cell.selected
                    Accessible.onPressAction: monthGrid.screenState.onDaySelected(cell.day)

                    Rectangle {
                        visible: cell.day > 0
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 2
                        width: monthGrid.markWidth
                        height: monthGrid.markHeight
                        radius: Math.min(width, height) / 2
                        color: cell.selected ? Theme.accent : cell.today ? Theme.accentSoft : "transparent"
                        // Where the keyboard is, while the grid has the focus.
                        border.width: cell.selected && monthView.activeFocus ? 2 : 0
                        border.color: Theme.accentDeep

                        Column {
                            anchors.centerIn: parent
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: cell.day
                                font.pixelSize: Theme.sp(16)
                                font.bold: cell.selected || cell.today
                                color: cell.selected ? "white" : cell.today ? Theme.accent : Theme.text
                            }
                            // As large as the cell allows; a long name ("闰十一月") shrinks to fit.
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: Math.min(implicitWidth, monthGrid.cellWidth - 8)
                                text: cell.lunar
                                font.pixelSize: Theme.sp(12)
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: 8
                                horizontalAlignment: Text.AlignHCenter
                                color: cell.selected ? Theme.onAccentMuted : Theme.hintText
                            }
                        }
                    }

                    Rectangle {
                        visible: cell.day > 0 && cell.marked
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 4
                        width: 6
                        height: 6
                        radius: 3
                        color: Theme.failure
                    }

                    TapHandler {
                        enabled: cell.day > 0
                        onTapped: monthGrid.screenState.onDaySelected(cell.day)
                    }
                }
            }
        }

        DragHandler {
            id: swipe
            target: null
            yAxis.enabled: false
            onActiveChanged: {
                if (active)
                    return
                const dx = swipe.activeTranslation.x
                if (dx < -monthView.width / 6 && monthGrid.screenState.canGoNext)
                    monthGrid.screenState.onPageChanged(1)
                else if (dx > monthView.width / 6 && monthGrid.screenState.canGoPrevious)
                    monthGrid.screenState.onPageChanged(-1)
            }
        }

        ParallelAnimation {
            id: slideIn
            property int delta: 1
            function play(delta: int) {
                slideIn.delta = delta
                slideIn.restart()
            }
            NumberAnimation {
                target: grid
                property: "x"
                from: slideIn.delta * monthView.width * 0.25
                to: 0
                duration: 180
                easing.type: Easing.OutCubic
            }
            NumberAnimation {
                target: grid
                property: "opacity"
                from: 0.3
                to: 1
                duration: 180
            }
        }
    }
}
