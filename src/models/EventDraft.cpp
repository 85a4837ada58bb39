/*
 * Turns a stored Event into an editable EventDraft, and an EventDraft into the JSON body the
 * service takes to create or replace an event. fromEvent logs what it read, picks the solar or
 * lunar parts and maps the repeat type to a form option and unit. It then rebuilds the reminder
 * rules and name-value pairs through the helpers in the anonymous namespace. kUnits is read in
 * both directions: by unitOf on the way in and by repeatTypeToSend on the way out.
 */
#include "EventDraft.h"

#include "Event.h"
#include "JsonRead.h"
#include "Logging.h"

#include <algorithm>

namespace {
// Custom interval units and the repeat type each is sent as.
struct Unit
{
    const char *code;
    const char *repeatType;
};
const Unit kUnits[] = {{"DAYS", "DAILY"}, {"WEEKS", "WEEKLY"}, {"MONTHS", "MONTHLY"}, {"YEARS", "YEARLY"}};

// Example: {"sms", "email"} gives "[sms, email]".
QString channelsText(const QStringList &types) { return QLatin1Char('[') + types.join(QStringLiteral(", ")) + QLatin1Char(']'); }

// These lines are the edit form's log: it is the only reader of stored events.
void logEvent(const Event &event)
{
    qCDebug(lcScreen).noquote() << "=== 编辑页面后端返回的事件数据 ===";
    qCDebug(lcScreen).noquote() << QStringLiteral("事件ID: %1, 标题: %2, 重复类型: %3, 重复间隔: %4")
                                       .arg(event.id)
                                       .arg(event.title, event.repeatType.value_or(QStringLiteral("null")),
                                            event.repeatInterval ? QString::number(*event.repeatInterval) : QStringLiteral("null"));
    for (const ReminderConfig &c : event.reminderConfigs.value_or(std::vector<ReminderConfig>{})) {
        auto flag = [](const std::optional<qint64> &v) { return v ? QString::number(*v) : QStringLiteral("null"); };
        qCDebug(lcScreen).noquote() << QStringLiteral("提醒配置: id=%1, type=%2, sendSms=%3, sendEmail=%4, sendVoice=%5, sendWechat=%6")
                                           .arg(flag(c.id), reminderTypeName(c.type), flag(c.sendSms), flag(c.sendEmail),
                                                flag(c.sendVoice), flag(c.sendWechat));
    }
    for (const Json &d : event.customDataList.value_or(std::vector<Json>{}))
        qCDebug(lcScreen).noquote() << "自定义数据: " + jsonText(d);
    qCDebug(lcScreen).noquote() << "================================";
}

// The channels of a stored rule: its send flags, else the channels its type
// names, else sms.
QStringList channelsOf(const ReminderConfig &c)
{
    QStringList channels;
    // A flag counts only when it is exactly 1, so absent, 0 or 2 do not count. Channels are
    // collected in the fixed order sms, email, voice, wechat.
    if (c.sendSms == 1)
        channels << QStringLiteral("sms");
    if (c.sendEmail == 1)
        channels << QStringLiteral("email");
    if (c.sendVoice == 1)
        channels << QStringLiteral("voice");
    if (c.sendWechat == 1)
        channels << QStringLiteral("wechat");
    if (!channels.isEmpty()) {
        qCDebug(lcScreen).noquote() << "根据发送标志设置通知方式: " + channelsText(channels);
        return channels;
    }
    const QString typeName = reminderTypeName(c.type);
    // A type name contains at most one of these codes, and "app" contains none, so an app rule
    // with no flag set falls through to sms. Example: all flags 0 with type email gives ["email"].
    for (const char *code : {"sms", "email", "voice", "wechat"}) {
        if (typeName.contains(QLatin1String(code)))
            channels << QLatin1String(code);
    }
    if (!channels.isEmpty()) {
        qCDebug(lcScreen).noquote() << "根据提醒类型设置通知方式: " + channelsText(channels);
        return channels;
    }
    qCDebug(lcScreen).noquote() << "无法确定通知方式，默认使用短信";
    return {QStringLiteral("sms")};
}

std::vector<ReminderRule> rulesOf(const Event &event)
{
    std::vector<ReminderRule> rules;
    if (!event.reminderConfigs || event.reminderConfigs->empty()) {
        qCDebug(lcScreen).noquote() << "后端提醒配置为空，不设置默认配置";
        return rules;
    }
    for (const ReminderConfig &c : *event.reminderConfigs) {
        const QStringList channels = channelsOf(c);
        // A rule without a stored id takes the next free number, so ids stay unique.
        qint64 id = c.id.value_or(qint64(rules.size()) + 1);
        // Only a generated id is checked; a stored id is kept as it is. Example: stored ids [2,
        // none] give the second rule 2 (size + 1), which collides, so it becomes the maximum 2 + 1
        // = 3.
        if (!c.id && std::any_of(rules.begin(), rules.end(), [id](const ReminderRule &r) { return r.id == id; }))
            id = std::max_element(rules.begin(), rules.end(), [](const auto &a, const auto &b) { return a.id < b.id; })->id + 1;
        // Missing parts take the new-rule defaults: 0 days, 09:00, order 1.
        rules.push_back(ReminderRule{id, c.reminderDays.value_or(0), c.reminderTime.value_or(QStringLiteral("09:00")),
                                     c.reminderOrder.value_or(1), channels});
    }
    return rules;
}

std::vector<CustomField> fieldsOf(const Event &event)
{
    std::vector<CustomField> fields;
    if (!event.customDataList)
        return fields;
    for (size_t i = 0; i < event.customDataList->size(); ++i) {
        const Json &d = (*event.customDataList)[i];
        // A part counts as text when it is absent, null or a string; only when a part is something
        // else is the whole entry kept in stored.
        auto isText = [&](const char *key) { return !d.contains(key) || d[key].is_string() || d[key].is_null(); };
        // dataOrder is used when it is an integer, else the entry's index, while id is always
        // index + 1. Example: entry 0 with dataOrder 5 gets id 1 and order 5.
        const qint64 order = d.contains("dataOrder") && d["dataOrder"].is_number_integer() ? d["dataOrder"].get<qint64>() : qint64(i);
        fields.push_back(CustomField{qint64(i) + 1, jsonread::entryText(d, "dataKey"), jsonread::entryText(d, "dataValue"), order,
                                     isText("dataKey") && isText("dataValue") ? Json() : d});
    }
    return fields;
}
} // namespace

