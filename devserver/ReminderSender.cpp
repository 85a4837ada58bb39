// Reminders: the sender that "sends" every due reminder of every event, and
// the records of what was sent for an event.
#include "DevContext.h"
#include "DevEvents.h"
#include "DevRoutes.h"
#include "DevRecurrence.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace {
constexpr qint64 kDay = 86400;
constexpr qint64 kLongestCatchUp = 366 * kDay; // what a service down for longer still sends
const QString kCheckedUntil = QStringLiteral("reminders_checked_until");

struct Channel
{
    const char *code;      // "reminderType"
    const char *name;      // "reminderTypeText"
    const char *flag;      // the rule's flag
    const char *result;    // the per-channel result key
};
const Channel kChannels[] = {
    {"SMS", "短信", "sendSms", "smsResult"},
    {"VOICE", "电话", "sendVoice", "voiceResult"},
    {"EMAIL", "邮件", "sendEmail", "emailResult"},
    {"WECHAT", "公众号", "sendWechat", "wechatResult"},
};
const Channel kAppChannel{"APP", "应用通知", "sendAppPush", nullptr};

QString masked(const QString &phone) { return phone.size() == 11 ? phone.left(3) + QStringLiteral("****") + phone.right(4) : phone; }

QString maskedMail(const QString &mail)
{
    const qsizetype at = mail.indexOf(QLatin1Char('@'));
    return at > 0 ? mail.left(1) + QStringLiteral("***") + mail.mid(at) : mail;
}

std::optional<qint64> checkedUntil(const QSqlDatabase &db)
{
    QSqlQuery q = run(db, QStringLiteral("SELECT value FROM meta WHERE key = ?"), {kCheckedUntil});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

// The latest moment in (from, until] at which the rule of the event falls due:
// the event's day by its repeat rule, minus the rule's days, at the rule's time.
std::optional<qint64> latestDue(const Json &event, const Json &rule, qint64 from, qint64 until)
{
    const QTime at = QTime::fromString(qs(rule.value("reminderTime", std::string("09:00"))), QStringLiteral("HH:mm"));
    const qint64 daysAhead = rule.value("reminderDays", qint64(0));
    if (!at.isValid())
        return std::nullopt;
    const QDate last = QDateTime::fromSecsSinceEpoch(until).date();
    const auto dates = recurrence::ruleOf(event, last);
    if (!dates)
        return std::nullopt;
    // The reminder of an occurrence falls daysAhead days before it: walk back
    // from the last occurrence whose reminder day is not after `until`'s day.
    for (auto day = Recurrence::lastOccurrence(*dates, last.addDays(daysAhead)); day; day = Recurrence::lastOccurrence(*dates, day->addDays(-1))) {
        const qint64 moment = QDateTime(day->addDays(-daysAhead), at).toSecsSinceEpoch();
        if (moment <= from)
            return std::nullopt;
        if (moment <= until)
            return moment;
    }
    return std::nullopt;
}

struct Account
{
    QString phone, email;
    qint64 sms = 0, minutes = 0;
};

// One reminder on one channel: what the gateway would have answered, and the charge.
Json deliver(const QSqlDatabase &db, qint64 userId, qint64 recordId, Account &account, const Channel &ch, Json record)
{
    const QString kind = QLatin1String(ch.code);
    QString summary;
    if (kind == QLatin1String("SMS") || kind == QLatin1String("VOICE")) {
        const bool sms = kind == QLatin1String("SMS");
        qint64 &balance = sms ? account.sms : account.minutes;
        if (sms)
            summary = QStringLiteral("短信已送达 %1").arg(masked(account.phone));
        else
            summary = QStringLiteral("电话已接通 %1，通话 %2 秒").arg(masked(account.phone)).arg(QRandomGenerator::global()->bounded(15, 55));
        if (balance > 0) {
            const qint64 before = balance--;
            run(db, QStringLiteral("UPDATE users SET %1 = ? WHERE id = ?").arg(sms ? QStringLiteral("sms") : QStringLiteral("minutes")),
                {balance, userId});
            run(db, QStringLiteral("INSERT INTO usage (user_id, type, data) VALUES (?, ?, ?)"),
                {userId, kind, qs(Json{{"type", ss(kind)}, {"amount", 1}, {"balanceBefore", before}, {"balanceAfter", balance},
                                       {"phone", ss(account.phone)}, {"eventId", record["eventId"]}, {"reminderRecordId", recordId},
                                       {"eventTitle", record["eventTitle"]}, {"status", "SENT"}, {"errorMessage", nullptr},
                                       {"createdAt", record["createdAt"]}}.dump())});
            summary += sms ? QStringLiteral("，扣除 1 条") : QStringLiteral("，扣除 1 分钟");
        } else {
            // The development service sends anyway, and says so.
            summary += QStringLiteral("（余额为 0，开发服务未扣费）");
        }
    } else if (kind == QLatin1String("EMAIL")) {
        summary = account.email.isEmpty() ? QStringLiteral("邮件已投递") : QStringLiteral("邮件已投递至 %1").arg(maskedMail(account.email));
    } else if (kind == QLatin1String("WECHAT")) {
        summary = QStringLiteral("公众号模板消息已推送");
    } else {
        summary = QStringLiteral("应用内通知已推送");
    }
    if (ch.result)
        record[ch.result] = "SUCCESS";
    record["resultSummary"] = ss(summary);
    return record;
}
} // namespace

