import QtQuick
import QtQuick.Layouts
import Vantelo

// The small "添加…" buttons of the form's sections: a plus and the label in blue.
TapButton {
    id: control

    implicitWidth: implicitContentWidth + 24
    implicitHeight: 34
    radius: 17
    fill: Theme.accentTint

    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        RowLayout {
            anchors.centerIn: parent
            spacing: 4
            Icon { name: "add"; size: 18; color: Theme.accent }
            Text { text: control.text; font.pixelSize: Theme.sp(14); font.bold: true; color: Theme.accent }
        }
    }
}