EventDraft EventDraft::fromEvent(const Event &event, QDate today)
{
    logEvent(event);
    EventDraft draft;
    draft.title = event.title;
    draft.description = event.description;

    // Lunar is chosen only when all three solar parts are absent. A single solar part selects
    // solar, and the missing parts take today's values.
    const bool lunar = !event.solarYear && !event.solarMonth && !event.solarDay;
    const auto &year = lunar ? event.lunarYear : event.solarYear;
    const auto &month = lunar ? event.lunarMonth : event.solarMonth;
    const auto &day = lunar ? event.lunarDay : event.solarDay;
    draft.calendar = lunar ? Calendar::Lunar : Calendar::Solar;
    draft.date = FormDate{int(year.value_or(today.year())), int(month.value_or(today.month())), int(day.value_or(today.day()))};
    draft.hasYear = year.has_value();

    draft.category = int(event.category.value_or(1));
    draft.repeatInterval = int(event.repeatInterval.value_or(0));
    // An absent repeatType also differs from "NONE", so any positive interval makes the draft
    // custom. Examples: WEEKLY with interval 2 gives CUSTOM every 2 WEEKS; an absent type with
    // interval 3 gives CUSTOM in DAYS; WEEKLY with interval 0 stays WEEKLY with unit WEEKS.
    const bool custom = event.repeatType == QStringLiteral("CUSTOM")
        || (draft.repeatInterval > 0 && event.repeatType != QStringLiteral("NONE"));
    if (custom) {
        draft.repeatType = QStringLiteral("CUSTOM");
        // A stored "CUSTOM" carries no unit, so it gets DAYS.
        draft.repeatUnit = unitOf(event.repeatType.value_or(QStringLiteral("DAILY")));
    } else {
        draft.repeatType = event.repeatType.value_or(QStringLiteral("NONE"));
        draft.repeatUnit = unitOf(draft.repeatType);
    }

    draft.reminderRules = rulesOf(event);
    draft.customFields = fieldsOf(event);
    return draft;
}

QString EventDraft::unitOf(const QString &repeatType)
{
    for (const Unit &u : kUnits) {
        if (repeatType == QLatin1String(u.repeatType))
            return QLatin1String(u.code);
    }
    return QStringLiteral("DAYS");
}

