pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Vantelo

// "充值记录": memberships and credit bought or given, filtered by kind.
RecordsPage {
    id: page

    recordsState: RechargeRecordsScreenState { id: rechargeState }

    strip: Rectangle {
        width: page.width
        height: 56
        color: "white"
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Repeater {
                model: rechargeState.filters
                delegate: AppButton {
                    id: chip
                    required property var modelData
                    readonly property bool selected: rechargeState.filter === modelData.value
                    implicitHeight: 32
                    leftPadding: 16
                    rightPadding: 16
                    text: modelData.label
                    font.pixelSize: Theme.sp(14)
                    font.bold: selected
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: "筛选：" + modelData.label
                    Accessible.checkable: true
                    Accessible.checked: selected
                    onClicked: rechargeState.switchFilter(modelData.value)
                    contentItem: Text {
                        text: chip.text
                        font: chip.font
                        color: chip.selected ? "white" : Theme.secondaryText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        radius: 16
                        color: chip.selected ? Theme.indigo : "#F2F3F7"
                    }
                }
            }
        }
    }

    delegate: Item {
        id: row
        required property int kind
        required property string kindTitle
        required property string kindIcon
        required property color kindColor
        required property string amountText
        required property string sourceTag
        required property color sourceColor
        required property bool sandbox
        required property string dateText
        required property string readingText

        width: ListView.view.width
        implicitHeight: kind === PagedList.ItemRow ? card.implicitHeight : 44

        ReadableText {
            anchors.centerIn: parent
            visible: row.kind === PagedList.LoadingMoreRow
            text: "加载中..."
            font.pixelSize: Theme.sp(13)
            color: Theme.hintText
        }

        component Tag: Rectangle {
            id: tag
            property string label
            property color tint
            implicitWidth: tagText.implicitWidth + 10
            implicitHeight: tagText.implicitHeight + 4
            radius: 4
            color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
            Text { id: tagText; anchors.centerIn: parent; text: tag.label; font.pixelSize: Theme.sp(11); color: tag.tint }
        }

        CardShadow { anchors.fill: card; visible: card.visible; radius: card.radius }
        Rectangle {
            id: card
            visible: row.kind === PagedList.ItemRow
            x: 16
            width: parent.width - 32
            // 72 high, taller when large text wraps the first line.
            implicitHeight: Math.max(72, cardRow.implicitHeight + 24)
            radius: 14
            color: "white"
            Accessible.role: Accessible.ListItem
            Accessible.name: row.readingText

            RowLayout {
                id: cardRow
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 12
                Rectangle {
                    Layout.preferredWidth: 44
                    Layout.preferredHeight: 44
                    radius: 12
                    color: Qt.rgba(row.kindColor.r, row.kindColor.g, row.kindColor.b, 0.12)
                    Icon { anchors.centerIn: parent; name: row.kindIcon; size: 24; color: row.kindColor }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Flow {
                        Layout.fillWidth: true
                        spacing: 6
                        Text { text: row.kindTitle; font.pixelSize: Theme.sp(15); font.bold: true; color: Theme.text }
                        Tag { label: row.sourceTag; tint: row.sourceColor }
                        Tag { visible: row.sandbox; label: "沙盒"; tint: Theme.hintText }
                    }
                    Text { Layout.fillWidth: true; text: row.dateText; font.pixelSize: Theme.sp(12); color: Theme.hintText; wrapMode: Text.Wrap }
                }
                Text {
                    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                    text: row.amountText
                    font.pixelSize: Theme.sp(15)
                    font.bold: true
                    color: row.kindColor
                }
            }
        }
    }
}
