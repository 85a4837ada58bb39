import QtQuick

// The agreement dialog, made at its first opening: a sign-in or register
// screen that is never asked for it neither compiles nor builds it (its types
// and fonts would cost the screen's first frame).
Loader {
    id: loader
    active: false
    source: Qt.resolvedUrl("TermsDialog.qml")

    function openDocument(title: string) {
        loader.active = true
        loader.item.openDocument(title)
    }
}
