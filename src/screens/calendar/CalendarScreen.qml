pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantelo

// The calendar tab: selector row, month view with event dots and lunar days,
// and the events of the selected day.
Page {
    id: page
    // What a screen reader calls the page.
    title: "日历"

    CalendarScreenState {
        id: screenState
        onYearSheetRequested: yearIndex => {
            if (!page.yearSheet)
                page.yearSheet = yearSheetComponent.createObject(page)
            page.yearSheet.pendingIndex = yearIndex
            page.yearSheet.open()
        }
        onMonthSheetRequested: {
            if (!page.monthSheet)
                page.monthSheet = monthSheetComponent.createObject(page)
            page.monthSheet.open()
        }
        onMonthStepped: delta => slideIn.play(delta)
    }

    background: Rectangle { color: Theme.pageBackground }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        OfflineBanner {
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            notice: screenState.offline
        }

        // Selector row and month view on white.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: top.implicitHeight
            color: "white"

            ColumnLayout {
                id: top
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 0

                // The selector row; with large text the switch and 今天 take a second row.
                GridLayout {
                    id: selectorRow
                    Layout.fillWidth: true
                    Layout.topMargin: 10
                    Layout.leftMargin: 10
                    Layout.rightMargin: 12
                    columns: monthGroup.implicitWidth + dayGroup.implicitWidth + columnSpacing <= selectorRow.width ? 2 : 1
                    rowSpacing: 0
                    columnSpacing: 2

                    RowLayout {
                        id: monthGroup
                        Layout.fillWidth: true // with the filler, lets the grid take the row's width
                        Layout.preferredHeight: 48
                        spacing: 2

                        AbstractButton {
                            id: yearButton
                            Accessible.onPressAction: yearButton.clicked()
                            Accessible.role: Accessible.Button
                            Accessible.name: "选择年份，当前" + screenState.yearText
                            padding: 4
                            contentItem: Row {
                                spacing: 4
                                Icon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "calendar_today"
                                    size: 18
                                    color: "#333333"
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: screenState.yearText
                                    font.pixelSize: Theme.sp(16)
                                    font.weight: Font.DemiBold
                                    color: "#1A1A2E"
                                }
                            }
                            onClicked: screenState.selectYear()
                        }

                        AbstractButton {
                            id: previousMonthButton
                            Accessible.onPressAction: previousMonthButton.clicked()
                            Accessible.role: Accessible.Button
                            Accessible.name: "上个月"
                            implicitWidth: 28
                            implicitHeight: 36
                            contentItem: Icon { name: "chevron_left"; size: 26; color: "#2575FC" }
                            onClicked: screenState.previousMonth()
                        }

                        AbstractButton {
                            id: monthButton
                            Accessible.onPressAction: monthButton.clicked()
                            Accessible.role: Accessible.Button
                            Accessible.name: "选择月份，当前" + screenState.monthText
                            leftPadding: 10
                            rightPadding: 10
                            topPadding: 5
                            bottomPadding: 5
                            contentItem: Text {
                                text: screenState.monthText
                                font.pixelSize: Theme.sp(15)
                                font.weight: Font.DemiBold
                                color: "#2575FC"
                                horizontalAlignment: Text.AlignHCenter
                            }
                            background: Rectangle { radius: height / 2; color: "#1A2575FC" }
                            onClicked: screenState.selectMonth()
                        }

                        AbstractButton {
                            id: nextMonthButton
                            Accessible.onPressAction: nextMonthButton.clicked()
                            Accessible.role: Accessible.Button
                            Accessible.name: "下个月"
                            implicitWidth: 28
                            implicitHeight: 36
                            contentItem: Icon { name: "chevron_right"; size: 26; color: "#2575FC" }
                            onClicked: screenState.nextMonth()
                        }
                        Item { Layout.fillWidth: true }

                    }

                    RowLayout {
                        id: dayGroup
                        Layout.preferredHeight: 48
                        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                        spacing: 2

                        ReadableText {
                            Layout.rightMargin: 4
                            text: "每天重复"
                            font.pixelSize: Theme.sp(12)
                            color: "#999999"
                        }
                        Switch {
                            id: dailySwitch
                            Accessible.role: Accessible.CheckBox
                            Accessible.name: "每天重复：显示每天重复的事件"
                            Material.accent: "#667EEA"
                            leftPadding: 0
                            rightPadding: 0
                            checked: screenState.showDaily
                            // The value, not the tap: a screen reader's toggle sets checked alone.
                            onCheckedChanged: if (checked !== screenState.showDaily) screenState.setShowDaily(checked)
                        }

                        AbstractButton {
                            id: todayButton
                            Accessible.onPressAction: todayButton.clicked()
                            Accessible.role: Accessible.Button
                            Accessible.name: "回到今天"
                            Layout.leftMargin: 2
                            leftPadding: 10
                            rightPadding: 10
                            topPadding: 5
                            bottomPadding: 5
                            contentItem: Text {
                                text: "今天"
                                font.pixelSize: Theme.sp(13)
                                font.weight: Font.Medium
                                color: "white"
                                horizontalAlignment: Text.AlignHCenter
                            }
                            background: Rectangle {
                                radius: height / 2
                                color: todayButton.down ? "#1C5FD6" : "#2575FC"
                            }
                            onClicked: screenState.goToToday()
                        }
                    }
                }

                // Weekday header, Sunday first.
                Row {
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    Layout.rightMargin: 8
                    Layout.topMargin: 4
                    Repeater {
                        model: screenState.weekdayLabels
                        delegate: ReadableText {
                            required property string modelData
                            width: (page.width - 16) / 7
                            height: 30
                            text: modelData
                            font.pixelSize: Theme.sp(13)
                            font.weight: Font.Medium
                            color: "#666666"
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }

                // The month; swiping sideways moves to the neighbouring month.
                Item {
                    id: monthView
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    Layout.rightMargin: 8
                    Layout.bottomMargin: 6
                    implicitHeight: screenState.days.weekCount * monthView.cellHeight
                    clip: true

                    readonly property real cellWidth: width / 7
                    readonly property real cellHeight: 56

                    // The keyboard moves the selection: arrows by day and week,
                    // Page Up and Page Down by month.
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Table
                    Accessible.name: "月历 " + screenState.yearText + screenState.monthText + "，方向键选择日期"
                    Keys.onLeftPressed: screenState.moveSelection(-1)
                    Keys.onRightPressed: screenState.moveSelection(1)
                    Keys.onUpPressed: screenState.moveSelection(-7)
                    Keys.onDownPressed: screenState.moveSelection(7)
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_PageUp && screenState.canGoPrevious)
                            screenState.previousMonth()
                        else if (event.key === Qt.Key_PageDown && screenState.canGoNext)
                            screenState.nextMonth()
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
                            model: screenState.days
                            delegate: Item {
                                id: cell
                                required property int day
                                required property string lunar
                                required property bool today
                                required property bool selected
                                required property bool marked
                                required property string accessibleName

                                width: monthView.cellWidth
                                height: monthView.cellHeight

                                Accessible.role: cell.day > 0 ? Accessible.Button : Accessible.NoRole
                                Accessible.ignored: cell.day <= 0
                                Accessible.name: cell.accessibleName
                                Accessible.selectable: cell.day > 0
                                Accessible.selected: cell.selected
                                Accessible.onPressAction: screenState.onDaySelected(cell.day)

                                Rectangle {
                                    visible: cell.day > 0
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    y: 2
                                    width: 44
                                    height: 44
                                    radius: 22
                                    color: cell.selected ? "#2575FC" : cell.today ? "#1A2575FC" : "transparent"
                                    // Where the keyboard is, while the grid has the focus.
                                    border.width: cell.selected && monthView.activeFocus ? 2 : 0
                                    border.color: "#0B3FA8"

                                    Column {
                                        anchors.centerIn: parent
                                        Text {
                                            anchors.horizontalCenter: parent.horizontalCenter
                                            text: cell.day
                                            font.pixelSize: Theme.sp(16)
                                            font.bold: cell.selected || cell.today
                                            color: cell.selected ? "white" : cell.today ? "#2575FC" : "#333333"
                                        }
                                        Text {
                                            anchors.horizontalCenter: parent.horizontalCenter
                                            text: cell.lunar
                                            font.pixelSize: Theme.sp(9)
                                            color: cell.selected ? "#E6FFFFFF" : "#999999"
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
                                    color: "#F44336"
                                }

                                TapHandler {
                                    enabled: cell.day > 0
                                    onTapped: screenState.onDaySelected(cell.day)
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
                            if (dx < -monthView.width / 6 && screenState.canGoNext)
                                screenState.onPageChanged(1)
                            else if (dx > monthView.width / 6 && screenState.canGoPrevious)
                                screenState.onPageChanged(-1)
                        }
                    }

                    // The new month slides in from the side it comes from.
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
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: "#E0E0E0"
        }

        // The selected day's header.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 14
            Layout.bottomMargin: 8
            ReadableText {
                heading: true
                Layout.fillWidth: true
                text: screenState.dayTitle
                font.pixelSize: Theme.sp(18)
                font.weight: Font.DemiBold
                color: "#1A1A2E"
                elide: Text.ElideRight
            }
            ReadableText {
                text: screenState.eventCountText
                font.pixelSize: Theme.sp(14)
                color: "#666666"
            }
        }

        // The selected day's events.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: dayList
                Accessible.role: Accessible.Pane
                Accessible.onScrollDownAction: ScrollSteps.down(dayList)
                Accessible.onScrollUpAction: ScrollSteps.up(dayList)
                anchors.fill: parent
                clip: true
                spacing: 12
                topMargin: 4
                bottomMargin: 16
                boundsBehavior: Flickable.StopAtBounds
                model: screenState.dayEvents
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
                        onOpened: screenState.openEvent(row.index)
                    }
                }
            }

            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                y: Math.max(12, (parent.height - height) / 2 - 16)
                visible: dayList.count === 0
                spacing: 10
                Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "event"
                    size: 52
                    color: "#CCCCCC"
                }
                ReadableText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "这一天没有事件"
                    font.pixelSize: Theme.sp(15)
                    color: "#999999"
                }
            }
        }
    }

    // The sheets are made at their first opening: most visits never open them,
    // and the wheel and the grid would lengthen every opening of the tab.
    property var yearSheet: null
    property var monthSheet: null

    // Year sheet: a wheel of the years 1900 to 2100.
    Component {
        id: yearSheetComponent
        CalendarSheet {
            id: yearSheet
            objectName: "yearSheet"
            property int pendingIndex: 0
            height: 380

            // The wheel can only be positioned once it has its size.
            onAboutToShow: yearWheel.currentIndex = yearSheet.pendingIndex
            onOpened: {
                yearWheel.positionViewAtIndex(yearSheet.pendingIndex, Tumbler.Center)
                yearWheel.forceActiveFocus() // Up and Down turn it, Enter confirms
            }

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 56
                    Layout.leftMargin: 8
                    Layout.rightMargin: 8
                    AbstractButton {
                        id: yearCancel
                        Accessible.onPressAction: yearCancel.clicked()
                        Accessible.role: Accessible.Button
                        Accessible.name: "取消选择年份"
                        padding: 12
                        contentItem: Text { text: "取消"; font.pixelSize: Theme.sp(16); color: "#999999" }
                        onClicked: yearSheet.close()
                    }
                    ReadableText {
                        heading: true
                        Layout.fillWidth: true
                        text: "选择年份"
                        font.pixelSize: Theme.sp(17)
                        font.weight: Font.DemiBold
                        color: "#1A1A2E"
                        horizontalAlignment: Text.AlignHCenter
                    }
                    AbstractButton {
                        id: yearConfirm
                        Accessible.onPressAction: yearConfirm.clicked()
                        Accessible.role: Accessible.Button
                        Accessible.name: "确定选择的年份"
                        padding: 12
                        contentItem: Text { text: "确定"; font.pixelSize: Theme.sp(16); font.weight: Font.DemiBold; color: "#2575FC" }
                        onClicked: {
                            yearSheet.close()
                            screenState.applyYearEntry(yearSheet.pendingIndex)
                        }
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: "#F0F0F0"
                }

                // The wheel as a screen reader sees it: a spin box of years (a
                // Tumbler's own role does not reach the accessibility tree in Qt 6.4).
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Accessible.role: Accessible.SpinBox
                    Accessible.name: "选择年份 " + (screenState.yearEntries[yearWheel.currentIndex] ?? "")
                    Accessible.onIncreaseAction: if (yearWheel.currentIndex < yearWheel.count - 1) yearWheel.currentIndex += 1
                    Accessible.onDecreaseAction: if (yearWheel.currentIndex > 0) yearWheel.currentIndex -= 1
                Tumbler {
                    id: yearWheel
                    anchors.fill: parent
                    Accessible.ignored: true
                    focus: true
                    Keys.onReturnPressed: yearConfirm.clicked()
                    Keys.onEnterPressed: yearConfirm.clicked()
                    clip: true
                    visibleItemCount: 5
                    wrap: false
                    model: screenState.yearEntries
                    onCurrentIndexChanged: yearSheet.pendingIndex = currentIndex

                    // The selection line.
                    Rectangle {
                        x: 24
                        y: (yearWheel.height - yearWheel.height / yearWheel.visibleItemCount) / 2
                        width: yearWheel.width - 48
                        height: 1
                        color: "#E8E8E8"
                    }
                    Rectangle {
                        x: 24
                        y: (yearWheel.height + yearWheel.height / yearWheel.visibleItemCount) / 2
                        width: yearWheel.width - 48
                        height: 1
                        color: "#E8E8E8"
                    }
                    delegate: Text {
                        required property int index
                        required property string modelData
                        text: modelData
                        font.pixelSize: Theme.sp(22)
                        font.bold: index === yearWheel.currentIndex
                        color: index === yearWheel.currentIndex ? "#2575FC" : "#BBBBBB"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        opacity: 1.0 - Math.abs(Tumbler.displacement) / (yearWheel.visibleItemCount / 2 + 0.5)
                        Accessible.ignored: true
                    }
                }
                }
            }
        }
    }

    // Month sheet: twelve cells, four to a row.
    Component {
        id: monthSheetComponent
        CalendarSheet {
            id: monthSheet
            objectName: "monthSheet"
            height: monthColumn.implicitHeight

            ColumnLayout {
                id: monthColumn
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 56
                    Layout.leftMargin: 8
                    Layout.rightMargin: 8
                    Item { implicitWidth: closeButton.implicitWidth }
                    ReadableText {
                        heading: true
                        Layout.fillWidth: true
                        text: "选择月份"
                        font.pixelSize: Theme.sp(17)
                        font.weight: Font.DemiBold
                        color: "#1A1A2E"
                        horizontalAlignment: Text.AlignHCenter
                    }
                    AbstractButton {
                        id: closeButton
                        Accessible.onPressAction: closeButton.clicked()
                        Accessible.role: Accessible.Button
                        Accessible.name: "关闭月份选择"
                        padding: 12
                        contentItem: Text { text: "关闭"; font.pixelSize: Theme.sp(16); color: "#2575FC" }
                        onClicked: monthSheet.close()
                    }
                }

                GridLayout {
                    id: monthGrid
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 4
                    Layout.bottomMargin: 28
                    columns: 4
                    rowSpacing: 12
                    columnSpacing: 12

                    readonly property real cellWidth: (monthSheet.width - 32 - 3 * 12) / 4

                    Repeater {
                        model: screenState.monthEntries
                        delegate: AbstractButton {
                            id: monthCell
                            Accessible.onPressAction: monthCell.clicked()
                            required property int index
                            required property string modelData
                            readonly property bool current: index + 1 === screenState.focusedMonth

                            Accessible.role: Accessible.Button
                            Accessible.name: "选择" + modelData
                            Layout.preferredWidth: monthGrid.cellWidth
                            Layout.preferredHeight: monthGrid.cellWidth / 1.4
                            contentItem: Text {
                                text: monthCell.modelData
                                font.pixelSize: Theme.sp(16)
                                font.bold: monthCell.current
                                color: monthCell.current ? "white" : "#333333"
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                            background: Rectangle {
                                radius: 10
                                color: monthCell.current ? "#2575FC" : "#F5F5F5"
                            }
                            onClicked: {
                                monthSheet.close()
                                screenState.applyMonth(monthCell.index + 1)
                            }
                        }
                    }
                }
            }
        }
    }
}
