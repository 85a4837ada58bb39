import QtQuick

// A text a screen reader reads. Qt 6.4 leaves a plain Text out of the
// accessibility tree; this one is static text, a heading, or an alert (a
// failure or a field's message: a screen reader says it when it appears).
Text {
    property bool heading: false
    property bool alert: false

    Accessible.role: alert ? Accessible.AlertMessage : heading ? Accessible.Heading : Accessible.StaticText
    Accessible.name: text
}
