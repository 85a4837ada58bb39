// Records: SMS and call usage, recharges, and what was sent for an event's reminders.
#include "DevContext.h"
#include "DevEvents.h"
#include "DevRoutes.h"

#include <initializer_list>

namespace {
// Keys copied from each usage row's stored JSON into the answer, in this order; a key the row
// lacks comes out as null.
constexpr std::initializer_list<const char *> kUsageKeys = {
    "type", "amount", "balanceBefore", "balanceAfter", "phone", "eventId", "reminderRecordId", "eventTitle", "status", "errorMessage", "createdAt"};
// The same copy rule for recharge rows: every listed key appears in each record, as null where the
// stored data has none.
constexpr std::initializer_list<const char *> kRechargeKeys = {
    "productId", "type", "amount", "appleTransactionId", "alipayTradeNo", "channel", "environment", "purchaseDate", "expiresDate",
    "status", "errorMessage", "createdAt"};
// A plain array: reminderRecords walks it directly and never passes it to recordPage.
constexpr const char *kRecordKeys[] = {"eventTitle", "reminderDate", "reminderType", "reminderTypeText", "status", "reminderConfigId",
                                       "reminderDays", "reminderTime", "reminderOrder", "smsResult", "voiceResult", "emailResult",
                                       "wechatResult", "errorMessage", "resultSummary", "createdAt", "updatedAt"};

// One page of a user's records, newest first, each with its keys in the record's own order.
DevResponse recordPage(DevContext &c, const QString &table, qint64 user, const QString &type, std::initializer_list<const char *> keys,
                       const DevRequest &r)
{
    // Page 0 is the first page. An empty result from boundedNumber rejects the request, and so
    // does a size below 1.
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
    // Computed in qint64. Example: page 2 with size 20 starts at row 40 and holds rows 41 to 60,
    // newest first.
    const qint64 start = *page * *size;
    return c.store.transaction([&](QSqlDatabase &db) {
        // total counts every matching row, not just this page, so the page fields below can be
        // worked out from it.
        auto [total, q] = pageRows(db, QStringLiteral("id, data"), where, values, QStringLiteral("id DESC"), *size, start);
        Json content = Json::array();
        while (q.next()) {
            // Parsing does not throw here; broken JSON gives a non-object, so each key of that
            // record becomes null instead of failing the whole page.
            const Json data = Json::parse(q.value(1).toString().toStdString(), nullptr, false);
            Json rec{{"id", q.value(0).toLongLong()}, {"userId", user}};
            for (const char *key : keys)
                rec[key] = data.is_object() && data.contains(key) ? data[key] : Json(nullptr);
            content.push_back(std::move(rec));
        }
        // totalPages is at least 1, even for no rows. Example: total 45 with size 20 gives 3
        // pages; page 1 has a next page (20 + 20 < 45), page 2 does not (40 + 20 >= 45).
        return DevResponse::ok(Json{{"content", content}, {"page", *page}, {"size", *size}, {"totalElements", total},
                                    {"totalPages", std::max<qint64>(1, (total + *size - 1) / *size)},
                                    {"hasNext", start + *size < total}, {"hasPrevious", *page > 0}});
    });
}

DevResponse usage(DevContext &c, const DevRequest &r, const QString &type)
{
    // A request that fails authentication is answered unauthorized before the store is touched.
    const auto caller = c.authenticate(r);
    return caller ? recordPage(c, QStringLiteral("usage"), caller->user, type, kUsageKeys, r) : unauthorized();
}

DevResponse rechargeRecords(DevContext &c, const DevRequest &r)
{
    const auto caller = c.authenticate(r);
    if (!caller)
        return unauthorized();
    // The type is upper-cased, so "vip" is accepted; an empty type lists every recharge type.
    const QString type = r.param(QStringLiteral("type")).toUpper();
    if (!type.isEmpty() && !QStringList({"VIP", "SMS", "VOICE"}).contains(type))
        return badRequest(QStringLiteral("记录类型无效"));
    return recordPage(c, QStringLiteral("recharge"), caller->user, type, kRechargeKeys, r);
}

DevResponse reminderRecords(DevContext &c, const DevRequest &r)
{
    const auto caller = c.authenticate(r);
    if (!caller)
        return unauthorized();
    const auto id = boundedNumber(r.args.value(0), std::numeric_limits<qint64>::max() / 2);
    return c.store.transaction([&](QSqlDatabase &db) {
        // A rejected id and an event that loadEvent does not find for this user get the same
        // not-found answer.
        if (!id || !loadEvent(c, db, *id, caller->user))
            return notFound(QStringLiteral("事件"));
        Json list = Json::array();
        // Every record of the event comes back at once, newest first, with no paging.
        QSqlQuery q = run(db, QStringLiteral("SELECT id, data FROM reminder_records WHERE event_id = ? ORDER BY id DESC"), {*id});
        while (q.next()) {
            const Json data = Json::parse(q.value(1).toString().toStdString(), nullptr, false);
            Json rec{{"id", q.value(0).toLongLong()}, {"eventId", *id}};
            for (const char *key : kRecordKeys)
                rec[key] = data.is_object() && data.contains(key) ? data[key] : Json(nullptr);
            list.push_back(std::move(rec));
        }
        return DevResponse::ok(list);
    });
}
} // namespace

void addRecordRoutes(HttpServer &http, DevContext &c)
{
    // Each usage route fixes the type to SMS or VOICE, while the recharge route lets the client
    // pick one through its type parameter.
    http.route(QStringLiteral("GET"), QStringLiteral("/api/usage/sms"), [&c](const DevRequest &r) { return usage(c, r, QStringLiteral("SMS")); });
    http.route(QStringLiteral("GET"), QStringLiteral("/api/usage/voice"), [&c](const DevRequest &r) { return usage(c, r, QStringLiteral("VOICE")); });
    http.route(QStringLiteral("GET"), QStringLiteral("/api/iap/records"), withContext(c, rechargeRecords));
    // The digits captured by the route's group arrive as r.args[0], which reminderRecords reads as
    // the event id.
    http.route(QStringLiteral("GET"), QStringLiteral("/api/event/([0-9]+)/reminder-records"), withContext(c, reminderRecords));
}
