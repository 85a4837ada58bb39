import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantelo

// The slim bar at the top of a screen that shows kept answers because the
// network could not be reached: "离线 · 显示 09:30 的数据" and "重试". It is
// an alert, so a screen reader announces it when it appears.
Rectangle {
    id: banner

    required property OfflineNotice notice

    visible: notice.shown
    implicitHeight: visible ? Math.max(36, row.implicitHeight + 8) : 0
    color: Theme.offlineFill
    Accessible.role: Accessible.AlertMessage
    Accessible.name: notice.text

    // Made when first shown, then kept: most starts are online, and the
    // row's button and spinner were a good part of the list's first frame.
    Loader {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 4
        active: banner.visible || item !== null
        sourceComponent: RowLayout {
            spacing: 8
            Icon { name: "cloud_off"; size: 18; color: Theme.offlineText }
            Text {
                Layout.fillWidth: true
                text: banner.notice.text
                color: Theme.offlineText
                font.pixelSize: Theme.sp(13)
                wrapMode: Text.Wrap
                // The bar itself carries the text for a screen reader.
                Accessible.ignored: true
            }
            BusyIndicator {
                visible: banner.notice.retrying
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                running: visible
                Material.accent: Theme.offlineAction
                Accessible.ignored: true
            }
            TextLinkButton {
                objectName: "offlineRetryButton"
                Layout.fillHeight: true
                text: banner.notice.retrying ? "正在重试" : "重试"
                enabled: !banner.notice.retrying
                stateDescription: banner.notice.retrying ? "正在处理，请稍候" : ""
                tint: Theme.offlineAction
                font.weight: Font.DemiBold
                Accessible.name: "重试：重新加载最新数据"
                onClicked: banner.notice.retry()
            }
        }
    }
}
