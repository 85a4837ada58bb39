// Events and calendar: the event list, one event, create, update, delete, and
// the calendar's days and day events.
#include "BodyJson.h"
#include "DevContext.h"
#include "DevEvents.h"
#include "DevRoutes.h"
#include "DevRecurrence.h"
#include "EventIndex.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <set>
#include <variant>

namespace {
// Applies both to the list in a request and to the merged list that updateEvent builds.
constexpr int kMaxCustomFields = 50;

// ---------------------------------------------------------------- validation

// Every stored field is checked for type and range, and the stored form is
// built from the checked values only: nothing of the request is kept as sent.
std::variant<Json, QString> storedEvent(const In &b, qint64 userId, int maxRules)
{
    using namespace body;
    // Returns the stored JSON, or the message for the first check that fails; checks run in order,
    // so only one problem is reported.
    Json e = Json::object();
    // An absent, non-text or whitespace-only title is refused; the length limit counts UTF-8
    // bytes.
    const auto title = text(b, "title");
    if (!title.ok() || title.value.trimmed().isEmpty())
        return QStringLiteral("请输入事件标题");
    if (title.value.toUtf8().size() > 300)
        return QStringLiteral("事件标题过长");
    e["title"] = ss(title.value);
    const auto description = text(b, "description");
    if (description.wrong())
        return QStringLiteral("字段 description 应为文本");
    // This limit counts QString units, unlike the title's byte count.
    if (description.value.size() > 5000)
        return QStringLiteral("事件描述过长");
    e["description"] = description.ok() ? Json(ss(description.value)) : Json(nullptr);

    // wrong() flags a field that is present but not an integer, so every numeric field is
    // type-checked before any range check.
    for (const char *key : {"category", "solarYear", "solarMonth", "solarDay", "lunarYear", "lunarMonth", "lunarDay", "repeatInterval"}) {
        if (integer(b, key).wrong())
            return QStringLiteral("字段 %1 应为整数").arg(QLatin1String(key));
    }
    const auto category = integer(b, "category");
    if (category.ok() && (category.value < 1 || category.value > 6))
        return QStringLiteral("事件分类无效");
    e["category"] = category.ok() ? Json(category.value) : Json(nullptr);
    // Exactly one calendar must have both month and day. Example: solarMonth and solarDay plus a
    // lone lunarMonth gives solar true and lunar false, so the date is solar, and the lone lunar
    // field is dropped below.
    const bool solar = integer(b, "solarMonth").ok() && integer(b, "solarDay").ok();
    const bool lunar = integer(b, "lunarMonth").ok() && integer(b, "lunarDay").ok();
    if (solar == lunar)
        return QStringLiteral("请选择阳历或农历日期");
    const auto year = integer(b, solar ? "solarYear" : "lunarYear");
    const qint64 month = integer(b, solar ? "solarMonth" : "lunarMonth").value;
    const qint64 day = integer(b, solar ? "solarDay" : "lunarDay").value;
    // Family histories go back before 1900; a lunar year needs the lunar
    // table, which holds 1900 to 2100.
    const bool yearInRange = !year.ok() || (solar ? year.value >= 1 && year.value <= 9999 : year.value >= 1900 && year.value <= 2100);
    if (month < 1 || month > 12 || day < 1 || day > (solar ? 31 : 30) || !yearInRange)
        return QStringLiteral("日期无效");
    // A solar date must exist; without a year, 29 February is allowed.
    if (solar && !QDate(int(year.ok() ? year.value : 2000), int(month), int(day)).isValid())
        return QStringLiteral("日期无效");
    // All six are cleared first, so the unused calendar's fields are stored as null even when the
    // request sent them.
    for (const char *key : {"solarYear", "solarMonth", "solarDay", "lunarYear", "lunarMonth", "lunarDay"})
        e[key] = nullptr;
    e[solar ? "solarYear" : "lunarYear"] = year.ok() ? Json(year.value) : Json(nullptr);
    e[solar ? "solarMonth" : "lunarMonth"] = month;
    e[solar ? "solarDay" : "lunarDay"] = day;

    const QString repeat = text(b, "repeatType").value;
    // Only these five codes are accepted and stored.
    if (!QStringList({"NONE", "DAILY", "WEEKLY", "MONTHLY", "YEARLY"}).contains(repeat))
        return QStringLiteral("重复类型无效");
    e["repeatType"] = ss(repeat);
    const auto interval = integer(b, "repeatInterval");
    if (interval.ok() && (interval.value < 0 || interval.value > 1000))
        return QStringLiteral("重复间隔无效");
    e["repeatInterval"] = interval.ok() ? Json(interval.value) : Json(nullptr);
    const auto status = text(b, "status");
    // Up to 20 capital letters or underscores; an absent status is stored as ACTIVE, the only
    // status the list and calendar read.
    static const QRegularExpression code(QStringLiteral("\\A[A-Z_]{1,20}\\z"));
    if (status.wrong() || (status.ok() && !code.match(status.value).hasMatch()))
        return QStringLiteral("事件状态无效");
    e["status"] = status.ok() ? ss(status.value) : std::string("ACTIVE");
    e["userId"] = userId;

    Json rules = Json::array();
    // An absent or null list stores an empty rule array.
    if (b.contains("reminderConfigs") && !b["reminderConfigs"].is_null()) {
        const In &list = b["reminderConfigs"];
        if (!list.is_array())
            return QStringLiteral("提醒配置格式错误");
        if (list.size() > size_t(maxRules))
            return QStringLiteral("每个事件最多设置 %1 条提醒").arg(maxRules);
        static const QRegularExpression time(QStringLiteral("\\A([01][0-9]|2[0-3]):[0-5][0-9]\\z"));
        for (const In &c : list) {
            if (!c.is_object())
                return QStringLiteral("提醒配置无效");
            const auto days = integer(c, "reminderDays");
            const auto at = text(c, "reminderTime");
            const auto order = integer(c, "reminderOrder");
            if (!days.ok() || days.value < 0 || days.value > 3660 || !at.ok() || !time.match(at.value).hasMatch() || order.wrong()
                || (order.ok() && (order.value < 0 || order.value > 1000)))
                return QStringLiteral("提醒配置无效");
            // A rule without reminderOrder takes its 1-based position: the third rule gets 3.
            Json rule{{"reminderDays", days.value}, {"reminderTime", ss(at.value)}, {"reminderOrder", order.ok() ? order.value : qint64(rules.size() + 1)}};
            for (const char *key : {"sendEmail", "sendSms", "sendVoice", "sendWechat", "sendAppPush"}) {
                const auto f = integer(c, key); // channel flags are the integers 0 and 1
                if (f.wrong() || (f.ok() && f.value != 0 && f.value != 1))
                    return QStringLiteral("提醒配置无效");
                // An absent flag is stored as 0.
                rule[key] = f.ok() ? f.value : 0;
            }
            rules.push_back(std::move(rule));
        }
    }
    e["reminderConfigs"] = std::move(rules);

    Json custom = Json::array();
    if (b.contains("customDataList") && !b["customDataList"].is_null()) {
        const In &list = b["customDataList"];
        if (!list.is_array() || list.size() > kMaxCustomFields)
            return QStringLiteral("自定义信息格式错误");
        for (const In &c : list) {
            if (!c.is_object())
                return QStringLiteral("自定义信息格式错误");
            const auto key = text(c, "dataKey"), value = text(c, "dataValue"), type = text(c, "dataType");
            const auto order = integer(c, "dataOrder");
            const auto isNew = flag(c, "isNew");
            if (key.wrong() || value.wrong() || type.wrong() || order.wrong() || isNew.wrong() || key.value.size() > 100
                || value.value.size() > 2000 || type.value.size() > 20 || (order.ok() && (order.value < 0 || order.value > 1000)))
                return QStringLiteral("自定义信息格式错误");
            // isNew is kept only for updateEvent's merge; both create and update erase it before
            // storing.
            custom.push_back(Json{{"dataKey", ss(key.value)}, {"dataValue", ss(value.value)}, {"dataOrder", order.ok() ? order.value : 0},
                                  {"dataType", type.ok() ? ss(type.value) : std::string("text")}, {"isNew", isNew.ok() && isNew.value}});
        }
    }
    e["customDataList"] = std::move(custom);
    // Only type-checked here; updateEvent reads its value to decide between merging and replacing.
    if (flag(b, "deleteOldCustomFields").wrong())
        return QStringLiteral("字段 deleteOldCustomFields 应为布尔值");
    return e;
}

// ---------------------------------------------------------------- handlers

// The id and date columns of a user's active events, by id.
QSqlQuery activeDates(const QSqlDatabase &db, qint64 userId)
{
    // Column 0 is the id and the date columns start at 1, the offset the callers pass to ruleOf.
    return run(db, QStringLiteral("SELECT id, %1 FROM events WHERE user_id = ? AND status = 'ACTIVE' ORDER BY id")
                       .arg(QLatin1String(recurrence::kDateColumns)),
               {userId});
}

// The first capture of the route pattern; callers answer not found when it yields nothing.
std::optional<qint64> pathId(const DevRequest &r) { return boundedNumber(r.args.value(0), std::numeric_limits<qint64>::max() / 2); }

DevResponse eventPage(DevContext &c, const DevRequest &r)
{
    const auto caller = c.authenticate(r);
    if (!caller)
        return unauthorized();
    // A missing or unreadable userId gives nullopt, which never equals the caller, so it is
    // forbidden too.
    if (boundedNumber(r.param(QStringLiteral("userId")), std::numeric_limits<qint64>::max()) != caller->user)
        return forbidden();
    // 64-bit arithmetic: page × size stays far from overflow for any page we accept.
    const auto page = boundedNumber(r.param(QStringLiteral("page")), std::numeric_limits<qint32>::max());
    const auto size = boundedNumber(r.param(QStringLiteral("size")), 100);
    // size must be 1 to 100; page starts at 0. Page 2 of size 20 begins at row 40.
    if (!page || !size || *size < 1)
        return badRequest(QStringLiteral("分页参数无效"));
    QString where = QStringLiteral(" FROM events WHERE user_id = ? AND status = 'ACTIVE'");
    QVariantList values{caller->user};
    // instr matches the case-folded search as a plain substring of title_key, with no wildcard
    // characters.
    if (const QString search = r.param(QStringLiteral("search")); !search.isEmpty()) {
        where += QStringLiteral(" AND instr(title_key, ?) > 0");
        values << search.toCaseFolded();
    }
    // An uncategorised event matches 0. Non-numeric text converts to 0 under toLongLong, so it
    // also selects uncategorised events.
    if (r.hasParam(QStringLiteral("category"))) {
        where += QStringLiteral(" AND IFNULL(category, 0) = ?");
        values << r.param(QStringLiteral("category")).toLongLong();
    }
    const QDate today = QDateTime::fromSecsSinceEpoch(c.now()).date();
    const qint64 start = *page * *size;
    // The refresh and the read share one transaction, so the page is ordered by next days that are
    // already current.
    return c.store.transaction([&](QSqlDatabase &db) {
        // Soonest first by the stored next days, kept up to date here; events
        // without a coming date last, newest first. Only the page's rows are read.
        eventindex::refreshNextDays(db, caller->user, today);
        auto [total, q] = pageRows(db, QStringLiteral("id, data, created_at, updated_at"), where, values, QStringLiteral("next_day, id DESC"),
                                   *size, start);
        Json content = Json::array();
        while (q.next()) {
            if (const auto e = storedRow(c, q, 1))
                content.push_back(eventJson(c, *e, q.value(0).toLongLong()));
        }
        // totalPages rounds up: 45 rows of size 20 give 3. On page 2, 40 + 20 < 45 is false, so
        // hasNext is false.
        return DevResponse::ok(Json{{"content", content}, {"page", *page}, {"size", *size}, {"totalElements", total},
                                    {"totalPages", (total + *size - 1) / *size}, {"hasNext", start + *size < total}});
    });
}

DevResponse getEvent(DevContext &c, const DevRequest &r)
{
    const auto caller = c.authenticate(r);
    if (!caller)
        return unauthorized();
    const auto id = pathId(r);
    // loadEvent matches the user too, so another account's id is answered as not found, like a
    // missing one.
    const auto e = id ? c.store.transaction([&](QSqlDatabase &db) { return loadEvent(c, db, *id, caller->user); }) : std::nullopt;
    return e ? DevResponse::ok(eventJson(c, *e, *id)) : notFound(QStringLiteral("事件"));
}

DevResponse createEvent(DevContext &c, const DevRequest &r)
{
    const auto caller = c.authenticate(r);
    if (!caller)
        return unauthorized();
    In b;
    if (auto refused = readObject(r, b))
        return *refused;
    auto checked = storedEvent(b, caller->user, c.options.maxRulesPerEvent);
    if (const auto *problem = std::get_if<QString>(&checked))
        return badRequest(*problem);
    // userId in the body may be absent; when present it must be the caller.
    const auto owner = body::integer(b, "userId");
    if (owner.ok() && owner.value != caller->user)
        return forbidden();
    Json stored = std::move(std::get<Json>(checked));
    // The isNew flag is removed before storing, since a created event has no old fields to merge
    // with.
    for (Json &field : stored["customDataList"])
        field.erase("isNew");
    // Stored and answered in one transaction: an answer never describes what was not kept.
    return c.store.transaction([&](QSqlDatabase &db) {
        // The count covers events of every status. It runs under the store's lock inside the
        // transaction, so two creates cannot both pass at the limit.
        QSqlQuery count = run(db, QStringLiteral("SELECT COUNT(*) FROM events WHERE user_id = ?"), {caller->user});
        if (count.next() && count.value(0).toLongLong() >= c.options.maxEventsPerAccount)
            return badRequest(QStringLiteral("事件数量已达上限（%1 个），请删除不再需要的事件后再添加").arg(c.options.maxEventsPerAccount));
        const qint64 id = run(db, QStringLiteral("INSERT INTO events (user_id, data, created_at, updated_at) VALUES (?, ?, ?, ?)"),
                              {caller->user, qs(stored.dump()), c.now(), c.now()}).lastInsertId().toLongLong();
        // The columns are written before the answer, so the new event shows in lists and the
        // sender at once.
        eventindex::index(c, db, id);
        return DevResponse::ok(eventJson(c, *loadEvent(c, db, id, caller->user), id));
    });
}

DevResponse updateEvent(DevContext &c, const DevRequest &r)
{
    const auto caller = c.authenticate(r);
    if (!caller)
        return unauthorized();
    const auto id = pathId(r);
    if (!id)
        return notFound(QStringLiteral("事件"));
    In b;
    if (auto refused = readObject(r, b))
        return *refused;
    // Checked before the transaction, but a failure is reported only after the event is found, so
    // a missing event answers not found even when the body is invalid.
    auto checked = storedEvent(b, caller->user, c.options.maxRulesPerEvent);
    return c.store.transaction([&](QSqlDatabase &db) -> DevResponse {
        const auto old = loadEvent(c, db, *id, caller->user);
        if (!old)
            return notFound(QStringLiteral("事件"));
        if (const auto *problem = std::get_if<QString>(&checked))
            return badRequest(*problem);
        Json stored = std::move(std::get<Json>(checked));
        // Without deleteOldCustomFields the old entries stay and the new ones ("isNew") are added.
        if (!body::flag(b, "deleteOldCustomFields").value) {
            // Example: three old fields and two new ones. The new ones get dataOrder 3 and 4, and
            // the old ones keep their own dataOrder.
            Json merged = old->value("customDataList", Json::array());
            for (const Json &field : stored["customDataList"]) {
                if (field.value("isNew", false))
                    merged.push_back(Json{{"dataKey", field["dataKey"]}, {"dataValue", field["dataValue"]},
                                          {"dataOrder", merged.size()}, {"dataType", field["dataType"]}});
            }
            // The cap is checked again on the merged list.
            if (merged.size() > size_t(kMaxCustomFields))
                return badRequest(QStringLiteral("自定义信息过多"));
            stored["customDataList"] = merged;
        }
        // Only the replace path still carries isNew, since merged entries are built without it.
        for (Json &field : stored["customDataList"])
            field.erase("isNew");
        run(db, QStringLiteral("UPDATE events SET data = ?, updated_at = ? WHERE id = ? AND user_id = ?"),
            {qs(stored.dump()), c.now(), *id, caller->user});
        eventindex::index(c, db, *id);
        return DevResponse::ok(eventJson(c, *loadEvent(c, db, *id, caller->user), *id));
    });
}

DevResponse deleteEvent(DevContext &c, const DevRequest &r)
{
    const auto caller = c.authenticate(r);
    if (!caller)
        return unauthorized();
    const auto id = pathId(r);
    const bool deleted = id && c.store.transaction([&](QSqlDatabase &db) {
        return run(db, QStringLiteral("DELETE FROM events WHERE id = ? AND user_id = ?"), {*id, caller->user}).numRowsAffected() > 0;
    });
    return deleted ? DevResponse::ok(Json{{"message", "删除成功"}}) : notFound(QStringLiteral("事件"));
}

DevResponse calendarDays(DevContext &c, const DevRequest &r)
{
    const auto caller = c.authenticate(r);
    if (!caller)
        return unauthorized();
    const auto year = boundedNumber(r.param(QStringLiteral("year")), 2100);
    const auto month = boundedNumber(r.param(QStringLiteral("month")), 12);
    // The year is bounded to 1900–2100 and the month to 1–12.
    if (!year || !month || *year < 1900 || *month < 1)
        return badRequest(QStringLiteral("日期参数无效"));
    const bool showDaily = r.param(QStringLiteral("showDailyData")) == QLatin1String("true");
    const QDate first(int(*year), int(*month), 1);
    // Last day of the requested month.
    const QDate last(first.year(), first.month(), first.daysInMonth());
    // Each event's occurrences in the month, from its date columns.
    std::set<int> marked;
    c.store.transaction([&](QSqlDatabase &db) {
        QSqlQuery q = activeDates(db, caller->user);
        while (q.next()) {
            const auto rule = recurrence::ruleOf(q, 1, first);
            // Daily events are left out unless showDailyData is exactly "true"; otherwise they
            // would mark every day of the month.
            if (rule && (showDaily || rule->repeat != Recurrence::Repeat::Daily)) {
                for (const QDate &d : Recurrence::occurrences(*rule, first, last))
                    marked.insert(d.day());
            }
        }
    });
    // The set gives each day once, in ascending order.
    return DevResponse::ok(Json{{"days", Json(std::vector<int>(marked.begin(), marked.end()))}, {"month", *month}, {"year", *year}});
}

DevResponse calendarEvents(DevContext &c, const DevRequest &r)
{
    const auto caller = c.authenticate(r);
    if (!caller)
        return unauthorized();
    const auto year = boundedNumber(r.param(QStringLiteral("year")), 2100);
    const auto month = boundedNumber(r.param(QStringLiteral("month")), 12);
    const auto dayOfMonth = boundedNumber(r.param(QStringLiteral("day")), 31);
    // A date that does not exist, such as 31 April, yields an invalid QDate and a bad request.
    const QDate day = year && month && dayOfMonth && *year >= 1900 ? QDate(int(*year), int(*month), int(*dayOfMonth)) : QDate();
    if (!day.isValid())
        return badRequest(QStringLiteral("日期参数无效"));
    const bool showDaily = r.param(QStringLiteral("showDailyData")) == QLatin1String("true");
    // The matching ids are gathered first; each full row is then loaded and checked against the
    // user again.
    return c.store.transaction([&](QSqlDatabase &db) {
        std::vector<qint64> ids;
        QSqlQuery q = activeDates(db, caller->user);
        while (q.next()) {
            const auto rule = recurrence::ruleOf(q, 1, day);
            if (rule && (showDaily || rule->repeat != Recurrence::Repeat::Daily) && Recurrence::occursOn(*rule, day))
                ids.push_back(q.value(0).toLongLong());
        }
        Json list = Json::array();
        for (qint64 id : ids) {
            if (const auto e = loadEvent(c, db, id, caller->user))
                list.push_back(eventJson(c, *e, id));
        }
        return DevResponse::ok(list);
    });
}
} // namespace