QString EventDraft::repeatTypeToSend() const
{
    // Every option other than CUSTOM is sent unchanged; a CUSTOM with an unknown unit goes out as
    // DAILY.
    if (repeatType != QLatin1String("CUSTOM"))
        return repeatType;
    for (const Unit &u : kUnits) {
        if (repeatUnit == QLatin1String(u.code))
            return QLatin1String(u.repeatType);
    }
    return QStringLiteral("DAILY");
}

Json EventDraft::createBody(qint64 userId) const { return body(userId, false); }
Json EventDraft::updateBody(qint64 userId) const { return body(userId, true); }

Json EventDraft::body(qint64 userId, bool update) const
{
    const bool solar = calendar == Calendar::Solar;
    const Json null(nullptr);
    Json body = Json::object();
    body["title"] = ss(title);
    body["description"] = description.isEmpty() ? null : Json(ss(description));
    body["category"] = category;
    // Each calendar sends its month and day under its own keys and null under the other calendar's
    // keys; the year is sent only with hasYear.
    body["solarYear"] = solar && hasYear ? Json(date.year) : null;
    body["solarMonth"] = solar ? Json(date.month) : null;
    body["solarDay"] = solar ? Json(date.day) : null;
    body["lunarYear"] = !solar && hasYear ? Json(date.year) : null;
    body["lunarMonth"] = !solar ? Json(date.month) : null;
    body["lunarDay"] = !solar ? Json(date.day) : null;
    body["repeatType"] = ss(repeatTypeToSend());
    body["repeatInterval"] = repeatInterval;
    body["status"] = "ACTIVE";
    body["userId"] = userId;

    Json configs = Json::array();
    for (const ReminderRule &r : reminderRules) {
        // A rule with no channel is sent as sms, so every rule has at least one flag of 1.
        // sendAppPush is always 0, and the rule id is not sent.
        const QStringList types = r.notificationTypes.isEmpty() ? QStringList{QStringLiteral("sms")} : r.notificationTypes;
        auto flag = [&](const char *code) { return types.contains(QLatin1String(code)) ? 1 : 0; };
        Json c = Json::object();
        c["reminderDays"] = r.reminderDays;
        c["reminderTime"] = ss(r.reminderTime);
        c["reminderOrder"] = r.reminderOrder;
        c["sendEmail"] = flag("email");
        c["sendSms"] = flag("sms");
        c["sendVoice"] = flag("voice");
        c["sendWechat"] = flag("wechat");
        c["sendAppPush"] = 0;
        configs.push_back(std::move(c));
    }
    body["reminderConfigs"] = std::move(configs);

    // Only whole pairs are sent, numbered 0, 1, 2 … among themselves.
    Json custom = Json::array();
    int position = 0;
    for (const CustomField &f : customFields) {
        // Half-filled pairs are dropped, and position counts only the pairs that are sent.
        // Example: pairs (a, 1), (b, empty), (c, 3) go out with dataOrder 0 and 1.
        if (f.key.isEmpty() || f.value.isEmpty())
            continue;
        // A part of a stored entry that is not text goes back as it came while
        // the pair still shows it unchanged.
        bool keptAsStored = false;
        auto part = [&](const char *key, const QString &text) {
            // A stored part is reused only when it is not a string and its JSON text still equals
            // the shown text. Example: a stored dataValue of 42 shown as "42" goes back as the
            // number 42; edited to "43", it goes as the string "43".
            if (!f.stored.is_null() && f.stored.contains(key) && !f.stored[key].is_string() && jsonread::entryText(f.stored, key) == text) {
                keptAsStored = true;
                return f.stored[key];
            }
            return Json(ss(text));
        };
        Json d = Json::object();
        d["dataKey"] = part("dataKey", f.key);
        d["dataValue"] = part("dataValue", f.value);
        d["dataOrder"] = position++;
        // Must follow both part calls, which set keptAsStored. The stored dataType is kept when
        // either part went back as stored, else the type is text.
        d["dataType"] = keptAsStored && f.stored.contains("dataType") ? f.stored["dataType"] : Json("text");
        if (update)
            d["isNew"] = true;
        custom.push_back(std::move(d));
    }
    body["customDataList"] = std::move(custom);
    // Paired with isNew on each entry: an update sends the whole custom list as new entries along
    // with this flag.
    if (update)
        body["deleteOldCustomFields"] = true;
    return body;
}
