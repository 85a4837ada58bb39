pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantelo

// A 24-hour time-of-day picker: hour and minute wheels. Up and Down turn the
// focused wheel, Tab moves to the other, Enter confirms, Esc cancels.
Popup {
    id: dialog

    required property EventFormState formState
    property var ruleKey
    property int startHour: 9
    property int startMinute: 0

    function openFor(key: var): void {
        const parts = dialog.formState.reminderTimeParts(key)
        if (parts.length !== 2)
            return
        dialog.ruleKey = key
        dialog.startHour = parts[0]
        dialog.startMinute = parts[1]
        dialog.open()
    }
    function confirm(): void {
        dialog.formState.setReminderTime(dialog.ruleKey, hours.currentIndex, minutes.currentIndex)
        dialog.close()
    }

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width - 24 : 300, Math.max(300, wheels.implicitWidth + 80))
    x: parent ? (parent.width - width) / 2 : 0
    // A wheel's row holds its largest number; rows grow with the text size.
    readonly property real rowHeight: Math.max(40, wheelMetrics.height + 8)
    FontMetrics { id: wheelMetrics; font.pixelSize: Theme.sp(26); font.bold: true }
    y: parent ? (parent.height - height) / 2 : 0
    padding: 0
    Material.theme: Material.Light
    Material.accent: Theme.accent
    Material.primary: Theme.accent

    background: Rectangle { radius: 16; color: "white" }

    // The wheels take their start once they are laid out; set earlier they show the wrong rows.
    onOpened: {
        hours.positionViewAtIndex(dialog.startHour, Tumbler.Center)
        minutes.positionViewAtIndex(dialog.startMinute, Tumbler.Center)
        hours.forceActiveFocus()
    }

    // A wheel as a screen reader sees it: a spin box whose increase and
    // decrease turn the wheel. (Qt 6.4 reports a Tumbler's own role as a
    // plain pane whatever is set, so the wrapper carries it.)
    component Wheel: FocusScope {
        id: wheel
        property string unitName
        property alias model: tumbler.model
        property alias currentIndex: tumbler.currentIndex
        function positionViewAtIndex(index: int, mode: int): void { tumbler.positionViewAtIndex(index, mode) }
        function turn(by: int): void { tumbler.currentIndex = (tumbler.currentIndex + by + tumbler.count) % tumbler.count }
        implicitWidth: Math.max(80, wheelMetrics.advanceWidth("00") + 24)
        implicitHeight: 5 * dialog.rowHeight
        Accessible.role: Accessible.SpinBox
        Accessible.name: wheel.unitName + " " + tumbler.currentIndex
        Accessible.onIncreaseAction: wheel.turn(1)
        Accessible.onDecreaseAction: wheel.turn(-1)
        Keys.onReturnPressed: dialog.confirm()
        Keys.onEnterPressed: dialog.confirm()
        Tumbler {
            id: tumbler
            anchors.fill: parent
            focus: true
            visibleItemCount: 5
            wrap: true
            Accessible.ignored: true
            WheelSteps { wheel: tumbler }
            delegate: Component {
                Text {
                    id: number
                    required property int index
                    text: number.index < 10 ? "0" + number.index : number.index
                    font.pixelSize: Theme.sp(number.index === tumbler.currentIndex ? 26 : 20)
                    font.bold: number.index === tumbler.currentIndex
                    color: number.index === tumbler.currentIndex ? Theme.accent : Theme.hintText
                    opacity: 1.0 - Math.abs(Tumbler.displacement) / (tumbler.visibleItemCount / 2)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.ignored: true
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            color: "transparent"
            radius: 10
            border.width: wheel.activeFocus ? 2 : 0
            border.color: Theme.accent
        }
    }

    ColumnLayout {
        anchors.fill: parent
        Accessible.role: Accessible.Dialog
        Accessible.name: "选择时间"
        spacing: 0

        ReadableText {
            heading: true
            Layout.leftMargin: 20
            Layout.topMargin: 18
            text: "选择时间"
            font.pixelSize: Theme.sp(18)
            font.bold: true
            color: Theme.text
        }

        Item {
            Layout.fillWidth: true
            Layout.topMargin: 8
            implicitHeight: 5 * dialog.rowHeight
            // The band behind the chosen row.
            Rectangle {
                anchors.centerIn: parent
                width: Math.max(220, wheels.implicitWidth + 40)
                height: dialog.rowHeight
                radius: 10
                color: Theme.accentTint
            }
            RowLayout {
                id: wheels
                anchors.centerIn: parent
                spacing: 12
                Wheel { id: hours; unitName: "小时"; model: 24; KeyNavigation.tab: minutes }
                Text { text: ":"; font.pixelSize: Theme.sp(26); font.bold: true; color: Theme.accent }
                Wheel { id: minutes; unitName: "分钟"; model: 60; KeyNavigation.tab: hours }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 16
            Layout.topMargin: 8
            Layout.bottomMargin: 14
            Item { Layout.fillWidth: true }
            TapButton {
                text: "取消"
                implicitWidth: Math.max(72, implicitContentWidth + 24)
                implicitHeight: Math.max(40, implicitContentHeight + 12)
                radius: 20
                contentItem: Text {
                    text: "取消"
                    font.pixelSize: Theme.sp(15)
                    color: Theme.secondaryText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: dialog.close()
            }
            TapButton {
                text: "确定"
                implicitWidth: Math.max(88, implicitContentWidth + 24)
                implicitHeight: Math.max(40, implicitContentHeight + 12)
                radius: 20
                fill: Theme.accent
                contentItem: Text {
                    text: "确定"
                    font.pixelSize: Theme.sp(15)
                    font.bold: true
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: dialog.confirm()
            }
        }
    }
}
