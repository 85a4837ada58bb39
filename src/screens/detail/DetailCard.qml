import QtQuick
import QtQuick.Layouts
import Vantelo

// A white rounded card with a light shadow and an optional semi-bold title line.
Item {
    id: card

    property string title
    default property alias content: body.data
    // The label column of the labelled values in the card: as wide as their
    // widest label, at most 45 % of the card's inner width.
    readonly property real labelWidth: {
        let widest = Theme.sp(84)
        for (let i = 0; i < body.children.length; ++i) {
            const child = body.children[i]
            if (child.visible && child.naturalLabelWidth !== undefined)
                widest = Math.max(widest, child.naturalLabelWidth)
        }
        return Math.min(widest, Math.max(0, body.width * 0.45))
    }

    implicitHeight: column.implicitHeight + 32

    // The light shadow: a faint copy of the card, a little lower.
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        radius: 16
        color: Theme.shadow
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "white"
        border.color: Theme.shadowFaint
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 12

        ReadableText {
            visible: card.title.length > 0
            heading: true
            Layout.fillWidth: true
            text: card.title
            font.pixelSize: Theme.sp(16)
            font.weight: Font.DemiBold
            color: Theme.heading
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: 12
        }
    }
}
