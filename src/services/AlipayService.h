#pragma once

#include "AlipayOrderPoller.h"
#include "DateTime.h"
#include "Payment.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>

#include <functional>
#include <optional>
#include <vector>

class KeyValueStore;
class PaymentBridge;

// The one payment order service: the product cache, app and QR orders, the
// polling of an order, the pending-order slot and the result stream. All
// rights live on the server; this only asks it and re-reads the user.
class AlipayService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    struct Options
    {
        KeyValueStore *store = nullptr;  // the app's store when null
        PaymentBridge *bridge = nullptr; // the platform's bridge when null
        std::chrono::milliseconds appPollTimeout{120000};
    };
    explicit AlipayService(Options options, QObject *parent = nullptr);

    static AlipayService &instance();
    // For tests: makes another service the shared one (nullptr: back to the app's).
    static void setInstance(AlipayService *service);
    static AlipayService *create(QQmlEngine *, QJSEngine *);

    static inline const QString kPendingOrderKey = QStringLiteral("alipay_pending_order");

    // Result stream: every current subscriber gets every result, after
    // emitResult() has returned ("emit" is taken by Qt). The subscription ends with the context object
    // or when it is cancelled (QObject::disconnect).
    QMetaObject::Connection onResult(QObject *context, std::function<void(const IapResult &)> subscriber);
    void emitResult(const IapResult &result);

    // Products. Never raises: a failed load leaves the cache as it was.
    QCoro::Task<std::vector<AlipayProduct>> loadProducts(bool force);
    std::vector<AlipayProduct> vipProducts() const { return productsByType(QStringLiteral("VIP")); }
    std::vector<AlipayProduct> allProducts() const { return m_products; }
    std::vector<AlipayProduct> productsByType(const QString &type) const;
    std::optional<AlipayProduct> productOf(const QString &productId) const;
    bool isLoading() const { return m_loading; }
    bool isLoaded() const { return m_loaded; }
    // Set while the products are the ones kept from that time, for want of a network.
    const std::optional<DateTime> &productsStoredAt() const { return m_productsStoredAt; }

    // App payment: completes when its result has been emitted; raises when no
    // order was made. orderCreated hears the order number before Alipay is
    // asked, so a page can tell its own result from another order's.
    QCoro::Task<> payWithApp(AlipayProduct product, std::function<void(const QString &)> orderCreated = {});
    // Creates a QR order and keeps it as pending.
    QCoro::Task<AlipayQrOrder> createQrOrder(AlipayProduct product);
    QCoro::Task<AlipayOrderPoller::Outcome> pollOrder(QString orderNo);
    QCoro::Task<> pollAndFinish(QString orderNo, AlipayProduct product);
    // Re-reads the user, clears the pending order, then emits the success.
    QCoro::Task<> handlePaid(QString orderNo, AlipayProduct product);

    // Settles an order left pending by an earlier run; emits nothing.
    QCoro::Task<> restorePendingOrder();
    std::optional<QString> pendingOrder() const;

signals:
    void resultEmitted(const IapResult &result);

private:
    void emitFail(const QString &message, const QString &orderNo, const AlipayProduct &product);
    void savePendingOrder(const QString &orderNo);
    void clearPendingOrder(const QString &orderNo);
    KeyValueStore &store() const;
    PaymentBridge &bridge() const;

    Options m_options;
    std::vector<AlipayProduct> m_products;
    std::optional<DateTime> m_productsStoredAt;
    bool m_loaded = false;
    bool m_loading = false;
};
