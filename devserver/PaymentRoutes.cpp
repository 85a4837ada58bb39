// Payments: products, app and QR orders, the order status, and the admin
// routes: the development cashier's notice that it opened an order, and the
// one that stands in for the payment provider's notice.
#include "BodyJson.h"
#include "DevContext.h"
#include "DevRoutes.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace {
// In seconds, as c.now() counts them: an order created at t is still payable at t + 1800 and is
// closed by the first read after that.
constexpr qint64 kOrderLifetime = 30 * 60; // an unpaid order closes after this, as the provider's would
// VIP products use vipDays and leave amount at 0; SMS and VOICE products use amount. The price
// stays text and is passed through unchanged.
struct Product
{
    const char *id;
    const char *type;
    int amount;
    int vipDays;
    const char *price;
    const char *title;
};
const Product kProducts[] = {
    {"VIP_MONTH", "VIP", 0, 30, "9.90", "月度会员"},
    {"VIP_YEAR", "VIP", 0, 365, "68", "年度会员"},
    {"SMS_50", "SMS", 50, 0, "9.90", "短信 50 条"},
    {"SMS_200", "SMS", 200, 0, "29.90", "短信 200 条"},
    {"VOICE_30", "VOICE", 30, 0, "9.90", "电话 30 分钟"},
    {"VOICE_100", "VOICE", 100, 0, "29.90", "电话 100 分钟"},
};
// A linear scan of the fixed table. An unknown or empty id gives null, and the pointer into the
// static table stays valid for the whole run.
const Product *productOf(const QString &id)
{
    for (const Product &p : kProducts) {
        if (id == QLatin1String(p.id))
            return &p;
    }
    return nullptr;
}

// The admin route answers loopback callers only, so the command goes to loopback.
QString payCommand(const DevContext &c, const QString &orderNo)
{
    const QHostAddress &a = c.listenAddress;
    QString host;
    if (a == QHostAddress::Any || a == QHostAddress::AnyIPv4 || a.isLoopback())
        host = a.protocol() == QAbstractSocket::IPv6Protocol && a.isLoopback() ? QStringLiteral("[::1]") : QStringLiteral("127.0.0.1");
    else if (a == QHostAddress::AnyIPv6)
        host = QStringLiteral("[::1]");
    else
        return QStringLiteral("the service listens on %1 only, and pays orders only for loopback callers: restart it with --listen 0.0.0.0 to pay")
            .arg(a.toString());
    return QStringLiteral("pay it with: curl -X POST http://%1:%2/admin/orders/%3/pay").arg(host).arg(c.port.load()).arg(orderNo);
}

// Closes orders left unpaid too long; the order's status afterwards.
QString settle(const DevContext &c, const QSqlDatabase &db, const QString &orderNo, const QString &status, qint64 createdAt)
{
    // Only an expired WAIT_BUYER_PAY order changes, and the update runs in the caller's
    // transaction. Callers then test the result against WAIT_BUYER_PAY, so an order that expired
    // just now counts as not payable.
    if (status == QLatin1String("WAIT_BUYER_PAY") && c.now() - createdAt > kOrderLifetime) {
        run(db, QStringLiteral("UPDATE orders SET status = 'TRADE_CLOSED' WHERE order_no = ?"), {orderNo});
        return QStringLiteral("TRADE_CLOSED");
    }
    return status;
}

// A trade number in the provider's style: date, time and digits, unlike our order number.
QString tradeNumber(qint64 now)
{
    // 14 digits of local date and time, then 8 and 6 zero-padded random digits, 28 characters in
    // all; for instance random draws 42 and 7 add 00000042 and 000007.
    return QDateTime::fromSecsSinceEpoch(now).toString(QStringLiteral("yyyyMMddHHmmss"))
        + QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(100000000), 8, 10, QLatin1Char('0'))
        + QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
}

DevResponse products(DevContext &c, const DevRequest &r)
{
    // The catalogue is shown only to a signed-in caller.
    if (!c.authenticate(r))
        return unauthorized();
    Json list = Json::array();
    for (const Product &p : kProducts)
        list.push_back(Json{{"productId", p.id}, {"type", p.type}, {"amount", p.amount}, {"vipDays", p.vipDays}, {"price", p.price}, {"title", p.title}});
    return DevResponse::ok(list);
}

