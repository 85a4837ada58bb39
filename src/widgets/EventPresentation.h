#pragma once

#include <QString>

#include <optional>

struct Event;

// How an event is shown on the list, the detail and the calendar cards.
namespace EventPresentation {
// Category colour (the stripe and tag text) and its light colour (tag background), ARGB.
quint32 categoryColor(std::optional<qint64> category);
quint32 categoryLightColor(std::optional<qint64> category);
// "每天重复", "每隔2周重复", "不重复" …
QString repeatTypeText(const std::optional<QString> &repeatType, std::optional<qint64> repeatInterval);
QString repeatTypeText(const Event &event);
// daysDisplayText, else the days to the next occurrence ("还有 N 天", "就是今天")
// or since a one-off date ("已过去 N 天").
QString daysText(const Event &event);
// tag, else the category name.
QString tagText(const Event &event);
} // namespace EventPresentation
