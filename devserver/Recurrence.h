#pragma once

#include "Json.h"

#include <QDate>

#include <optional>

// When a stored event falls, by its date and repeat rule. A day that a month
// or year lacks (the 31st, 29 February, a lunar 30th) falls on the last day
// that period has.
namespace recurrence {
// The first day the event falls on; for a date without a year, its day in the
// year the event was made.
std::optional<QDate> firstDate(const Json &event);
// Daily events count only with showDaily (the list and the calendar hide them unless asked).
bool occursOn(const Json &event, const QDate &day, bool showDaily);
std::optional<QDate> nextOccurrence(const Json &event, const QDate &from);
} // namespace recurrence
