#pragma once

#include "OfflineNotice.h"
#include "Payment.h"
#include "User.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

#include <optional>

// The membership page: the VIP plans by tier, the one payment method, and
// an app payment whose result closes the page and opens the result page.
// Results of other orders (one started on a page closed since) only
// refresh the user.
class VipSubscribePageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString statusText READ statusText CONSTANT)
    Q_PROPERTY(QVariantList plans READ plans NOTIFY changed)
    Q_PROPERTY(QString selectedPlan READ selectedPlan NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool paying READ paying NOTIFY changed)
    Q_PROPERTY(bool showEmpty READ showEmpty NOTIFY changed)
    Q_PROPERTY(bool canPay READ canPay NOTIFY changed)
    Q_PROPERTY(QString payButtonText READ payButtonText CONSTANT)
    Q_PROPERTY(QString paymentMethod READ paymentMethod CONSTANT)
    Q_PROPERTY(OfflineNotice *offline READ offline CONSTANT)
public:
    // How a plan card looks, by its membership days.
    struct Tier
    {
        QString name;
        QString badge;
        quint32 badgeColor;
        quint32 badgeBackground;
        QString validity;
        bool perMonth;
        QString icon; // Material icon name
    };

    // Takes the signed-in user as it is now; the page never re-reads it.
    explicit VipSubscribePageState(QObject *parent = nullptr);

    static Tier tierOf(const AlipayProduct &product);
    static QString formatPrice(const QString &price);
    static QString perMonthText(const AlipayProduct &product);
    static QString statusTextFor(const std::optional<User> &user);

    QString statusText() const { return statusTextFor(m_user); }
    QVariantList plans() const;
    QString selectedPlan() const { return m_selectedPlan.value_or(QString()); }
    bool loading() const { return m_loading; }
    bool paying() const { return m_paying; }
    bool showEmpty() const;
    bool canPay() const { return m_selectedPlan && !m_paying && !showEmpty(); }
    QString payButtonText() const;
    QString paymentMethod() const { return QStringLiteral("alipay"); }
    // Shown while the plans are the ones kept, for want of a network; "重试" loads them again.
    OfflineNotice *offline() { return &m_offline; }

    Q_INVOKABLE void selectPlan(const QString &productId);
    Q_INVOKABLE void subscribe();

signals:
    void changed();

private:
    void loadProducts();
    void onPayResult(const IapResult &result);

    std::optional<User> m_user;
    std::optional<QString> m_selectedPlan;
    // The card's name of the plan being paid.
    QString m_payingPlanName;
    bool m_loading = false;
    bool m_paying = false;
    // The order this page started: only its result is this page's.
    std::optional<QString> m_orderNo;
    OfflineNotice m_offline;
};
