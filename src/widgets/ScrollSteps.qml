pragma Singleton
import QtQuick

// A screen reader's scroll actions on a scrolling view: Qt 6.4 marks what is
// scrolled out of the window as invisible to a screen reader, so the reader
// moves the view by most of its height, as a swipe would.
QtObject {
    function by(view: Flickable, pages: real): void {
        const top = view.originY - view.topMargin
        const bottom = Math.max(top, view.originY + view.contentHeight + view.bottomMargin - view.height)
        view.contentY = Math.max(top, Math.min(bottom, view.contentY + pages * view.height * 0.8))
    }
    function down(view: Flickable): void { by(view, 1) }
    function up(view: Flickable): void { by(view, -1) }
}
