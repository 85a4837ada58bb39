import QtQuick
import QtQuick.Layouts
import Vantelo

// The branded header of the event list.
Rectangle {
    id: appBar

    property int statusBarHeight: 0
    signal bellTapped()

    color: "white"
    implicitHeight: row.implicitHeight + statusBarHeight + 10 + 16

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: appBar.statusBarHeight + 10
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 12

        Rectangle {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            radius: 14
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: Theme.indigo }
                GradientStop { position: 1.0; color: "#764BA2" }
            }
            Image {
                anchors.fill: parent
                source: "qrc:/Vantelo/assets/logo.png"
                fillMode: Image.PreserveAspectCrop
                smooth: true
                mipmap: true
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            ReadableText {
                heading: true
                text: "Vantelo"
                font.pixelSize: Theme.sp(22)
                font.bold: true
                color: Theme.heading
            }
            ReadableText {
                Layout.fillWidth: true
                text: "不错过任何一个重要的日子 ✨"
                font.pixelSize: Theme.sp(13)
                color: Theme.mutedText
                wrapMode: Text.Wrap
            }
        }

        Rectangle {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: 12
            color: Theme.indigoSoft
            Icon {
                anchors.centerIn: parent
                name: "notifications_none"
                size: 24
                color: Theme.indigo
            }
            MouseArea {
                anchors.fill: parent
                Accessible.role: Accessible.Button
                Accessible.name: "消息中心"
                Accessible.onPressAction: appBar.bellTapped()
                onClicked: appBar.bellTapped()
            }
        }
    }
}
