import QtQuick
import Vantelo

// The bold name above a row of the form.
ReadableText {
    font.pixelSize: Theme.sp(15)
    font.bold: true
    color: Theme.text
}
