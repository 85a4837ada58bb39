#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// A calendar as plain data: what CalendarPlan decides from the app's rules and
// the iCalendar writer (a module loaded only when exporting) puts into text.
// Nothing here knows the app's events or libical.

// One RRULE. The start date supplies what the BY parts leave open.
struct IcsRule
{
    enum class Frequency { Daily, Weekly, Monthly, Yearly };
    Frequency frequency = Frequency::Yearly;
    int interval = 1;
    int byMonth = 0;             // 0: none
    std::vector<int> byMonthDay; // empty: none; negative counts from the month's end
    int bySetPos = 0;            // 0: none
};

// A reminder shown before or after the start of the all-day event.
struct IcsAlarm
{
    qint64 triggerSeconds = 0; // from the start of the day; negative is before
    QString description;
};

struct IcsEvent
{
    QString uid;
    QString summary;
    QString description; // empty: none
    QString category;
    QDate start;         // all day
    std::optional<IcsRule> rule;
    std::vector<QDate> extraDates; // RDATE, in order
    std::vector<IcsAlarm> alarms;
};

struct IcsCalendar
{
    QString productId;
    QString name;    // X-WR-CALNAME
    QDateTime stamp; // DTSTAMP of every event, UTC
    std::vector<IcsEvent> events;
};
