#pragma once

// The exported file as two readers see it: libical, with its own recurrence
// iterator, and a second, independent reader (python3-icalendar, expanded by
// dateutil) run as another process.
#include "Json.h"

#include <libical/ical.h>

#include <QDate>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

struct ReadAlarm
{
    QString action;
    QString description;
    int trigger = 0; // seconds from the start of the day
    QString triggerText;
};

struct ReadEvent
{
    QString uid, summary, description, categories, stamp;
    QDate start;
    icaltimetype startTime{};   // as libical read it, for its iterator
    bool startIsDate = false;   // the value
    bool startSaysDate = false; // the VALUE=DATE parameter
    std::optional<icalrecurrencetype> rule;
    QString ruleText;
    std::vector<QDate> extraDates;
    std::vector<ReadAlarm> alarms;
};

struct ReadCalendar
{
    bool parsed = false;
    QString productId, version, calscale, name;
    int eventCount = 0;
    std::map<QString, ReadEvent> events; // by UID
    const ReadEvent *bySummary(const QString &summary) const;
};

ReadCalendar readWithLibical(const QByteArray &text);
// The days in [from, to] on which the event falls: DTSTART, the RRULE by
// libical's recurrence iterator, the RDATEs.
std::vector<QDate> expandWithLibical(const ReadEvent &event, const QDate &from, const QDate &to);

// The second reader's view (see read_ics.py), or null when it failed.
Json readWithPython(const QString &file, const QDate &from, const QDate &to);

QStringList isoDays(const std::vector<QDate> &days);
QStringList isoDays(const Json &list);
