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

    // A titled card of labelled values; a tap on a value copies it.
    component ValuesCard: DetailCard {
        id: valuesCard
        property var items: []
        Layout.fillWidth: true
        Repeater {
            model: valuesCard.items
            delegate: DetailValueItem {
                required property var modelData
                Layout.fillWidth: true
                labelWidth: valuesCard.labelWidth
                label: modelData.label
                value: modelData.value
                accessibleName: modelData.accessibleName
                accessibleDescription: modelData.accessibleDescription
                onTapped: screenState.copyToClipboard(modelData.copyText)
            }
        }
    }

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

            ValuesCard {
                title: "计时信息"
                items: screenState.timingItems
            }
            ValuesCard {
                visible: screenState.reminderItems.length > 0
                title: "提醒配置"
                items: screenState.reminderItems
            }
            ValuesCard {
                visible: screenState.customItems.length > 0
                title: "自定义信息"
                items: screenState.customItems
            }

            DetailCard {
                id: historyCard
                Layout.fillWidth: true

                // Title and count, and at the right "刷新"; with large text
                // "刷新" goes under the title.
                GridLayout {
                    id: recordsHeader
                    Layout.fillWidth: true
                    // Against the card's own width: the grid's width follows its columns.
                    columns: titleGroup.implicitWidth + refreshButton.implicitWidth + columnSpacing <= historyCard.width - 32 ? 2 : 1
                    columnSpacing: 8
                    rowSpacing: 4
                    RowLayout {
                        id: titleGroup
                        Layout.fillWidth: true
                        spacing: 8
                        ReadableText {
                            heading: true
                            text: "事件通知记录"
                            font.pixelSize: Theme.sp(16)
                            font.weight: Font.DemiBold
                            color: Theme.heading
                        }
                        Rectangle {
                            visible: screenState.recordCountText.length > 0
                            implicitWidth: countLabel.implicitWidth + 16
                            implicitHeight: countLabel.implicitHeight + 4
                            radius: height / 2
                            color: Theme.lilacFill
                            ReadableText {
                                id: countLabel
                                anchors.centerIn: parent
                                text: screenState.recordCountText
                                font.pixelSize: Theme.sp(12)
                                color: Theme.purple
                            }
                        }
                        Item { Layout.fillWidth: true }
                    }
                    PlainButton {
                        id: refreshButton
                        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                        iconName: "refresh"
                        iconSize: 18
                        text: "刷新"
                        textSize: 14
                        tint: Theme.purple
                        implicitHeight: Math.max(32, implicitContentHeight + topPadding + bottomPadding)
                        Accessible.name: "刷新提醒记录"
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
                        Material.accent: Theme.purple
                    }
                }

                Rectangle {
                    visible: screenState.recordsStatus === EventDetailScreenState.RecordsFailed
                    Layout.fillWidth: true
                    implicitHeight: failure.implicitHeight + 24
                    radius: 12
                    color: "#FFF5F5"
                    border.color: Theme.dangerBorder
                    ColumnLayout {
                        id: failure
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 12
                        spacing: 12
                        RowLayout {
                            spacing: 8
                            Icon { name: "error_outline"; size: 20; color: Theme.errorIcon }
                            ReadableText { alert: true; text: "加载提醒记录失败"; font.pixelSize: Theme.sp(14); color: "#C62828" }
                        }
                        PrimaryButton {
                            Layout.fillWidth: true
                            implicitHeight: 40
                            text: "重新加载"
                            fill: Theme.purple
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
                    Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "inbox"; size: 48; color: Theme.faintIcon }
                    ReadableText { anchors.horizontalCenter: parent.horizontalCenter; text: "暂无提醒记录"; font.pixelSize: Theme.sp(14); color: Theme.hintText }
                    ReadableText { anchors.horizontalCenter: parent.horizontalCenter; text: "触发提醒后会在此显示发送历史"; font.pixelSize: Theme.sp(12); color: Theme.disabledText }
                }

                ColumnLayout {
                    visible: screenState.recordsStatus === EventDetailScreenState.RecordsLoaded
                    Layout.fillWidth: true
                    spacing: 10
                    Repeater {
                        model: screenState.records
                        delegate: ReminderRecordItem {
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }
    }
}
