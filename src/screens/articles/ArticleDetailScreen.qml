pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

// One article: its body drawn as rich text in a white card. `newsHeader`
// chooses the news header (accent back tile) over the plain app bar.
Page {
    id: page

    property var articleId
    property bool newsHeader: false

    ArticleDetailScreenState {
        id: screenState
        articleId: page.articleId ?? 0
    }

    background: Rectangle { color: Theme.neutralFill }

    header: Rectangle {
        implicitHeight: page.newsHeader ? 64 : 56
        color: "white"
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: page.newsHeader ? 16 : 4
            anchors.rightMargin: 16
            spacing: page.newsHeader ? 12 : 4
            AccentBackButton {
                visible: page.newsHeader
                accent: Theme.indigo
            }
            ToolButton {
                id: backButton
                Accessible.onPressAction: backButton.clicked()
                visible: !page.newsHeader
                contentItem: Icon { name: "arrow_back"; size: 24; color: "black" }
                Accessible.role: Accessible.Button
                Accessible.name: "返回"
                onClicked: Navigator.pop()
            }
            Text {
                Layout.fillWidth: true
                text: page.title
                font.pixelSize: Theme.sp(18)
                font.bold: page.newsHeader
                font.weight: page.newsHeader ? Font.Bold : Font.Medium
                color: page.newsHeader ? Theme.text : "black"
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.dividerLight
            visible: !page.newsHeader
        }
    }

    CustomLoadingAnimation {
        anchors.centerIn: parent
        visible: screenState.loading || (screenState.hasContent && screenState.rendering && !screenState.document)
        message: "正在加载内容..."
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
            implicitWidth: 140
            implicitHeight: 44
            text: "重新加载"
            fill: page.newsHeader ? Theme.indigo : Theme.accent
            Accessible.name: "重新加载"
            onClicked: screenState.loadArticle()
        }
    }

    Column {
        anchors.centerIn: parent
        visible: !screenState.loading && screenState.errorText === "" && !screenState.hasContent
        spacing: 12
        Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "article"; size: 64; color: Theme.faintIcon }
        ReadableText { anchors.horizontalCenter: parent.horizontalCenter; text: "暂无内容"; font.pixelSize: Theme.sp(16); color: Theme.hintText }
    }

    OfflineBanner {
        id: offlineBanner
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: implicitHeight
        notice: screenState.offline
    }

    Flickable {
        id: flick
        Accessible.role: Accessible.Pane
        Accessible.onScrollDownAction: ScrollSteps.down(flick)
        Accessible.onScrollUpAction: ScrollSteps.up(flick)
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: offlineBanner.bottom
        anchors.bottom: parent.bottom
        visible: !screenState.loading && screenState.errorText === "" && screenState.hasContent && !!screenState.document
        clip: true
        contentWidth: width
        contentHeight: card.height + 32
        boundsBehavior: Flickable.DragAndOvershootBounds
        ScrollBar.vertical: ScrollBar {}

        CardShadow {
            anchors.fill: card
            radius: card.radius
        }
        Rectangle {
            id: card
            x: 16
            y: 16
            width: flick.width - 32
            height: screenState.documentHeight + 40
            radius: 16
            color: "white"

            ArticleText {
                id: body
                x: 20
                width: card.width - 40
                // Only the part of the body in view exists as pixels.
                readonly property real viewTop: Math.max(0, Math.min(flick.contentY - card.y - 20, screenState.documentHeight - height))
                y: 20 + viewTop
                height: Math.max(1, Math.min(flick.height, screenState.documentHeight))
                documentY: viewTop
                document: screenState.document
                fillColor: "white"
                Accessible.ignored: true // the parts below read it
            }

            // What a screen reader reads of the body: its headings and
            // paragraphs as plain text, each where it is drawn.
            Repeater {
                model: screenState.readingParts
                delegate: Item {
                    required property var modelData
                    x: 20
                    y: 20 + modelData.top
                    width: card.width - 40
                    height: modelData.height
                    Accessible.role: modelData.heading ? Accessible.Heading : Accessible.Paragraph
                    Accessible.name: modelData.text
                }
            }
        }
    }

    // The body is laid out for the card's inner width, at the system's text size.
    Binding {
        target: screenState
        property: "textScale"
        value: Theme.textScale
    }
    Binding {
        target: screenState
        property: "layoutWidth"
        value: page.width - 32 - 40
        when: page.width > 0
    }
}