int sendDueReminders(DevContext &c, qint64 until)
{
    return c.store.transaction([&](QSqlDatabase &db) {
        const auto last = checkedUntil(db);
        run(db, QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"), {kCheckedUntil, QString::number(std::max(until, last.value_or(until)))});
        // The first start sends nothing of the past; a later one catches up what fell due
        // while the service was down, each rule once, at its latest moment.
        if (!last || *last >= until)
            return 0;
        const qint64 from = std::max(*last, until - kLongestCatchUp);
        int sent = 0;
        std::map<qint64, Account> accounts;
        for (const auto &[eventId, event] : eventsOf(c, db, std::nullopt)) {
            if (text(event, "status") != QLatin1String("ACTIVE"))
                continue;
            const qint64 userId = integer(event, "userId").value_or(0);
            qint64 position = 0;
            for (const Json &rule : event.value("reminderConfigs", Json::array())) {
                ++position;
                const auto due = latestDue(event, rule, from, until);
                if (!due)
                    continue;
                std::vector<const Channel *> channels;
                for (const Channel &ch : kChannels) {
                    if (rule.value(ch.flag, 0) == 1)
                        channels.push_back(&ch);
                }
                if (channels.empty())
                    channels.push_back(&kAppChannel);
                if (!accounts.count(userId)) {
                    QSqlQuery u = run(db, QStringLiteral("SELECT phone, email, sms, minutes FROM users WHERE id = ?"), {userId});
                    if (!u.next())
                        continue;
                    accounts[userId] = {u.value(0).toString(), u.value(1).toString(), u.value(2).toLongLong(), u.value(3).toLongLong()};
                }
                for (const Channel *ch : channels) {
                    // Claims the rule, channel and moment first: a second look sends nothing.
                    QSqlQuery claim = run(db, QStringLiteral("INSERT OR IGNORE INTO reminder_records (event_id, data, rule_order, channel, due_at)"
                                                             " VALUES (?, '{}', ?, ?, ?)"),
                                          {eventId, position, QLatin1String(ch->code), *due});
                    if (claim.numRowsAffected() != 1)
                        continue;
                    const qint64 recordId = claim.lastInsertId().toLongLong();
                    const qint64 days = rule.value("reminderDays", qint64(0));
                    Json record{{"eventId", eventId}, {"eventTitle", event["title"]}, {"reminderDate", ss(c.isoLocal(*due))},
                                {"reminderType", ch->code}, {"reminderTypeText", ch->name}, {"status", "SENT"},
                                {"reminderConfigId", ruleId(eventId, position)}, {"reminderDays", days},
                                {"reminderTime", rule.value("reminderTime", std::string("09:00"))},
                                {"reminderOrder", rule.value("reminderOrder", position)}, {"errorMessage", nullptr},
                                {"createdAt", ss(c.isoLocal(c.now()))}, {"updatedAt", ss(c.isoLocal(c.now()))}};
                    record = deliver(db, userId, recordId, accounts[userId], *ch, std::move(record));
                    run(db, QStringLiteral("UPDATE reminder_records SET data = ? WHERE id = ?"), {qs(record.dump()), recordId});
                    c.say(QStringLiteral("reminder sent: 「%1」 (event %2, rule %3) by %4, due %5: %6")
                              .arg(qs(event.value("title", std::string())))
                              .arg(eventId)
                              .arg(position)
                              .arg(QString::fromUtf8(ch->name), c.isoLocal(*due).replace(QLatin1Char('T'), QLatin1Char(' ')),
                                   qs(record["resultSummary"].get<std::string>())));
                    ++sent;
                }
            }
        }
        return sent;
    });
}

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
    http.route(QStringLiteral("GET"), QStringLiteral("/api/event/([0-9]+)/reminder-records"), withContext(c, reminderRecords));
}
