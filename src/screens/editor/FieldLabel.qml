import QtQuick

// The bold name above a row of the form.
Text {
    font.pixelSize: 15
    font.bold: true
    color: "#333333"
}