// ---------------------------------------------------------------- shared with the reminder sender

std::optional<Json> storedRow(const DevContext &c, const QSqlQuery &q, int first)
{
    // Reads data, created_at and updated_at from column `first` onward. Unreadable JSON gives
    // nullopt, and callers skip that row.
    Json e = Json::parse(q.value(first).toString().toStdString(), nullptr, false);
    if (!e.is_object())
        return std::nullopt;
    e["createdAt"] = ss(c.isoLocal(q.value(first + 1).toLongLong()));
    e["updatedAt"] = ss(c.isoLocal(q.value(first + 2).toLongLong()));
    return e;
}

std::optional<Json> loadEvent(const DevContext &c, const QSqlDatabase &db, qint64 id, qint64 userId)
{
    QSqlQuery q = run(db, QStringLiteral("SELECT data, created_at, updated_at FROM events WHERE id = ? AND user_id = ?"), {id, userId});
    return q.next() ? storedRow(c, q, 0) : std::nullopt;
}

// The first set flag wins, in the order sms, voice, email, wechat; with none set, the channel is
// "app". A rule with both sendEmail and sendSms at 1 gives "sms".
QString channelOf(const Json &rule)
{
    if (rule.value("sendSms", 0) == 1)
        return QStringLiteral("sms");
    if (rule.value("sendVoice", 0) == 1)
        return QStringLiteral("voice");
    if (rule.value("sendEmail", 0) == 1)
        return QStringLiteral("email");
    if (rule.value("sendWechat", 0) == 1)
        return QStringLiteral("wechat");
    return QStringLiteral("app");
}

