#pragma once

#include "Json.h"
#include "Recurrence.h"

#include <QDate>
#include <QSqlDatabase>

#include <optional>

class DevContext;

// Columns kept beside each event's JSON, so that a page, the calendar and the
// reminder sender cost what they return, not the whole account: the status,
// category and case-folded title the list filters on; the date fields the
// calendar reads; the event's next day, which orders the list; and the next
// moment one of its reminders falls due, which the sender looks up.
namespace eventindex {
// The next day of an event that has none to come: after every real one.
constexpr qint64 kNoNextDay = qint64(1) << 40;

// Rewrites the event's columns from its stored JSON.
void index(const DevContext &c, const QSqlDatabase &db, qint64 id);
// Indexes the events stored before these columns existed (and those seeded directly).
void indexUnindexed(const DevContext &c);
// Brings the next days of a user's active events up to `today`: those whose day
// has passed, and all of them when the clock went back.
void refreshNextDays(const QSqlDatabase &db, qint64 userId, const QDate &today);
// The first moment after `after` at which one of the event's reminder rules falls due.
std::optional<qint64> nextReminder(const Json &event, const Recurrence::Rule &dates, qint64 after);
// Everything due up to this moment has been sent (the reminder sender's watermark).
std::optional<qint64> checkedUntil(const QSqlDatabase &db);
void setCheckedUntil(const QSqlDatabase &db, qint64 until);
} // namespace eventindex
