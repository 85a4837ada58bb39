pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

// The year sheet: a wheel of the years 1900 to 2100 between "取消" and "确定".
BottomSheet {
    id: yearSheet

    required property CalendarScreenState screenState
    property int pendingIndex: 0

    objectName: "yearSheet"
    height: 380

    // The wheel can only be positioned once it has its size.
    onAboutToShow: yearWheel.currentIndex = yearSheet.pendingIndex
    onOpened: {
        yearWheel.positionViewAtIndex(yearSheet.pendingIndex, Tumbler.Center)
        yearWheel.forceActiveFocus() // Up and Down turn it, Enter confirms
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(56, implicitHeight)
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            PlainButton {
                text: "取消"
                tint: Theme.hintText
                padding: 12
                Accessible.name: "取消选择年份"
                onClicked: yearSheet.close()
            }
            ReadableText {
                heading: true
                Layout.fillWidth: true
                text: "选择年份"
                font.pixelSize: Theme.sp(17)
                font.weight: Font.DemiBold
                color: Theme.heading
                horizontalAlignment: Text.AlignHCenter
            }
            PlainButton {
                id: yearConfirm
                text: "确定"
                tint: Theme.accent
                textWeight: Font.DemiBold
                padding: 12
                Accessible.name: "确定选择的年份"
                onClicked: {
                    yearSheet.close()
                    yearSheet.screenState.applyYearEntry(yearSheet.pendingIndex)
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.hairline
        }

        // The wheel as a screen reader sees it: a spin box of years (a
        // Tumbler's own role does not reach the accessibility tree in Qt 6.4).
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Accessible.role: Accessible.SpinBox
            Accessible.name: "选择年份 " + (yearSheet.screenState.yearEntries[yearWheel.currentIndex] ?? "")
            Accessible.onIncreaseAction: if (yearWheel.currentIndex < yearWheel.count - 1) yearWheel.currentIndex += 1
            Accessible.onDecreaseAction: if (yearWheel.currentIndex > 0) yearWheel.currentIndex -= 1

            Tumbler {
                id: yearWheel
                anchors.fill: parent
                Accessible.ignored: true
                focus: true
                Keys.onReturnPressed: yearConfirm.clicked()
                Keys.onEnterPressed: yearConfirm.clicked()
                clip: true
                visibleItemCount: 5
                wrap: false
                model: yearSheet.screenState.yearEntries
                onCurrentIndexChanged: yearSheet.pendingIndex = currentIndex
                WheelSteps { wheel: yearWheel }

                // The selection line.
                Rectangle {
                    x: 24
                    y: (yearWheel.height - yearWheel.height / yearWheel.visibleItemCount) / 2
                    width: yearWheel.width - 48
                    height: 1
                    color: Theme.wheelLine
                }
                Rectangle {
                    x: 24
                    y: (yearWheel.height + yearWheel.height / yearWheel.visibleItemCount) / 2
                    width: yearWheel.width - 48
                    height: 1
                    color: Theme.wheelLine
                }
                delegate: Text {
                    required property int index
                    required property string modelData
                    text: modelData
                    font.pixelSize: Theme.sp(22)
                    font.bold: index === yearWheel.currentIndex
                    color: index === yearWheel.currentIndex ? Theme.accent : Theme.disabledText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    opacity: 1.0 - Math.abs(Tumbler.displacement) / (yearWheel.visibleItemCount / 2 + 0.5)
                    Accessible.ignored: true
                }
            }
        }
    }
}
