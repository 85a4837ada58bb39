// Reminders: the sender that "sends" every due reminder of every event and
// records what it sent (read back in RecordRoutes).
#include "DevContext.h"
#include "DevEvents.h"
#include "DevRoutes.h"
#include "DevRecurrence.h"
#include "EventIndex.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace {
constexpr qint64 kDay = 86400;
constexpr qint64 kLongestCatchUp = 366 * kDay; // what a service down for longer still sends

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

// The latest moment in (from, until] at which the rule falls due: the event's
// day by its repeat rule, minus the rule's days, at the rule's time.
std::optional<qint64> latestDue(const Recurrence::Rule &dates, const Json &rule, qint64 from, qint64 until)
{
    const QTime at = QTime::fromString(qs(rule.value("reminderTime", std::string("09:00"))), QStringLiteral("HH:mm"));
    const qint64 daysAhead = rule.value("reminderDays", qint64(0));
    if (!at.isValid())
        return std::nullopt;
    const QDate last = QDateTime::fromSecsSinceEpoch(until).date();
    // The reminder of an occurrence falls daysAhead days before it: walk back
    // from the last occurrence whose reminder day is not after `until`'s day.
    for (auto day = Recurrence::lastOccurrence(dates, last.addDays(daysAhead)); day; day = Recurrence::lastOccurrence(dates, day->addDays(-1))) {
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

namespace {
// Sends what fell due in (from, until] for one event, in a transaction of its
// own, and moves its next reminder past `until`; the records written.
int sendEventReminders(DevContext &c, const QSqlDatabase &db, qint64 eventId, qint64 from, qint64 until)
{
    QSqlQuery row = run(db, QStringLiteral("SELECT user_id, data, created_at FROM events WHERE id = ?"), {eventId});
    if (!row.next())
        return 0;
    const qint64 userId = row.value(0).toLongLong();
    Json event = Json::parse(row.value(1).toString().toStdString(), nullptr, false);
    if (!event.is_object() || text(event, "status") != QLatin1String("ACTIVE"))
        return 0;
    event["createdAt"] = ss(c.isoLocal(row.value(2).toLongLong()));
    const auto dates = recurrence::ruleOf(event, QDateTime::fromSecsSinceEpoch(until).date());
    if (!dates)
        return 0;
    QSqlQuery u = run(db, QStringLiteral("SELECT phone, email, sms, minutes FROM users WHERE id = ?"), {userId});
    if (!u.next())
        return 0;
    Account account{u.value(0).toString(), u.value(1).toString(), u.value(2).toLongLong(), u.value(3).toLongLong()};
    int sent = 0;
    qint64 position = 0;
    for (const Json &rule : event.value("reminderConfigs", Json::array())) {
        ++position;
        const auto due = latestDue(*dates, rule, from, until);
        if (!due)
            continue;
        std::vector<const Channel *> channels;
        for (const Channel &ch : kChannels) {
            if (rule.value(ch.flag, 0) == 1)
                channels.push_back(&ch);
        }
        if (channels.empty())
            channels.push_back(&kAppChannel);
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
            record = deliver(db, userId, recordId, account, *ch, std::move(record));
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
    const auto next = eventindex::nextReminder(event, *dates, until);
    run(db, QStringLiteral("UPDATE events SET remind_at = ? WHERE id = ?"), {next ? QVariant(*next) : QVariant(), eventId});
    return sent;
}
} // namespace

int sendDueReminders(DevContext &c, qint64 until)
{
    if (c.options.beforeReminderPass)
        c.options.beforeReminderPass();
    const auto last = c.store.transaction([&](QSqlDatabase &db) {
        const auto checked = eventindex::checkedUntil(db);
        if (!checked) // the first start sends nothing of the past
            eventindex::setCheckedUntil(db, until);
        return checked;
    });
    if (!last || *last >= until)
        return 0;
    // A later start catches up what fell due while the service was down, each rule
    // once, at its latest moment. Only events with something due are read, each in
    // a short transaction of its own, so requests go on between them.
    const qint64 from = std::max(*last, until - kLongestCatchUp);
    const std::vector<qint64> due = c.store.transaction([&](QSqlDatabase &db) {
        std::vector<qint64> ids;
        QSqlQuery q = run(db, QStringLiteral("SELECT id FROM events WHERE remind_at <= ? ORDER BY remind_at, id"), {until});
        while (q.next())
            ids.push_back(q.value(0).toLongLong());
        return ids;
    });
    int sent = 0;
    for (qint64 id : due) {
        try {
            sent += c.store.transaction([&](QSqlDatabase &db) { return sendEventReminders(c, db, id, from, until); });
        } catch (const std::exception &e) {
            c.say(QStringLiteral("reminders of event %1 failed: %2").arg(id).arg(QString::fromUtf8(e.what())));
        }
    }
    // Moved last: a pass cut short is done again from the same point, and the claims keep it from sending twice.
    c.store.transaction([&](QSqlDatabase &db) { eventindex::setCheckedUntil(db, until); });
    return sent;
}
