import QtQuick
import QtQuick.Controls
import Vantelo

// The four-tab home: only the selected tab's page exists.
Page {
    id: page
    // What a screen reader calls the page.
    title: "首页"

    HomeScreenState { id: screenState }

    background: Rectangle { color: Theme.pageBackground }

    Loader {
        id: tabLoader
        anchors.fill: parent

        // By file, so that starting on one tab compiles only that tab's types.
        readonly property list<url> tabs: [
            Qt.resolvedUrl("../list/ListScreen.qml"),
            Qt.resolvedUrl("../articles/TutorialListScreen.qml"),
            Qt.resolvedUrl("../calendar/CalendarScreen.qml"),
            Qt.resolvedUrl("../profile/ProfileScreen.qml")
        ]

        // The first page is part of the first frame; a page chosen later is
        // built over a few frames, so the tap never holds the interface.
        asynchronous: false

        // The old page goes before the new one is built; nothing else builds a page.
        function build() {
            source = ""
            source = tabs[screenState.selectedIndex]
        }
        Component.onCompleted: {
            build()
            asynchronous = true
        }
    }

    Connections {
        target: screenState
        function onPageChanged() { tabLoader.build() }
    }

    footer: BottomNavBar {
        currentIndex: screenState.selectedIndex
        onTapped: index => screenState.onItemTapped(index)
    }
}
