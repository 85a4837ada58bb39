import QtQuick
import QtQuick.Controls
import Vantelo

// The payment sheets that open over the whole window: the recharge sheet
// on request, and the development bridge's cashier while it asks.
Item {
    id: overlays

    readonly property Item overlayItem: Overlay.overlay

    // Both sheets are loaded by file at their first ask: a start neither
    // compiles nor makes what it may never show.
    Connections {
        target: PaymentScreens
        function onRechargeSheetRequested(voiceTab: bool) {
            const component = Qt.createComponent(Qt.resolvedUrl("RechargeSheet.qml"))
            const sheet = component.createObject(overlays, { parent: overlays.overlayItem, voiceTab: voiceTab })
            sheet?.open()
        }
    }

    // Kept once made, so that it still closes with its transition.
    Loader {
        active: SimulatedCashier.active || item !== null
        source: Qt.resolvedUrl("SimulatedCashierSheet.qml")
    }
}
