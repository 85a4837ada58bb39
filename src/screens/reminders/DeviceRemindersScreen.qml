pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantelo

// "本机提醒": the switch, where it works, the notes, the next five reminders.
Page {
    id: page

    title: "本机提醒"

    DeviceRemindersScreenState { id: screenState }

    background: Rectangle { color: Theme.pageBackground }

    header: Rectangle {
        implicitHeight: 64
        color: "white"
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 12
            AccentBackButton { accent: Theme.reminderAccent }
            Text {
                Layout.fillWidth: true
                text: page.title
                font.pixelSize: Theme.sp(18)
                font.bold: true
                color: Theme.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    Flickable {
        id: flick
        Accessible.role: Accessible.Pane
        Accessible.onScrollDownAction: ScrollSteps.down(flick)
        Accessible.onScrollUpAction: ScrollSteps.up(flick)
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: flick.width - 32
            spacing: 12

            // The switch and where it works.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: switchRow.implicitHeight + 32
                radius: 12
                color: "white"
                RowLayout {
                    id: switchRow
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        ReadableText {
                            Layout.fillWidth: true
                            text: "在本机通知我的提醒"
                            wrapMode: Text.Wrap
                            font.pixelSize: Theme.sp(16)
                            font.weight: Font.DemiBold
                            color: Theme.text
                        }
                        ReadableText {
                            Layout.fillWidth: true
                            text: screenState.placeText
                            wrapMode: Text.Wrap
                            font.pixelSize: Theme.sp(13)
                            color: Theme.secondaryText
                        }
                    }
                    Switch {
                        id: reminderSwitch
                        objectName: "deviceReminderSwitch"
                        Accessible.role: Accessible.CheckBox
                        Accessible.name: "在本机通知我的提醒"
                        Accessible.description: screenState.busy ? "正在处理，请稍候" : ""
                        Material.accent: Theme.reminderAccent
                        enabled: !screenState.busy
                        checked: screenState.enabled
                        // The value, not the tap: a screen reader's toggle sets checked alone.
                        onCheckedChanged: if (checked !== screenState.enabled) screenState.setEnabled(checked)
                        Connections {
                            target: screenState
                            // A refused switch-on flips back.
                            function onChanged() { reminderSwitch.checked = screenState.enabled }
                        }
                    }
                }
            }

            // What keeps the reminders from working fully.
            Repeater {
                model: [screenState.serviceText, screenState.offlineText].filter(note => note !== "")
                delegate: Rectangle {
                    id: note
                    required property string modelData
                    Layout.fillWidth: true
                    implicitHeight: noteText.implicitHeight + 24
                    radius: 10
                    color: Theme.offlineFill
                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 8
                        Icon {
                            Layout.alignment: Qt.AlignTop
                            name: "info_outline"
                            size: 18
                            color: Theme.offlineText
                        }
                        ReadableText {
                            id: noteText
                            Layout.fillWidth: true
                            text: note.modelData
                            wrapMode: Text.Wrap
                            font.pixelSize: Theme.sp(13)
                            color: Theme.offlineText
                        }
                    }
                }
            }

            ReadableText {
                heading: true
                Layout.topMargin: 8
                text: "接下来的提醒"
                font.pixelSize: Theme.sp(16)
                font.weight: Font.DemiBold
                color: Theme.text
            }

            Repeater {
                model: screenState.upcoming
                delegate: Rectangle {
                    id: row
                    required property var modelData
                    Layout.fillWidth: true
                    implicitHeight: rowColumn.implicitHeight + 24
                    radius: 12
                    color: "white"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: row.modelData.title
                    Accessible.description: row.modelData.when + "，" + row.modelData.rule
                    ColumnLayout {
                        id: rowColumn
                        anchors.fill: parent
                        anchors.margins: 12
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        spacing: 6
                        Text {
                            Layout.fillWidth: true
                            text: row.modelData.title
                            // Two lines of the design, more as the text grows; cut only past them.
                            wrapMode: Text.Wrap
                            maximumLineCount: Theme.lines(2)
                            elide: Text.ElideRight
                            font.pixelSize: Theme.sp(15)
                            font.weight: Font.DemiBold
                            color: Theme.text
                        }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 8
                            Row {
                                spacing: 4
                                Icon { anchors.verticalCenter: parent.verticalCenter; name: "schedule"; size: 16; color: Theme.secondaryText }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: row.modelData.when
                                    font.pixelSize: Theme.sp(13)
                                    color: Theme.secondaryText
                                }
                            }
                            Rectangle {
                                implicitWidth: ruleText.implicitWidth + 16
                                implicitHeight: ruleText.implicitHeight + 6
                                radius: height / 2
                                color: Qt.rgba(Theme.reminderAccent.r, Theme.reminderAccent.g, Theme.reminderAccent.b, 0.1)
                                Text {
                                    id: ruleText
                                    anchors.centerIn: parent
                                    text: row.modelData.rule
                                    font.pixelSize: Theme.sp(12)
                                    color: Theme.reminderAccent
                                }
                            }
                        }
                    }
                }
            }

            ReadableText {
                Layout.fillWidth: true
                visible: screenState.upcoming.length === 0
                text: screenState.emptyText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                topPadding: 16
                font.pixelSize: Theme.sp(14)
                color: Theme.secondaryText
            }
        }
    }
}
