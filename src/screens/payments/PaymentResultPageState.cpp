/*
 * Builds the result page's texts from the route properties the page sets: a readable type label,
 * the order card rows, and a spoken announcement of the outcome once the component is complete.
 * Both actions pop this page off the navigation stack, and one then opens the recharge records
 * route.
 */
#include "PaymentResultPageState.h"

#include "ReadingText.h"
#include "SnackBarCenter.h"

#include "Navigator.h"
#include "PaymentScreens.h"

QString PaymentResultPageState::typeLabelOf(const QString &type)
{
    // Matching ignores case, so "vip" and "Vip" both give the VIP label; any other type is shown
    // exactly as given.
    const QString upper = type.toUpper();
    if (upper == QLatin1String("VIP"))
        return QStringLiteral("VIP 会员");
    if (upper == QLatin1String("SMS"))
        return QStringLiteral("短信充值");
    if (upper == QLatin1String("VOICE"))
        return QStringLiteral("电话充值");
    return type;
}

QVariantList PaymentResultPageState::rows() const
{
    auto row = [](const QString &label, const QString &value, bool emphasised = false) {
        return QVariantMap{{QStringLiteral("label"), label},
                           {QStringLiteral("value"), value},
                           {QStringLiteral("emphasised"), emphasised},
                           {QStringLiteral("reading"), label + QStringLiteral("：") + value}};
    };
    QVariantList rows{row(QStringLiteral("商品"), m_productTitle), row(QStringLiteral("金额"), amountText(), true),
                      row(QStringLiteral("类型"), typeLabel())};
    // The order number row appears only when a number was passed; a QR payment passes none, which
    // arrives here as an empty string.
    if (showOrderNo())
        rows << row(QStringLiteral("订单号"), m_orderNo);
    return rows;
}

void PaymentResultPageState::componentComplete()
{
    // componentComplete runs after QML has assigned every route property, so title() and m_message
    // already hold the passed values.
    SnackBarCenter::instance().announce(readingText({title(), m_message}));
}

void PaymentResultPageState::viewRechargeRecords()
{
    // Popping first makes the records take this page's place instead of stacking above it.
    Navigator::instance().pop();
    Navigator::instance().open(PaymentScreens::kRechargeRecordsRoute);
}

void PaymentResultPageState::done() { Navigator::instance().pop(); }
