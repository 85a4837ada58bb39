import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantelo

// The calendar's selector row: year, the month between its arrows, and at
// the right "每天重复" with its switch and "今天". With large text the switch
// and 今天 take a second row.
GridLayout {
    id: selectorRow

    required property CalendarScreenState screenState

    columns: monthGroup.implicitWidth + dayGroup.implicitWidth + columnSpacing <= selectorRow.width ? 2 : 1
    rowSpacing: 0
    columnSpacing: 2

    RowLayout {
        id: monthGroup
        Layout.fillWidth: true // with the filler, lets the grid take the row's width
        Layout.preferredHeight: Math.max(48, implicitHeight)
        spacing: 2

        PlainButton {
            text: selectorRow.screenState.yearText
            iconName: "calendar_today"
            iconSize: 18
            textSize: 16
            textWeight: Font.DemiBold
            tint: Theme.heading
            padding: 4
            Accessible.name: "选择年份，当前" + selectorRow.screenState.yearText
            onClicked: selectorRow.screenState.selectYear()
        }
        PlainButton {
            iconName: "chevron_left"
            iconSize: 26
            tint: Theme.accent
            padding: 1
            implicitHeight: 36
            Accessible.name: "上个月"
            onClicked: selectorRow.screenState.previousMonth()
        }
        PlainButton {
            text: selectorRow.screenState.monthText
            textSize: 15
            textWeight: Font.DemiBold
            tint: Theme.accent
            fill: Theme.accentSoft
            radius: height / 2
            leftPadding: 10
            rightPadding: 10
            topPadding: 5
            bottomPadding: 5
            Accessible.name: "选择月份，当前" + selectorRow.screenState.monthText
            onClicked: selectorRow.screenState.selectMonth()
        }
        PlainButton {
            iconName: "chevron_right"
            iconSize: 26
            tint: Theme.accent
            padding: 1
            implicitHeight: 36
            Accessible.name: "下个月"
            onClicked: selectorRow.screenState.nextMonth()
        }
        Item { Layout.fillWidth: true }
    }

    RowLayout {
        id: dayGroup
        Layout.preferredHeight: Math.max(48, implicitHeight)
        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
        spacing: 2

        ReadableText {
            Layout.rightMargin: 4
            text: "每天重复"
            font.pixelSize: Theme.sp(12)
            color: Theme.hintText
        }
        Switch {
            id: dailySwitch
            Accessible.role: Accessible.CheckBox
            Accessible.name: "每天重复：显示每天重复的事件"
            Material.accent: Theme.indigo
            leftPadding: 0
            rightPadding: 0
            checked: selectorRow.screenState.showDaily
            // The value, not the tap: a screen reader's toggle sets checked alone.
            onCheckedChanged: if (checked !== selectorRow.screenState.showDaily) selectorRow.screenState.setShowDaily(checked)
        }
        PlainButton {
            Layout.leftMargin: 2
            text: "今天"
            textSize: 13
            textWeight: Font.Medium
            tint: "white"
            fill: Theme.accent
            pressedFill: Theme.accentPressed
            radius: height / 2
            leftPadding: 10
            rightPadding: 10
            topPadding: 5
            bottomPadding: 5
            Accessible.name: "回到今天"
            onClicked: selectorRow.screenState.goToToday()
        }
    }
}
