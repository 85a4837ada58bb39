#pragma once

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

struct Event;

// When an event falls, by its date and repeat rule: the one set of rules for
// the app's day counts, the calendar export and the local service's
// reminders. A day that a month or year lacks (the 31st, 29 February, a lunar
// 30th) falls on the last day that period has; a lunar month that has a leap
// twin is the regular month.
namespace Recurrence {

enum class Repeat { None, Daily, Weekly, Monthly, Yearly };

// An event's date fields as stored.
struct DateFields
{
    std::optional<qint64> solarYear, solarMonth, solarDay;
    std::optional<qint64> lunarYear, lunarMonth, lunarDay;
    std::optional<QString> repeatType;
    std::optional<qint64> repeatInterval;
    // The year the event was made: the year of a date without one. 0 = unknown.
    int createdYear = 0;
};

struct Rule
{
    bool lunar = false;
    bool hasYear = false;
    int year = 0; // the event's year, or the year it was made
    int month = 0;
    int day = 0;
    // A date without a year and without a repeat comes back every year;
    // a code other than the four periods falls once.
    Repeat repeat = Repeat::None;
    int interval = 1;
    QDate first; // the first day the event falls on

    bool repeats() const { return repeat != Repeat::None; }
};

DateFields fieldsOf(const Event &event);
// None when the fields name no day (no month or day, a lunar date outside the table …).
// thisYear is the year of a date without one when the creation year is unknown.
std::optional<Rule> ruleOf(const DateFields &fields, int thisYear);

// The first day on or after `from` on which the event falls.
std::optional<QDate> nextOccurrence(const Rule &rule, const QDate &from);
// The last day on or before `until` on which the event falls.
std::optional<QDate> lastOccurrence(const Rule &rule, const QDate &until);
bool occursOn(const Rule &rule, const QDate &day);
// Every day in [from, to] on which the event falls, in order.
std::vector<QDate> occurrences(const Rule &rule, const QDate &from, const QDate &to);

// The days text of a card when the service sends none: "就是今天", "还有 N 天"
// to the next occurrence, or "已过去 N 天" since a one-off date.
QString daysText(const Rule &rule, const QDate &today);

} // namespace Recurrence