// Copies only the listed fields, as null when absent, so stored keys outside this list never reach
// the client.
Json eventJson(const DevContext &c, const Json &stored, qint64 id)
{
    Json e = Json::object();
    e["id"] = id;
    for (const char *key : {"title", "description", "category", "solarYear", "solarMonth", "solarDay", "lunarYear", "lunarMonth",
                            "lunarDay", "repeatType", "repeatInterval", "status", "userId", "createdAt", "updatedAt"}) {
        e[key] = stored.contains(key) ? stored[key] : Json(nullptr);
    }
    e["tag"] = "";
    const qint64 now = c.now();
    const QDate today = QDateTime::fromSecsSinceEpoch(now).date();
    const auto rule = recurrence::ruleOf(stored, today);
    Json configs = Json::array();
    QStringList summary;
    for (const Json &rule : stored.value("reminderConfigs", Json::array())) {
        Json out = rule;
        // Built from the event id and the rule's 1-based position.
        out["id"] = ruleId(id, qint64(configs.size() + 1));
        out["eventId"] = id;
        out["type"] = ss(channelOf(rule));
        // Left out of the answer; "type" gives the channel instead.
        out.erase("sendAppPush");
        configs.push_back(out);
        const qint64 days = rule.value("reminderDays", qint64(0));
        // Example: 3 days ahead at 08:30 gives "提前3天 08:30"; same-day rules use "当天", and rules
        // are joined with "；".
        summary << (days == 0 ? QStringLiteral("当天") : QStringLiteral("提前%1天").arg(days)) + QLatin1Char(' ')
                       + qs(rule.value("reminderTime", std::string("09:00")));
    }
    e["reminderConfigs"] = configs;
    e["customDataList"] = stored.value("customDataList", Json::array());
    e["reminder"] = ss(summary.join(QStringLiteral("；")));
    if (rule)
        e["daysDisplayText"] = ss(Recurrence::daysText(*rule, today));
    // The next moment one of its rules falls due that is still ahead; none without rules.
    const auto next = rule ? eventindex::nextReminder(stored, *rule, now) : std::nullopt;
    e["nextReminderDate"] = next ? Json(ss(c.isoLocal(*next))) : Json(nullptr);
    return e;
}

void addEventRoutes(HttpServer &http, DevContext &c)
{
    // The ([0-9]+) capture groups in these patterns are what pathId reads.
    http.route(QStringLiteral("GET"), QStringLiteral("/api/event/getActive/page"), withContext(c, eventPage));
    http.route(QStringLiteral("GET"), QStringLiteral("/api/event/get/([0-9]+)"), withContext(c, getEvent));
    http.route(QStringLiteral("POST"), QStringLiteral("/api/event/create"), withContext(c, createEvent));
    http.route(QStringLiteral("PUT"), QStringLiteral("/api/event/update/([0-9]+)"), withContext(c, updateEvent));
    http.route(QStringLiteral("DELETE"), QStringLiteral("/api/event/delete/([0-9]+)"), withContext(c, deleteEvent));
    http.route(QStringLiteral("GET"), QStringLiteral("/api/event/calendar/days"), withContext(c, calendarDays));
    http.route(QStringLiteral("GET"), QStringLiteral("/api/event/calendar/events"), withContext(c, calendarEvents));
}
