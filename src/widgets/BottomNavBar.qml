pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Vantelo

Rectangle {
    id: bar

    property int currentIndex: 0
    signal tapped(int index)

    readonly property var items: [
        { icon: "home", label: "首页" },
        { icon: "school", label: "教程" },
        { icon: "event", label: "日历" },
        { icon: "person", label: "我的" }
    ]

    // Grows with the labels' text size.
    implicitHeight: Math.max(64, 28 + 2 + labelMetrics.height + 8)
    FontMetrics { id: labelMetrics; font.pixelSize: Theme.sp(12) }
    color: "white"

    // One Tab stop for the bar; Left and Right move between the tabs.
    activeFocusOnTab: true
    Accessible.role: Accessible.PageTabList
    Accessible.name: "底部导航"
    Keys.onLeftPressed: if (bar.currentIndex > 0) bar.tapped(bar.currentIndex - 1)
    Keys.onRightPressed: if (bar.currentIndex < bar.items.length - 1) bar.tapped(bar.currentIndex + 1)

    // A light shadow above the bar.
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.top
        height: 6
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#00000000" }
            GradientStop { position: 1.0; color: Theme.shadowBar }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: bar.items
            delegate: Item {
                id: navItem
                required property var modelData
                required property int index
                readonly property bool selected: navItem.index === bar.currentIndex
                readonly property color tint: selected ? Theme.accent : Theme.hintText

                Layout.fillWidth: true
                Layout.fillHeight: true
                // The tab holds its label: a screen reader reads the label as the tab's name.
                Accessible.role: Accessible.PageTab
                Accessible.name: navItem.modelData.label
                Accessible.selectable: true
                Accessible.selected: navItem.selected
                Accessible.onPressAction: bar.tapped(navItem.index)

                Column {
                    anchors.centerIn: parent
                    spacing: 2
                    Icon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: navItem.modelData.icon
                        size: 28
                        color: navItem.tint
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: navItem.modelData.label
                        font.pixelSize: Theme.sp(12)
                        color: navItem.tint
                    }
                }
                // The keyboard's place: a line under the selected tab while the bar has the focus.
                Rectangle {
                    visible: navItem.selected && bar.activeFocus
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 3
                    width: 32
                    height: 3
                    radius: 1.5
                    color: navItem.tint
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: bar.tapped(navItem.index)
                }
            }
        }
    }
}
