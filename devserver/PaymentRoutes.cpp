// Payments: products, app and QR orders, the order status, and the admin route
// that stands in for the payment provider's notice.
#include "BodyJson.h"
#include "DevContext.h"
#include "DevRoutes.h"

#include <QRandomGenerator>

namespace {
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
const Product *productOf(const QString &id)
{
    for (const Product &p : kProducts) {
        if (id == QLatin1String(p.id))
            return &p;
    }
    return nullptr;
}

DevResponse products(DevContext &c, const DevRequest &r)
{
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
    if (!product)
        return DevResponse::ok(Json{{"success", false}, {"message", "商品不存在"}});
    const QString orderNo = QStringLiteral("VT%1%2").arg(c.now()).arg(QRandomGenerator::system()->bounded(100000, 999999));
    c.store.transaction([&](QSqlDatabase &db) {
        run(db, QStringLiteral("INSERT INTO orders (order_no, user_id, product_id, status, created_at) VALUES (?, ?, ?, 'WAIT_BUYER_PAY', ?)"),
            {orderNo, caller->user, QString::fromLatin1(product->id), c.now()});
    });
    c.say(QStringLiteral("order %1 for %2 created; pay it with: curl -X POST http://127.0.0.1:%3/admin/orders/%1/pay")
              .arg(orderNo, QString::fromLatin1(product->id))
              .arg(c.port.load()));
    if (c.options.autoPaySeconds >= 0 && c.scheduleAutoPay)
        c.scheduleAutoPay(orderNo);
    Json answer{{"success", true}, {"orderNo", ss(orderNo)}};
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
    const QString status = c.store.transaction([&](QSqlDatabase &db) {
        QSqlQuery q = run(db, QStringLiteral("SELECT status FROM orders WHERE order_no = ? AND user_id = ?"), {r.param(QStringLiteral("orderNo")), caller->user});
        return q.next() ? q.value(0).toString() : QString();
    });
    if (status.isEmpty())
        return DevResponse::ok(Json{{"success", false}, {"message", "订单不存在"}});
    return DevResponse::ok(Json{{"success", true}, {"paid", status == QLatin1String("TRADE_SUCCESS")}, {"status", ss(status)}});
}

DevResponse adminPay(DevContext &c, const DevRequest &r)
{
    if (!r.peer.isLoopback())
        return DevResponse::error(403, QStringLiteral("仅限本机"));
    return payOrder(c, r.args.value(0)) ? DevResponse::ok(Json{{"message", "已支付"}}) : notFound(QStringLiteral("待支付订单"));
}
} // namespace

bool payOrder(DevContext &c, const QString &orderNo)
{
    const bool paid = c.store.transaction([&](QSqlDatabase &db) {
        QSqlQuery q = run(db, QStringLiteral("SELECT user_id, product_id FROM orders WHERE order_no = ? AND status = 'WAIT_BUYER_PAY'"), {orderNo});
        if (!q.next())
            return false;
        const qint64 user = q.value(0).toLongLong();
        const Product *p = productOf(q.value(1).toString());
        if (!p)
            return false;
        const qint64 now = c.now();
        run(db, QStringLiteral("UPDATE orders SET status = 'TRADE_SUCCESS', paid_at = ? WHERE order_no = ?"), {now, orderNo});
        Json record{{"productId", p->id}, {"type", p->type}, {"amount", QLatin1String(p->type) == QLatin1String("VIP") ? p->vipDays : p->amount},
                    {"alipayTradeNo", ss(orderNo)}, {"channel", "ALIPAY"}, {"status", "SUCCESS"}, {"purchaseDate", ss(c.isoLocal(now))}};
        if (QLatin1String(p->type) == QLatin1String("VIP")) {
            QSqlQuery u = run(db, QStringLiteral("SELECT vip_expire FROM users WHERE id = ?"), {user});
            const qint64 from = u.next() ? std::max(now, u.value(0).toLongLong()) : now;
            const qint64 until = from + qint64(p->vipDays) * 86400;
            run(db, QStringLiteral("UPDATE users SET is_vip = 1, vip_expire = ? WHERE id = ?"), {until, user});
            record["expiresDate"] = ss(c.isoLocal(until));
        } else if (QLatin1String(p->type) == QLatin1String("SMS")) {
            run(db, QStringLiteral("UPDATE users SET sms = sms + ? WHERE id = ?"), {p->amount, user});
        } else {
            run(db, QStringLiteral("UPDATE users SET minutes = minutes + ? WHERE id = ?"), {p->amount, user});
        }
        run(db, QStringLiteral("INSERT INTO recharge (user_id, type, data) VALUES (?, ?, ?)"), {user, QString::fromLatin1(p->type), qs(record.dump())});
        return true;
    });
    if (paid)
        c.say(QStringLiteral("order %1 paid").arg(orderNo));
    return paid;
}

void addPaymentRoutes(HttpServer &http, DevContext &c)
{
    http.route(QStringLiteral("GET"), QStringLiteral("/api/alipay/products"), [&c](const DevRequest &r) { return products(c, r); });
    http.route(QStringLiteral("POST"), QStringLiteral("/api/alipay/order/app-create"), [&c](const DevRequest &r) { return createOrder(c, r, false); });
    http.route(QStringLiteral("POST"), QStringLiteral("/api/alipay/order/qr-create"), [&c](const DevRequest &r) { return createOrder(c, r, true); });
    http.route(QStringLiteral("GET"), QStringLiteral("/api/alipay/order/status"), [&c](const DevRequest &r) { return orderStatus(c, r); });
    http.route(QStringLiteral("POST"), QStringLiteral("/admin/orders/([A-Za-z0-9]+)/pay"), [&c](const DevRequest &r) { return adminPay(c, r); });
}
