/*
 * Keeps the columns stored beside each event's JSON, and the reminder sender's watermark in the
 * meta table. index() reads one row, parses its JSON and writes its status, date fields,
 * case-folded title, next occurrence day and next reminder moment. indexUnindexed() applies
 * index() to rows whose next_from is still NULL. refreshNextDays() recomputes only the next days
 * that have gone stale. Every function except indexUnindexed expects a database already inside an
 * open transaction; indexUnindexed opens its own.
 */
#include "EventIndex.h"

#include "DevContext.h"
#include "DevEvents.h"
#include "DevRecurrence.h"

#include <QDateTime>

#include <vector>

namespace eventindex {
namespace {
const QString kCheckedUntil = QStringLiteral("reminders_checked_until");

QVariant orNull(const std::optional<qint64> &value) { return value ? QVariant(*value) : QVariant(); }

// Julian day of the next occurrence from today on. With no rule or no occurrence it gives
// kNoNextDay, so such events sort after every dated one.
qint64 nextDay(const std::optional<Recurrence::Rule> &rule, const QDate &today)
{
    const auto next = rule ? Recurrence::nextOccurrence(*rule, today) : std::nullopt;
    return next ? next->toJulianDay() : kNoNextDay;
}
} // namespace

// nullopt while no watermark has been written yet.
std::optional<qint64> checkedUntil(const QSqlDatabase &db)
{
    QSqlQuery q = run(db, QStringLiteral("SELECT value FROM meta WHERE key = ?"), {kCheckedUntil});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

void setCheckedUntil(const QSqlDatabase &db, qint64 until)
{
    // Stored as text in meta.value and read back by checkedUntil with toLongLong.
    run(db, QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"), {kCheckedUntil, QString::number(until)});
}

// Example: a rule 2 days ahead at 09:00, with `after` at 10:00 on 10 March. The search starts from
// 12 March. If the event falls on 12 March, the moment is 10 March 09:00, which is not after
// `after`, so the next occurrence from 13 March is tried. Each rule tries at most two occurrences,
// and the earliest moment over all rules wins.
std::optional<qint64> nextReminder(const Json &event, const Recurrence::Rule &dates, qint64 after)
{
    const QDate day = QDateTime::fromSecsSinceEpoch(after).date();
    std::optional<qint64> first;
    for (const Json &rule : event.value("reminderConfigs", Json::array())) {
        const QTime at = QTime::fromString(qs(rule.value("reminderTime", std::string("09:00"))), QStringLiteral("HH:mm"));
        const qint64 daysAhead = rule.value("reminderDays", qint64(0));
        // Rules with an unparseable time are skipped, not treated as 09:00.
        if (!at.isValid())
            continue;
        // The first occurrence whose reminder day is not before `after`'s day; if its
        // time has passed that day, the one after it.
        auto occurrence = Recurrence::nextOccurrence(dates, day.addDays(daysAhead));
        for (int i = 0; occurrence && i < 2; ++i) {
            // The date and time are taken in local time, then converted to epoch seconds.
            const qint64 moment = QDateTime(occurrence->addDays(-daysAhead), at).toSecsSinceEpoch();
            if (moment > after) {
                first = std::min(first.value_or(moment), moment);
                break;
            }
            occurrence = Recurrence::nextOccurrence(dates, occurrence->addDays(1));
        }
    }
    return first;
}

void index(const DevContext &c, const QSqlDatabase &db, qint64 id)
{
    QSqlQuery row = run(db, QStringLiteral("SELECT data, created_at FROM events WHERE id = ?"), {id});
    if (!row.next())
        return;
    // Parsed without exceptions; malformed text yields a discarded value, which is not an object.
    Json e = Json::parse(row.value(0).toString().toStdString(), nullptr, false);
    if (!e.is_object())
        e = Json::object(); // an unreadable row is listed nowhere
    // Adds the createdAt field that storedRow also adds, before the rule is derived from the JSON.
    e["createdAt"] = ss(c.isoLocal(row.value(1).toLongLong()));
    const qint64 now = c.now();
    const QDate today = QDateTime::fromSecsSinceEpoch(now).date();
    const QString status = text(e, "status");
    const auto rule = recurrence::ruleOf(e, today);
    std::optional<qint64> remindAt;
    // Only active events with a date rule get remind_at. It is counted from the sender's watermark
    // when there is one, so nothing between the watermark and now is skipped.
    if (rule && status == QLatin1String("ACTIVE"))
        remindAt = nextReminder(e, *rule, checkedUntil(db).value_or(now));
    run(db, QStringLiteral("UPDATE events SET status = ?, category = ?, title_key = ?, solar_year = ?, solar_month = ?, solar_day = ?,"
                           " lunar_year = ?, lunar_month = ?, lunar_day = ?, repeat_type = ?, repeat_interval = ?, next_day = ?,"
                           " next_from = ?, remind_at = ? WHERE id = ?"),
        {status, orNull(integer(e, "category")), text(e, "title").toCaseFolded(), orNull(integer(e, "solarYear")),
         orNull(integer(e, "solarMonth")), orNull(integer(e, "solarDay")), orNull(integer(e, "lunarYear")), orNull(integer(e, "lunarMonth")),
         orNull(integer(e, "lunarDay")), text(e, "repeatType"), orNull(integer(e, "repeatInterval")), nextDay(rule, today),
         today.toJulianDay(), orNull(remindAt), id});
}

// The ids are gathered before any update, so index() never rewrites rows while the SELECT is still
// being stepped.
void indexUnindexed(const DevContext &c)
{
    c.store.transaction([&](QSqlDatabase &db) {
        std::vector<qint64> ids;
        QSqlQuery q = run(db, QStringLiteral("SELECT id FROM events WHERE next_from IS NULL"));
        while (q.next())
            ids.push_back(q.value(0).toLongLong());
        for (qint64 id : ids)
            index(c, db, id);
    });
}

// Example: with today's Julian day d, a row whose next_day < d has passed its day, and a row whose
// next_from > d was computed for a later day, meaning the clock went back. Other rows are left
// untouched.
void refreshNextDays(const QSqlDatabase &db, qint64 userId, const QDate &today)
{
    const qint64 day = today.toJulianDay();
    QSqlQuery q = run(db, QStringLiteral("SELECT id, %1 FROM events WHERE user_id = ? AND status = 'ACTIVE' AND (next_day < ? OR next_from > ?)")
                              .arg(QLatin1String(recurrence::kDateColumns)),
                      {userId, day, day});
    std::vector<std::pair<qint64, qint64>> stale;
    while (q.next())
        stale.emplace_back(q.value(0).toLongLong(), nextDay(recurrence::ruleOf(q, 1, today), today));
    for (const auto &[id, next] : stale)
        run(db, QStringLiteral("UPDATE events SET next_day = ?, next_from = ? WHERE id = ?"), {next, day, id});
}
} // namespace eventindex
