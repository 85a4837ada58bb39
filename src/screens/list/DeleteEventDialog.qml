import QtQuick
import QtQuick.Layouts
import Vantelo

// Asks before an event of the list is deleted.
AppDialog {
    id: dialog
    objectName: "deleteDialog"

    property var eventId
    signal confirmed(var eventId)

    heading: "删除事件"
    content: ReadableText {
        Layout.fillWidth: true
        text: "确定要删除这个事件吗？"
        color: Theme.bodyText
        font.pixelSize: Theme.sp(15)
        wrapMode: Text.Wrap
    }
    buttons: [
        DialogButton {
            text: "取消"
            textColor: Theme.hintText
            Accessible.name: "取消删除"
            onClicked: dialog.close()
        },
        DialogButton {
            text: "删除"
            fill: Theme.danger
            textColor: "white"
            Accessible.name: "确认删除事件"
            onClicked: dialog.confirmed(dialog.eventId)
        }
    ]
}
