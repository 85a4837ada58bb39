import QtQuick
import QtQuick.Layouts
import Vantelo

// A labelled value of the timing, reminder and custom cards; a tap on the value copies it.
// A screen reader reads label and value as one item, and presses it to copy.
// The labels of a card share one column as wide as the widest of them (up to
// 45 % of the card); a label wider than that goes on its own line above its
// value rather than break inside a word.
GridLayout {
    id: item

    property string label
    property string value
    property string accessibleName
    property string accessibleDescription
    // Set by the card: the width of its label column.
    property real labelWidth: Theme.sp(84)
    readonly property real naturalLabelWidth: labelText.implicitWidth
    readonly property bool stacked: naturalLabelWidth > labelWidth + 0.5
    signal tapped()

    columns: stacked ? 1 : 2
    columnSpacing: 8
    rowSpacing: 2
    Accessible.role: Accessible.Button
    Accessible.name: item.accessibleName
    Accessible.description: item.accessibleDescription
    Accessible.onPressAction: item.tapped()

    Text {
        id: labelText
        Layout.preferredWidth: item.stacked ? -1 : item.labelWidth
        Layout.fillWidth: item.stacked
        Layout.alignment: Qt.AlignTop
        text: item.label
        font.pixelSize: Theme.sp(14)
        color: Theme.tertiaryText
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
    }
    Item {
        Layout.fillWidth: true
        implicitHeight: valueRow.implicitHeight

        RowLayout {
            id: valueRow
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 6
            Text {
                Layout.fillWidth: true
                text: item.value
                font.pixelSize: Theme.sp(14)
                color: Theme.text
                wrapMode: Text.Wrap
            }
            Icon {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 2
                name: "content_copy"
                size: 14
                color: Theme.disabledText
            }
        }
        TapHandler {
            onTapped: item.tapped()
        }
    }
}
