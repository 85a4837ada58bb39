import QtQuick
import QtQuick.Layouts
import Vantelo

// A pale red box with the form's error message.
Rectangle {
    id: banner

    property string message
    property bool bordered: true

    visible: message.length > 0
    implicitHeight: row.implicitHeight + 24
    radius: 10
    color: Theme.dangerPressed
    border.width: bordered ? 1 : 0
    border.color: Theme.errorBorder

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8
        Icon { name: "error_outline"; size: 20; color: Theme.errorText; Layout.alignment: Qt.AlignTop }
        ReadableText {
            alert: true
            Layout.fillWidth: true
            text: banner.message
            color: Theme.errorText
            font.pixelSize: Theme.sp(14)
            wrapMode: Text.Wrap
        }
    }
}
