import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

// One user of the directory: avatar letter, name, contact, creation date.
// A screen reader reads it as one item: the name, then the rest.
Rectangle {
    id: card

    property string avatarLetter
    property string username
    property string email
    property string phone
    property string createdText
    property string readingText

    Accessible.role: Accessible.ListItem
    Accessible.name: card.username
    Accessible.description: card.readingText

    implicitHeight: content.implicitHeight + 32
    radius: 12
    color: "white"

    CardShadow { anchors.fill: parent; radius: card.radius; z: -1 }

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            spacing: 14
            Rectangle {
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                radius: 22
                color: Theme.userAvatarFill
                Text {
                    anchors.centerIn: parent
                    text: card.avatarLetter
                    font.pixelSize: Theme.sp(18)
                    font.bold: true
                    color: Theme.accent
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: card.username
                    font.pixelSize: Theme.sp(16)
                    font.bold: true
                    color: Theme.text
                    elide: Text.ElideRight
                }
                Text { visible: card.email !== ""; text: card.email; font.pixelSize: Theme.sp(13); color: Theme.tertiaryText }
                Text { visible: card.phone !== ""; text: card.phone; font.pixelSize: Theme.sp(13); color: Theme.tertiaryText }
            }
            ToolButton {
                id: editButton
                Accessible.onPressAction: editButton.clicked()
                contentItem: Icon { name: "edit"; size: 22; color: Theme.tertiaryText }
                Accessible.role: Accessible.Button
                Accessible.name: "编辑用户" + card.username
            }
        }
        Text {
            visible: card.createdText !== ""
            text: card.createdText
            font.pixelSize: Theme.sp(12)
            color: Theme.hintText
        }
    }
}
