import QtQuick
import QtQuick.Controls.Material
import Vantelo

// A flat text button ("立即注册", "取消", "删除"): only its text, in its colour.
AppButton {
    id: button

    property color tint: Theme.accent

    flat: true
    font.pixelSize: Theme.sp(14)
    horizontalPadding: 8
    Material.foreground: button.tint
}
