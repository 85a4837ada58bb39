/*
 * Turns event records and their reminder rules from the service's JSON into Event and
 * ReminderConfig, and back into JSON for sending. Event::fromJson reads each key through the
 * strict jsonread readers, so a wrong type anywhere, including inside a reminder rule or a custom
 * entry, fails the whole event. After reading, it derives date and elapsedDays from the solar
 * parts and the shared Clock. Category ids map to display names through one table built on first
 * use.
 */
#include "Event.h"

#include "Clock.h"
#include "Error.h"
#include "JsonRead.h"

using namespace jsonread;

QString reminderTypeName(ReminderType type)
{
    switch (type) {
    case ReminderType::sms: return QStringLiteral("sms");
    case ReminderType::email: return QStringLiteral("email");
    case ReminderType::voice: return QStringLiteral("voice");
    case ReminderType::wechat: return QStringLiteral("wechat");
    case ReminderType::app: return QStringLiteral("app");
    }
    // Reached only for a value outside the five enumerators, such as one cast from an integer; it
    // reads as app.
    return QStringLiteral("app");
}

ReminderConfig ReminderConfig::fromJson(const Json &json)
{
    requireObject(json, "reminderConfig");
    ReminderConfig c;
    c.id = optInt(json, "id");
    c.eventId = optInt(json, "eventId");
    c.reminderDays = optInt(json, "reminderDays");
    c.reminderTime = optString(json, "reminderTime");
    c.reminderOrder = optInt(json, "reminderOrder");
    // The type is compared as display text, so a number such as 3 becomes "3", matches no name and
    // leaves the default app; an absent or null type keeps app too.
    if (const Json *t = field(json, "type")) {
        // Exact, case-sensitive match of the member's name; anything else is app.
        const QString name = display(*t);
        for (ReminderType candidate : {ReminderType::sms, ReminderType::email, ReminderType::voice,
                                       ReminderType::wechat, ReminderType::app}) {
            if (reminderTypeName(candidate) == name) {
                c.type = candidate;
                break;
            }
        }
    }
    c.sendSms = optInt(json, "sendSms");
    c.sendEmail = optInt(json, "sendEmail");
    c.sendVoice = optInt(json, "sendVoice");
    c.sendWechat = optInt(json, "sendWechat");
    return c;
}

// Writes six keys only; the four send flags that fromJson reads are not part of this object.
Json ReminderConfig::toJson() const
{
    Json j = Json::object();
    j["id"] = orNull(id);
    j["eventId"] = orNull(eventId);
    j["reminderDays"] = orNull(reminderDays);
    j["reminderTime"] = orNull(reminderTime);
    j["reminderOrder"] = orNull(reminderOrder);
    j["type"] = ss(reminderTypeName(type));
    return j;
}

const std::vector<std::pair<int, QString>> &categoryMap()
{
    // Function-local static: built once on the first call, then shared by reference.
    static const std::vector<std::pair<int, QString>> map{
        {1, QStringLiteral("重要日子")}, {2, QStringLiteral("工作事业")}, {3, QStringLiteral("生活琐务")},
        {4, QStringLiteral("健康管理")}, {5, QStringLiteral("学习成长")}, {6, QStringLiteral("社交/家庭")},
    };
    return map;
}

// Linear search of the table; an absent id, or one outside it such as 0, 7 or -1, gives the
// fallback name.
QString getCategoryName(std::optional<qint64> category)
{
    if (category) {
        for (const auto &[id, name] : categoryMap()) {
            if (id == *category)
                return name;
        }
    }
    return QStringLiteral("未分类");
}

