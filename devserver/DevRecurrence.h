#pragma once

#include "Json.h"
#include "Recurrence.h"

#include <QDate>

#include <optional>

// A stored event's dates, by the app's own recurrence rules.
namespace recurrence {
// None when the stored fields name no day.
std::optional<Recurrence::Rule> ruleOf(const Json &event, const QDate &today);
// The first day the event falls on; for a date without a year, its day in the
// year the event was made.
std::optional<QDate> firstDate(const Json &event, const QDate &today);
// Daily events count only with showDaily (the list and the calendar hide them unless asked).
bool occursOn(const Json &event, const QDate &day, bool showDaily);
std::optional<QDate> nextOccurrence(const Json &event, const QDate &from);
} // namespace recurrence
