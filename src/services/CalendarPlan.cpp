#include "CalendarPlan.h"

#include "Event.h"
#include "JsonRead.h"

#include <QTime>

#include <algorithm>
#include <limits>

namespace CalendarPlan {
namespace {
// libical keeps INTERVAL in a short.
constexpr int kLongestRuleInterval = std::numeric_limits<short>::max();
// Dates every iCalendar reader takes.
bool representable(const QDate &day) { return day.isValid() && day.year() >= 1 && day.year() <= 9999; }

// The fewest days the month has in any year.
int shortestLength(int month) { return QDate(2023, month, 1).daysInMonth(); }
} // namespace

std::optional<IcsRule> repeatRuleOf(const Recurrence::Rule &rule)
{
    using Recurrence::Repeat;
    if (!rule.repeats() || rule.lunar || rule.interval > kLongestRuleInterval)
        return std::nullopt;
    IcsRule r;
    r.interval = rule.interval;
    switch (rule.repeat) {
    case Repeat::None:
        return std::nullopt;
    case Repeat::Daily:
        r.frequency = IcsRule::Frequency::Daily;
        break;
    case Repeat::Weekly:
        r.frequency = IcsRule::Frequency::Weekly;
        break;
    case Repeat::Monthly:
        r.frequency = IcsRule::Frequency::Monthly;
        // A month without the day has it on its last day: the 31st is always
        // the last day; the 29th or 30th is the latest of the 28th up to it
        // that the month has.
        if (rule.day >= 31) {
            r.byMonthDay = {-1};
        } else if (rule.day > 28) {
            for (int d = 28; d <= rule.day; ++d)
                r.byMonthDay.push_back(d);
            r.bySetPos = -1;
        }
        break;
    case Repeat::Yearly:
        r.frequency = IcsRule::Frequency::Yearly;
        // 29 February (or a 31st of a 30-day month) is the month's last day
        // whenever the month lacks it, and the day itself otherwise.
        if (rule.day > shortestLength(rule.month)) {
            r.byMonth = rule.month;
            r.byMonthDay = {-1};
        }
        break;
    }
    return r;
}

std::optional<qint64> alarmOffsetOf(const ReminderConfig &config)
{
    const QTime at = QTime::fromString(config.reminderTime.value_or(QStringLiteral("09:00")), QStringLiteral("HH:mm"));
    const qint64 daysBefore = config.reminderDays.value_or(0);
    if (!at.isValid() || daysBefore < std::numeric_limits<qint32>::min() || daysBefore > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return at.msecsSinceStartOfDay() / 1000 - daysBefore * 86400;
}

QString descriptionOf(const Event &event)
{
    QStringList lines;
    if (!event.description.isEmpty())
        lines << event.description;
    for (const Json &entry : event.customDataList.value_or(std::vector<Json>{})) {
        const QString key = jsonread::entryText(entry, "dataKey");
        const QString value = jsonread::entryText(entry, "dataValue");
        if (!key.isEmpty() || !value.isEmpty())
            lines << key + QStringLiteral("：") + value;
    }
    return lines.join(QLatin1Char('\n'));
}

std::optional<IcsEvent> entryOf(const Event &event, const QDate &today)
{
    const auto rule = Recurrence::ruleOf(Recurrence::fieldsOf(event), today.year());
    if (!rule)
        return std::nullopt;
    IcsEvent e;
    e.uid = QStringLiteral("event-%1@vantelo").arg(event.id);
    e.summary = event.title;
    e.description = descriptionOf(event);
    e.category = getCategoryName(event.category);
    e.rule = repeatRuleOf(*rule);
    if (e.rule) {
        // Every occurrence follows from any one of them; the first is the natural start.
        e.start = representable(rule->first) ? rule->first : Recurrence::nextOccurrence(*rule, today).value_or(QDate());
    } else if (rule->repeats()) {
        // No RRULE gives these days: the next one is the start, the days of
        // the following years are listed.
        const auto next = Recurrence::nextOccurrence(*rule, today);
        e.start = next ? *next : Recurrence::lastOccurrence(*rule, today).value_or(rule->first);
        const auto later = Recurrence::occurrences(*rule, e.start.addDays(1), today.addYears(kYearsAhead).addDays(-1));
        e.extraDates.assign(later.begin(), later.end());
    } else {
        e.start = rule->first;
    }
    if (!representable(e.start))
        return std::nullopt;

    if (event.reminderConfigs) {
        // In the rules' order; rules without one keep their place after the others.
        std::vector<ReminderConfig> configs = *event.reminderConfigs;
        std::stable_sort(configs.begin(), configs.end(), [](const ReminderConfig &a, const ReminderConfig &b) {
            return a.reminderOrder.value_or(std::numeric_limits<qint64>::max()) < b.reminderOrder.value_or(std::numeric_limits<qint64>::max());
        });
        for (const ReminderConfig &config : configs) {
            if (const auto offset = alarmOffsetOf(config))
                e.alarms.push_back({*offset, event.title});
        }
    }
    return e;
}

IcsCalendar calendarOf(const std::vector<Event> &events, const DateTime &now)
{
    IcsCalendar calendar;
    calendar.productId = kProductId;
    calendar.name = kCalendarName;
    calendar.stamp = now.toUtc().toQDateTime();
    const QDate today = now.toLocal().date();
    for (const Event &event : events) {
        if (auto entry = entryOf(event, today))
            calendar.events.push_back(std::move(*entry));
    }
    return calendar;
}

} // namespace CalendarPlan
