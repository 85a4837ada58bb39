import QtQuick
import QtQuick.Layouts
import Vantelo

// One event of the selected day: category tile, title, description, tag and
// reminder summary; a tap opens the event.
Item {
    id: card

    property string title
    property string description
    property string tagText
    property string reminder
    property string categoryIcon: "event"
    property color categoryColor: Theme.secondaryText
    property color categoryLightColor: Theme.searchFill
    property string accessibleName
    property string accessibleDescription
    signal opened()

    implicitHeight: row.implicitHeight + 28

    Accessible.role: Accessible.Button
    Accessible.name: card.accessibleName
    Accessible.description: card.accessibleDescription
    Accessible.onPressAction: card.opened()

    // A light shadow under the card.
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: -3
        radius: 14
        color: Theme.shadow
    }
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 0.5
        anchors.bottomMargin: -1
        radius: 13
        color: Theme.shadowSoft
    }

    // The coloured stripe is the card's own left edge.
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: card.categoryColor
    }
    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 4
        radius: 12
        color: "white"
        Rectangle {
            width: 16
            height: parent.height
            color: "white"
        }
    }

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 14
        spacing: 12

        Rectangle {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: 10
            color: card.categoryLightColor
            Icon {
                anchors.centerIn: parent
                name: card.categoryIcon
                size: 22
                color: card.categoryColor
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            Text {
                Layout.fillWidth: true
                text: card.title
                font.pixelSize: Theme.sp(16)
                font.weight: Font.DemiBold
                color: Theme.heading
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                text: card.description
                font.pixelSize: Theme.sp(13)
                color: Theme.tertiaryText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 2
                spacing: 8
                Rectangle {
                    implicitWidth: tag.implicitWidth + 14
                    implicitHeight: tag.implicitHeight + 6
                    radius: 6
                    color: card.categoryLightColor
                    Text {
                        id: tag
                        anchors.centerIn: parent
                        text: card.tagText
                        font.pixelSize: Theme.sp(11)
                        color: card.categoryColor
                    }
                }
                Item { Layout.fillWidth: true }
                Text {
                    Layout.maximumWidth: row.width * 0.45
                    text: card.reminder
                    font.pixelSize: Theme.sp(11)
                    color: Theme.hintText
                    elide: Text.ElideRight
                }
            }
        }
    }

    TapHandler {
        onTapped: card.opened()
    }
}
