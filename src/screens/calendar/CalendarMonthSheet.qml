pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Vantelo

// The month sheet: twelve cells, four to a row; the shown month is blue.
BottomSheet {
    id: monthSheet

    required property CalendarScreenState screenState

    objectName: "monthSheet"
    height: monthColumn.implicitHeight

    ColumnLayout {
        id: monthColumn
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(56, implicitHeight)
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Item { implicitWidth: closeButton.implicitWidth }
            ReadableText {
                heading: true
                Layout.fillWidth: true
                text: "选择月份"
                font.pixelSize: Theme.sp(17)
                font.weight: Font.DemiBold
                color: Theme.heading
                horizontalAlignment: Text.AlignHCenter
            }
            PlainButton {
                id: closeButton
                text: "关闭"
                tint: Theme.accent
                padding: 12
                Accessible.name: "关闭月份选择"
                onClicked: monthSheet.close()
            }
        }

        GridLayout {
            id: monthGrid
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 4
            Layout.bottomMargin: 28
            columns: 4
            rowSpacing: 12
            columnSpacing: 12

            readonly property real cellWidth: (monthSheet.width - 32 - 3 * 12) / 4

            Repeater {
                model: monthSheet.screenState.monthEntries
                delegate: PlainButton {
                    id: monthCell
                    required property int index
                    required property string modelData
                    readonly property bool current: index + 1 === monthSheet.screenState.focusedMonth

                    Layout.preferredWidth: monthGrid.cellWidth
                    Layout.preferredHeight: Math.max(monthGrid.cellWidth / 1.4, implicitHeight)
                    text: modelData
                    textWeight: current ? Font.Bold : Font.Normal
                    tint: current ? "white" : Theme.text
                    fill: current ? Theme.accent : Theme.neutralFill
                    radius: 10
                    Accessible.name: "选择" + modelData
                    onClicked: {
                        monthSheet.close()
                        monthSheet.screenState.applyMonth(monthCell.index + 1)
                    }
                }
            }
        }
    }
}
