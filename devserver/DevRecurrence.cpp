/*
 * Builds a Recurrence::Rule for a stored event from either its JSON or a query row, by filling
 * Recurrence::DateFields and passing today's year.
 */
#include "DevRecurrence.h"

#include "DevContext.h"

#include <QDateTime>
#include <QVariant>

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
    // createdAt is read here as ISO text, whereas the row form converts seconds since the epoch.
    f.createdYear = QDateTime::fromString(text(e, "createdAt"), Qt::ISODate).date().year();
    return Recurrence::ruleOf(f, today.year());
}

// Column first + 0 is created_at in seconds, and first + 1 to first + 8 follow kDateColumns; SQL
// NULL becomes an absent number, and createdYear stays unset when created_at is NULL.
std::optional<Recurrence::Rule> ruleOf(const QSqlQuery &row, int first, const QDate &today)
{
    auto number = [&](int column) {
        const QVariant v = row.value(first + column);
        return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
    };
    Recurrence::DateFields f;
    f.solarYear = number(1);
    f.solarMonth = number(2);
    f.solarDay = number(3);
    f.lunarYear = number(4);
    f.lunarMonth = number(5);
    f.lunarDay = number(6);
    f.repeatType = row.value(first + 7).toString();
    f.repeatInterval = number(8);
    if (const auto created = number(0))
        f.createdYear = QDateTime::fromSecsSinceEpoch(*created).date().year();
    return Recurrence::ruleOf(f, today.year());
}

} // namespace recurrence
