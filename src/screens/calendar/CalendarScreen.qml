import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

// The calendar tab: selector row, month view with event dots and lunar days,
// and the events of the selected day. The selector and the month head the
// day's list, so that at large text sizes the whole tab scrolls. (No bound
// components here: the list, another file, makes the header.)
Page {
    id: page
    // What a screen reader calls the page.
    title: "日历"

    CalendarScreenState {
        id: calendarState
        onYearSheetRequested: yearIndex => page.openSheet("CalendarYearSheet.qml", { pendingIndex: yearIndex })
        onMonthSheetRequested: page.openSheet("CalendarMonthSheet.qml", {})
        onMonthStepped: delta => {
            if (dayList.headerItem)
                dayList.headerItem.slide(delta)
        }
    }

    // The sheets are made at their first opening: most visits never open
    // them, and the wheel and the grid would lengthen every opening of the tab.
    property var sheets: ({})
    function openSheet(file: string, properties: var): void {
        let sheet = page.sheets[file]
        if (!sheet) {
            sheet = Qt.createComponent(file).createObject(page, { screenState: calendarState })
            page.sheets[file] = sheet
        }
        for (const key in properties)
            sheet[key] = properties[key]
        sheet.open()
    }

    background: Rectangle { color: Theme.pageBackground }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        OfflineBanner {
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            notice: calendarState.offline
        }

        CalendarDayList {
            id: dayList
            Layout.fillWidth: true
            Layout.fillHeight: true
            screenState: calendarState

            header: ColumnLayout {
                id: top
                width: ListView.view.width
                spacing: 0

                function slide(delta: int): void { month.slide(delta) }

                // Selector row and month view on white.
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: onWhite.implicitHeight
                    color: "white"
                    ColumnLayout {
                        id: onWhite
                        anchors.left: parent.left
                        anchors.right: parent.right
                        spacing: 0
                        CalendarSelectorRow {
                            Layout.fillWidth: true
                            Layout.topMargin: 10
                            Layout.leftMargin: 10
                            Layout.rightMargin: 12
                            screenState: calendarState
                        }
                        CalendarMonthGrid {
                            id: month
                            Layout.fillWidth: true
                            screenState: calendarState
                        }
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Theme.divider
                }

                // The selected day's header; with large text the count goes under the title.
                GridLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 14
                    Layout.bottomMargin: 12
                    columns: dayTitle.implicitWidth + dayCount.implicitWidth + 16 <= width ? 2 : 1
                    columnSpacing: 16
                    rowSpacing: 2
                    ReadableText {
                        id: dayTitle
                        heading: true
                        Layout.fillWidth: true
                        text: calendarState.dayTitle
                        font.pixelSize: Theme.sp(18)
                        font.weight: Font.DemiBold
                        color: Theme.heading
                        wrapMode: Text.Wrap
                    }
                    ReadableText {
                        id: dayCount
                        text: calendarState.eventCountText
                        font.pixelSize: Theme.sp(14)
                        color: Theme.secondaryText
                    }
                }
            }
        }
    }
}
