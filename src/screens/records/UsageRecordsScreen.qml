pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantelo

// "短信记录" / "电话记录": each SMS sent or call made for a reminder and its charge.
RecordsPage {
    id: page

    // "sms" or "voice", from the route.
    property string usageType: "sms"

    recordsState: UsageRecordsScreenState {
        usageType: page.usageType
    }

    delegate: Item {
        id: row
        required property int kind
        required property string typeIcon
        required property string eventTitle
        required property string timeText
        required property string statusText
        required property color statusColor
        required property string phoneText
        required property string amountText
        required property string statusMessage
        required property string statusMessageIcon
        required property string readingText

        readonly property color accent: page.recordsState.accent
        width: ListView.view.width
        implicitHeight: kind === PagedList.ItemRow ? card.implicitHeight : 44

        Row {
            anchors.centerIn: parent
            visible: row.kind === PagedList.LoadingMoreRow
            spacing: 8
            BusyIndicator {
                width: 20
                height: 20
                anchors.verticalCenter: parent.verticalCenter
                running: parent.visible
                Material.accent: row.accent
            }
            ReadableText { text: "加载中..."; font.pixelSize: Theme.sp(13); color: Theme.hintText; anchors.verticalCenter: parent.verticalCenter }
        }

        CardShadow { anchors.fill: card; visible: card.visible; radius: card.radius }
        Rectangle {
            id: card
            visible: row.kind === PagedList.ItemRow
            x: 16
            width: parent.width - 32
            implicitHeight: body.implicitHeight + 28
            radius: 14
            color: "white"
            Accessible.role: Accessible.ListItem
            Accessible.name: row.readingText

            ColumnLayout {
                id: body
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 14
                spacing: 10

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    Rectangle {
                        Layout.preferredWidth: 40
                        Layout.preferredHeight: 40
                        radius: 10
                        color: Qt.rgba(row.accent.r, row.accent.g, row.accent.b, 0.1)
                        Icon { anchors.centerIn: parent; name: row.typeIcon; size: 22; color: row.accent }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 3
                        Text {
                            Layout.fillWidth: true
                            text: row.eventTitle
                            font.pixelSize: Theme.sp(15)
                            font.bold: true
                            color: Theme.text
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Text { text: row.timeText; font.pixelSize: Theme.sp(12); color: Theme.hintText }
                    }
                    Rectangle {
                        implicitWidth: statusLabel.implicitWidth + 16
                        implicitHeight: statusLabel.implicitHeight + 6
                        radius: 6
                        color: Qt.rgba(row.statusColor.r, row.statusColor.g, row.statusColor.b, 0.1)
                        Text { id: statusLabel; anchors.centerIn: parent; text: row.statusText; font.pixelSize: Theme.sp(12); color: row.statusColor }
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 40
                    radius: 8
                    color: "#F8F8FA"
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        spacing: 6
                        Icon { name: "phone"; size: 16; color: Theme.hintText }
                        Text { Layout.fillWidth: true; text: row.phoneText; font.pixelSize: Theme.sp(14); color: Theme.secondaryText }
                        Rectangle {
                            implicitWidth: amount.implicitWidth + 14
                            implicitHeight: amount.implicitHeight + 4
                            radius: 6
                            color: "#1AFF9500"
                            Text { id: amount; anchors.centerIn: parent; text: row.amountText; font.pixelSize: Theme.sp(13); font.bold: true; color: "#FF9500" }
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    visible: row.statusMessage !== ""
                    spacing: 6
                    Icon { Layout.alignment: Qt.AlignTop; name: row.statusMessageIcon; size: 16; color: row.statusColor }
                    Text {
                        Layout.fillWidth: true
                        text: row.statusMessage
                        font.pixelSize: Theme.sp(12)
                        color: row.statusColor
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }
}
