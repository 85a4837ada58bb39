#pragma once

#include "PaymentBridge.h"

#include <QObject>
#include <QQmlEngine>

// The cashier sheet of the development bridge: the bridge asks, the sheet
// in the root view (or a test) answers "模拟支付" (true) or "取消" (false).
class SimulatedCashier : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(QString orderNo READ orderNo NOTIFY changed)
    Q_PROPERTY(QString amount READ amount NOTIFY changed)
public:
    // No default constructor: QML must take the app's instance from create().
    explicit SimulatedCashier(QObject *parent) : QObject(parent) {}

    bool active() const { return m_active; }
    QString orderNo() const { return m_orderNo; }
    QString amount() const { return m_amount; }

    // Shows the sheet and completes with the user's choice.
    QCoro::Task<bool> ask(QString orderNo, QString amount);
    Q_INVOKABLE void answer(bool pay);

    static SimulatedCashier &instance();
    static SimulatedCashier *create(QQmlEngine *, QJSEngine *);

signals:
    void changed();
    void answered(bool pay);

private:
    bool m_active = false;
    QString m_orderNo;
    QString m_amount;
};

// Development stand-in for the Alipay app: shows the simulated cashier and,
// when the user pays, settles the order through the local service's
// loopback-only admin route. "9000" after paying, "6001" on cancel.
class DevPaymentBridge : public PaymentBridge
{
public:
    explicit DevPaymentBridge(QString serviceBaseUrl) : m_base(std::move(serviceBaseUrl)) {}
    QCoro::Task<QVariantMap> pay(QString orderString) override;

private:
    QString m_base;
};
