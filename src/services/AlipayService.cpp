/*
 * Handles Alipay orders for the app: product loading and caching, app and QR order creation,
 * polling an order to its end, a persisted pending-order slot and a stream of results. An app
 * payment runs createAlipayAppOrder, saves the order as pending, calls the platform bridge, then
 * polls; a paid order refreshes the user, clears the slot and emits success. Results go out queued
 * through resultEmitted, so subscribers run later from the event loop. The pending slot in the
 * key-value store outlives the process, and restorePendingOrder() settles it on a later run.
 */
#include "AlipayService.h"

#include "ApiService.h"
#include "AuthService.h"
#include "Clock.h"
#include "Error.h"
#include "JsonRead.h"
#include "KeyValueStore.h"
#include "Logging.h"
#include "PaymentBridge.h"

#include <QPointer>

namespace {
// When set, this instance is returned instead of the built-in one.
AlipayService *g_installed = nullptr;

QString textOf(const Json &answer, const char *key)
{
    // Missing fields and non-object answers both give an empty string.
    const Json *v = answer.is_object() ? jsonread::field(answer, key) : nullptr;
    return v ? jsonread::display(*v) : QString();
}

IapResult resultFor(bool success, const QString &message, const std::optional<QString> &orderNo, const AlipayProduct &product)
{
    return IapResult{success, message, orderNo, product.title, product.price, product.type};
}
} // namespace

AlipayService::AlipayService(Options options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
}

AlipayService &AlipayService::instance()
{
    if (g_installed)
        return *g_installed;
    // Built once on first use with default options and no parent, and never deleted.
    static AlipayService *service = new AlipayService(Options{}, nullptr);
    return *service;
}

void AlipayService::setInstance(AlipayService *service) { g_installed = service; }

AlipayService *AlipayService::create(QQmlEngine *, QJSEngine *)
{
    AlipayService *s = &instance();
    // CppOwnership keeps the QML engine from deleting the shared service.
    QJSEngine::setObjectOwnership(s, QJSEngine::CppOwnership);
    return s;
}

// Null options fall back to the shared store and bridge.
KeyValueStore &AlipayService::store() const { return m_options.store ? *m_options.store : KeyValueStore::shared(); }
PaymentBridge &AlipayService::bridge() const { return m_options.bridge ? *m_options.bridge : PaymentBridge::shared(); }

// ---------------------------------------------------------------- result stream

QMetaObject::Connection AlipayService::onResult(QObject *context, std::function<void(const IapResult &)> subscriber)
{
    // Tied to the context object, so the connection ends when the context is destroyed.
    return connect(this, &AlipayService::resultEmitted, context, std::move(subscriber));
}

void AlipayService::emitResult(const IapResult &result)
{
    qCDebug(lcAlipay).noquote() << QStringLiteral("[Alipay] 支付结果：success=%1, message=%2, orderNo=%3")
                                       .arg(result.success ? QStringLiteral("true") : QStringLiteral("false"), result.message,
                                            result.orderNo.value_or(QStringLiteral("null")));
    // Delivered from the event loop, so no subscriber runs inside the emitter.
    QMetaObject::invokeMethod(this, [this, result] { Q_EMIT resultEmitted(result); }, Qt::QueuedConnection);
}

// Failures carry the product's title, price and type like successes do.
void AlipayService::emitFail(const QString &message, const QString &orderNo, const AlipayProduct &product)
{
    emitResult(resultFor(false, message, orderNo, product));
}

// ---------------------------------------------------------------- products

