import QtQuick
import Vantelo

// A category chip: filled with its colour when selected.
Rectangle {
    id: chip

    property string label
    property bool selected: false
    property color chipColor: "#5286F0"
    signal tapped()

    implicitWidth: text.implicitWidth + 32
    implicitHeight: 34
    radius: 17
    color: selected ? chipColor : "white"
    border.width: selected ? 0 : 1
    border.color: "#E5E7EB"

    Rectangle {
        visible: chip.selected
        anchors.fill: parent
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        z: -1
        radius: chip.radius
        color: "#22000000"
    }
    Text {
        id: text
        anchors.centerIn: parent
        text: chip.label
        font.pixelSize: 14
        font.bold: chip.selected
        color: chip.selected ? "white" : "#5286F0"
    }
    MouseArea {
        anchors.fill: parent
        Accessible.role: Accessible.RadioButton
        Accessible.name: "按分类筛选：" + chip.label
        Accessible.checked: chip.selected
        Accessible.onPressAction: chip.tapped()
        onClicked: chip.tapped()
    }
}
