pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Vantelo

// One reminder rule: days ahead, time of day and channels.
Rectangle {
    id: card

    required property EventFormState formState
    required property var ruleKey
    required property int reminderOrder
    required property int reminderDays
    required property string daysText
    required property string reminderTime
    required property var notificationTypes
    signal timeTapped(var ruleKey)

    implicitHeight: content.implicitHeight + 32
    radius: 14
    color: "white"
    border.color: Theme.cardBorder

    // A soft shadow under the card.
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        z: -1
        radius: card.radius
        color: Theme.shadowRaised
    }

    TapButton {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 6
        implicitWidth: 36
        implicitHeight: 36
        radius: 18
        Accessible.name: "删除提醒" + card.reminderOrder
        contentItem: Icon { name: "delete_outline"; size: 22; color: Theme.deleteIcon }
        onClicked: card.formState.removeReminderConfig(card.ruleKey)
    }

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        anchors.rightMargin: 48
        spacing: 12

        ReadableText {
            heading: true
            text: "提醒 " + card.reminderOrder
            font.pixelSize: Theme.sp(14)
            font.bold: true
            color: Theme.text
        }

        // The stepper; with large text its hint goes under it.
        GridLayout {
            id: daysRow
            Layout.fillWidth: true
            columns: daysLabel.implicitWidth + 32 + Math.max(44, daysValue.implicitWidth) + 32 + daysHint.implicitWidth + 4 * columnSpacing <= content.width ? 5 : 4
            columnSpacing: 10
            rowSpacing: 4
            ReadableText { id: daysLabel; text: "提前"; font.pixelSize: Theme.sp(14); color: Theme.tertiaryText }
            StepButton {
                iconName: "remove"
                enabled: card.reminderDays > 0
                Accessible.name: "提醒" + card.reminderOrder + "提前天数减一"
                onClicked: card.formState.changeReminderDays(card.ruleKey, -1)
            }
            Text {
                id: daysValue
                Layout.minimumWidth: 44
                horizontalAlignment: Text.AlignHCenter
                text: card.daysText
                font.pixelSize: Theme.sp(15)
                font.bold: true
                color: Theme.text
                Accessible.role: Accessible.StaticText
                Accessible.name: "提前" + card.daysText
            }
            StepButton {
                iconName: "add"
                Accessible.name: "提醒" + card.reminderOrder + "提前天数加一"
                onClicked: card.formState.changeReminderDays(card.ruleKey, 1)
            }
            ReadableText {
                id: daysHint
                Layout.columnSpan: daysRow.columns === 5 ? 1 : 4
                Layout.fillWidth: daysRow.columns !== 5
                text: "0天为当天"
                font.pixelSize: Theme.sp(12)
                color: Theme.stepHint
                wrapMode: Text.Wrap
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            ReadableText { text: "提醒时间"; font.pixelSize: Theme.sp(14); color: Theme.tertiaryText }
            TapButton {
                Layout.fillWidth: true
                implicitHeight: 40
                radius: 10
                fill: Theme.fieldFill
                borderColor: Theme.fieldBorder
                Accessible.name: "提醒" + card.reminderOrder + "时间 " + card.reminderTime + "，点按选择时间"
                onClicked: card.timeTapped(card.ruleKey)
                contentItem: Item {
                    Text {
                        anchors.left: parent.left
                        anchors.leftMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.reminderTime
                        font.pixelSize: Theme.sp(15)
                        color: Theme.text
                    }
                    Icon {
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        name: "access_time"
                        size: 20
                        color: Theme.tertiaryText
                    }
                }
            }
        }

        ReadableText { text: "通知方式"; font.pixelSize: Theme.sp(14); color: Theme.tertiaryText }
        // Four chips in a row, or two rows of two when their text no longer fits.
        GridLayout {
            id: channels
            Layout.fillWidth: true
            Layout.rightMargin: -32 // the chips use the width under the delete icon too
            readonly property real widestChip: {
                let widest = 0
                for (let i = 0; i < channelRepeater.count; ++i) {
                    const chip = channelRepeater.itemAt(i)
                    if (chip)
                        widest = Math.max(widest, chip.naturalWidth)
                }
                return widest
            }
            columns: widestChip * 4 + 3 * columnSpacing <= content.width + 32 ? 4 : 2
            columnSpacing: 8
            rowSpacing: 8
            Repeater {
                id: channelRepeater
                model: card.formState.channelOptions
                delegate: TapButton {
                    id: chip
                    required property var modelData
                    readonly property bool chosen: card.notificationTypes.indexOf(chip.modelData.code) >= 0
                    readonly property real naturalWidth: chipRow.implicitWidth + 12
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: Math.max(36, chipRow.implicitHeight + 10)
                    radius: Math.min(18, height / 2)
                    fill: chip.chosen ? Theme.accent : "white"
                    borderColor: chip.chosen ? Theme.accent : Theme.fieldBorder
                    checkable: false
                    Accessible.role: Accessible.CheckBox
                    Accessible.checkable: true
                    Accessible.checked: chip.chosen
                    Accessible.name: "提醒" + card.reminderOrder + "通过" + chip.modelData.label + "通知"
                    onClicked: card.formState.toggleChannel(card.ruleKey, chip.modelData.code)
                    contentItem: Item {
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 3
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: chip.modelData.icon
                                size: 15
                                color: chip.chosen ? "white" : Theme.secondaryText
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: chip.modelData.label
                                font.pixelSize: Theme.sp(13)
                                font.bold: chip.chosen
                                color: chip.chosen ? "white" : Theme.text
                            }
                        }
                    }
                }
            }
        }
    }
}
