#pragma once

#include "DateTime.h"
#include "IcsCalendar.h"
#include "Recurrence.h"

#include <optional>
#include <vector>

struct Event;
struct ReminderConfig;

// What the exported calendar says about each event, by the app's own
// recurrence rules: a solar repeat as the RRULE that gives exactly its days,
// a lunar repeat as its solar days one by one, a reminder rule as an alarm.
namespace CalendarPlan {

// How far ahead the days of a repeat that no RRULE expresses are listed.
constexpr int kYearsAhead = 10;

inline const QString kProductId = QStringLiteral("-//Vantelo//Vantelo 1.0.3//ZH");
inline const QString kCalendarName = QStringLiteral("Vantelo");

// The RRULE whose days are exactly those of a solar repeat, a day the month or
// year lacks falling on its last day; none for a one-off, a lunar rule, or an
// interval longer than calendar tools hold.
std::optional<IcsRule> repeatRuleOf(const Recurrence::Rule &rule);

// The alarm's offset from the start of the event's day: the rule's days
// before, at its time (the local service's defaults: on the day, at 09:00).
// None when the time is not "HH:mm" or the days are out of range.
std::optional<qint64> alarmOffsetOf(const ReminderConfig &config);

// The description plus one "名称：值" line per custom information entry.
QString descriptionOf(const Event &event);

// None when the event names no day that a calendar can hold.
std::optional<IcsEvent> entryOf(const Event &event, const QDate &today);

// Every event that names a day; today is the local date of `now`.
IcsCalendar calendarOf(const std::vector<Event> &events, const DateTime &now);

} // namespace CalendarPlan
