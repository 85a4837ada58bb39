#pragma once

#include "Payment.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>

#include <optional>

// What the result page shows, copied field by field from a result.
struct PaymentResultData
{
    bool success = false;
    QString message;
    QString productTitle;
    QString productPrice;
    std::optional<QString> orderNo;
    QString productType;

    static PaymentResultData fromResult(const IapResult &result);
    QVariantMap toProps() const;
};

// How the rest of the app opens the purchase screens: one call each.
// The membership page and the result page are routes of the navigation
// stack; the recharge sheet is a modal sheet the root view opens.
class PaymentScreens : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static inline const QString kVipSubscribeRoute = QStringLiteral("VipSubscribe");
    static inline const QString kResultRoute = QStringLiteral("PaymentResult");
    static inline const QString kRechargeRecordsRoute = QStringLiteral("RechargeRecords");

    // No default constructor: QML must take the app's instance from create().
    explicit PaymentScreens(QObject *parent) : QObject(parent) {}

    // VipSubscribePage.show: the page reads the signed-in user as it opens.
    Q_INVOKABLE void openVipSubscribe();
    // RechargeSheet.show, on the call-minutes tab when voiceTab is true.
    Q_INVOKABLE void openRechargeSheet(bool voiceTab);
    // PaymentResultPage.show.
    static void showResult(const PaymentResultData &data);

    // An error as the payment screens show it: its first "Exception: "
    // removed and trimmed, or the fallback when nothing is left.
    static QString errorText(const QString &textForm, const QString &fallback);

    static PaymentScreens &instance();
    static PaymentScreens *create(QQmlEngine *, QJSEngine *);

signals:
    void rechargeSheetRequested(bool voiceTab);
};
