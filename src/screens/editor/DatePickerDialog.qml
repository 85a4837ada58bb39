pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantelo

// The date dialog of the event forms: year (or "不选年份") and month
// drop-downs over a Monday-first month grid. Arrow keys move the day, Enter
// confirms, Esc or a tap outside cancels.
Popup {
    id: dialog

    required property EventFormState formState
    signal confirmed()

    function openForForm() {
        dialog.formState.preparePicker(picker)
        dialog.open()
    }
    function confirm() {
        if (!picker.canConfirm)
            return
        dialog.formState.applyPicker(picker)
        dialog.confirmed()
        dialog.close()
    }

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? Math.min(parent.width * 0.98, parent.width - 16) : 374
    height: Math.min(480, implicitHeight)
    x: parent ? (parent.width - width) / 2 : 8
    y: parent ? (parent.height - height) / 2 : 0
    padding: 0

    DatePickerState { id: picker }

    background: Rectangle { radius: 16; color: "white" }

    FocusScope {
        Accessible.role: Accessible.Dialog
        Accessible.name: "选择日期"
        implicitWidth: dialog.width
        implicitHeight: column.implicitHeight
        anchors.fill: parent
        focus: true
        Keys.onLeftPressed: picker.moveDay(-1)
        Keys.onRightPressed: picker.moveDay(1)
        Keys.onUpPressed: picker.moveDay(-7)
        Keys.onDownPressed: picker.moveDay(7)
        Keys.onReturnPressed: dialog.confirm()
        Keys.onEnterPressed: dialog.confirm()

        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 8
                Layout.topMargin: 12
                ReadableText {
                    heading: true
                    Layout.fillWidth: true
                    text: "选择日期"
                    font.pixelSize: Theme.sp(18)
                    font.bold: true
                    color: Theme.text
                }
                TapButton {
                    implicitWidth: 40
                    implicitHeight: 40
                    radius: 20
                    Accessible.name: "关闭"
                    contentItem: Icon { name: "close"; size: 22; color: Theme.secondaryText }
                    onClicked: dialog.close()
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 14
                spacing: 12
                LabelledBox {
                    id: yearCaption
                    Layout.fillWidth: true
                    Layout.preferredWidth: 3
                    label: "年份"
                    EditorComboBox {
                        id: yearBox
                        anchors.fill: parent
                        topPadding: 6 + yearCaption.captionOverlap
                        bottomPadding: 6
                        accessibleName: "年份"
                        model: picker.yearLabels
                        textRole: ""
                        fillColor: "white"
                        currentIndex: picker.yearIndex
                        onActivated: index => picker.chooseYearIndex(index)
                        delegate: ItemDelegate {
                            id: yearItem
                            Accessible.onPressAction: yearItem.clicked()
                            required property string modelData
                            required property int index
                            width: ListView.view ? ListView.view.width : yearBox.width
                            height: Math.max(44, implicitContentHeight + 16)
                            highlighted: yearBox.highlightedIndex === yearItem.index
                            Accessible.name: yearItem.modelData
                            contentItem: Text {
                                text: yearItem.modelData
                                font.pixelSize: Theme.sp(15)
                                font.bold: yearBox.currentIndex === yearItem.index
                                color: yearBox.currentIndex === yearItem.index ? Theme.accent : Theme.text
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                    }
                }
                LabelledBox {
                    id: monthCaption
                    Layout.fillWidth: true
                    Layout.preferredWidth: 2
                    label: "月份"
                    EditorComboBox {
                        id: monthBox
                        anchors.fill: parent
                        topPadding: 6 + monthCaption.captionOverlap
                        bottomPadding: 6
                        accessibleName: "月份"
                        model: picker.monthLabels
                        textRole: ""
                        fillColor: "white"
                        currentIndex: picker.shownMonth - 1
                        onActivated: index => picker.chooseMonth(index + 1)
                        delegate: ItemDelegate {
                            id: monthItem
                            Accessible.onPressAction: monthItem.clicked()
                            required property string modelData
                            required property int index
                            width: ListView.view ? ListView.view.width : monthBox.width
                            height: Math.max(44, implicitContentHeight + 16)
                            highlighted: monthBox.highlightedIndex === monthItem.index
                            Accessible.name: monthItem.modelData
                            contentItem: Text {
                                text: monthItem.modelData
                                font.pixelSize: Theme.sp(15)
                                font.bold: monthBox.currentIndex === monthItem.index
                                color: monthBox.currentIndex === monthItem.index ? Theme.accent : Theme.text
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 14
                spacing: 0
                Repeater {
                    model: picker.weekHeader
                    delegate: ReadableText {
                        required property string modelData
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData
                        font.pixelSize: Theme.sp(13)
                        color: Theme.hintText
                    }
                }
            }

            Grid {
                id: grid
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 6
                columns: 7
                readonly property real cellWidth: (dialog.width - 24) / 7
                // Rows grow with the text size.
                readonly property real cellHeight: Math.max(36, dayMetrics.height + 8)
                FontMetrics { id: dayMetrics; font.pixelSize: Theme.sp(15); font.bold: true }
                Repeater {
                    model: picker.cells
                    delegate: Item {
                        id: cell
                        required property var modelData
                        width: grid.cellWidth
                        height: grid.cellHeight
                        Accessible.role: cell.modelData.day > 0 ? Accessible.Button : Accessible.NoRole
                        Accessible.ignored: cell.modelData.day <= 0
                        Accessible.name: cell.modelData.accessibleName
                        Accessible.onPressAction: picker.tapDay(cell.modelData.day)
                        Rectangle {
                            visible: cell.modelData.day > 0 && (cell.modelData.selected || cell.modelData.today)
                            anchors.centerIn: parent
                            width: Math.min(grid.cellWidth, Math.max(32, dayMetrics.height + 4))
                            height: width
                            radius: width / 2
                            color: cell.modelData.selected ? Theme.accent : Theme.accentSoft
                        }
                        Text {
                            visible: cell.modelData.day > 0
                            anchors.centerIn: parent
                            text: cell.modelData.day
                            font.pixelSize: Theme.sp(15)
                            font.bold: cell.modelData.selected || cell.modelData.today
                            color: cell.modelData.selected ? "white" : Theme.text
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: cell.modelData.day > 0
                            onClicked: picker.tapDay(cell.modelData.day)
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 16
                Layout.topMargin: 8
                Layout.bottomMargin: 14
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
                Item { Layout.fillWidth: true }
                TapButton {
                    text: "确定"
                    enabled: picker.canConfirm
                    implicitWidth: Math.max(88, implicitContentWidth + 24)
                    implicitHeight: Math.max(40, implicitContentHeight + 12)
                    radius: 20
                    fill: enabled ? Theme.accent : Theme.disabledButton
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
}
