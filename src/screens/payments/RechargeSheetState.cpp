/*
 * Keeps the credit sheet's state: the tab shown, the pack chosen and whether a payment is under
 * way. Packs come from the shared Alipay service, filtered by the tab's product type. A load
 * starts on construction and again from the offline notice's retry. buy only asks the view to open
 * the QR dialog; the view reports back through qrDialogClosed or qrDialogFailed. A confirmed
 * payment closes the sheet once and opens the result page with the product kept at purchase time.
 */
#include "RechargeSheetState.h"

#include "AlipayService.h"
#include "SnackBarCenter.h"

#include <QPointer>

RechargeSheetState::RechargeSheetState(QObject *parent)
    : QObject(parent)
{
    m_offline.setRetry([this] { load(); });
    load();
}

std::vector<AlipayProduct> RechargeSheetState::currentPacks() const
{
    // Gives the VOICE packs on the call-minutes tab and the SMS packs otherwise, in the service's
    // order.
    return AlipayService::instance().productsByType(m_voiceTab ? QStringLiteral("VOICE") : QStringLiteral("SMS"));
}

QVariantList RechargeSheetState::packs() const
{
    const QString unit = m_voiceTab ? QStringLiteral("分钟") : QStringLiteral("条");
    QVariantList out;
    for (const AlipayProduct &p : currentPacks()) {
        // Example: a pack with amount 100 on the SMS tab gives "100 条", and price "10" gives
        // "¥10".
        const QString label = QString::number(p.amount) + QLatin1Char(' ') + unit;
        const QString price = QStringLiteral("¥") + p.price;
        out << QVariantMap{{QStringLiteral("productId"), p.productId},
                           {QStringLiteral("label"), label},
                           {QStringLiteral("priceLabel"), price},
                           {QStringLiteral("selected"), m_selectedPack == p.productId},
                           // A screen reader reads the tile as one choice: what and for how much.
                           {QStringLiteral("accessibleName"), QStringLiteral("选择%1，%2").arg(label, price)}};
    }
    return out;
}

void RechargeSheetState::load()
{
    m_loading = true;
    emit changed();
    [](QPointer<RechargeSheetState> self) -> QCoro::Task<> {
        AlipayService &service = AlipayService::instance();
        // The argument is true only when the service holds no products of any type yet.
        co_await service.loadProducts(service.allProducts().empty());
        // The QPointer becomes null if the sheet was destroyed while the load was awaited, so
        // nothing below touches it then.
        if (!self)
            co_return;
        self->m_loading = false;
        self->m_offline.note(QStringLiteral("products"), service.productsStoredAt());
        emit self->changed();
        self->scheduleFirstPackSelection();
    }(this);
}

void RechargeSheetState::scheduleFirstPackSelection()
{
    // Right after the sheet is drawn, and only while it is still there.
    QMetaObject::invokeMethod(this, [this] {
        // This runs on a later event-loop turn, so it reads the packs of the tab that is current
        // then, not when it was scheduled.
        const auto packs = currentPacks();
        if (packs.empty())
            return;
        // A choice that is still one of this tab's packs is kept. A choice from the other tab, or
        // no choice, is replaced by the first pack.
        for (const AlipayProduct &p : packs) {
            if (m_selectedPack == p.productId)
                return;
        }
        m_selectedPack = packs.front().productId;
        emit changed();
    }, Qt::QueuedConnection);
}

void RechargeSheetState::setVoiceTab(bool voice)
{
    // Unlike selectTab, this leaves the chosen pack in place; the scheduled selection replaces it
    // only if it is not one of the new tab's packs.
    if (m_voiceTab == voice)
        return;
    m_voiceTab = voice;
    emit changed();
    scheduleFirstPackSelection();
}

void RechargeSheetState::selectTab(bool voice)
{
    m_voiceTab = voice;
    // Clearing the pack makes the scheduled selection pick the tab's first pack, even when the tap
    // is on the tab already shown.
    m_selectedPack.reset();
    emit changed();
    scheduleFirstPackSelection();
}

void RechargeSheetState::selectPack(const QString &productId)
{
    m_selectedPack = productId;
    emit changed();
}

void RechargeSheetState::buy()
{
    // A second tap while a dialog is open is ignored, and so is a pack id the service no longer
    // knows.
    if (!m_selectedPack || m_paying)
        return;
    const auto product = AlipayService::instance().productOf(*m_selectedPack);
    if (!product)
        return;
    m_paying = true;
    // The product is copied here so the result page can be filled from it after the dialog closes.
    m_payingProduct = product;
    emit changed();
    emit qrDialogRequested(QVariant::fromValue(*product));
}

void RechargeSheetState::qrDialogClosed(bool paid)
{
    // On this path m_paying stays true, so no second purchase can start while the sheet closes.
    if (paid && m_payingProduct) {
        // A QR payment has no order number on the result page.
        closeWithMessage(PaymentResultData{true, QStringLiteral("充值成功"), m_payingProduct->title, m_payingProduct->price,
                                           std::nullopt, m_payingProduct->type});
        return;
    }
    // Without a confirmed payment the sheet stays open and buying is enabled again.
    m_paying = false;
    m_payingProduct.reset();
    emit changed();
}

void RechargeSheetState::qrDialogFailed(const QString &errorText)
{
    m_paying = false;
    m_payingProduct.reset();
    emit changed();
    // On this path the sheet closes and only the snack bar reports the error; no result page
    // opens.
    emit closeRequested();
    SnackBarCenter::instance().show(PaymentScreens::errorText(errorText, QStringLiteral("支付失败，请稍后重试")),
                                    SnackBarCenter::kRed, 3000, true);
}

void RechargeSheetState::closeWithMessage(const PaymentResultData &data)
{
    // Guards against a second close and a second result page if another paid close arrives.
    if (m_closed)
        return;
    m_closed = true;
    emit closeRequested();
    PaymentScreens::showResult(data);
}
