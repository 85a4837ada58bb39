import QtQuick
import QtQuick.Layouts
import Vantelo

// The logo tile and the title block of the sign-in screens.
ColumnLayout {
    id: header

    property string subtitle

    spacing: 0

    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 116
        Layout.preferredHeight: 116
        radius: 28
        color: "white"
        border.color: Theme.shadowCard
        Image {
            anchors.centerIn: parent
            width: 100
            height: 100
            source: "qrc:/Vantelo/assets/logo.png"
            sourceSize.width: 200
            sourceSize.height: 200
            smooth: true
            mipmap: true
        }
    }
    ReadableText {
        heading: true
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 20
        text: "Vantelo"
        font.pixelSize: Theme.sp(32)
        font.bold: true
        color: Theme.text
    }
    ReadableText {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 8
        text: header.subtitle
        font.pixelSize: Theme.sp(16)
        color: Theme.mutedText
    }
}
