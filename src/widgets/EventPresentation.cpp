/*
 * Derives what an event card shows from an event's fields: category colours as ARGB numbers, a
 * description of the repeat rule, the days text and the tag. Both colour getters read one shared
 * table, so a category's full and light colours always come from the same entry. When the service
 * sends no days text, daysText counts it through Recurrence, with today's date taken from Clock.
 */
#include "EventPresentation.h"

#include "Clock.h"
#include "Event.h"
#include "Recurrence.h"

namespace EventPresentation {

namespace {
struct CategoryColours
{
    quint32 colour;
    quint32 light;
};

// A missing category counts as 0 and takes the grey default, as does any number outside 1–6. Each
// light colour keeps its category's RGB at alpha 0x20, but the default light colour is opaque.
CategoryColours coloursOf(std::optional<qint64> category)
{
    switch (category.value_or(0)) {
    case 1: return {0xFFFF6A6B, 0x20FF6A6B};
    case 2: return {0xFF27AE60, 0x2027AE60};
    case 3: return {0xFFFF9601, 0x20FF9601};
    case 4: return {0xFF5AC8FB, 0x205AC8FB};
    case 5: return {0xFF4DD964, 0x204DD964};
    case 6: return {0xFFB67ED8, 0x20B67ED8};
    default: return {0xFF666666, 0xFFE9ECEF};
    }
}
} // namespace

quint32 categoryColor(std::optional<qint64> category) { return coloursOf(category).colour; }
quint32 categoryLightColor(std::optional<qint64> category) { return coloursOf(category).light; }

QString repeatTypeText(const std::optional<QString> &repeatType, std::optional<qint64> repeatInterval)
{
    // A missing interval counts as 0, which means no interval was given.
    const qint64 n = repeatInterval.value_or(0);
    if (!repeatType)
        return n >= 1 ? QStringLiteral("自定义间隔") : QStringLiteral("不重复");
    const QString &type = *repeatType;
    if (type == QLatin1String("NONE"))
        return QStringLiteral("不重复");
    struct Unit
    {
        const char *code;
        const char *every;
        const char *unit;
    };
    static const Unit units[] = {{"DAILY", "每天重复", "天"}, {"WEEKLY", "每周重复", "周"},
                                 {"MONTHLY", "每月重复", "月"}, {"YEARLY", "每年重复", "年"}};
    for (const Unit &u : units) {
        if (type == QLatin1String(u.code)) {
            // With no positive interval, only the period is named. With an interval, WEEKLY and 3
            // give "每隔3周重复".
            if (n <= 0)
                return QString::fromUtf8(u.every);
            return QStringLiteral("每隔%1%2重复").arg(n).arg(QString::fromUtf8(u.unit));
        }
    }
    // An unknown code without an interval is shown as the code itself.
    return n >= 1 ? QStringLiteral("自定义间隔") : type;
}

QString repeatTypeText(const Event &event) { return repeatTypeText(event.repeatType, event.repeatInterval); }

QString daysText(const Event &event)
{
    // The service's own text always wins over a locally counted one.
    if (event.daysDisplayText)
        return *event.daysDisplayText;
    // Counted to the next occurrence, as the service's own text is: the days
    // since the event's date are not days to go.
    const QDate today = Clock::instance().now().toLocal().date();
    // Today's year is the year of a date without one only when the event's creation year is
    // unknown. ruleOf gives none when the fields name no day.
    if (const auto rule = Recurrence::ruleOf(Recurrence::fieldsOf(event), today.year()))
        return Recurrence::daysText(*rule, today);
    return QStringLiteral("还有 %1 天").arg(event.elapsedDays);
}

QString tagText(const Event &event)
{
    // An empty tag falls back to the name of the event's category.
    return event.tag.isEmpty() ? getCategoryName(event.category) : event.tag;
}

} // namespace EventPresentation
