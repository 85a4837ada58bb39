pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

// "我要反馈": kind tiles, the text with its counter, an optional contact, submit.
Page {
    id: page

    FeedbackScreenState {
        id: screenState
        onFieldsCleared: {
            contentField.text = ""
            contactField.text = ""
        }
    }


    // The button sends the feedback, or Ctrl+Enter anywhere in the form; Enter
    // in the one-line field only moves on, so a half-done form is never sent.
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        onActivated: if (submitButton.enabled) submitButton.clicked()
    }

    background: Rectangle { color: Theme.neutralFill }

    header: Rectangle {
        implicitHeight: 64
        color: "white"
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 12
            AccentBackButton { accent: Theme.purple }
            Text {
                Layout.fillWidth: true
                text: "我要反馈"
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
        contentHeight: form.implicitHeight + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: form
            x: 20
            y: 20
            width: flick.width - 40
            spacing: 0

            ReadableText { heading: true; text: "反馈类型"; font.pixelSize: Theme.sp(16); font.weight: Font.DemiBold; color: Theme.text }
            // The row runs to the screen's edges, so a tile cut there reads as
            // one more to scroll to; the bar below says the row scrolls.
            ListView {
                id: typeRow
                // Tiles are 88 × 88; large text makes them as wide and high as their label needs.
                readonly property real tileHeight: Math.max(88, Math.ceil(tileLine.height) + 68)
                Layout.fillWidth: true
                Layout.leftMargin: -20
                Layout.rightMargin: -20
                Layout.topMargin: 12
                Layout.preferredHeight: tileHeight + 10
                orientation: ListView.Horizontal
                spacing: 12
                leftMargin: 20
                rightMargin: 20
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollIndicator.horizontal: ScrollIndicator {
                    active: typeRow.contentWidth + typeRow.leftMargin + typeRow.rightMargin > typeRow.width
                    Accessible.ignored: true
                }
                FontMetrics { id: tileLine; font.pixelSize: Theme.sp(13); font.weight: Font.DemiBold }
                model: screenState.types
                delegate: AbstractButton {
                    id: tile
                    Accessible.onPressAction: tile.clicked()
                    required property var modelData
                    readonly property bool selected: screenState.selectedType === modelData.key
                    readonly property color tint: modelData.color
                    width: Math.max(88, tileLabel.implicitWidth + 16)
                    height: typeRow.tileHeight
                    focusPolicy: Qt.StrongFocus
                    Keys.onReturnPressed: tile.clicked()
                    Keys.onEnterPressed: tile.clicked()
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: "反馈类型：" + modelData.label
                    Accessible.checkable: true
                    Accessible.checked: selected
                    onClicked: screenState.selectedType = modelData.key
                    background: Rectangle {
                        radius: 12
                        color: tile.selected ? Qt.rgba(tile.tint.r, tile.tint.g, tile.tint.b, 0.1) : "white"
                        border.width: tile.selected ? 2 : 1
                        border.color: tile.selected ? tile.tint : Theme.divider
                        Behavior on color { ColorAnimation { duration: 200 } }
                        Behavior on border.color { ColorAnimation { duration: 200 } }
                        FocusRing { shown: tile.visualFocus; cornerRadius: 12 }
                    }
                    contentItem: Column {
                        spacing: 8
                        topPadding: 18
                        Icon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: tile.modelData.icon
                            size: 28
                            color: tile.tint
                        }
                        Text {
                            id: tileLabel
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: tile.modelData.label
                            font.pixelSize: Theme.sp(13)
                            font.weight: tile.selected ? Font.DemiBold : Font.Normal
                            color: tile.selected ? tile.tint : Theme.secondaryText
                            Behavior on color { ColorAnimation { duration: 200 } }
                        }
                    }
                }
            }

            Row {
                Layout.topMargin: 24
                spacing: 2
                ReadableText { heading: true; text: "反馈内容"; font.pixelSize: Theme.sp(16); font.weight: Font.DemiBold; color: Theme.text }
                Text { text: "*"; font.pixelSize: Theme.sp(16); font.weight: Font.DemiBold; color: Theme.failure }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 12
                implicitHeight: contentField.implicitHeight + counter.implicitHeight + 20
                radius: 12
                color: "white"
                border.width: contentField.activeFocus ? 1.5 : 1
                border.color: screenState.contentError !== "" ? Theme.errorText : (contentField.activeFocus ? Theme.purple : Theme.divider)
                TextArea {
                    id: contentField
                    objectName: "feedbackContent"
                    readonly property string hint: "请详细描述您的反馈内容，包括遇到的问题或建议..."
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 1 // inside the border
                    leftPadding: 14
                    rightPadding: 14
                    topPadding: 12
                    bottomPadding: 8
                    // Up to eight lines high, then it scrolls inside.
                    implicitHeight: Math.min(Math.max(contentHeight, 4 * lines.height), 8 * lines.height) + topPadding + bottomPadding
                    FontMetrics { id: lines; font: contentField.font }
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: Theme.sp(15)
                    color: Theme.text
                    // The hint wraps like the text would, so it is drawn here.
                    background: Text {
                        visible: contentField.length === 0 && contentField.preeditText.length === 0
                        x: contentField.leftPadding
                        y: contentField.topPadding
                        width: contentField.width - contentField.leftPadding - contentField.rightPadding
                        text: contentField.hint
                        color: Theme.promptText
                        font: contentField.font
                        wrapMode: Text.Wrap
                    }
                    // A screen reader hears the hint as the field's description,
                    // which Qt 6.4 takes from placeholderText (drawn by the
                    // background above instead, so that it wraps).
                    placeholderText: contentField.hint
                    placeholderTextColor: "transparent"
                    Accessible.role: Accessible.EditableText
                    Accessible.name: "反馈内容（必填）" // the red star's meaning too
                    onTextChanged: {
                        if (text === screenState.content)
                            return
                        screenState.content = text
                        // More than the limit is not taken: show the text as kept.
                        if (screenState.content !== text) {
                            const at = cursorPosition
                            text = screenState.content
                            cursorPosition = Math.min(at, length)
                        }
                    }
                }
                Text {
                    id: counter
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 10
                    text: screenState.counterText
                    font.pixelSize: Theme.sp(12)
                    color: screenState.counterWarning ? Theme.failure : Theme.hintText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "已输入" + screenState.counterText + "字"
                }
            }
            ReadableText {
                alert: true
                Layout.fillWidth: true
                Layout.topMargin: 6
                Layout.leftMargin: 4
                visible: screenState.contentError !== ""
                text: Theme.keepTogether(screenState.contentError)
                Accessible.name: screenState.contentError
                wrapMode: Text.Wrap
                font.pixelSize: Theme.sp(12)
                color: Theme.errorText
            }

            ReadableText { heading: true; Layout.topMargin: 24; text: "联系方式（选填）"; font.pixelSize: Theme.sp(16); font.weight: Font.DemiBold; color: Theme.text }
            ReadableText { Layout.topMargin: 4; text: "方便我们跟进反馈进展"; font.pixelSize: Theme.sp(13); color: Theme.hintText }
            TextField {
                id: contactField
                Layout.fillWidth: true
                Layout.topMargin: 12
                // 52 high; taller when large text needs it.
                Layout.preferredHeight: Math.max(52, Math.ceil(contactLine.height) + 16)
                FontMetrics { id: contactLine; font: contactField.font }
                leftPadding: 14
                rightPadding: 14
                font.pixelSize: Theme.sp(15)
                color: Theme.text
                placeholderText: "手机号 / 邮箱"
                placeholderTextColor: Theme.promptText
                // Opens on the number pad but lets an e-mail address be typed.
                inputMethodHints: Qt.ImhPreferNumbers | Qt.ImhNoAutoUppercase
                Accessible.role: Accessible.EditableText
                Accessible.name: "联系方式（选填）"
                onTextChanged: screenState.contact = text
                // Enter moves on to the button, as a phone keyboard's "next" does.
                Keys.onReturnPressed: event => FormKeys.next(contactField, event)
                Keys.onEnterPressed: event => FormKeys.next(contactField, event)
                background: Rectangle {
                    radius: 12
                    color: "white"
                    border.width: contactField.activeFocus ? 1.5 : 1
                    border.color: contactField.activeFocus ? Theme.purple : Theme.divider
                }
            }

            PrimaryButton {
                id: submitButton
                objectName: "submitFeedback"
                Layout.fillWidth: true
                Layout.topMargin: 32
                minimumHeight: 52
                text: "提交反馈"
                fill: Theme.purple
                busy: screenState.submitting
                enabled: !screenState.submitting
                Accessible.name: "提交反馈"
                onClicked: screenState.submit()
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 24
                implicitHeight: tips.implicitHeight + 28
                radius: 12
                color: Theme.lilacFill
                ColumnLayout {
                    id: tips
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 14
                    spacing: 6
                    RowLayout {
                        spacing: 6
                        Icon { name: "tips_and_updates"; size: 18; color: Theme.purple }
                        ReadableText { heading: true; text: "温馨提示"; font.pixelSize: Theme.sp(14); font.weight: Font.DemiBold; color: Theme.purple }
                    }
                    ReadableText {
                        Layout.fillWidth: true
                        text: "• 请尽量详细描述问题，包括操作步骤、预期结果等"
                        font.pixelSize: Theme.sp(13)
                        color: Theme.secondaryText
                        wrapMode: Text.Wrap
                    }
                    ReadableText {
                        Layout.fillWidth: true
                        text: "• Bug 反馈建议附带设备型号和系统版本"
                        font.pixelSize: Theme.sp(13)
                        color: Theme.secondaryText
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
