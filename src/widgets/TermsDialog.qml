import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

// The user agreement or privacy policy, fetched when opened.
Popup {
    id: dialog

    // Blue for the agreement documents, teal for the profile's privacy policy.
    property color headerColor: Theme.accent

    function openDocument(title: string) {
        terms.open(title)
        dialog.open()
    }
    function openPrivacyPolicy() {
        terms.openPrivacyPolicy()
        dialog.open()
    }

    TermsDialogState { id: terms }

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    width: Math.min(parent.width * 0.98, parent.width - 16)
    height: Math.min(parent.height * 0.85, parent.height - 48)
    x: (parent.width - width) / 2
    y: (parent.height - height) / 2
    padding: 0
    background: Rectangle { radius: 12; color: "white"; clip: true }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            color: dialog.headerColor
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 8
                ReadableText {
                    heading: true
                    Layout.fillWidth: true
                    text: terms.title
                    color: "white"
                    font.pixelSize: Theme.sp(18)
                    font.bold: true
                }
                ToolButton {
                    id: closeButton
                    Accessible.onPressAction: closeButton.clicked()
                    contentItem: Icon { name: "close"; color: "white" }
                    Accessible.role: Accessible.Button
                    Accessible.name: "关闭"
                    onClicked: dialog.close()
                }
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                anchors.centerIn: parent
                spacing: 12
                visible: terms.status === TermsDialogState.Loading
                BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: parent.visible }
                ReadableText { anchors.horizontalCenter: parent.horizontalCenter; text: "加载中..."; color: Theme.secondaryText }
            }
            Column {
                anchors.centerIn: parent
                width: parent.width - 32
                spacing: 8
                visible: terms.status === TermsDialogState.Failed
                ReadableText {
                    alert: true
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "加载失败，请稍后重试"
                    color: Theme.failure
                    font.pixelSize: Theme.sp(16)
                }
                ReadableText {
                    width: parent.width
                    visible: terms.errorText.length > 0
                    horizontalAlignment: Text.AlignHCenter
                    text: terms.errorText
                    color: Theme.mutedText
                    font.pixelSize: Theme.sp(12)
                    wrapMode: Text.Wrap
                }
            }
            ReadableText {
                anchors.centerIn: parent
                visible: terms.status === TermsDialogState.Empty
                text: "无法加载内容"
                color: Theme.mutedText
            }
            Flickable {
                id: scrollView
                Accessible.role: Accessible.Pane
                Accessible.onScrollDownAction: ScrollSteps.down(scrollView)
                Accessible.onScrollUpAction: ScrollSteps.up(scrollView)
                anchors.fill: parent
                visible: terms.status === TermsDialogState.Loaded
                contentHeight: body.implicitHeight + 32
                clip: true
                ScrollBar.vertical: ScrollBar {}
                ReadableText {
                    id: body
                    x: 16
                    y: 16
                    width: parent.width - 32
                    text: terms.content
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.sp(14)
                    // A multiple of the text's size, not of the font's own (tall) line height.
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Math.round(font.pixelSize * 1.5)
                    color: Theme.text
                }
            }
        }
    }
}
