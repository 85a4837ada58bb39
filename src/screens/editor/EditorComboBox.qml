pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantelo

// A drop-down of the event form. Items are {label[, color]} maps; a colour
// draws a 12-pixel dot before the label.
ComboBox {
    id: control

    property string accessibleName
    property bool showDots: false
    property color fillColor: Theme.fieldFill

    textRole: "label"

    implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
    topInset: 0
    bottomInset: 0
    leftPadding: 14
    rightPadding: 40
    font.pixelSize: Theme.sp(15)
    Accessible.role: Accessible.ComboBox
    Accessible.name: control.accessibleName + "：" + control.displayText
    Keys.onReturnPressed: control.popup.open()
    Accessible.onPressAction: control.popup.open()

    contentItem: Row {
        spacing: 8
        Rectangle {
            visible: control.showDots && control.currentIndex >= 0
            anchors.verticalCenter: parent.verticalCenter
            width: 12
            height: 12
            radius: 6
            color: control.currentIndex >= 0 && control.showDots ? control.model[control.currentIndex].color : "transparent"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.displayText
            font: control.font
            color: Theme.text
        }
    }
    indicator: Icon {
        x: control.width - width - 12
        anchors.verticalCenter: parent.verticalCenter
        name: "arrow_drop_down"
        size: 24
        color: Theme.secondaryText
    }
    background: Rectangle {
        radius: 12
        color: control.fillColor
        border.width: control.visualFocus || control.popup.visible ? 1.5 : 1
        border.color: control.visualFocus || control.popup.visible ? Theme.accent : Theme.fieldBorder
    }
    delegate: ItemDelegate {
        id: item
        Accessible.onPressAction: item.clicked()
        required property var modelData
        required property int index
        width: ListView.view ? ListView.view.width : control.width
        highlighted: control.highlightedIndex === item.index
        Accessible.name: item.modelData.label
        contentItem: Row {
            spacing: 8
            Rectangle {
                visible: control.showDots
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                radius: 6
                color: control.showDots ? item.modelData.color : "transparent"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: item.modelData.label
                font.pixelSize: Theme.sp(15)
                font.bold: control.currentIndex === item.index
                color: control.currentIndex === item.index ? Theme.accent : Theme.text
            }
        }
    }
}
