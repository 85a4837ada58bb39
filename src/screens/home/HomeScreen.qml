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

        readonly property list<Component> tabs: [listTab, tutorialTab, calendarTab, profileTab]

        // The first page is part of the first frame; a page chosen later is
        // built over a few frames, so the tap never holds the interface.
        asynchronous: false

        // The old page goes before the new one is built; nothing else builds a page.
        function build() {
            sourceComponent = null
            sourceComponent = tabs[screenState.selectedIndex]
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

    Component { id: listTab; ListScreen {} }
    Component { id: tutorialTab; TutorialListScreen {} }
    Component { id: calendarTab; CalendarScreen {} }
    Component { id: profileTab; ProfileScreen {} }

    footer: BottomNavBar {
        currentIndex: screenState.selectedIndex
        onTapped: index => screenState.onItemTapped(index)
    }
}
