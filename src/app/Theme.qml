pragma Singleton
import QtQuick
import Vantelo

// The app's palette, by role, and its type scale. Views take their colours
// from here; a colour written in a view is a one-off of that screen's design.
QtObject {
    // Brand and accents.
    readonly property color primary: "#E84C3D"
    readonly property var primarySwatch: ({
        50: "#FCE8E6", 100: "#F8D1CE", 200: "#F1A39C", 300: "#EA7569", 400: "#E84C3D",
        500: "#E84C3D", 600: "#E84C3D", 700: "#D13A2C", 800: "#B93325", 900: "#A22B1E"
    })
    // Links, selection, the calendar, focus in fields.
    readonly property color accent: "#2575FC"
    readonly property color accentPressed: "#1C5FD6"
    // The accent at 10 %: today's circle, the month pill.
    readonly property color accentSoft: "#1A2575FC"
    readonly property color accentDeep: "#0B3FA8"
    // Dialog buttons, switches, the back tiles of the account screens.
    readonly property color indigo: "#667EEA"
    // The reminder history and the feedback screen.
    readonly property color purple: "#9C27B0"
    readonly property color alipay: "#1677FF"

    // Text.
    readonly property color heading: "#1A1A2E"
    readonly property color title: "#1A1A1A"
    readonly property color text: "#333333"
    readonly property color bodyText: "#4B5563"
    readonly property color secondaryText: "#666666"
    readonly property color tertiaryText: "#888888"
    readonly property color mutedText: "#808080"
    readonly property color hintText: "#999999"
    readonly property color placeholder: "#9E9E9E"
    readonly property color disabledText: "#BBBBBB"
    readonly property color faintIcon: "#CCCCCC"
    // The keyboard focus mark: dark enough to show on the accent and on white.
    readonly property color focusRing: "#1A1A2E"

    // Surfaces and lines.
    readonly property color pageBackground: "#F5F7FA"
    readonly property color neutralFill: "#F5F5F5"
    readonly property color fieldFill: "#F7F8FA"
    readonly property color fieldBorder: "#E5E7EB"
    readonly property color divider: "#E0E0E0"
    readonly property color dividerLight: "#EEEEEE"
    readonly property color hairline: "#F0F0F0"
    readonly property color shadow: "#0D000000"

    // Outcomes.
    readonly property color danger: "#E84C3D"
    readonly property color success: "#4CAF50"
    readonly property color failure: "#F44336"
    readonly property color errorText: "#D32F2F"
    readonly property color errorIcon: "#E53935"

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
