#include "DevRecurrence.h"

#include "DevContext.h"

#include <QDateTime>

namespace recurrence {

std::optional<Recurrence::Rule> ruleOf(const Json &e, const QDate &today)
{
    Recurrence::DateFields f;
    f.solarYear = integer(e, "solarYear");
    f.solarMonth = integer(e, "solarMonth");
    f.solarDay = integer(e, "solarDay");
    f.lunarYear = integer(e, "lunarYear");
    f.lunarMonth = integer(e, "lunarMonth");
    f.lunarDay = integer(e, "lunarDay");
    f.repeatType = text(e, "repeatType");
    f.repeatInterval = integer(e, "repeatInterval");
    f.createdYear = QDateTime::fromString(text(e, "createdAt"), Qt::ISODate).date().year();
    return Recurrence::ruleOf(f, today.year());
}

std::optional<QDate> firstDate(const Json &e, const QDate &today)
{
    const auto rule = ruleOf(e, today);
    return rule ? std::optional(rule->first) : std::nullopt;
}

bool occursOn(const Json &e, const QDate &day, bool showDaily)
{
    const auto rule = ruleOf(e, day);
    return rule && (showDaily || rule->repeat != Recurrence::Repeat::Daily) && Recurrence::occursOn(*rule, day);
}

std::optional<QDate> nextOccurrence(const Json &e, const QDate &from)
{
    const auto rule = ruleOf(e, from);
    return rule ? Recurrence::nextOccurrence(*rule, from) : std::nullopt;
}

} // namespace recurrence
