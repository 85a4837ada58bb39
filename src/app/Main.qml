pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantelo

ApplicationWindow {
    id: window

    required property string initialRoute

    // Screen files by route; named routes and the screens pushed by code.
    readonly property var routes: ({
        "/": "../screens/home/HomeScreen.qml",
        "/login": "../screens/login/LoginScreen.qml",
        "/register": "../screens/register/RegisterScreen.qml",
        "ForgotPassword": "../screens/register/ForgotPasswordScreen.qml",
        "/profile": "../screens/profile/ProfileScreen.qml",
        "EditProfile": "../screens/profile/EditProfileScreen.qml",
        "/users": "../screens/users/UsersScreen.qml",
        "AddEvent": "../screens/editor/AddEventScreen.qml",
        "EditEvent": "../screens/editor/EditEventScreen.qml",
        "EventDetail": "../screens/detail/EventDetailScreen.qml",
        "NewsList": "../screens/articles/NewsListScreen.qml",
        "About": "../screens/articles/AboutScreen.qml",
        "TutorialDetail": "../screens/articles/TutorialDetailScreen.qml",
        "NewsDetail": "../screens/articles/NewsDetailScreen.qml",
        "Feedback": "../screens/feedback/FeedbackScreen.qml",
        "UsageRecords": "../screens/records/UsageRecordsScreen.qml",
        "RechargeRecords": "../screens/records/RechargeRecordsScreen.qml",
        "DeviceReminders": "../screens/reminders/DeviceRemindersScreen.qml",
        "ContactsImport": "../screens/contacts/ContactsImportScreen.qml",
        // The purchase pages; the recharge sheet opens over the window (PaymentOverlays).
        "VipSubscribe": "../screens/payments/VipSubscribePage.qml",
        "PaymentResult": "../screens/payments/PaymentResultPage.qml"
    })

    function urlOf(route: string): url {
        return Qt.resolvedUrl(window.routes[route] ?? window.routes["/"])
    }
    function propsOf(route: string, props: var): var {
        return Object.assign({}, props)
    }

    width: 390
    height: 844
    visible: true
    title: "Vantelo"
    color: Theme.pageBackground
    font.family: Theme.fontFamily
    // Material writes button texts in capitals; every control of the app
    // shows its text as written (also plain Buttons and dialog buttons).
    font.capitalization: Font.MixedCase
    Material.theme: Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.accent
    Material.background: Theme.pageBackground

    StackView {
        id: stack
        anchors.fill: parent
        Component.onCompleted: {
            Navigator.attach()
            Navigator.replace(window.initialRoute, {})
        }
    }

    Connections {
        target: Navigator
        function onPushed(route: string, props: var) {
            stack.push(window.urlOf(route), window.propsOf(route, props))
        }
        function onPopped() {
            stack.pop()
        }
        function onReplaced(route: string, props: var) {
            if (stack.depth === 0)
                stack.push(window.urlOf(route), window.propsOf(route, props), StackView.Immediate)
            else
                stack.replace(window.urlOf(route), window.propsOf(route, props))
        }
        function onReset(route: string) {
            stack.clear(StackView.Immediate)
            stack.push(window.urlOf(route), window.propsOf(route, {}), StackView.Immediate)
        }
    }

    // Android back and the desktop's Escape close the top screen through the navigator.
    Shortcut {
        sequences: ["Esc", "Back"]
        enabled: Navigator.depth > 1
        onActivated: Navigator.pop()
    }

    // The recharge sheet and the development cashier open over everything.
    PaymentOverlays {}

    SnackBar {
        id: snackBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    Announcement { id: announcement }

    Connections {
        target: SnackBarCenter
        function onRequested(text: string, color: color, durationMs: int, floating: bool, icon: string) {
            snackBar.show(text, color, durationMs, floating, icon)
        }
        function onAnnouncementRequested(text: string) {
            announcement.say(text)
        }
    }
}
