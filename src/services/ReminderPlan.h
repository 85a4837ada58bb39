#pragma once

#include "Recurrence.h"

#include <QDate>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>
#include <vector>

struct Event;

Q_DECLARE_LOGGING_CATEGORY(lcReminders)

// What the device itself reminds of: for every event and every rule of its
// reminderConfigs, the day the event falls on by its repeat rule (Recurrence,
// as the service's sender reckons it), minus the rule's days, at the rule's
// time of day in the device's local time. Plain values, no clock of its own:
// every moment is whole seconds since the epoch. The same plan feeds the
// desktop's timer and, on phones, the system's own scheduler.
namespace ReminderPlan {

struct RuleTime
{
    int order = 0; // 1-based position among the event's rules
    int daysBefore = 0;
    QTime at;
};

// An event as the plan needs it.
struct Source
{
    qint64 eventId = 0;
    QString title;
    QString lunarText; // "农历八月十五" for a lunar date, empty for a solar one
    Recurrence::Rule dates;
    std::vector<RuleTime> rules;
};

// One reminder at one moment.
struct Due
{
    qint64 eventId = 0;
    int ruleOrder = 0;
    QDate occurrence; // the day the event falls on
    int daysBefore = 0;
    QTime at;
    qint64 moment = 0; // seconds since the epoch
    QString title;
    QString lunarText;
};

// The longest a rule may remind ahead (ten years, as the service accepts).
inline constexpr int kMostDaysBefore = 3660;

// None for an event that gives no reminder: no rules, not active (no
// warning), or bad input, for which `warning` tells why (no title in it:
// warnings are always printed). `thisYear` is the year of a date without one
// when the event's creation year is unknown.
std::optional<Source> sourceOf(const Event &event, int thisYear, QString *warning = nullptr);

struct Sources
{
    std::vector<Source> events;
    // One line per event left out for bad input.
    QStringList warnings;
};
Sources sourcesOf(const std::vector<Event> &events, int thisYear);

// The first moment after `after` at which the rule falls due.
std::optional<Due> nextDue(const Source &source, const RuleTime &rule, qint64 after);
// The latest moment in (from, until] at which the rule falls due.
std::optional<Due> latestDue(const Source &source, const RuleTime &rule, qint64 from, qint64 until);

// The next `count` reminders after `after`, soonest first (a rule may come more than once).
std::vector<Due> upcoming(const std::vector<Source> &sources, qint64 after, std::size_t count);
// What fell due in (from, until]: each rule once at its latest moment, the newest first.
std::vector<Due> dueBetween(const std::vector<Source> &sources, qint64 from, qint64 until);

// The local moment of a wall-clock time on a day. A time that the day skips
// (the hour clocks go forward) falls that much later, on the new time.
std::optional<qint64> localMoment(const QDate &day, const QTime &at);
QDate localDate(qint64 moment);

// The notification's body, counted from `today`: "还有 3 天：妈妈的生日（农历八月十五）",
// "就是今天：结婚纪念日"; a missed one starts with "错过的提醒 · ".
QString bodyOf(const Due &due, const QDate &today, bool missed);
// "12-2-2025-09-15": the event, the rule and the occurrence day.
QString keyOf(const Due &due);
// "提前3天 09:00", "当天 09:00"
QString ruleText(int daysBefore, const QTime &at);

} // namespace ReminderPlan