DevResponse createOrder(DevContext &c, const DevRequest &r, bool qr)
{
    const auto caller = c.authenticate(r);
    if (!caller)
        return unauthorized();
    In b;
    if (auto refused = readObject(r, b))
        return *refused;
    const Product *product = productOf(body::textOr(b, "productId"));
    // An unknown product is reported in the body with success false and HTTP status 200, not as an
    // error status.
    if (!product)
        return DevResponse::ok(Json{{"success", false}, {"message", "商品不存在"}});
    // "VT", c.now() in seconds, then a random number from 100000 to 999998, the upper bound being
    // exclusive. Letters and digits only, so the admin routes' pattern matches it.
    const QString orderNo = QStringLiteral("VT%1%2").arg(c.now()).arg(QRandomGenerator::system()->bounded(100000, 999999));
    // A QR code is shown as soon as it exists: its payment has started. An app
    // order starts when the cashier opens it (adminOpen).
    c.store.transaction([&](QSqlDatabase &db) {
        // opened_at is set for a QR order and left NULL for an app order; adminOpen fills it in
        // later, and that is what it checks.
        run(db, QStringLiteral("INSERT INTO orders (order_no, user_id, product_id, status, created_at, opened_at) VALUES (?, ?, ?, 'WAIT_BUYER_PAY', ?, ?)"),
            {orderNo, caller->user, QString::fromLatin1(product->id), c.now(), qr ? QVariant(c.now()) : QVariant()});
    });
    c.say(QStringLiteral("%1 order %2 for %3 (%4 yuan) created; %5")
              .arg(qr ? QStringLiteral("QR") : QStringLiteral("app"), orderNo, QString::fromLatin1(product->id), QString::fromLatin1(product->price),
                   payCommand(c, orderNo)));
    // Auto-pay is scheduled only when autoPaySeconds is zero or more and a scheduler was given.
    if (qr && c.options.autoPaySeconds >= 0 && c.scheduleAutoPay)
        c.scheduleAutoPay(orderNo);
    Json answer{{"success", true}, {"orderNo", ss(orderNo)}};
    // A QR order returns a code URL; an app order returns the query string the app hands to its
    // payment client.
    if (qr)
        answer["qrCode"] = ss(QStringLiteral("https://qr.alipay.invalid/devserver/") + orderNo);
    else
        answer["orderString"] = ss(QStringLiteral("app_id=devserver&out_trade_no=%1&total_amount=%2").arg(orderNo, QString::fromLatin1(product->price)));
    return DevResponse::ok(answer);
}

DevResponse orderStatus(DevContext &c, const DevRequest &r)
{
    const auto caller = c.authenticate(r);
    if (!caller)
        return unauthorized();
    // A missing parameter gives an empty number, which matches no row and so reads as a missing
    // order.
    const QString orderNo = r.param(QStringLiteral("orderNo"));
    const QString status = c.store.transaction([&](QSqlDatabase &db) {
        // The user_id condition makes another user's order look as if it did not exist.
        QSqlQuery q = run(db, QStringLiteral("SELECT status, created_at FROM orders WHERE order_no = ? AND user_id = ?"), {orderNo, caller->user});
        // The read may close an expired order inside the same transaction, so the answer already
        // shows TRADE_CLOSED.
        return q.next() ? settle(c, db, orderNo, q.value(0).toString(), q.value(1).toLongLong()) : QString();
    });
    if (status.isEmpty())
        return DevResponse::ok(Json{{"success", false}, {"message", "订单不存在"}});
    // "paid" exactly true means paid; "TRADE_CLOSED" means closed without payment.
    return DevResponse::ok(Json{{"success", true}, {"orderNo", ss(orderNo)}, {"paid", status == QLatin1String("TRADE_SUCCESS")},
                                {"status", ss(status)}});
}

// A web page in the developer's browser could post to the admin routes too; browsers mark that with Origin.
bool fromThisMachine(const DevRequest &r) { return r.peer.isLoopback() && r.header(QStringLiteral("origin")).isEmpty(); }

// The development cashier has shown an app order to the user: its payment has
// started, so --auto-pay may pay it. Orders the cashier never showed (the
// payment app did not open) are left alone.
enum class Opening { Unknown, Opened, AlreadyOpen };

DevResponse adminOpen(DevContext &c, const DevRequest &r)
{
    // Both a loopback peer and no Origin header are needed.
    if (!fromThisMachine(r))
        return DevResponse::error(403, QStringLiteral("仅限本机"));
    const QString orderNo = r.args.value(0);
    // Unknown covers a missing, paid, closed or just-expired order. AlreadyOpen still answers 200
    // but schedules nothing, so a repeated open never queues a second auto-pay.
    const Opening state = c.store.transaction([&](QSqlDatabase &db) {
        QSqlQuery q = run(db, QStringLiteral("SELECT status, created_at, opened_at FROM orders WHERE order_no = ?"), {orderNo});
        if (!q.next() || settle(c, db, orderNo, q.value(0).toString(), q.value(1).toLongLong()) != QLatin1String("WAIT_BUYER_PAY"))
            return Opening::Unknown;
        if (!q.value(2).isNull())
            return Opening::AlreadyOpen;
        run(db, QStringLiteral("UPDATE orders SET opened_at = ? WHERE order_no = ?"), {c.now(), orderNo});
        return Opening::Opened;
    });
    if (state == Opening::Unknown)
        return notFound(QStringLiteral("待支付订单"));
    if (state == Opening::Opened && c.options.autoPaySeconds >= 0 && c.scheduleAutoPay)
        c.scheduleAutoPay(orderNo);
    return DevResponse::ok(Json{{"message", "已打开"}, {"orderNo", ss(orderNo)}});
}

