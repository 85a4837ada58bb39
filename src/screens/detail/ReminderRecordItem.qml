import QtQuick
import QtQuick.Layouts
import Vantelo

// One sent or attempted reminder: channel tile, date and channel, status, summary and rule.
// A screen reader reads it whole, as one item.
Rectangle {
    id: entry

    required property string heading
    required property string typeIcon
    required property color typeColor
    required property color typeTint
    required property string statusText
    required property color statusColor
    required property color statusTint
    required property string summary
    required property bool hasSummary
    required property string timingText
    required property string orderText
    required property string readingText

    Accessible.role: Accessible.ListItem
    Accessible.name: entry.readingText
    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: Theme.quietFill
    border.color: Theme.hairline

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 12

        Rectangle {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            radius: 10
            color: entry.typeTint
            Icon {
                anchors.centerIn: parent
                name: entry.typeIcon
                size: 18
                color: entry.typeColor
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                // Date, then channel; with large text the channel moves to the
                // next line whole ("邮件" never splits).
                Flow {
                    id: headingFlow
                    Layout.fillWidth: true
                    readonly property var parts: entry.heading.split(" · ")
                    Repeater {
                        model: headingFlow.parts
                        delegate: Text {
                            required property int index
                            required property string modelData
                            width: Math.min(implicitWidth, headingFlow.width)
                            text: modelData + (index < headingFlow.parts.length - 1 ? " · " : "")
                            font.pixelSize: Theme.sp(14)
                            font.weight: Font.DemiBold
                            color: Theme.text
                            wrapMode: Text.Wrap
                        }
                    }
                }
                Rectangle {
                    implicitWidth: statusLabel.implicitWidth + 14
                    implicitHeight: statusLabel.implicitHeight + 4
                    radius: height / 2
                    color: entry.statusTint
                    Text {
                        id: statusLabel
                        anchors.centerIn: parent
                        text: entry.statusText
                        font.pixelSize: Theme.sp(11)
                        color: entry.statusColor
                    }
                }
            }
            Text {
                visible: entry.hasSummary
                Layout.fillWidth: true
                text: entry.summary
                font.pixelSize: Theme.sp(13)
                color: Theme.summaryText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Flow {
                id: footer
                Layout.fillWidth: true
                spacing: 10
                Text { width: Math.min(implicitWidth, footer.width); wrapMode: Text.Wrap; text: entry.timingText; font.pixelSize: Theme.sp(12); color: Theme.tertiaryText }
                Text { visible: entry.orderText.length > 0; width: Math.min(implicitWidth, footer.width); wrapMode: Text.Wrap; text: entry.orderText; font.pixelSize: Theme.sp(12); color: Theme.tertiaryText }
            }
        }
    }
}
