import QtQuick
import QtQuick.Controls
import Vantelo

// A small blue gradient pill (membership and "充值" buttons of the profile).
AbstractButton {
    id: pill
    Accessible.onPressAction: pill.clicked()

    property string iconName

    implicitHeight: 32
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    leftPadding: 14
    rightPadding: 14
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: pill.text

    background: Rectangle {
        radius: height / 2
        opacity: pill.down ? 0.85 : 1
        border.width: pill.visualFocus ? 2 : 0
        border.color: Theme.focusRing
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: "#3B82F6" }
            GradientStop { position: 1.0; color: "#2563EB" }
        }
    }
    contentItem: Row {
        spacing: 4
        Icon {
            visible: pill.iconName.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: pill.iconName
            size: 18
            color: "white"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: pill.text
            color: "white"
            font.pixelSize: Theme.sp(14)
            font.bold: true
        }
    }
}