Event Event::fromJson(const Json &json)
{
    requireObject(json, "event");
    Event e;
    const Json *id = field(json, "id");
    // The range check must come first, because an unsigned value above the qint64 maximum also
    // passes is_number_integer, and get<qint64> would wrap it instead of failing. Example:
    // 9223372036854775808 is refused as out of range, while "7" or a missing id is refused as a
    // type error.
    if (id && id->is_number_unsigned() && !isInt64(*id))
        throw typeError(QStringLiteral("%1 is out of range for \"id\"").arg(display(*id)));
    if (!id || !id->is_number_integer())
        throw typeError(QStringLiteral("type '%1' is not a subtype of type 'int' of \"id\"")
                            .arg(id ? typeName(*id) : QStringLiteral("Null")));
    e.id = id->get<qint64>();
    e.title = stringOr(json, "title");
    e.category = optInt(json, "category");
    e.description = stringOr(json, "description");
    e.reminder = stringOr(json, "reminder");
    e.tag = stringOr(json, "tag");
    e.daysDisplayText = optString(json, "daysDisplayText");
    e.solarYear = optInt(json, "solarYear");
    e.solarMonth = optInt(json, "solarMonth");
    e.solarDay = optInt(json, "solarDay");
    e.lunarYear = optInt(json, "lunarYear");
    e.lunarMonth = optInt(json, "lunarMonth");
    e.lunarDay = optInt(json, "lunarDay");
    e.repeatType = optString(json, "repeatType");
    e.repeatInterval = optInt(json, "repeatInterval");
    e.status = optString(json, "status");
    e.userId = optInt(json, "userId");
    e.nextReminderDate = optDateTime(json, "nextReminderDate");
    e.createdAt = optDateTime(json, "createdAt");
    e.updatedAt = optDateTime(json, "updatedAt");
    if (const Json *list = field(json, "reminderConfigs")) {
        if (!list->is_array())
            throw typeError(QStringLiteral("\"reminderConfigs\" must be a list"));
        std::vector<ReminderConfig> configs;
        // Each item goes through ReminderConfig::fromJson, which throws for a non-object or a
        // mistyped key, so one bad rule fails the event.
        for (const Json &item : *list)
            configs.push_back(ReminderConfig::fromJson(item));
        e.reminderConfigs = std::move(configs);
    }
    if (const Json *list = field(json, "customDataList")) {
        if (!list->is_array())
            throw typeError(QStringLiteral("\"customDataList\" must be a list"));
        std::vector<Json> entries;
        for (const Json &item : *list)
            entries.push_back(requireObject(item, "customDataList"));
        e.customDataList = std::move(entries);
    }

    // A year no date can have is refused like any malformed field; the lunar
    // year feeds the conversion to a solar date later.
    for (const auto &[key, year] : {std::pair{"solarYear", e.solarYear}, std::pair{"lunarYear", e.lunarYear}}) {
        if (year && !DateTime::holdsYear(*year))
            throw formatError(QStringLiteral("%1 is out of range for \"%2\"").arg(*year).arg(QLatin1String(key)));
    }

    const DateTime now = Clock::instance().now();
    QDate date;
    // All three solar parts are needed. With any of them missing, the date falls back to 1 January
    // of the clock's current year, and so does a lunar-only event.
    if (e.solarYear && e.solarMonth && e.solarDay) {
        date = carriedDate(*e.solarYear, *e.solarMonth, *e.solarDay);
        if (!date.isValid())
            throw formatError(QStringLiteral("Solar date out of range: %1-%2-%3").arg(*e.solarYear).arg(*e.solarMonth).arg(*e.solarDay));
    } else {
        date = QDate(now.date().year(), 1, 1);
    }
    e.date = date;
    const DateTime start = DateTime::local(date.year(), date.month(), date.day());
    // Both instants lie in the range a DateTime holds, so 128 bits hold their difference.
    const __int128 days = (__int128(now.microsSinceEpoch()) - start.microsSinceEpoch()) / 86'400'000'000LL;
    // Integer division truncates toward zero, and a start after now is clamped to 0. Example: now
    // 36 hours after start gives 129600000000 / 86400000000 = 1; now 36 hours before start gives
    // -1, which is stored as 0.
    e.elapsedDays = days < 0 ? 0 : qint64(days);
    return e;
}

Json Event::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["title"] = ss(title);
    j["solarYear"] = orNull(solarYear);
    j["solarMonth"] = orNull(solarMonth);
    j["solarDay"] = orNull(solarDay);
    j["lunarYear"] = orNull(lunarYear);
    j["lunarMonth"] = orNull(lunarMonth);
    j["lunarDay"] = orNull(lunarDay);
    j["repeatType"] = orNull(repeatType);
    j["repeatInterval"] = orNull(repeatInterval);
    j["status"] = orNull(status);
    j["userId"] = orNull(userId);
    // An absent list is sent as null, an empty one as [].
    if (reminderConfigs) {
        Json list = Json::array();
        for (const auto &c : *reminderConfigs)
            list.push_back(c.toJson());
        j["reminderConfigs"] = list;
    } else {
        j["reminderConfigs"] = nullptr;
    }
    return j;
}

