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
        checked: row.checked
        Accessible.name: "同意用户协议和隐私政策"
        Material.accent: "#2575FC"
        onToggled: row.toggled(checked)
    }
    Text {
        Layout.fillWidth: true
        textFormat: Text.StyledText
        font.pixelSize: 12
        color: "#808080"
        linkColor: "#2575FC"
        text: "同意 <a href=\"用户协议\">用户协议</a>和<a href=\"隐私政策\">隐私政策</a>"
        wrapMode: Text.Wrap
        onLinkActivated: link => row.linkTapped(link)
        HoverHandler { cursorShape: parent.hoveredLink ? Qt.PointingHandCursor : Qt.ArrowCursor }
    }
}
