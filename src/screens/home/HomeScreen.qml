pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vantelo

// The four-tab home: only the selected tab's page exists.
Page {
    id: page

    HomeScreenState { id: state }

    background: Rectangle { color: Theme.pageBackground }

    Loader {
        id: tabLoader
        anchors.fill: parent
        // A new generation of the profile tab builds a new page.
        property int generation: state.selectedIndex === 3 ? state.profileGeneration : 0
        sourceComponent: [listTab, tutorialTab, calendarTab, profileTab][state.selectedIndex]
        onGenerationChanged: {
            if (state.selectedIndex === 3) {
                active = false
                active = true
            }
        }
    }

    Component { id: listTab; ListScreen {} }
    Component { id: tutorialTab; PlaceholderScreen { title: "教程"; showBack: false } }
    Component { id: calendarTab; PlaceholderScreen { title: "日历"; showBack: false } }
    Component { id: profileTab; PlaceholderScreen { title: "我的"; showBack: false } }

    footer: BottomNavBar {
        currentIndex: state.selectedIndex
        onTapped: index => state.onItemTapped(index)
    }
}
