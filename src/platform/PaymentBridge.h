#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

// The bridge to the Alipay app. pay() hands it the server's signed order
// text and completes when Alipay gives control back, with "resultStatus"
// (a status code as text) and "memo"; it raises when Alipay cannot be
// started. The app trusts only "6001" (cancelled) and asks the server
// about everything else.
//
// One implementation per platform. The desktop has no Alipay app; the
// development bridge (VANTELO_PAYMENT_BRIDGE=devserver) simulates the
// cashier and settles the order through the local service. A phone build
// adds its platform's bridge behind this interface.
class PaymentBridge
{
public:
    virtual ~PaymentBridge() = default;
    virtual QCoro::Task<QVariantMap> pay(QString orderString) = 0;

    // The bridge the setting chooses; replaceable in tests (nullptr: back to it).
    static PaymentBridge &shared();
    static void setShared(PaymentBridge *bridge);
};

// No Alipay app on a desktop: every payment fails to start.
class DesktopPaymentBridge : public PaymentBridge
{
public:
    QCoro::Task<QVariantMap> pay(QString orderString) override;
};
