pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

// The tutorial, news and about-us lists: one view, told apart by `kind`.
Page {
    id: page
    // What a screen reader calls the page.
    title: screenState.title

    property int kind: ArticleListScreenState.Tutorials

    ArticleListScreenState {
        id: screenState
        kind: page.kind
    }

    background: Rectangle { color: Theme.neutralFill }

    header: Rectangle {
        visible: screenState.hasHeader
        // 64 high; taller when large text wraps the title.
        implicitHeight: screenState.hasHeader ? Math.max(64, listTitle.implicitHeight + 16) : 0
        color: "white"
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 12
            AccentBackButton {
                accent: screenState.accent
            }
            Text {
                id: listTitle
                Layout.fillWidth: true
                text: screenState.title
                font.pixelSize: Theme.sp(18)
                font.bold: true
                color: Theme.text
                // One line at the usual size, cut as the design has it.
                wrapMode: maximumLineCount > 1 ? Text.Wrap : Text.NoWrap
                maximumLineCount: Theme.lines(1)
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    CustomLoadingAnimation {
        anchors.centerIn: parent
        visible: screenState.loading
        message: screenState.loadingText
        size: 60
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 64
        visible: !screenState.loading && screenState.errorText !== ""
        spacing: 12
        Icon { Layout.alignment: Qt.AlignHCenter; name: "error_outline"; size: 64; color: Theme.failure }
        ReadableText {
            alert: true
            Layout.alignment: Qt.AlignHCenter
            text: "加载失败"
            font.pixelSize: Theme.sp(18)
            font.bold: true
            color: Theme.text
        }
        ReadableText {
            Layout.fillWidth: true
            text: screenState.errorText
            font.pixelSize: Theme.sp(14)
            color: Theme.hintText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        PrimaryButton {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            implicitWidth: Math.max(140, implicitContentWidth + 40)
            minimumHeight: 44
            text: "重新加载"
            fill: screenState.hasHeader ? screenState.accent : Theme.accent
            Accessible.name: "重新加载"
            onClicked: screenState.loadArticles()
        }
    }

    Column {
        anchors.centerIn: parent
        visible: !screenState.loading && screenState.errorText === "" && screenState.empty
        spacing: 12
        Icon { anchors.horizontalCenter: parent.horizontalCenter; name: screenState.emptyIcon; size: 64; color: Theme.faintIcon }
        ReadableText { anchors.horizontalCenter: parent.horizontalCenter; text: screenState.emptyText; font.pixelSize: Theme.sp(16); color: Theme.hintText }
    }

    OfflineBanner {
        id: offlineBanner
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: implicitHeight
        notice: screenState.offline
    }

    ListView {
        id: list
        Accessible.onScrollDownAction: ScrollSteps.down(list)
        Accessible.onScrollUpAction: ScrollSteps.up(list)
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: offlineBanner.bottom
        anchors.bottom: parent.bottom
        visible: !screenState.loading && screenState.errorText === "" && !screenState.empty
        clip: true
        spacing: 12
        topMargin: 16
        bottomMargin: 16
        model: screenState.model
        onContentYChanged: screenState.onScroll(contentY - originY + topMargin, Math.max(0, contentHeight + topMargin + bottomMargin - height))
        Accessible.role: Accessible.List
        Accessible.name: screenState.title + "列表"

        delegate: Item {
            id: row
            required property int index
            required property int kind
            required property string title
            required property string desc
            required property bool showDesc

            width: ListView.view.width
            implicitHeight: kind === PagedList.ItemRow ? card.implicitHeight : more.implicitHeight + 16

            CustomLoadingAnimation {
                id: more
                anchors.centerIn: parent
                visible: row.kind === PagedList.LoadingMoreRow
                message: "加载更多..."
                size: 40
            }

            CardShadow {
                anchors.fill: card
                visible: card.visible
                radius: card.radius
            }
            Rectangle {
                id: card
                visible: row.kind === PagedList.ItemRow
                x: 16
                width: parent.width - 32
                implicitHeight: Math.max(48, texts.implicitHeight) + 32
                radius: 16
                color: tap.pressed ? Theme.quietFill : "white"

                Accessible.role: Accessible.Button
                Accessible.name: "打开文章：" + row.title
                Accessible.description: row.showDesc ? row.desc : ""
                Accessible.onPressAction: screenState.openArticle(row.index)

                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 14
                    Rectangle {
                        Layout.preferredWidth: 48
                        Layout.preferredHeight: 48
                        Layout.alignment: Qt.AlignVCenter
                        radius: 12
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0.0; color: screenState.tileBackground }
                            GradientStop { position: 1.0; color: screenState.tileGradientEnd }
                        }
                        Icon {
                            anchors.centerIn: parent
                            name: screenState.tileIcon
                            size: 26
                            color: screenState.tileColor
                        }
                    }
                    ColumnLayout {
                        id: texts
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        spacing: 6
                        Text {
                            Layout.fillWidth: true
                            text: row.title
                            font.pixelSize: Theme.sp(16)
                            font.weight: Font.DemiBold
                            color: Theme.text
                            wrapMode: Text.Wrap
                        }
                        Text {
                            Layout.fillWidth: true
                            visible: row.showDesc
                            text: row.desc
                            font.pixelSize: Theme.sp(13)
                            color: Theme.hintText
                            wrapMode: Text.Wrap
                            maximumLineCount: Theme.lines(2)
                            elide: Text.ElideRight
                        }
                    }
                    Icon {
                        Layout.alignment: Qt.AlignVCenter
                        name: "arrow_forward_ios"
                        size: 16
                        color: Theme.faintIcon
                    }
                }
                MouseArea {
                    id: tap
                    anchors.fill: parent
                    onClicked: screenState.openArticle(row.index)
                }
            }
        }
    }
}