DevResponse adminPay(DevContext &c, const DevRequest &r)
{
    if (!fromThisMachine(r))
        return DevResponse::error(403, QStringLiteral("仅限本机"));
    const QString orderNo = r.args.value(0);
    // Any failure in payOrder, such as unknown, expired, already paid or an unlisted product,
    // becomes 404.
    if (!payOrder(c, orderNo))
        return notFound(QStringLiteral("待支付订单"));
    return DevResponse::ok(Json{{"message", "已支付"}, {"orderNo", ss(orderNo)}, {"status", "TRADE_SUCCESS"}});
}
} // namespace

// The check and all the writes share one transaction. A second pay of the same order reads
// TRADE_SUCCESS and returns false, so credits are granted once. Returns true only when this call
// paid the order.
bool payOrder(DevContext &c, const QString &orderNo)
{
    const bool paid = c.store.transaction([&](QSqlDatabase &db) {
        QSqlQuery q = run(db, QStringLiteral("SELECT user_id, product_id, status, created_at FROM orders WHERE order_no = ?"), {orderNo});
        if (!q.next() || settle(c, db, orderNo, q.value(2).toString(), q.value(3).toLongLong()) != QLatin1String("WAIT_BUYER_PAY"))
            return false;
        const qint64 user = q.value(0).toLongLong();
        const Product *p = productOf(q.value(1).toString());
        // A product missing from the table stops the payment before anything is written.
        if (!p)
            return false;
        const qint64 now = c.now();
        const QString tradeNo = tradeNumber(now);
        run(db, QStringLiteral("UPDATE orders SET status = 'TRADE_SUCCESS', paid_at = ?, trade_no = ? WHERE order_no = ?"), {now, tradeNo, orderNo});
        // The recharge record as the records screen reads it; nothing real was paid, hence "Sandbox".
        Json record{{"productId", p->id}, {"type", p->type}, {"amount", QLatin1String(p->type) == QLatin1String("VIP") ? p->vipDays : p->amount},
                    {"appleTransactionId", nullptr}, {"alipayTradeNo", ss(tradeNo)}, {"channel", "ALIPAY"}, {"environment", "Sandbox"},
                    {"purchaseDate", ss(c.isoLocal(now))}, {"expiresDate", nullptr}, {"status", "SUCCESS"}, {"errorMessage", nullptr},
                    {"createdAt", ss(c.isoLocal(now))}};
        // Only VIP records get an expiry date; for the others it stays null.
        if (QLatin1String(p->type) == QLatin1String("VIP")) {
            QSqlQuery u = run(db, QStringLiteral("SELECT vip_expire FROM users WHERE id = ?"), {user});
            // The extension starts at the later of now and the current expiry. An expiry 10 days
            // ahead plus a 30-day month gives now + 40 days. With no user row it starts now.
            const qint64 from = u.next() ? std::max(now, u.value(0).toLongLong()) : now;
            const qint64 until = from + qint64(p->vipDays) * 86400;
            run(db, QStringLiteral("UPDATE users SET is_vip = 1, vip_expire = ? WHERE id = ?"), {until, user});
            record["expiresDate"] = ss(c.isoLocal(until));
        } else if (QLatin1String(p->type) == QLatin1String("SMS")) {
            run(db, QStringLiteral("UPDATE users SET sms = sms + ? WHERE id = ?"), {p->amount, user});
        } else {
            run(db, QStringLiteral("UPDATE users SET minutes = minutes + ? WHERE id = ?"), {p->amount, user});
        }
        // The record is stored as JSON text, in the form the records screen reads.
        run(db, QStringLiteral("INSERT INTO recharge (user_id, type, data) VALUES (?, ?, ?)"), {user, QString::fromLatin1(p->type), qs(record.dump())});
        return true;
    });
    if (paid)
        c.say(QStringLiteral("order %1 paid").arg(orderNo));
    return paid;
}

// route() anchors each pattern to the whole path. The admin routes' group captures the order
// number as args[0], and a path with any other character gets 404.
void addPaymentRoutes(HttpServer &http, DevContext &c)
{
    http.route(QStringLiteral("GET"), QStringLiteral("/api/alipay/products"), withContext(c, products));
    http.route(QStringLiteral("POST"), QStringLiteral("/api/alipay/order/app-create"), [&c](const DevRequest &r) { return createOrder(c, r, false); });
    http.route(QStringLiteral("POST"), QStringLiteral("/api/alipay/order/qr-create"), [&c](const DevRequest &r) { return createOrder(c, r, true); });
    http.route(QStringLiteral("GET"), QStringLiteral("/api/alipay/order/status"), withContext(c, orderStatus));
    http.route(QStringLiteral("POST"), QStringLiteral("/admin/orders/([A-Za-z0-9]+)/open"), withContext(c, adminOpen));
    http.route(QStringLiteral("POST"), QStringLiteral("/admin/orders/([A-Za-z0-9]+)/pay"), withContext(c, adminPay));
}
