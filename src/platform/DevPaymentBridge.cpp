/*
 * Simulates the payment app's cashier for development. DevPaymentBridge::pay reads the order
 * number and amount from the order text and awaits SimulatedCashier::ask, which publishes the
 * order through its properties and suspends until answer() emits answered. When the user pays, pay
 * posts to the service's admin route for that order and turns the HTTP outcome into a result map
 * of resultStatus and memo. ask and answer share the m_active flag, and answer does nothing unless
 * an ask is pending.
 */
#include "DevPaymentBridge.h"

#include "Error.h"
#include "HttpClient.h"
#include "Logging.h"

#include <QCoroSignal>
#include <QUrl>
#include <QUrlQuery>

namespace {
QVariantMap status(const QString &code, const QString &memo)
{
    return {{QStringLiteral("resultStatus"), code}, {QStringLiteral("memo"), memo}};
}
} // namespace

QCoro::Task<bool> SimulatedCashier::ask(QString orderNo, QString amount)
{
    m_active = true;
    m_orderNo = orderNo;
    m_amount = amount;
    emit changed();
    // Suspends until the next emission of answered; that emission's argument becomes the result.
    const bool pay = co_await qCoro(this, &SimulatedCashier::answered);
    co_return pay;
}

void SimulatedCashier::answer(bool pay)
{
    // An answer with no pending ask is dropped, so a second tap cannot emit answered again.
    if (!m_active)
        return;
    // The sheet is hidden and told so before answered resumes the waiting coroutine.
    m_active = false;
    emit changed();
    emit answered(pay);
}

SimulatedCashier &SimulatedCashier::instance()
{
    // Created once, on first use and without a parent; QML receives the same object through
    // create().
    static SimulatedCashier *cashier = new SimulatedCashier(nullptr);
    return *cashier;
}

SimulatedCashier *SimulatedCashier::create(QQmlEngine *, QJSEngine *)
{
    SimulatedCashier *c = &instance();
    // C++ ownership keeps the JS engine from deleting the object that instance() keeps returning.
    QJSEngine::setObjectOwnership(c, QJSEngine::CppOwnership);
    return c;
}

QCoro::Task<QVariantMap> DevPaymentBridge::pay(QString orderString)
{
    // The order text is "key=value&…" like the real one; only the order number and amount matter here.
    const QUrlQuery query(orderString);
    const QString orderNo = query.queryItemValue(QStringLiteral("out_trade_no"), QUrl::FullyDecoded);
    const QString amount = query.queryItemValue(QStringLiteral("total_amount"), QUrl::FullyDecoded);
    // Without an order number the sheet is not shown and the error goes to the caller; an empty
    // amount is passed on as it is.
    if (orderNo.isEmpty())
        throw appError(QStringLiteral("订单信息不完整"));

    const bool pay = co_await SimulatedCashier::instance().ask(orderNo, amount);
    if (!pay)
        co_return status(QStringLiteral("6001"), QStringLiteral("用户中途取消"));

    // The order number is percent-encoded so that a '/' or '&' stays inside one path segment:
    // "A/1" becomes "A%2F1".
    const QString url = m_base + QStringLiteral("/admin/orders/")
                        + QString::fromLatin1(QUrl::toPercentEncoding(orderNo)) + QStringLiteral("/pay");
    try {
        const HttpResponse r = co_await HttpClient::shared().post(url, {}, std::nullopt);
        qCDebug(lcDevPay).noquote() << QStringLiteral("模拟支付 %1: HTTP %2").arg(orderNo).arg(r.statusCode);
        // Only status 200 counts as paid; any other status gives "4000" with that code in the
        // memo.
        if (r.statusCode == 200)
            co_return status(QStringLiteral("9000"), QStringLiteral("模拟支付成功"));
        co_return status(QStringLiteral("4000"), QStringLiteral("模拟支付失败: HTTP %1").arg(r.statusCode));
    } catch (const Error &e) {
        qCDebug(lcDevPay).noquote() << "模拟支付失败: " + e.textForm();
        co_return status(QStringLiteral("4000"), e.textForm());
    }
}
