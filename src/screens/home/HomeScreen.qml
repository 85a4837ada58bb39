import QtQuick
import QtQuick.Controls
import Vantelo

// The four-tab home: only the selected tab's page exists.
Page {
    id: page

    HomeScreenState { id: screenState }

    background: Rectangle { color: Theme.pageBackground }

    Loader {
        id: tabLoader
        anchors.fill: parent
        // A new generation of the profile tab builds a new page.
        property int generation: screenState.selectedIndex === 3 ? screenState.profileGeneration : 0
        sourceComponent: [listTab, tutorialTab, calendarTab, profileTab][screenState.selectedIndex]
        onGenerationChanged: {
            if (screenState.selectedIndex === 3) {
                active = false
                active = true
            }
        }
    }

    Component { id: listTab; ListScreen {} }
    Component { id: tutorialTab; PlaceholderScreen { title: "教程"; showBack: false } }
    Component { id: calendarTab; CalendarScreen {} }
    Component { id: profileTab; ProfileScreen {} }

    footer: BottomNavBar {
        currentIndex: screenState.selectedIndex
        onTapped: index => screenState.onItemTapped(index)
    }
}
