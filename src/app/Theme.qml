pragma Singleton
import QtQuick
import Vantelo

QtObject {
    readonly property color primary: "#E84C3D"
    readonly property var primarySwatch: ({
        50: "#FCE8E6", 100: "#F8D1CE", 200: "#F1A39C", 300: "#EA7569", 400: "#E84C3D",
        500: "#E84C3D", 600: "#E84C3D", 700: "#D13A2C", 800: "#B93325", 900: "#A22B1E"
    })
    readonly property color pageBackground: "#F5F7FA"
    readonly property color blue: "#2575FC"
    readonly property color grey: "#999999"
    readonly property color danger: "#E84C3D"
    readonly property color success: "#4CAF50"
    readonly property color failure: "#F44336"
    readonly property color textPrimary: "#333333"
    readonly property color textSecondary: "#666666"
    // A note that something works only in part (no network, no notification service).
    readonly property color noticeBackground: "#FFF4E0"
    readonly property color noticeText: "#8A5300"
    // The device reminders' row and screen.
    readonly property color reminderAccent: "#F57C00"
    // Chosen at start-up from what the system has (Startup::useThemeFont).
    readonly property string fontFamily: Qt.application.font.family
    readonly property string iconFamily: "Material Icons"
    readonly property int themeAnimationMs: 200

    // Text grows with the application font (TextScale); boxes and icons keep their size.
    readonly property real textScale: TextScale.factor
    function sp(size: real): int {
        return Math.round(size * textScale)
    }
}
