pragma Singleton
import QtQuick

// Enter in a one-line field of a form with several fields moves on to the
// next field, as a phone keyboard's "next" key does: the form is sent only
// by its button (or Ctrl+Enter, which the form itself takes), never by Enter
// in the middle of it.
QtObject {
    function next(field: Item, event: KeyEvent): void {
        if (event.modifiers & Qt.ControlModifier) {
            event.accepted = false
            return
        }
        event.accepted = true
        const following = field.nextItemInFocusChain(true)
        if (following && following !== field)
            following.forceActiveFocus(Qt.TabFocusReason)
    }
}
