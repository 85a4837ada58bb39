#include "ReminderPlan.h"

#include "DateFormatter.h"
#include "DateTime.h"
#include "Event.h"

#include <algorithm>
#include <tuple>

Q_LOGGING_CATEGORY(lcReminders, "vantelo.reminders", QtInfoMsg)

namespace ReminderPlan {
namespace {
constexpr qint64 kMicros = 1'000'000;

qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// "HH:mm" exactly, as QTime::fromString(text, "HH:mm") reads it, without
// the date-time parser: a big account has tens of thousands of rules.
QTime clockTime(const QString &text)
{
    if (text.size() != 5 || text[2] != u':')
        return {};
    const auto digit = [&](int i) { return text[i] >= u'0' && text[i] <= u'9' ? text[i].unicode() - u'0' : -1; };
    const int h1 = digit(0), h2 = digit(1), m1 = digit(3), m2 = digit(4);
    if (h1 < 0 || h2 < 0 || m1 < 0 || m2 < 0)
        return {};
    return QTime(h1 * 10 + h2, m1 * 10 + m2); // invalid past 23:59
}

Due dueOf(const Source &source, const RuleTime &rule, const QDate &occurrence, qint64 moment)
{
    return Due{source.eventId, rule.order, occurrence, rule.daysBefore, rule.at, moment, source.title, source.lunarText};
}

} // namespace

std::optional<qint64> localMoment(const QDate &day, const QTime &at)
{
    if (!day.isValid() || !at.isValid())
        return std::nullopt;
    const DateTime local = DateTime::local(day.year(), day.month(), day.day(), at.hour(), at.minute());
    if (local.isValid())
        return floorDiv(local.microsSinceEpoch(), kMicros);
    // A wall time the day skips: read with the offset of the day before, it
    // lands as far after the change as it was after the skipped hour's start.
    const DateTime dayBefore = DateTime::local(day.year(), day.month(), day.day(), 12, 0).addSecs(-86400);
    if (!dayBefore.isValid())
        return std::nullopt;
    const qint64 offset = dayBefore.toQDateTime().offsetFromUtc();
    const qint64 wall = (day.toJulianDay() - 2440588) * 86400 + at.hour() * 3600 + at.minute() * 60;
    return wall - offset;
}

QDate localDate(qint64 moment) { return DateTime::fromMicros(moment * kMicros, false).date(); }

std::optional<Source> sourceOf(const Event &event, int thisYear, QString *warning)
{
    auto refuse = [&](const QString &why) -> std::optional<Source> {
        if (warning)
            *warning = QStringLiteral("事件 %1 不在本机提醒: %2").arg(event.id).arg(why);
        return std::nullopt;
    };
    if (warning)
        warning->clear();
    if (event.status && *event.status != QLatin1String("ACTIVE"))
        return std::nullopt;
    if (!event.reminderConfigs || event.reminderConfigs->empty())
        return std::nullopt;
    const auto dates = Recurrence::ruleOf(Recurrence::fieldsOf(event), thisYear);
    if (!dates)
        return refuse(QStringLiteral("日期无法换算"));

    Source source;
    source.eventId = event.id;
    source.title = event.title;
    source.dates = *dates;
    if (dates->lunar)
        source.lunarText = QStringLiteral("农历") + DateFormatter::formatLunarMonth(dates->month) + DateFormatter::formatLunarDay(dates->day);
    int order = 0;
    for (const ReminderConfig &config : *event.reminderConfigs) {
        ++order;
        // As the service reads a rule: 09:00 and the day itself when not given.
        const QString text = config.reminderTime.value_or(QStringLiteral("09:00"));
        const QTime at = clockTime(text);
        if (!at.isValid())
            return refuse(QStringLiteral("第 %1 条提醒的时间无效").arg(order));
        const qint64 days = config.reminderDays.value_or(0);
        if (days < 0 || days > kMostDaysBefore)
            return refuse(QStringLiteral("第 %1 条提醒的提前天数无效").arg(order));
        source.rules.push_back(RuleTime{order, int(days), at});
    }
    return source;
}

Sources sourcesOf(const std::vector<Event> &events, int thisYear)
{
    Sources result;
    result.events.reserve(events.size());
    QString warning;
    for (const Event &event : events) {
        if (auto source = sourceOf(event, thisYear, &warning))
            result.events.push_back(std::move(*source));
        else if (!warning.isEmpty())
            result.warnings << warning;
    }
    return result;
}

namespace {
struct Moment
{
    QDate occurrence;
    qint64 moment;
};

// The first occurrence whose reminder day is not before `afterDay` (the
// local day of `after`); if its moment is not after `after`, the one
// following it. The day comes in worked out: a local date costs a time zone
// lookup, and a plan asks with one `after` for every rule.
std::optional<Moment> nextMoment(const Source &source, const RuleTime &rule, qint64 after, const QDate &afterDay)
{
    auto occurrence = Recurrence::nextOccurrence(source.dates, afterDay.addDays(rule.daysBefore));
    for (int i = 0; occurrence && i < 3; ++i) {
        const auto moment = localMoment(occurrence->addDays(-rule.daysBefore), rule.at);
        if (moment && *moment > after)
            return Moment{*occurrence, *moment};
        occurrence = Recurrence::nextOccurrence(source.dates, occurrence->addDays(1));
    }
    return std::nullopt;
}
} // namespace

std::optional<Due> nextDue(const Source &source, const RuleTime &rule, qint64 after)
{
    if (const auto next = nextMoment(source, rule, after, localDate(after)))
        return dueOf(source, rule, next->occurrence, next->moment);
    return std::nullopt;
}

std::optional<Due> latestDue(const Source &source, const RuleTime &rule, qint64 from, qint64 until)
{
    // Back from the last occurrence whose reminder day is not after `until`'s day.
    const QDate last = localDate(until);
    for (auto day = Recurrence::lastOccurrence(source.dates, last.addDays(rule.daysBefore)); day;
         day = Recurrence::lastOccurrence(source.dates, day->addDays(-1))) {
        const auto moment = localMoment(day->addDays(-rule.daysBefore), rule.at);
        if (!moment)
            return std::nullopt;
        if (*moment <= from)
            return std::nullopt;
        if (*moment <= until)
            return dueOf(source, rule, *day, *moment);
    }
    return std::nullopt;
}

std::vector<Due> upcoming(const std::vector<Source> &sources, qint64 after, std::size_t count)
{
    // Each rule's next moment; the soonest is taken and replaced by that
    // rule's following one. The heap holds moments only: a Due copies the
    // event's texts, made for the few taken.
    struct Next
    {
        qint64 moment;
        QDate occurrence;
        const Source *source;
        const RuleTime *rule;
        auto key() const { return std::tie(moment, source->eventId, rule->order); }
    };
    const auto later = [](const Next &a, const Next &b) { return b.key() < a.key(); };
    std::vector<Next> heap;
    const QDate afterDay = localDate(after);
    for (const Source &source : sources) {
        for (const RuleTime &rule : source.rules) {
            if (const auto next = nextMoment(source, rule, after, afterDay))
                heap.push_back(Next{next->moment, next->occurrence, &source, &rule});
        }
    }
    std::make_heap(heap.begin(), heap.end(), later);
    std::vector<Due> result;
    while (result.size() < count && !heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const Next next = heap.back();
        heap.pop_back();
        if (result.size() + 1 < count) {
            if (const auto following = nextMoment(*next.source, *next.rule, next.moment, localDate(next.moment))) {
                heap.push_back(Next{following->moment, following->occurrence, next.source, next.rule});
                std::push_heap(heap.begin(), heap.end(), later);
            }
        }
        result.push_back(dueOf(*next.source, *next.rule, next.occurrence, next.moment));
    }
    return result;
}

std::vector<Due> dueBetween(const std::vector<Source> &sources, qint64 from, qint64 until)
{
    std::vector<Due> due;
    if (until <= from)
        return due;
    for (const Source &source : sources) {
        for (const RuleTime &rule : source.rules) {
            if (auto d = latestDue(source, rule, from, until))
                due.push_back(std::move(*d));
        }
    }
    // The newest first; of one moment, in the order of the events and rules.
    std::sort(due.begin(), due.end(), [](const Due &a, const Due &b) {
        return std::tie(b.moment, a.eventId, a.ruleOrder) < std::tie(a.moment, b.eventId, b.ruleOrder);
    });
    return due;
}

QString bodyOf(const Due &due, const QDate &today, bool missed)
{
    const QString subject = due.lunarText.isEmpty() ? due.title : due.title + QStringLiteral("（") + due.lunarText + QStringLiteral("）");
    const qint64 days = today.daysTo(due.occurrence);
    QString text;
    if (days > 0)
        text = QStringLiteral("还有 %1 天：").arg(days) + subject;
    else if (days == 0)
        text = QStringLiteral("就是今天：") + subject;
    else
        text = QStringLiteral("已过去 %1 天：").arg(-days) + subject;
    return missed ? QStringLiteral("错过的提醒 · ") + text : text;
}

QString keyOf(const Due &due)
{
    return QStringLiteral("%1-%2-%3").arg(due.eventId).arg(due.ruleOrder).arg(due.occurrence.toString(Qt::ISODate));
}

QString ruleText(int daysBefore, const QTime &at)
{
    const QString time = at.toString(QStringLiteral("HH:mm"));
    return daysBefore == 0 ? QStringLiteral("当天 ") + time : QStringLiteral("提前%1天 ").arg(daysBefore) + time;
}

} // namespace ReminderPlan
