pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

// The frame both history screens share: app bar with refresh, an optional
// strip under it, and the body by state (loading, error, empty, records).
// Each screen gives its state, its strip and its row delegate.
Page {
    id: page

    required property RecordsScreenState recordsState
    property alias strip: stripHolder.data
    property alias delegate: list.delegate
    // What a screen reader calls the page.
    title: page.recordsState.title

    background: Rectangle { color: Theme.pageBackground }

    header: Rectangle {
        implicitHeight: 56
        color: "white"
        ToolButton {
            id: backButton
            Accessible.onPressAction: backButton.clicked()
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            contentItem: Icon { name: "arrow_back"; size: 24; color: Theme.text }
            Accessible.role: Accessible.Button
            Accessible.name: "返回"
            onClicked: Navigator.pop()
        }
        Text {
            anchors.centerIn: parent
            text: page.recordsState.title
            font.pixelSize: Theme.sp(18)
            font.weight: Font.DemiBold
            color: Theme.text
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ToolButton {
            id: refreshButton
            Accessible.onPressAction: refreshButton.clicked()
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            contentItem: Icon { name: "refresh"; size: 24; color: Theme.text }
            Accessible.role: Accessible.Button
            Accessible.name: "刷新" + page.recordsState.title
            onClicked: page.recordsState.loadRecords()
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.dividerLight
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            id: stripHolder
            Layout.fillWidth: true
            Layout.preferredHeight: childrenRect.height
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                anchors.centerIn: parent
                running: page.recordsState.loading
                visible: running
            }

            ColumnLayout {
                anchors.centerIn: parent
                width: parent.width - 64
                visible: !page.recordsState.loading && page.recordsState.errorMessage !== ""
                spacing: 14
                Icon { Layout.alignment: Qt.AlignHCenter; name: "error_outline"; size: 56; color: Theme.alertRed }
                ReadableText {
                    alert: true
                    Layout.fillWidth: true
                    text: page.recordsState.errorMessage
                    font.pixelSize: Theme.sp(14)
                    color: Theme.tertiaryText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
                PrimaryButton {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 120
                    implicitHeight: 44
                    fill: Theme.indigo
                    text: "重试"
                    background: Rectangle { radius: 22; color: Theme.indigo }
                    Accessible.name: "重试"
                    onClicked: page.recordsState.loadRecords()
                }
            }

            ColumnLayout {
                anchors.centerIn: parent
                width: parent.width - 80
                visible: !page.recordsState.loading && page.recordsState.errorMessage === "" && page.recordsState.empty
                spacing: 10
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 96
                    Layout.preferredHeight: 96
                    radius: 48
                    color: Qt.rgba(page.recordsState.accent.r, page.recordsState.accent.g, page.recordsState.accent.b, 0.1)
                    Icon {
                        anchors.centerIn: parent
                        name: page.recordsState.emptyIcon
                        size: 44
                        color: page.recordsState.accent
                    }
                }
                ReadableText {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 8
                    text: page.recordsState.emptyTitle
                    font.pixelSize: Theme.sp(17)
                    font.weight: Font.DemiBold
                    color: Theme.text
                }
                ReadableText {
                    Layout.fillWidth: true
                    text: page.recordsState.emptyHint
                    font.pixelSize: Theme.sp(13)
                    color: Theme.hintText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
            }

            ColumnLayout {
                anchors.fill: parent
                visible: !page.recordsState.loading && page.recordsState.errorMessage === "" && !page.recordsState.empty
                spacing: 0
                ReadableText {
                    Layout.leftMargin: 16
                    Layout.topMargin: 12
                    Layout.bottomMargin: 4
                    text: page.recordsState.countText
                    font.pixelSize: Theme.sp(13)
                    color: Theme.hintText
                }
                ListView {
                    id: list
                    Accessible.onScrollDownAction: ScrollSteps.down(list)
                    Accessible.onScrollUpAction: ScrollSteps.up(list)
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 10
                    topMargin: 8
                    bottomMargin: 16
                    model: page.recordsState.model
                    boundsBehavior: Flickable.DragAndOvershootBounds
                    Accessible.role: Accessible.List
                    Accessible.name: page.recordsState.title
                    onContentYChanged: page.recordsState.onScroll(contentY - originY + topMargin,
                                                                  Math.max(0, contentHeight + topMargin + bottomMargin - height))
                    // Pull to refresh: pulled far enough and let go, the list loads anew.
                    readonly property real pulled: Math.max(0, -(contentY - originY + topMargin))
                    onDragEnded: if (pulled > 64) page.recordsState.loadRecords()

                    ReadableText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: -list.contentY - height - 8 + list.originY
                        visible: list.pulled > 8
                        text: list.pulled > 64 ? "松开刷新" : "下拉刷新"
                        font.pixelSize: Theme.sp(12)
                        color: Theme.hintText
                    }
                }
            }
        }
    }
}
