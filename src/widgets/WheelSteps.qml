import QtQuick
import QtQuick.Controls

// The mouse wheel turns a Tumbler one entry per notch, as dragging does
// (Qt 6.4's Tumbler takes no wheel); a touchpad's small steps add up.
WheelHandler {
    id: handler

    required property Tumbler wheel
    property real pending: 0

    acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
    onWheel: event => {
        handler.pending += event.angleDelta.y
        while (Math.abs(handler.pending) >= 120) {
            const step = handler.pending > 0 ? -1 : 1
            handler.pending -= handler.pending > 0 ? 120 : -120
            const count = handler.wheel.count
            if (count === 0)
                return
            let next = handler.wheel.currentIndex + step
            if (handler.wheel.wrap)
                next = (next + count) % count
            handler.wheel.currentIndex = Math.max(0, Math.min(count - 1, next))
        }
    }
}
