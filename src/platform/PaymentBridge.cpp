/*
 * Chooses the app's payment bridge: an installed one when set, else one picked once from
 * configuration, the development bridge on the API base URL for "devserver" and otherwise the
 * desktop bridge, whose pay always throws.
 */
#include "PaymentBridge.h"

#include "AppConfig.h"
#include "DevPaymentBridge.h"
#include "Error.h"

#include <memory>

namespace {
PaymentBridge *g_installed = nullptr;
}

QCoro::Task<QVariantMap> DesktopPaymentBridge::pay(QString)
{
    // The co_return below makes this a coroutine, so the caller meets the error when it awaits the
    // task.
    throw appError(QStringLiteral("此设备上没有支付宝客户端"));
    co_return {};
}

PaymentBridge &PaymentBridge::shared()
{
    if (g_installed)
        return *g_installed;
    // Runs once, on the first call with nothing installed; later changes to the setting do not
    // change the choice.
    static const std::unique_ptr<PaymentBridge> chosen = []() -> std::unique_ptr<PaymentBridge> {
        if (AppConfig::paymentBridge() == QLatin1String("devserver"))
            return std::make_unique<DevPaymentBridge>(AppConfig::apiBaseUrl());
        return std::make_unique<DesktopPaymentBridge>();
    }();
    return *chosen;
}

void PaymentBridge::setShared(PaymentBridge *bridge) { g_installed = bridge; }
