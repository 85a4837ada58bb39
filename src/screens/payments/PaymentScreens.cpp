/*
 * Gives the rest of the app one call per payment screen. The membership and result pages open
 * through the navigator by route, while the recharge sheet is only signalled for the root view to
 * open. Result data becomes the result page's route properties, and one process-wide instance
 * serves both C++ and QML.
 */
#include "PaymentScreens.h"

#include "Navigator.h"

PaymentResultData PaymentResultData::fromResult(const IapResult &r)
{
    return PaymentResultData{r.success, r.message, r.productTitle, r.productPrice, r.orderNo, r.productType};
}

QVariantMap PaymentResultData::toProps() const
{
    // A missing order number becomes an empty string, which the result page takes as no order
    // number and hides that row.
    return {{QStringLiteral("success"), success},
            {QStringLiteral("message"), message},
            {QStringLiteral("productTitle"), productTitle},
            {QStringLiteral("productPrice"), productPrice},
            {QStringLiteral("orderNo"), orderNo.value_or(QString())},
            {QStringLiteral("productType"), productType}};
}

void PaymentScreens::openVipSubscribe() { Navigator::instance().open(kVipSubscribeRoute); }

void PaymentScreens::openRechargeSheet(bool voiceTab) { emit rechargeSheetRequested(voiceTab); }

void PaymentScreens::showResult(const PaymentResultData &data) { Navigator::instance().open(kResultRoute, data.toProps()); }

QString PaymentScreens::errorText(const QString &textForm, const QString &fallback)
{
    QString text = textForm;
    // Only the first occurrence is cut, 11 being the length of "Exception: "; for example,
    // "Exception: timeout " gives "timeout", and "Exception:  " leaves nothing, so the fallback is
    // returned.
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    text = text.trimmed();
    return text.isEmpty() ? fallback : text;
}

PaymentScreens &PaymentScreens::instance()
{
    // Created on first use with no parent and never deleted.
    static PaymentScreens *screens = new PaymentScreens(nullptr);
    return *screens;
}

PaymentScreens *PaymentScreens::create(QQmlEngine *, QJSEngine *)
{
    PaymentScreens *s = &instance();
    // CppOwnership stops the QML engine from deleting the shared instance it was handed.
    QJSEngine::setObjectOwnership(s, QJSEngine::CppOwnership);
    return s;
}
