// Reminders: the records of what was sent for an event.
#include "DevContext.h"
#include "DevEvents.h"
#include "DevRoutes.h"

namespace {
constexpr const char *kRecordKeys[] = {"eventTitle", "reminderDate", "reminderType", "reminderTypeText", "status", "reminderConfigId",
                                       "reminderDays", "reminderTime", "reminderOrder", "smsResult", "voiceResult", "emailResult",
                                       "wechatResult", "errorMessage", "resultSummary", "createdAt", "updatedAt"};

DevResponse reminderRecords(DevContext &c, const DevRequest &r)
{
    const auto caller = c.authenticate(r);
    if (!caller)
        return unauthorized();
    const auto id = boundedNumber(r.args.value(0), std::numeric_limits<qint64>::max() / 2);
    return c.store.transaction([&](QSqlDatabase &db) {
        if (!id || !loadEvent(c, db, *id, caller->user))
            return notFound(QStringLiteral("事件"));
        Json list = Json::array();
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

void addReminderRoutes(HttpServer &http, DevContext &c)
{
    http.route(QStringLiteral("GET"), QStringLiteral("/api/event/([0-9]+)/reminder-records"), [&c](const DevRequest &r) { return reminderRecords(c, r); });
}
