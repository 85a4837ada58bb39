import QtQuick
import Vantelo

// A button drawn as its text and/or icon on an optional fill: the selector
// pills and chevrons, sheet header buttons, grid cells. Being an AppButton it
// takes Enter and Space, says "暂不可用" when disabled, and shows a focus ring.
AppButton {
    id: button

    property string iconName
    property real iconSize: 24
    property color tint: Theme.text
    property color fill: "transparent"
    property color pressedFill: fill.a > 0 ? Qt.darker(fill, 1.12) : Qt.rgba(tint.r, tint.g, tint.b, 0.08)
    property real radius: 8
    property real textSize: 16
    property int textWeight: Font.Normal

    flat: true
    padding: 8
    topPadding: 6
    bottomPadding: 6
    // Centred in whatever size the button is given.
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 4
            Icon {
                visible: button.iconName.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: button.iconName
                size: button.iconSize
                color: button.tint
                opacity: button.enabled ? 1 : 0.35
            }
            Text {
                visible: button.text.length > 0
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font.pixelSize: Theme.sp(button.textSize)
                font.weight: button.textWeight
                color: button.tint
                opacity: button.enabled ? 1 : 0.5
            }
        }
    }
    background: Rectangle {
        radius: button.radius
        color: button.down ? button.pressedFill : button.fill
        FocusRing {
            shown: button.visualFocus
            cornerRadius: button.radius
        }
    }
}
