import QtQuick
import QtQuick.Shapes
import Vantelo

// A pulsing, turning ring over a message. One 1500 ms cycle repeats forever:
// the scale grows 0.8 → 1.0 in the first half (ease-in-out) and holds, the
// ring turns once, linearly.
Item {
    id: root

    property string message
    property real size: 60

    implicitWidth: Math.max(size, label.implicitWidth)
    implicitHeight: size + 20 + label.implicitHeight

    Item {
        id: ringHolder
        width: root.size
        height: root.size
        anchors.horizontalCenter: parent.horizontalCenter

        SequentialAnimation on scale {
            loops: Animation.Infinite
            NumberAnimation { from: 0.8; to: 1.0; duration: 750; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
            PauseAnimation { duration: 750 }
        }

        Shape {
            id: ring
            anchors.fill: parent
            layer.enabled: true
            layer.samples: 4

            RotationAnimation on rotation {
                from: 0
                to: 360
                duration: 1500
                loops: Animation.Infinite
            }

            ShapePath {
                strokeWidth: -1
                fillGradient: ConicalGradient {
                    centerX: root.size / 2
                    centerY: root.size / 2
                    angle: 0
                    GradientStop { position: 0.0; color: Qt.rgba(0x25 / 255, 0x75 / 255, 0xFC / 255, 1.0) }
                    GradientStop { position: 0.5; color: Qt.rgba(0x25 / 255, 0x75 / 255, 0xFC / 255, 0.5) }
                    GradientStop { position: 1.0; color: Qt.rgba(0x25 / 255, 0x75 / 255, 0xFC / 255, 0.2) }
                }
                PathAngleArc {
                    centerX: root.size / 2
                    centerY: root.size / 2
                    radiusX: root.size / 2
                    radiusY: root.size / 2
                    startAngle: 0
                    sweepAngle: 360
                }
            }

            Rectangle {
                anchors.fill: parent
                anchors.margins: root.size * 0.1
                radius: width / 2
                color: Theme.neutralFill
                Icon {
                    anchors.centerIn: parent
                    name: "school"
                    size: 24
                    color: Theme.accent
                }
            }
        }
    }

    ReadableText {
        id: label
        anchors.top: ringHolder.bottom
        anchors.topMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.message
        color: Theme.secondaryText
        font.pixelSize: Theme.sp(14)
    }
}