QCoro::Task<std::vector<AlipayProduct>> AlipayService::loadProducts(bool force)
{
    // Copies are named: QCoro moves from an lvalue given to co_return, which would empty the cache.
    if (m_loaded && !force) {
        std::vector<AlipayProduct> copy = m_products;
        co_return copy;
    }
    // Later callers wait in 100 ms steps and then get whatever the cache holds, which is still the
    // old list if the running load failed.
    if (m_loading) {
        // One request at a time: later callers share what the running load brings.
        while (m_loading)
            co_await Clock::instance().delay(std::chrono::milliseconds(100));
        std::vector<AlipayProduct> copy = m_products;
        co_return copy;
    }
    // Set before the first await, so a second caller arriving during the request takes the waiting
    // branch.
    m_loading = true;
    try {
        const Fetched<std::vector<Json>> list = co_await ApiService::getAlipayProducts();
        std::vector<AlipayProduct> products;
        products.reserve(list.value.size());
        for (const Json &item : list.value) {
            AlipayProduct product = AlipayProduct::fromJson(item);
            // A product whose price is out of range is logged and left out, not shown.
            if (product.priceInRange())
                products.push_back(std::move(product));
            else
                qCDebug(lcAlipay).noquote() << "[Alipay] 跳过价格超出范围的商品：" + product.productId + ", price=" + product.price;
        }
        m_products = std::move(products);
        // Kept products stand in for now; the next load asks the service again.
        m_productsStoredAt = list.storedAt;
        // Only a fresh server answer counts as loaded; kept products make the next non-forced call
        // fetch again.
        m_loaded = !list.storedAt;
        qCDebug(lcAlipay).noquote() << QStringLiteral("[Alipay] 商品加载完成：%1 档").arg(m_products.size());
    } catch (...) {
        // On failure m_products, m_loaded and m_productsStoredAt stay as they were.
        qCDebug(lcAlipay).noquote() << "[Alipay] 商品加载失败：" + toError(std::current_exception()).textForm();
    }
    // Cleared on both paths, so waiters in the loop above always get released.
    m_loading = false;
    std::vector<AlipayProduct> copy = m_products;
    co_return copy;
}

std::vector<AlipayProduct> AlipayService::productsByType(const QString &type) const
{
    // Exact, case-sensitive match on type.
    std::vector<AlipayProduct> out;
    for (const AlipayProduct &p : m_products) {
        if (p.type == type)
            out.push_back(p);
    }
    return out;
}

