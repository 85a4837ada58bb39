pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantelo

// "同意 用户协议 和 隐私政策" with a check box; the links open the document dialog.
RowLayout {
    id: row

    property bool checked: false
    signal toggled(bool checked)
    signal linkTapped(string title)

    spacing: 0

    CheckBox {
        id: box
        checked: row.checked
        Accessible.name: "同意用户协议和隐私政策"
        Material.accent: Theme.accent
        // The value, not the tap: a screen reader's toggle sets checked
        // without a toggled signal.
        onCheckedChanged: if (box.checked !== row.checked) row.toggled(box.checked)
    }
    // The sentence the box stands for, read whole; its links follow as links.
    Flow {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        spacing: 0
        Accessible.role: Accessible.StaticText
        Accessible.name: box.Accessible.name
        Text { text: "同意 "; font.pixelSize: Theme.sp(12); color: Theme.mutedText }
        DocumentLink { title: "用户协议" }
        Text { text: "和"; font.pixelSize: Theme.sp(12); color: Theme.mutedText }
        DocumentLink { title: "隐私政策" }
    }

    // A link that the keyboard reaches too: Tab, then Enter or Space.
    component DocumentLink: AbstractButton {
        id: link
        required property string title
        text: link.title
        padding: 0
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Link
        Accessible.name: "查看" + link.title
        Accessible.onPressAction: link.clicked()
        Keys.onReturnPressed: link.clicked()
        Keys.onEnterPressed: link.clicked()
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        contentItem: Text {
            text: link.title
            font.pixelSize: Theme.sp(12)
            font.underline: true
            color: Theme.accent
        }
        background: Item {
            FocusRing {
                shown: link.visualFocus
                cornerRadius: 2
            }
        }
        onClicked: row.linkTapped(link.title)
    }
}
