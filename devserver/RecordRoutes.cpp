// Records and the account's side lists: SMS and call usage, recharges,
// feedback and the user directory.
#include "BodyJson.h"
#include "DevContext.h"
#include "DevRoutes.h"

#include <initializer_list>

namespace {
constexpr std::initializer_list<const char *> kUsageKeys = {
    "type", "amount", "balanceBefore", "balanceAfter", "phone", "eventId", "reminderRecordId", "eventTitle", "status", "errorMessage", "createdAt"};
constexpr std::initializer_list<const char *> kRechargeKeys = {
    "productId", "type", "amount", "appleTransactionId", "alipayTradeNo", "channel", "environment", "purchaseDate", "expiresDate",
    "status", "errorMessage", "createdAt"};

// One page of a user's records, newest first, each with its keys in the record's own order.
DevResponse recordPage(DevContext &c, const QString &table, qint64 user, const QString &type, std::initializer_list<const char *> keys,
                       const DevRequest &r)
{
    const auto page = boundedNumber(r.param(QStringLiteral("page")), std::numeric_limits<qint32>::max());
    const auto size = boundedNumber(r.param(QStringLiteral("size")), 100);
    if (!page || !size || *size < 1)
        return badRequest(QStringLiteral("分页参数无效"));
    // The table name comes from our own code, never from the request.
    QString where = QStringLiteral(" FROM %1 WHERE user_id = ?").arg(table);
    QVariantList values{user};
    if (!type.isEmpty()) {
        where += QStringLiteral(" AND type = ?");
        values << type;
    }
    const qint64 start = *page * *size;
    return c.store.transaction([&](QSqlDatabase &db) {
        auto [total, q] = pageRows(db, QStringLiteral("id, data"), where, values, QStringLiteral("id DESC"), *size, start);
        Json content = Json::array();
        while (q.next()) {
            const Json data = Json::parse(q.value(1).toString().toStdString(), nullptr, false);
            Json rec{{"id", q.value(0).toLongLong()}, {"userId", user}};
            for (const char *key : keys)
                rec[key] = data.is_object() && data.contains(key) ? data[key] : Json(nullptr);
            content.push_back(std::move(rec));
        }
        return DevResponse::ok(Json{{"content", content}, {"page", *page}, {"size", *size}, {"totalElements", total},
                                    {"totalPages", std::max<qint64>(1, (total + *size - 1) / *size)},
                                    {"hasNext", start + *size < total}, {"hasPrevious", *page > 0}});
    });
}

DevResponse usage(DevContext &c, const DevRequest &r, const QString &type)
{
    const auto caller = c.authenticate(r);
    return caller ? recordPage(c, QStringLiteral("usage"), caller->user, type, kUsageKeys, r) : unauthorized();
}

DevResponse rechargeRecords(DevContext &c, const DevRequest &r)
{
    const auto caller = c.authenticate(r);
    if (!caller)
        return unauthorized();
    const QString type = r.param(QStringLiteral("type")).toUpper();
    if (!type.isEmpty() && !QStringList({"VIP", "SMS", "VOICE"}).contains(type))
        return badRequest(QStringLiteral("记录类型无效"));
    return recordPage(c, QStringLiteral("recharge"), caller->user, type, kRechargeKeys, r);
}

DevResponse allUsers(DevContext &c, const DevRequest &r)
{
    if (!c.authenticate(r))
        return unauthorized();
    return c.store.transaction([&](QSqlDatabase &db) {
        Json list = Json::array();
        QSqlQuery q = run(db, QStringLiteral("SELECT id, username, created_at FROM users ORDER BY id"));
        while (q.next())
            list.push_back(Json{{"id", q.value(0).toLongLong()}, {"username", ss(q.value(1).toString())},
                                {"createdAt", ss(c.isoLocal(q.value(2).toLongLong()))}});
        return DevResponse::ok(list);
    });
}

DevResponse feedback(DevContext &c, const DevRequest &r)
{
    const auto caller = c.authenticate(r);
    if (!caller)
        return unauthorized();
    In b;
    if (auto refused = readObject(r, b))
        return *refused;
    const auto type = body::text(b, "type");
    const auto content = body::text(b, "content");
    const auto contact = body::text(b, "contact");
    if (!type.ok() || !QStringList({"suggestion", "bug", "complaint", "other"}).contains(type.value))
        return badRequest(QStringLiteral("反馈类型无效"));
    const QString trimmed = content.value.trimmed();
    if (!content.ok() || trimmed.size() < 5 || trimmed.size() > 500)
        return badRequest(QStringLiteral("反馈内容应为5-500个字"));
    if (contact.wrong() || contact.value.size() > 100)
        return badRequest(QStringLiteral("联系方式无效"));
    const qint64 id = c.store.transaction([&](QSqlDatabase &db) {
        return run(db, QStringLiteral("INSERT INTO feedback (user_id, type, content, contact, created_at) VALUES (?, ?, ?, ?, ?)"),
                   {caller->user, type.value, trimmed, contact.ok() ? QVariant(contact.value) : QVariant(), c.now()})
            .lastInsertId()
            .toLongLong();
    });
    return DevResponse::ok(Json{{"message", "反馈提交成功"}, {"data", {{"id", id}}}});
}
} // namespace

void addRecordRoutes(HttpServer &http, DevContext &c)
{
    http.route(QStringLiteral("GET"), QStringLiteral("/api/usage/sms"), [&c](const DevRequest &r) { return usage(c, r, QStringLiteral("SMS")); });
    http.route(QStringLiteral("GET"), QStringLiteral("/api/usage/voice"), [&c](const DevRequest &r) { return usage(c, r, QStringLiteral("VOICE")); });
    http.route(QStringLiteral("GET"), QStringLiteral("/api/iap/records"), withContext(c, rechargeRecords));
    http.route(QStringLiteral("GET"), QStringLiteral("/api/user/getAll"), withContext(c, allUsers));
    http.route(QStringLiteral("POST"), QStringLiteral("/api/feedback"), withContext(c, feedback));
}
