#include "Recurrence.h"

#include "DevContext.h"
#include "LunarCalendar.h"

#include <QDateTime>

namespace recurrence {
namespace {
struct Anchor
{
    bool lunar = false;
    bool hasYear = false;
    int year = 0; // the event's year, or the year it was made
    int month = 0;
    int day = 0;
};

std::optional<Anchor> anchorOf(const Json &e)
{
    Anchor a;
    const int createdYear = QDateTime::fromString(text(e, "createdAt"), Qt::ISODate).date().year();
    a.lunar = integer(e, "lunarMonth") && integer(e, "lunarDay");
    const auto month = integer(e, a.lunar ? "lunarMonth" : "solarMonth");
    const auto day = integer(e, a.lunar ? "lunarDay" : "solarDay");
    if (!month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31)
        return std::nullopt;
    const auto year = integer(e, a.lunar ? "lunarYear" : "solarYear");
    a.hasYear = year.has_value();
    a.year = int(year.value_or(createdYear > 0 ? createdYear : QDate::currentDate().year()));
    a.month = int(*month);
    a.day = int(*day);
    return a;
}

// The day in that solar month, moved back to the month's last day when it has fewer.
QDate solarDay(int year, int month, int day)
{
    const QDate first(year, month, 1);
    return first.isValid() ? QDate(year, month, std::min(day, first.daysInMonth())) : QDate();
}

// The solar date of a lunar month and day, a 30th falling on the 29th in a short month.
std::optional<QDate> lunarDay(int year, int month, int day)
{
    for (int d = day; d >= std::max(1, day - 1); --d) {
        if (const auto date = LunarCalendar::solarDateOf(year, month, d))
            return date;
    }
    return std::nullopt;
}

std::optional<QDate> firstOf(const Anchor &a)
{
    if (a.lunar)
        return lunarDay(a.year, a.month, a.day);
    const QDate d = solarDay(a.year, a.month, a.day);
    return d.isValid() ? std::optional(d) : std::nullopt;
}
} // namespace

std::optional<QDate> firstDate(const Json &e)
{
    const auto a = anchorOf(e);
    return a ? firstOf(*a) : std::nullopt;
}

bool occursOn(const Json &e, const QDate &day, bool showDaily)
{
    const auto a = anchorOf(e);
    if (!a)
        return false;
    const auto first = firstOf(*a);
    if (!first || day < *first)
        return false;
    QString type = text(e, "repeatType");
    const qint64 n = std::max<qint64>(1, integer(e, "repeatInterval").value_or(0));
    if ((type.isEmpty() || type == QLatin1String("NONE")) && !a->hasYear)
        type = QStringLiteral("YEARLY"); // a date without a year comes back every year
    const qint64 days = first->daysTo(day);
    if (type == QLatin1String("DAILY"))
        return showDaily && days % n == 0;
    if (type == QLatin1String("WEEKLY"))
        return days % (7 * n) == 0;
    if (type == QLatin1String("MONTHLY")) {
        const qint64 months = qint64(day.year() - first->year()) * 12 + day.month() - first->month();
        return months % n == 0 && day == solarDay(day.year(), day.month(), a->lunar ? first->day() : a->day);
    }
    if (type == QLatin1String("YEARLY")) {
        if (a->lunar) {
            // The lunar year starts in January or February of the solar one.
            for (int ly : {day.year() - 1, day.year()}) {
                if ((ly - a->year) % n == 0 && lunarDay(ly, a->month, a->day) == day)
                    return true;
            }
            return false;
        }
        return (day.year() - a->year) % n == 0 && day == solarDay(day.year(), a->month, a->day);
    }
    return day == *first;
}

std::optional<QDate> nextOccurrence(const Json &e, const QDate &from)
{
    for (QDate d = from; d < from.addYears(3); d = d.addDays(1)) {
        if (occursOn(e, d, true))
            return d;
    }
    return std::nullopt;
}
} // namespace recurrence
