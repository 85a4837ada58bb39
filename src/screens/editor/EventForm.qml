pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantelo

// The page of both event forms; the state decides which one it is.
Page {
    id: page

    required property EventFormState formState
    title: page.formState.screenTitle

    // Takes the focus from whichever field has it and closes the keyboard.
    function dropFocus(): void {
        page.forceActiveFocus()
        page.formState.hideKeyboard()
    }
    // Once the dialog is gone: on the frame after next, drop the focus again.
    function dropFocusAfterNextFrame(): void {
        const win = page.Window.window
        if (!win)
            return
        let frames = 0
        const step = function() {
            frames += 1
            if (frames < 2)
                return
            win.afterAnimating.disconnect(step)
            page.dropFocus()
        }
        win.afterAnimating.connect(step)
        win.update()
    }

    // Cards added after the form first showed are scrolled to; those of the
    // event being edited are not.
    property bool shownOnce: false
    Component.onCompleted: Qt.callLater(() => page.shownOnce = true)
    // A field reached by Tab or Enter below the fold comes into view.
    Connections {
        target: page.Window.window
        function onActiveFocusItemChanged() {
            const item = page.Window.activeFocusItem
            if (item && item.hasOwnProperty("cursorPosition"))
                ScrollSteps.reveal(flick, item)
        }
    }

    Connections {
        target: page.formState
        function onFocusClearRequested() { page.dropFocus() }
        function onDatePickerRequested() { datePicker.openForForm() }
    }


    // The button saves the event, or Ctrl+Enter anywhere in the form. Enter in
    // a one-line field moves on to the next field (EditorTextField), so a form
    // is never saved half filled in.
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: page.StackView.status === StackView.Active
        onActivated: if (submit.enabled && !page.formState.submitting) page.formState.submitForm()
    }

    background: Rectangle { color: Theme.pageBackground }

    header: ToolBar {
        height: 56
        Material.elevation: 0
        background: Rectangle { color: "white" }
        ToolButton {
            id: backButton
            Accessible.onPressAction: backButton.clicked()
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: "返回"
            contentItem: Icon { name: "arrow_back"; color: Theme.text }
            onClicked: page.formState.goBack()
        }
        Label {
            anchors.centerIn: parent
            text: page.formState.screenTitle
            font.pixelSize: Theme.sp(18)
            font.bold: true
            color: Theme.text
        }
    }

    Flickable {
        id: flick
        Accessible.role: Accessible.Pane
        Accessible.onScrollDownAction: ScrollSteps.down(flick)
        Accessible.onScrollUpAction: ScrollSteps.up(flick)
        objectName: "eventFormFlickable"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: flick.width - 32
            spacing: 16

            // Category, title, date and repeat.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: basics.implicitHeight + 32
                radius: 16
                color: "white"

                ColumnLayout {
                    id: basics
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 16
                    spacing: 10

                    FieldLabel { text: "事件分类" }
                    EditorComboBox {
                        Layout.fillWidth: true
                        accessibleName: "事件分类"
                        showDots: true
                        model: page.formState.categoryOptions
                        currentIndex: page.formState.categoryIndex
                        onActivated: index => page.formState.chooseCategory(page.formState.categoryOptions[index].id)
                    }

                    FieldLabel { text: "事件标题"; Layout.topMargin: 6 }
                    EditorTextField {
                        id: titleField
                        Layout.fillWidth: true
                        placeholderText: "请输入事件标题"
                        accessibleName: "事件标题"
                        text: page.formState.title
                        errorText: page.formState.titleError
                        onEdited: value => page.formState.title = value
                        // The add form closes the keyboard when the title is done
                        // (Enter has moved the focus on by then).
                        field.onEditingFinished: if (!page.formState.editing && field.activeFocus) page.dropFocus()
                    }

                    FieldLabel { text: "事件日期"; Layout.topMargin: 6 }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        Repeater {
                            model: [{ type: "solar", label: "阳历" }, { type: "lunar", label: "农历" }]
                            delegate: TapButton {
                                id: toggle
                                required property var modelData
                                readonly property bool chosen: page.formState.dateType === toggle.modelData.type
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                implicitHeight: 42
                                radius: 12
                                fill: toggle.chosen ? Theme.accent : Theme.fieldFill
                                borderColor: toggle.chosen ? Theme.accent : Theme.fieldBorder
                                Accessible.role: Accessible.RadioButton
                                Accessible.checkable: true
                                Accessible.checked: toggle.chosen
                                Accessible.name: toggle.modelData.label + "日期"
                                onClicked: page.formState.dateType = toggle.modelData.type
                                contentItem: Text {
                                    text: toggle.modelData.label
                                    font.pixelSize: Theme.sp(15)
                                    font.bold: toggle.chosen
                                    color: toggle.chosen ? "white" : Theme.text
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                }
                            }
                        }
                    }
                    TapButton {
                        id: dateField
                        Layout.fillWidth: true
                        implicitHeight: 48
                        radius: 12
                        fill: Theme.fieldFill
                        borderColor: Theme.fieldBorder
                        Accessible.name: "事件日期 " + page.formState.dateText + "，点按选择日期"
                        onClicked: page.formState.selectDate()
                        contentItem: Item {
                            Text {
                                anchors.left: parent.left
                                anchors.leftMargin: 14
                                anchors.verticalCenter: parent.verticalCenter
                                text: page.formState.dateText.length > 0 ? page.formState.dateText : "请选择日期"
                                font.pixelSize: Theme.sp(15)
                                color: page.formState.dateText.length > 0 ? Theme.text : Theme.promptText
                            }
                            Icon {
                                anchors.right: parent.right
                                anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                name: "calendar_today"
                                size: 20
                                color: Theme.accent
                            }
                        }
                    }

                    FieldLabel { text: "重复设置"; Layout.topMargin: 6 }
                    EditorComboBox {
                        Layout.fillWidth: true
                        accessibleName: "重复设置"
                        model: page.formState.repeatOptions
                        currentIndex: page.formState.repeatIndex
                        onActivated: index => page.formState.chooseRepeat(page.formState.repeatOptions[index].code)
                    }
                    RowLayout {
                        visible: page.formState.repeatType === "CUSTOM"
                        Layout.fillWidth: true
                        spacing: 10
                        ReadableText { text: "每隔："; font.pixelSize: Theme.sp(15); color: Theme.text }
                        StepButton {
                            iconName: "remove"
                            enabled: page.formState.repeatInterval > 1
                            Accessible.name: "间隔减一"
                            onClicked: page.formState.decrementInterval()
                        }
                        Text {
                            Layout.minimumWidth: 28
                            horizontalAlignment: Text.AlignHCenter
                            text: page.formState.repeatInterval
                            font.pixelSize: Theme.sp(16)
                            font.bold: true
                            color: Theme.text
                            Accessible.role: Accessible.StaticText
                            Accessible.name: "间隔 " + page.formState.repeatInterval
                        }
                        StepButton {
                            iconName: "add"
                            Accessible.name: "间隔加一"
                            onClicked: page.formState.incrementInterval()
                        }
                        EditorComboBox {
                            Layout.fillWidth: true
                            accessibleName: "间隔单位"
                            model: page.formState.unitOptions
                            currentIndex: page.formState.unitIndex
                            onActivated: index => page.formState.chooseUnit(page.formState.unitOptions[index].code)
                        }
                    }
                }
            }

            // Reminder rules.
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4
                ReadableText { heading: true; text: "提醒配置"; font.pixelSize: Theme.sp(17); font.bold: true; color: Theme.text; Layout.fillWidth: true }
                ActionButton {
                    visible: page.formState.reminderCount === 0
                    text: "添加提醒"
                    onClicked: page.formState.addReminderConfig()
                }
            }
            ReadableText {
                visible: page.formState.reminderCount === 0
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "还没有提醒，添加后将按时通知您"
                font.pixelSize: Theme.sp(13)
                color: Theme.promptText
            }
            Repeater {
                model: page.formState.reminderRules
                // A rule added below the fold is scrolled into view.
                onItemAdded: (index, item) => { if (page.shownOnce) Qt.callLater(() => ScrollSteps.reveal(flick, item)) }
                delegate: ReminderRuleCard {
                    Layout.fillWidth: true
                    formState: page.formState
                    onTimeTapped: key => timePicker.openFor(key)
                }
            }
            ActionButton {
                visible: page.formState.reminderCount > 0
                Layout.alignment: Qt.AlignRight
                text: "添加提醒"
                onClicked: page.formState.addReminderConfig()
            }

            // Custom information.
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4
                ReadableText { heading: true; text: "自定义信息"; font.pixelSize: Theme.sp(17); font.bold: true; color: Theme.text; Layout.fillWidth: true }
                ActionButton {
                    visible: page.formState.customFieldCount === 0
                    text: "添加信息"
                    onClicked: page.formState.addCustomField()
                }
            }
            Repeater {
                model: page.formState.customFields
                onItemAdded: (index, item) => { if (page.shownOnce) Qt.callLater(() => ScrollSteps.reveal(flick, item)) }
                delegate: CustomFieldCard {
                    Layout.fillWidth: true
                    formState: page.formState
                }
            }
            ActionButton {
                visible: page.formState.customFieldCount > 0
                Layout.alignment: Qt.AlignRight
                text: "添加字段"
                onClicked: page.formState.addCustomField()
            }

            // Description.
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 4
                implicitHeight: descriptionColumn.implicitHeight + 32
                radius: 16
                color: "white"
                ColumnLayout {
                    id: descriptionColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 16
                    spacing: 10
                    FieldLabel { text: "事件描述" }
                    TextArea {
                        id: descriptionField
                        Layout.fillWidth: true
                        // Four lines of text.
                        Layout.preferredHeight: Math.max(implicitHeight, 4 * descriptionField.font.pixelSize * 1.45 + topPadding + bottomPadding)
                        topInset: 0
                        bottomInset: 0
                        padding: 12
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: Theme.sp(15)
                        color: Theme.text
                        placeholderText: "请输入事件描述（可选）"
                        placeholderTextColor: Theme.promptText
                        selectByMouse: true
                        KeyNavigation.priority: KeyNavigation.BeforeItem
                        KeyNavigation.tab: submit
                        Accessible.role: Accessible.EditableText
                        Accessible.name: "事件描述"
                        text: page.formState.description
                        onTextChanged: if (text !== page.formState.description) page.formState.description = text
                        background: Rectangle {
                            radius: 12
                            color: Theme.fieldFill
                            border.width: descriptionField.activeFocus ? 1.5 : 1
                            border.color: descriptionField.activeFocus ? Theme.accent : Theme.fieldBorder
                        }
                    }
                }
            }

            PrimaryButton {
                id: submit
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: page.formState.submitLabel
                busy: page.formState.submitting
                Accessible.name: page.formState.submitLabel
                onClicked: if (!page.formState.submitting) page.formState.submitForm()
            }
        }
    }

    DatePickerDialog {
        id: datePicker
        formState: page.formState
        onClosed: page.dropFocusAfterNextFrame()
    }
    TimePickerDialog {
        id: timePicker
        formState: page.formState
    }
}
