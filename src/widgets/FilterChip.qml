import QtQuick
import Vantelo

// A category chip: filled with its colour when selected.
Rectangle {
    id: chip

    property string label
    property bool selected: false
    property color chipColor: "#5286F0"
    // The chip row's keyboard position is on this chip.
    property bool keyboardFocus: false
    signal tapped()

    implicitWidth: text.implicitWidth + 32
    implicitHeight: 34
    radius: 17
    color: selected ? chipColor : "white"
    border.width: keyboardFocus ? 2 : selected ? 0 : 1
    border.color: keyboardFocus ? Theme.heading : Theme.fieldBorder
    // The chip holds its label: a screen reader reads it in the chip's name.
    Accessible.role: Accessible.RadioButton
    Accessible.name: "按分类筛选：" + chip.label
    Accessible.checkable: true
    Accessible.checked: chip.selected
    Accessible.onPressAction: chip.tapped()

    Rectangle {
        visible: chip.selected
        anchors.fill: parent
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        z: -1
        radius: chip.radius
        color: Theme.shadowChip
    }
    Text {
        id: text
        anchors.centerIn: parent
        text: chip.label
        font.pixelSize: Theme.sp(14)
        font.bold: chip.selected
        color: chip.selected ? "white" : "#5286F0"
    }
    MouseArea {
        anchors.fill: parent
        onClicked: chip.tapped()
    }
}