std::optional<AlipayProduct> AlipayService::productOf(const QString &productId) const
{
    for (const AlipayProduct &p : m_products) {
        if (p.productId == productId)
            return p;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- orders

QCoro::Task<> AlipayService::payWithApp(AlipayProduct product, std::function<void(const QString &)> orderCreated)
{
    // Errors here propagate to the caller: no order exists, so nothing is saved or emitted.
    const Json answer = co_await ApiService::createAlipayAppOrder(product.productId);
    const QString orderNo = textOf(answer, "orderNo");
    const QString orderString = textOf(answer, "orderString");
    // Both fields are required; either one empty raises instead of paying.
    if (orderNo.isEmpty() || orderString.isEmpty())
        throw appError(QStringLiteral("下单返回数据异常"));
    // Saved before the bridge is called, so an order whose result never arrives here can still be
    // settled by restorePendingOrder().
    savePendingOrder(orderNo);
    qCDebug(lcAlipay).noquote() << "[Alipay] App 订单已创建：" + orderNo;
    // Called before the bridge so the page knows its order number before any result arrives.
    if (orderCreated)
        orderCreated(orderNo);

    QVariantMap sdk;
    try {
        // A failing bridge ends with a failure result and no polling; the pending slot stays set.
        sdk = co_await bridge().pay(orderString);
    } catch (...) {
        qCDebug(lcAlipay).noquote() << "[Alipay] 调起支付异常：" + toError(std::current_exception()).textForm();
        emitFail(QStringLiteral("调起支付宝失败，请确认已安装支付宝客户端"), orderNo, product);
        co_return;
    }
    const QString status = sdk.value(QStringLiteral("resultStatus")).toString();
    qCDebug(lcAlipay).noquote() << "[Alipay] SDK 同步返回 resultStatus=" + status + ", memo="
                                       + sdk.value(QStringLiteral("memo")).toString();
    // "6001" is handled as a cancellation: a failure result, no polling, and the pending slot left
    // in place.
    if (status == QLatin1String("6001")) {
        emitFail(QStringLiteral("已取消支付"), orderNo, product);
        co_return;
    }
    // Any other status, success included, is confirmed by the server.
    co_await pollAndFinish(orderNo, product);
}

QCoro::Task<AlipayQrOrder> AlipayService::createQrOrder(AlipayProduct product)
{
    const Json answer = co_await ApiService::createAlipayQrOrder(product.productId);
    AlipayQrOrder order{textOf(answer, "orderNo"), textOf(answer, "qrCode")};
    if (order.orderNo.isEmpty() || order.qrCode.isEmpty())
        throw appError(QStringLiteral("下单返回数据异常"));
    savePendingOrder(order.orderNo);
    qCDebug(lcAlipay).noquote() << "[Alipay] 扫码订单已创建：" + order.orderNo;
    co_return order;
}

QCoro::Task<AlipayOrderPoller::Outcome> AlipayService::pollOrder(QString orderNo)
{
    // The poller lives in this coroutine's frame until completion() returns; with the default 2 s
    // interval and 120000 ms timeout that is at most 60 queries.
    AlipayOrderPoller poller(m_options.appPollTimeout);
    poller.start(orderNo);
    co_return co_await poller.completion();
}

QCoro::Task<> AlipayService::pollAndFinish(QString orderNo, AlipayProduct product)
{
    // Closed clears the slot; Open leaves it so a later restorePendingOrder() can still settle the
    // order.
    switch (co_await pollOrder(orderNo)) {
    case AlipayOrderPoller::Outcome::Paid:
        co_await handlePaid(orderNo, product);
        break;
    case AlipayOrderPoller::Outcome::Closed:
        clearPendingOrder(orderNo);
        emitFail(QStringLiteral("订单已关闭，未完成支付"), orderNo, product);
        break;
    case AlipayOrderPoller::Outcome::Open:
        emitFail(QStringLiteral("支付结果确认中，若已扣款将自动到账"), orderNo, product);
        break;
    }
}

QCoro::Task<> AlipayService::handlePaid(QString orderNo, AlipayProduct product)
{
    // The user is fresh before any subscriber hears of the success.
    co_await AuthService::instance().refreshUserInfo();
    // If the refresh above raises, the slot stays set and no result is emitted.
    clearPendingOrder(orderNo);
    emitResult(resultFor(true, QStringLiteral("充值成功"), orderNo, product));
}

// ---------------------------------------------------------------- pending order

std::optional<QString> AlipayService::pendingOrder() const
{
    try {
        // A read error or an empty stored value both count as no pending order.
        const auto stored = store().read(kPendingOrderKey);
        if (stored && !stored->isEmpty())
            return stored;
    } catch (...) {
    }
    return std::nullopt;
}

void AlipayService::savePendingOrder(const QString &orderNo)
{
    try {
        store().write(kPendingOrderKey, orderNo);
    } catch (...) {
        // A store that cannot be written never stops a payment.
        qCDebug(lcAlipay).noquote() << "[Alipay] 保存待确认订单失败：" + toError(std::current_exception()).textForm();
    }
}

void AlipayService::clearPendingOrder(const QString &orderNo)
{
    try {
        // Only this order: a newer one in the slot stays.
        if (store().read(kPendingOrderKey) == orderNo)
            store().remove(kPendingOrderKey);
    } catch (...) {
        qCDebug(lcAlipay).noquote() << "[Alipay] 清除待确认订单失败：" + toError(std::current_exception()).textForm();
    }
}

QCoro::Task<> AlipayService::restorePendingOrder()
{
    // Nothing to do when no order is pending.
    const std::optional<QString> orderNo = pendingOrder();
    if (!orderNo)
        co_return;
    try {
        const Json answer = co_await ApiService::queryAlipayOrder(*orderNo);
        const auto paid = answer.find("paid");
        const auto status = answer.find("status");
        // Paid: re-read the user, then clear. Closed: just clear. Any other answer keeps the order
        // pending.
        if (paid != answer.end() && paid->is_boolean() && paid->get<bool>()) {
            qCDebug(lcAlipay).noquote() << "[Alipay] pending 订单已支付，补刷用户资料：" + *orderNo;
            co_await AuthService::instance().refreshUserInfo();
            clearPendingOrder(*orderNo);
        } else if (status != answer.end() && status->is_string() && status->get<std::string>() == "TRADE_CLOSED") {
            clearPendingOrder(*orderNo);
        }
    } catch (...) {
        qCDebug(lcAlipay).noquote() << "[Alipay] pending 订单恢复失败（下次启动重试）："
                                           + toError(std::current_exception()).textForm();
    }
}
