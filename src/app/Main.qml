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
        "/profile": "../screens/placeholder/PlaceholderScreen.qml",
        "/users": "../screens/placeholder/PlaceholderScreen.qml",
        "AddEvent": "../screens/placeholder/PlaceholderScreen.qml",
        "EditEvent": "../screens/placeholder/PlaceholderScreen.qml",
        "EventDetail": "../screens/detail/EventDetailScreen.qml",
        "NewsList": "../screens/placeholder/PlaceholderScreen.qml",
        "VipSubscribe": "../screens/vip/VipSubscribePage.qml",
        "PaymentResult": "../widgets/payments/PaymentResultPage.qml",
        "RechargeRecords": "../screens/placeholder/PlaceholderScreen.qml"
    })
    readonly property var placeholderTitles: ({
        "/profile": "我的", "/users": "用户管理", "AddEvent": "添加事件",
        "EditEvent": "编辑事件", "NewsList": "消息中心", "RechargeRecords": "充值记录"
    })

    function urlOf(route: string): url {
        return Qt.resolvedUrl(window.routes[route] ?? window.routes["/"])
    }
    function propsOf(route: string, props: var): var {
        const all = Object.assign({}, props)
        if (window.placeholderTitles[route] !== undefined)
            all.title = window.placeholderTitles[route]
        return all
    }

    width: 390
    height: 844
    visible: true
    title: "Vantelo"
    color: Theme.pageBackground
    font.family: Theme.fontFamily
    Material.theme: Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.blue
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

    Connections {
        target: SnackBarCenter
        function onRequested(text: string, color: color, durationMs: int, floating: bool) {
            snackBar.show(text, color, durationMs, floating)
        }
    }
}
