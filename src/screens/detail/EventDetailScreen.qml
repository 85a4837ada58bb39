pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantelo

// One event in full, opened with the event as loaded: EventDetailScreenState.open(event).
Page {
    id: page
    // What a screen reader calls the page.
    title: "事件详情"

    required property var event
    // Set when the event comes from a kept answer (EventDetailScreenState.open).
    property var eventStoredAt

    EventDetailScreenState {
        id: screenState
        event: page.event
        eventStoredAt: page.eventStoredAt
    }

    background: Rectangle { color: Theme.pageBackground }

    header: ToolBar {
        Material.background: "white"
        Material.elevation: 0
        ToolButton {
            id: backButton
            Accessible.onPressAction: backButton.clicked()
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            contentItem: Icon { name: "arrow_back"; color: "black" }
            Accessible.role: Accessible.Button
            Accessible.name: "返回"
            onClicked: Navigator.pop()
        }
        Label {
            anchors.centerIn: parent
            text: "事件详情"
            font.pixelSize: Theme.sp(18)
            font.weight: Font.DemiBold
            color: "black"
        }
    }

    OfflineBanner {
        id: offlineBanner
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: implicitHeight
        notice: screenState.offline
    }

    Flickable {
        id: scroller
        Accessible.role: Accessible.Pane
        Accessible.onScrollDownAction: ScrollSteps.down(scroller)
        Accessible.onScrollUpAction: ScrollSteps.up(scroller)
        objectName: "detailScroller"
        clip: true
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: offlineBanner.bottom
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.DragAndOvershootBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            x: 20
            y: 20
            width: scroller.width - 40
            spacing: 20

            DetailCard {
                Layout.fillWidth: true
                Repeater {
                    model: screenState.infoLines
                    delegate: DetailCopyLine {
                        required property var modelData
                        Layout.fillWidth: true
                        icon: modelData.icon
                        iconColor: modelData.iconColor
                        text: modelData.text
                        emphasized: modelData.emphasized
                        maxLines: modelData.maxLines
                        accessibleName: modelData.accessibleName
                        accessibleDescription: modelData.accessibleDescription
                        onTapped: screenState.copyToClipboard(modelData.copyText)
                    }
                }
            }

            DetailCard {
                Layout.fillWidth: true
                title: "计时信息"
                Repeater {
                    model: screenState.timingItems
                    delegate: DetailValueItem {
                        required property var modelData
                        Layout.fillWidth: true
                        label: modelData.label
                        value: modelData.value
                        accessibleName: modelData.accessibleName
                        accessibleDescription: modelData.accessibleDescription
                        onTapped: screenState.copyToClipboard(modelData.copyText)
                    }
                }
            }

            DetailCard {
                visible: screenState.reminderItems.length > 0
                Layout.fillWidth: true
                title: "提醒配置"
                Repeater {
                    model: screenState.reminderItems
                    delegate: DetailValueItem {
                        required property var modelData
                        Layout.fillWidth: true
                        label: modelData.label
                        value: modelData.value
                        accessibleName: modelData.accessibleName
                        accessibleDescription: modelData.accessibleDescription
                        onTapped: screenState.copyToClipboard(modelData.copyText)
                    }
                }
            }

            DetailCard {
                visible: screenState.customItems.length > 0
                Layout.fillWidth: true
                title: "自定义信息"
                Repeater {
                    model: screenState.customItems
                    delegate: DetailValueItem {
                        required property var modelData
                        Layout.fillWidth: true
                        label: modelData.label
                        value: modelData.value
                        accessibleName: modelData.accessibleName
                        accessibleDescription: modelData.accessibleDescription
                        onTapped: screenState.copyToClipboard(modelData.copyText)
                    }
                }
            }

            // The history of the reminders sent for this event.
            DetailCard {
                Layout.fillWidth: true

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    ReadableText {
                        heading: true
                        text: "事件通知记录"
                        font.pixelSize: Theme.sp(16)
                        font.weight: Font.DemiBold
                        color: "#1A1A2E"
                    }
                    Rectangle {
                        visible: screenState.recordCountText.length > 0
                        implicitWidth: countLabel.implicitWidth + 16
                        implicitHeight: countLabel.implicitHeight + 4
                        radius: height / 2
                        color: "#F3E5F5"
                        ReadableText {
                            id: countLabel
                            anchors.centerIn: parent
                            text: screenState.recordCountText
                            font.pixelSize: Theme.sp(12)
                            color: "#9C27B0"
                        }
                    }
                    Item { Layout.fillWidth: true }
                    Button {
                        id: refreshButton
                        Accessible.onPressAction: refreshButton.clicked()
                        flat: true
                        topInset: 0
                        bottomInset: 0
                        leftInset: 0
                        rightInset: 0
                        horizontalPadding: 8
                        implicitHeight: 32
                        Accessible.role: Accessible.Button
                        Accessible.name: "刷新提醒记录"
                        contentItem: Row {
                            spacing: 4
                            Icon { name: "refresh"; size: 18; color: "#9C27B0"; anchors.verticalCenter: parent.verticalCenter }
                            Text { text: "刷新"; font.pixelSize: Theme.sp(14); color: "#9C27B0"; anchors.verticalCenter: parent.verticalCenter }
                        }
                        onClicked: screenState.loadRecords()
                    }
                }

                Item {
                    visible: screenState.recordsStatus === EventDetailScreenState.RecordsLoading
                    Layout.fillWidth: true
                    implicitHeight: 76
                    BusyIndicator {
                        anchors.centerIn: parent
                        width: 28
                        height: 28
                        running: parent.visible
                        Material.accent: "#9C27B0"
                    }
                }

                Rectangle {
                    visible: screenState.recordsStatus === EventDetailScreenState.RecordsFailed
                    Layout.fillWidth: true
                    implicitHeight: failure.implicitHeight + 24
                    radius: 12
                    color: "#FFF5F5"
                    border.color: "#FFCDD2"
                    ColumnLayout {
                        id: failure
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 12
                        spacing: 12
                        RowLayout {
                            spacing: 8
                            Icon { name: "error_outline"; size: 20; color: "#E53935" }
                            ReadableText { alert: true; text: "加载提醒记录失败"; font.pixelSize: Theme.sp(14); color: "#C62828" }
                        }
                        PrimaryButton {
                            Layout.fillWidth: true
                            implicitHeight: 40
                            text: "重新加载"
                            fill: "#9C27B0"
                            font.pixelSize: Theme.sp(14)
                            Accessible.role: Accessible.Button
                            Accessible.name: "重新加载提醒记录"
                            onClicked: screenState.loadRecords()
                        }
                    }
                }

                Column {
                    visible: screenState.recordsStatus === EventDetailScreenState.RecordsEmpty
                    Layout.fillWidth: true
                    topPadding: 12
                    bottomPadding: 12
                    spacing: 8
                    Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "inbox"; size: 48; color: "#CCCCCC" }
                    ReadableText { anchors.horizontalCenter: parent.horizontalCenter; text: "暂无提醒记录"; font.pixelSize: Theme.sp(14); color: "#999999" }
                    ReadableText { anchors.horizontalCenter: parent.horizontalCenter; text: "触发提醒后会在此显示发送历史"; font.pixelSize: Theme.sp(12); color: "#BBBBBB" }
                }

                Column {
                    visible: screenState.recordsStatus === EventDetailScreenState.RecordsLoaded
                    Layout.fillWidth: true
                    spacing: 10
                    Repeater {
                        model: screenState.records
                        delegate: ReminderRecordItem {
                            width: parent ? parent.width : 0
                        }
                    }
                }
            }
        }
    }
}
