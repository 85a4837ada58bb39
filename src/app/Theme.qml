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
    // The payment screens' buttons.
    readonly property color payIndigo: "#6366F1"
    // Failure marks of the payment and record screens.
    readonly property color alertRed: "#FF3B30"

    // Text.
    readonly property color heading: "#1A1A2E"
    readonly property color title: "#1A1A1A"
    readonly property color text: "#333333"
    readonly property color bodyText: "#4B5563"
    readonly property color summaryText: "#555555"
    readonly property color slateText: "#6B7280"
    readonly property color secondaryText: "#666666"
    readonly property color tertiaryText: "#888888"
    readonly property color mutedText: "#808080"
    readonly property color hintText: "#999999"
    readonly property color promptText: "#9E9E9E"
    readonly property color disabledText: "#BBBBBB"
    readonly property color faintIcon: "#CCCCCC"
    readonly property color disabledFill: "#BDBDBD"
    // The keyboard focus mark: dark enough to show on the accent and on white.
    readonly property color focusRing: "#1A1A2E"

    // Surfaces and lines.
    readonly property color pageBackground: "#F5F7FA"
    readonly property color neutralFill: "#F5F5F5"
    readonly property color fieldFill: "#F7F8FA"
    readonly property color fieldBorder: "#E5E7EB"
    // A drawn button's pressed ground, and the search field's.
    readonly property color pressedFill: "#F3F4F6"
    readonly property color searchFill: "#E9ECEF"
    readonly property color divider: "#E0E0E0"
    readonly property color dividerLight: "#EEEEEE"
    readonly property color hairline: "#F0F0F0"
    readonly property color shadow: "#0D000000"

    // Design colours of single components, kept here so the palette is one list.
    readonly property color accentTint: "#EAF1FF"        // the editor's add buttons, the time picker's band
    readonly property color accentFocusFill: "#F2F5FF"   // a menu row with the keyboard on it
    readonly property color accentDisabled: "#A6C8FF"    // the QR dialog's buttons when they cannot act
    readonly property color indigoSoft: "#1A667EEA"      // the app bar's bell tile
    readonly property color accentShadow: "#302575FC"    // under the add button
    readonly property color cardBorder: "#EEF0F3"        // the editor's rule and information cards
    readonly property color outline: "#DDDDDD"           // outlined payment buttons, the sheet's handle
    readonly property color qrBorder: "#E5E5E5"
    readonly property color wheelLine: "#E8E8E8"         // the year wheel's selection lines
    readonly property color pressedWhite: "#F2F2F2"
    readonly property color menuPressed: "#F7F7F7"
    readonly property color chevron: "#C7C7CC"
    readonly property color stepHint: "#B0B0B0"
    readonly property color disabledButton: "#D0D0D0"
    readonly property color vipBorder: "#C4B5FD"
    readonly property color userAvatarFill: "#E3F2FD"
    readonly property color profileIcon: "#9CA3AF"
    readonly property color profileFooter: "#B0B5BD"
    readonly property color formLabel: "#374151"
    readonly property color errorBorder: "#EF9A9A"
    readonly property color deleteTint: "#FDECEA"        // the list card's delete button
    readonly property color snackBar: "#323232"
    readonly property color onAccentMuted: "#E6FFFFFF"   // the lunar day on the selected day
    readonly property color folderIcon: "#F5A623"
    readonly property color chipFill: "#EEF4FF"
    readonly property color chipPressed: "#DCE8FF"
    // The offline banner.
    readonly property color offlineFill: "#FFF3E0"
    readonly property color offlineText: "#8D5B00"
    readonly property color offlineAction: "#1A56DB"
    // Shadows and scrims, lightest first.
    readonly property color shadowFaint: "#08000000"
    readonly property color shadowSoft: "#0A000000"
    readonly property color shadowCard: "#0F000000"
    readonly property color shadowRaised: "#10000000"
    readonly property color shadowBar: "#14000000"
    readonly property color shadowChip: "#22000000"
    readonly property color scrim: "#66000000"
    readonly property color scrimDark: "#80000000"

    // Outcomes.
    readonly property color danger: "#E84C3D"
    readonly property color success: "#4CAF50"
    readonly property color failure: "#F44336"
    readonly property color errorText: "#D32F2F"
    readonly property color errorIcon: "#E53935"
    // The device reminders' row and screen.
    readonly property color reminderAccent: "#F57C00"
    // What a reading left out and why (the contacts import's notes).
    readonly property color warningText: "#B45309"

    // Shared by the event cards and the contacts import's rows.
    readonly property color doneText: "#27AE60"
    readonly property color doneFill: "#2027AE60"
    readonly property color tagFill: "#F0F3F8"
    readonly property color tagText: "#5A7BEF"
    // Delete actions: the editor cards' bin, the danger buttons' border and press.
    readonly property color deleteIcon: "#EF4444"
    readonly property color dangerBorder: "#FFCDD2"
    readonly property color dangerPressed: "#FFEBEE"
    // A record's quiet ground, and an article row pressed.
    readonly property color quietFill: "#FAFAFA"
    readonly property color lilacFill: "#F3E5F5"
    // The purchase buttons when they cannot be pressed.
    readonly property color payDisabled: "#C7C9F5"

    // Chosen at start-up from what the system has (Startup::useThemeFont).
    readonly property string fontFamily: Qt.application.font.family
    readonly property string iconFamily: "Material Icons"
    readonly property int themeAnimationMs: 200

    // Text grows with the application font (TextScale); boxes and icons keep their size.
    readonly property real textScale: TextScale.factor
    function sp(size: real): int {
        return Math.round(size * textScale)
    }
    // A design's line limit at this text size: as much text as at the usual
    // size, so that large text cuts no more of it ("two lines" is four at 200 %).
    function lines(count: int): int {
        return Math.max(count, Math.ceil(count * textScale - 0.05))
    }
    // A text as drawn where large text may wrap it: a number keeps its unit
    // and a date stays whole ("30 天", "2026-12-01"). It looks the same; a
    // screen reader is given the plain text.
    function keepTogether(text: string): string {
        return text.replace(/(\d) (?=[\u3400-\u9fff])/g, "$1\u00A0").replace(/(\d)-(?=\d)/g, "$1\u2011")
    }
}
