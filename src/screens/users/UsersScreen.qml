pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

// "用户管理": the service's users as cards.
Page {
    id: page
    // What a screen reader calls the page.
    title: "用户管理"

    UsersScreenState { id: screenState }

    background: Rectangle { color: Theme.pageBackground }

    header: ToolBar {
        implicitHeight: 56
        background: Rectangle { color: "white" }
        ToolButton {
            id: backButton
            Accessible.onPressAction: backButton.clicked()
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            contentItem: Icon { name: "arrow_back"; color: "black" }
            Accessible.role: Accessible.Button
            Accessible.name: "返回"
            onClicked: Navigator.pop()
        }
        Label {
            anchors.centerIn: parent
            text: page.title
            font.pixelSize: Theme.sp(18)
            font.bold: true
            color: "black"
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: screenState.loading
        visible: running
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 64
        visible: !screenState.loading && screenState.errorText !== ""
        spacing: 16
        ReadableText {
            alert: true
            Layout.fillWidth: true
            text: screenState.errorText
            color: Theme.failure
            font.pixelSize: Theme.sp(14)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        PrimaryButton {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 120
            implicitHeight: 44
            text: "重试"
            Accessible.name: "重试加载用户"
            onClicked: screenState.loadUsers()
        }
    }

    ReadableText {
        anchors.centerIn: parent
        visible: !screenState.loading && screenState.errorText === "" && screenState.count === 0
        text: "暂无用户"
        font.pixelSize: Theme.sp(16)
        color: Theme.hintText
    }

    ListView {
        id: scrollView
        Accessible.onScrollDownAction: ScrollSteps.down(scrollView)
        Accessible.onScrollUpAction: ScrollSteps.up(scrollView)
        anchors.fill: parent
        visible: !screenState.loading && screenState.errorText === "" && screenState.count > 0
        topMargin: 16
        bottomMargin: 96
        spacing: 12
        clip: true
        model: screenState.users
        Accessible.role: Accessible.List
        Accessible.name: "用户列表"
        delegate: Item {
            id: row
            required property string avatarLetter
            required property string username
            required property string email
            required property string phone
            required property string createdText
            required property string readingText
            width: ListView.view.width
            implicitHeight: card.implicitHeight
            UserCard {
                id: card
                x: 16
                width: parent.width - 32
                avatarLetter: row.avatarLetter
                username: row.username
                email: row.email
                phone: row.phone
                createdText: row.createdText
                readingText: row.readingText
            }
        }
    }

    FloatingActionButton {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        iconName: "add"
        fill: Theme.accent
        Accessible.name: "添加用户"
    }
}
