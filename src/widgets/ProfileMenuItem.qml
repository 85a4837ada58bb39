import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

// One row of the profile menu: a tinted icon tile, the title over the
// subtitle and a chevron. The first row of a group rounds its top corners,
// the last its bottom ones; every row but the last has a divider.
AbstractButton {
    id: row
    Accessible.onPressAction: row.clicked()

    property string iconName
    property string subtitle
    property color accent: Theme.accent
    property bool firstInGroup: false
    property bool lastInGroup: false

    implicitHeight: Math.max(76, implicitContentHeight + 24)
    padding: 0
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: row.text
    Accessible.description: row.subtitle

    background: Item {
        readonly property color fill: row.down ? Theme.menuPressed : (row.visualFocus ? Theme.accentFocusFill : "white")
        // Rounded corners where the group starts or ends, square ones elsewhere.
        Rectangle {
            anchors.fill: parent
            radius: row.firstInGroup || row.lastInGroup ? 16 : 0
            color: parent.fill
        }
        Rectangle {
            visible: row.firstInGroup !== row.lastInGroup
            anchors.left: parent.left
            anchors.right: parent.right
            height: parent.height / 2
            y: row.firstInGroup ? parent.height / 2 : 0
            color: parent.fill
        }
        Rectangle {
            visible: !row.lastInGroup
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.neutralFill
        }
    }

    contentItem: RowLayout {
        spacing: 14
        Item { Layout.preferredWidth: 2 }
        Rectangle {
            Layout.preferredWidth: 52
            Layout.preferredHeight: 52
            radius: 14
            color: Qt.rgba(row.accent.r, row.accent.g, row.accent.b, 0.1)
            Icon {
                anchors.centerIn: parent
                name: row.iconName
                size: 26
                color: row.accent
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                Layout.fillWidth: true
                text: row.text
                color: Theme.heading
                font.pixelSize: Theme.sp(16)
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                text: row.subtitle
                color: Theme.hintText
                font.pixelSize: Theme.sp(13)
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        Icon {
            name: "chevron_right"
            size: 24
            color: Theme.chevron
        }
        Item { Layout.preferredWidth: 6 }
    }
}
