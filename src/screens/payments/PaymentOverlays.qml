import QtQuick
import QtQuick.Controls
import Vantelo

// The payment sheets that open over the whole window: the recharge sheet
// on request, and the development bridge's cashier while it asks.
Item {
    id: overlays

    readonly property Item overlayItem: Overlay.overlay

    Component {
        id: rechargeSheetComponent
        RechargeSheet {
            id: sheet
            onClosed: sheet.destroy(300)
        }
    }

    Connections {
        target: PaymentScreens
        function onRechargeSheetRequested(voiceTab: bool) {
            const sheet = rechargeSheetComponent.createObject(overlays, { parent: overlays.overlayItem, voiceTab: voiceTab })
            sheet?.open()
        }
    }

    // Made at the first ask and kept, so that it still closes with its
    // transition; a start does not pay for a sheet it may never show.
    Loader {
        active: SimulatedCashier.active || item !== null
        sourceComponent: SimulatedCashierSheet {}
    }
}
