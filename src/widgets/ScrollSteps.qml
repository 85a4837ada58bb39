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
    // Scrolls the view just enough to show `item` (one of its descendants)
    // whole, or its top when it is taller than the view.
    function reveal(view: Flickable, item: Item): void {
        if (!item || !view.contentItem)
            return
        let inside = item.parent
        while (inside && inside !== view.contentItem)
            inside = inside.parent
        if (!inside)
            return
        const at = item.mapToItem(view.contentItem, 0, 0)
        const margin = 16
        const top = view.originY - view.topMargin
        const bottom = Math.max(top, view.originY + view.contentHeight + view.bottomMargin - view.height)
        let y = view.contentY
        if (at.y + item.height + margin > y + view.height)
            y = at.y + item.height + margin - view.height
        if (at.y - margin < y)
            y = at.y - margin
        view.contentY = Math.max(top, Math.min(bottom, y))
    }
}
