#include "Recurrence.h"

#include "Event.h"
#include "LunarCalendar.h"

#include <algorithm>

namespace Recurrence {
namespace {
// Beyond this many periods apart, two occurrences lie outside every date the
// app shows: such a rule falls once, which also keeps the arithmetic small.
constexpr qint64 kLongestInterval = 100000;

// The day in that solar month, moved back to the month's last day when it has fewer.
std::optional<QDate> solarDay(int year, int month, int day)
{
    const QDate first(year, month, 1);
    if (!first.isValid())
        return std::nullopt;
    return QDate(year, month, std::min(day, first.daysInMonth()));
}

// The solar date of a lunar month and day; a day the month lacks (a 30th in a
// 29-day month) falls on its last day.
std::optional<QDate> lunarDay(int year, int month, int day)
{
    for (int d = std::min(day, 30); d >= std::min(day, 29); --d) {
        if (const auto date = LunarCalendar::solarDateOf(year, month, d))
            return date;
    }
    return std::nullopt;
}

std::optional<QDate> dayOf(bool lunar, int year, int month, int day)
{
    return lunar ? lunarDay(year, month, day) : solarDay(year, month, day);
}

qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// The k-th occurrence (k ≥ 0) of a repeating rule; they grow with k.
std::optional<QDate> nth(const Rule &r, qint64 k)
{
    const qint64 step = k * r.interval;
    switch (r.repeat) {
    case Repeat::None:
        return k == 0 ? std::optional(r.first) : std::nullopt;
    case Repeat::Daily:
    case Repeat::Weekly: {
        const QDate d = r.first.addDays(step * (r.repeat == Repeat::Weekly ? 7 : 1));
        return d.isValid() ? std::optional(d) : std::nullopt;
    }
    case Repeat::Monthly: {
        const qint64 months = qint64(r.first.month() - 1) + step;
        const qint64 year = r.first.year() + floorDiv(months, 12);
        if (year > 1000000)
            return std::nullopt;
        // A lunar monthly event keeps the solar day of its first occurrence.
        return solarDay(int(year), int(months - floorDiv(months, 12) * 12) + 1, r.lunar ? r.first.day() : r.day);
    }
    case Repeat::Yearly:
        if (r.year + step > 1000000)
            return std::nullopt;
        return dayOf(r.lunar, int(r.year + step), r.month, r.day);
    }
    return std::nullopt;
}

// About the index of the last occurrence on or before `day`; off by at most one
// or two, which the callers walk.
qint64 indexNear(const Rule &r, const QDate &day)
{
    switch (r.repeat) {
    case Repeat::None: return 0;
    case Repeat::Daily: return floorDiv(r.first.daysTo(day), r.interval);
    case Repeat::Weekly: return floorDiv(r.first.daysTo(day), 7 * qint64(r.interval));
    case Repeat::Monthly:
        return floorDiv(qint64(day.year() - r.first.year()) * 12 + day.month() - r.first.month(), r.interval);
    case Repeat::Yearly: return floorDiv(qint64(day.year()) - r.year, r.interval);
    }
    return 0;
}
} // namespace

DateFields fieldsOf(const Event &event)
{
    DateFields f;
    f.solarYear = event.solarYear;
    f.solarMonth = event.solarMonth;
    f.solarDay = event.solarDay;
    f.lunarYear = event.lunarYear;
    f.lunarMonth = event.lunarMonth;
    f.lunarDay = event.lunarDay;
    f.repeatType = event.repeatType;
    f.repeatInterval = event.repeatInterval;
    if (event.createdAt)
        f.createdYear = event.createdAt->toLocal().date().year();
    return f;
}

std::optional<Rule> ruleOf(const DateFields &f, int thisYear)
{
    Rule r;
    r.lunar = f.lunarMonth && f.lunarDay;
    const auto month = r.lunar ? f.lunarMonth : f.solarMonth;
    const auto day = r.lunar ? f.lunarDay : f.solarDay;
    if (!month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31)
        return std::nullopt;
    const auto year = r.lunar ? f.lunarYear : f.solarYear;
    r.hasYear = year.has_value();
    const qint64 y = year.value_or(f.createdYear != 0 ? f.createdYear : thisYear);
    if (y < -1000000 || y > 1000000)
        return std::nullopt;
    r.year = int(y);
    r.month = int(*month);
    r.day = int(*day);

    const QString type = f.repeatType.value_or(QString());
    if (type == QLatin1String("DAILY"))
        r.repeat = Repeat::Daily;
    else if (type == QLatin1String("WEEKLY"))
        r.repeat = Repeat::Weekly;
    else if (type == QLatin1String("MONTHLY"))
        r.repeat = Repeat::Monthly;
    else if (type == QLatin1String("YEARLY") || ((type.isEmpty() || type == QLatin1String("NONE")) && !r.hasYear))
        r.repeat = Repeat::Yearly; // a date without a year comes back every year
    const qint64 interval = std::max<qint64>(1, f.repeatInterval.value_or(0));
    if (interval > kLongestInterval)
        r.repeat = Repeat::None;
    r.interval = int(std::min(interval, kLongestInterval));

    const auto first = dayOf(r.lunar, r.year, r.month, r.day);
    if (!first)
        return std::nullopt;
    r.first = *first;
    return r;
}

std::optional<QDate> nextOccurrence(const Rule &rule, const QDate &from)
{
    if (from <= rule.first)
        return rule.first;
    const qint64 near = std::max<qint64>(0, indexNear(rule, from) - 1);
    for (qint64 k = near; k <= near + 4; ++k) {
        const auto d = nth(rule, k);
        if (!d)
            return std::nullopt; // past the table or the calendar
        if (*d >= from)
            return d;
    }
    return std::nullopt;
}

std::optional<QDate> lastOccurrence(const Rule &rule, const QDate &until)
{
    if (until < rule.first)
        return std::nullopt;
    const qint64 near = indexNear(rule, until) + 1;
    for (qint64 k = near; k >= std::max<qint64>(1, near - 4); --k) {
        const auto d = nth(rule, k);
        if (d && *d <= until)
            return d;
    }
    return rule.first;
}

bool occursOn(const Rule &rule, const QDate &day) { return nextOccurrence(rule, day) == day; }

std::vector<QDate> occurrences(const Rule &rule, const QDate &from, const QDate &to)
{
    std::vector<QDate> days;
    for (auto d = nextOccurrence(rule, from); d && *d <= to; d = nextOccurrence(rule, d->addDays(1)))
        days.push_back(*d);
    return days;
}

QString daysText(const Rule &rule, const QDate &today)
{
    if (const auto next = nextOccurrence(rule, today)) {
        const qint64 days = today.daysTo(*next);
        return days == 0 ? QStringLiteral("就是今天") : QStringLiteral("还有 %1 天").arg(days);
    }
    return QStringLiteral("已过去 %1 天").arg(rule.first.daysTo(today));
}

} // namespace Recurrence
