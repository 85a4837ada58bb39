#pragma once

#include "Json.h"
#include "Recurrence.h"

#include <QDate>
#include <QSqlQuery>

#include <optional>

// A stored event's dates, by the app's own recurrence rules.
namespace recurrence {
// None when the stored fields name no day.
std::optional<Recurrence::Rule> ruleOf(const Json &event, const QDate &today);
// The same from an event's row: the columns of kDateColumns from `first` on.
std::optional<Recurrence::Rule> ruleOf(const QSqlQuery &row, int first, const QDate &today);
// The columns ruleOf(row) reads, for a SELECT.
inline constexpr const char *kDateColumns =
    "created_at, solar_year, solar_month, solar_day, lunar_year, lunar_month, lunar_day, repeat_type, repeat_interval";
} // namespace recurrence
