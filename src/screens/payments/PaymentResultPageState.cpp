#include "PaymentResultPageState.h"

#include "Navigator.h"
#include "PaymentScreens.h"

QString PaymentResultPageState::typeLabelOf(const QString &type)
{
    const QString upper = type.toUpper();
    if (upper == QLatin1String("VIP"))
        return QStringLiteral("VIP 会员");
    if (upper == QLatin1String("SMS"))
        return QStringLiteral("短信充值");
    if (upper == QLatin1String("VOICE"))
        return QStringLiteral("电话充值");
    return type;
}

void PaymentResultPageState::viewRechargeRecords()
{
    Navigator::instance().pop();
    Navigator::instance().open(PaymentScreens::kRechargeRecordsRoute);
}

void PaymentResultPageState::done() { Navigator::instance().pop(); }
