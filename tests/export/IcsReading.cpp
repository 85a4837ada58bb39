/*
 * Reads an exported iCalendar text back into plain structs so tests can compare it with what the
 * app meant to write. readWithLibical parses the whole text, takes the calendar-level properties,
 * then hands each VEVENT to eventOf, which reads its VALARMs through alarmOf; the libical tree is
 * freed before the result is returned. expandWithLibical takes a ReadEvent's stored start and rule
 * and runs libical's recurrence iterator over a day window. readWithPython runs a second, separate
 * reader as a child process and returns its JSON, and the two isoDays overloads turn either
 * reader's days into ISO strings that compare directly.
 */
#include "IcsReading.h"

#include <QProcess>
#include <QtDebug>

#include <set>

namespace {
// A null pointer is read as the empty string, so an absent value compares as "".
QString textOf(const char *s) { return QString::fromUtf8(s ? s : ""); }
// Only the calendar date is kept; time of day and zone are dropped, so a DATE start and a
// DATE-TIME start on the same day give the same QDate.
QDate dateOf(const icaltimetype &t) { return QDate(t.year, t.month, t.day); }

// Only ACTION, DESCRIPTION and TRIGGER are read; if a property repeats, the last one wins.
ReadAlarm alarmOf(icalcomponent *valarm)
{
    ReadAlarm a;
    for (icalproperty *p = icalcomponent_get_first_property(valarm, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(valarm, ICAL_ANY_PROPERTY)) {
        switch (icalproperty_isa(p)) {
        case ICAL_ACTION_PROPERTY:
            a.action = textOf(icalproperty_get_value_as_string(p));
            break;
        case ICAL_DESCRIPTION_PROPERTY:
            a.description = textOf(icalproperty_get_description(p));
            break;
        case ICAL_TRIGGER_PROPERTY:
            // The duration becomes signed seconds, negative before the start: "-PT15H" gives
            // -54000. The text form is kept as well, for exact comparison.
            a.trigger = icaldurationtype_as_int(icalproperty_get_trigger(p).duration);
            a.triggerText = textOf(icalproperty_get_value_as_string(p));
            break;
        default:
            break;
        }
    }
    return a;
}

ReadEvent eventOf(icalcomponent *vevent)
{
    ReadEvent e;
    for (icalproperty *p = icalcomponent_get_first_property(vevent, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(vevent, ICAL_ANY_PROPERTY)) {
        switch (icalproperty_isa(p)) {
        case ICAL_UID_PROPERTY: e.uid = textOf(icalproperty_get_uid(p)); break;
        case ICAL_SUMMARY_PROPERTY: e.summary = textOf(icalproperty_get_summary(p)); break;
        case ICAL_DESCRIPTION_PROPERTY: e.description = textOf(icalproperty_get_description(p)); break;
        case ICAL_CATEGORIES_PROPERTY: e.categories = textOf(icalproperty_get_categories(p)); break;
        case ICAL_DTSTAMP_PROPERTY: e.stamp = textOf(icalproperty_get_value_as_string(p)); break;
        case ICAL_DTSTART_PROPERTY: {
            const icaltimetype t = icalproperty_get_dtstart(p);
            e.start = dateOf(t);
            e.startTime = t;
            // The value's own date flag and the explicit VALUE=DATE parameter are kept apart, so a
            // test can require both rather than one implying the other.
            e.startIsDate = t.is_date;
            icalparameter *value = icalproperty_get_first_parameter(p, ICAL_VALUE_PARAMETER);
            e.startSaysDate = value && icalparameter_get_value(value) == ICAL_VALUE_DATE;
            break;
        }
        case ICAL_RRULE_PROPERTY:
            e.rule = icalproperty_get_rrule(p);
            e.ruleText = textOf(icalproperty_get_value_as_string(p));
            break;
        case ICAL_RDATE_PROPERTY:
            // Each RDATE property adds one date in file order; duplicates stay here and are merged
            // by the set in expandWithLibical.
            e.extraDates.push_back(dateOf(icalproperty_get_rdate(p).time));
            break;
        default:
            break;
        }
    }
    // Alarms are read after the properties, in file order, so e.alarms follows the order in which
    // the VALARMs were written.
    for (icalcomponent *a = icalcomponent_get_first_component(vevent, ICAL_VALARM_COMPONENT); a;
         a = icalcomponent_get_next_component(vevent, ICAL_VALARM_COMPONENT))
        e.alarms.push_back(alarmOf(a));
    return e;
}
} // namespace

const ReadEvent *ReadCalendar::bySummary(const QString &summary) const
{
    for (const auto &[uid, e] : events) {
        if (e.summary == summary)
            return &e;
    }
    return nullptr;
}

ReadCalendar readWithLibical(const QByteArray &text)
{
    ReadCalendar out;
    icalcomponent *cal = icalparser_parse_string(text.constData());
    // A text that does not parse, or whose root is not a VCALENDAR, leaves parsed false and every
    // field empty.
    if (!cal || icalcomponent_isa(cal) != ICAL_VCALENDAR_COMPONENT) {
        if (cal)
            icalcomponent_free(cal);
        return out;
    }
    out.parsed = true;
    for (icalproperty *p = icalcomponent_get_first_property(cal, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(cal, ICAL_ANY_PROPERTY)) {
        switch (icalproperty_isa(p)) {
        case ICAL_PRODID_PROPERTY: out.productId = textOf(icalproperty_get_prodid(p)); break;
        case ICAL_VERSION_PROPERTY: out.version = textOf(icalproperty_get_version(p)); break;
        case ICAL_CALSCALE_PROPERTY: out.calscale = textOf(icalproperty_get_calscale(p)); break;
        case ICAL_X_PROPERTY:
            if (qstrcmp(icalproperty_get_x_name(p), "X-WR-CALNAME") == 0)
                out.name = textOf(icalproperty_get_x(p));
            break;
        default:
            break;
        }
    }
    for (icalcomponent *v = icalcomponent_get_first_component(cal, ICAL_VEVENT_COMPONENT); v;
         v = icalcomponent_get_next_component(cal, ICAL_VEVENT_COMPONENT)) {
        // eventCount counts every VEVENT, while events is keyed by UID and keeps only the last of
        // duplicate UIDs, so comparing the two shows duplicates.
        ++out.eventCount;
        ReadEvent e = eventOf(v);
        out.events[e.uid] = std::move(e);
    }
    icalcomponent_free(cal);
    return out;
}

std::vector<QDate> expandWithLibical(const ReadEvent &event, const QDate &from, const QDate &to)
{
    // A std::set both sorts and merges: DTSTART, the iterator's own first instance and any RDATE
    // on the same day leave one entry.
    std::set<QDate> days;
    auto keep = [&](const QDate &d) {
        if (d >= from && d <= to)
            days.insert(d);
    };
    keep(event.start); // DTSTART is always the first instance
    if (event.rule) {
        // The iterator is seeded with libical's own start value, not the QDate, so a DATE start
        // and a DATE-TIME start are iterated as libical read them.
        icalrecur_iterator *it = icalrecur_iterator_new(*event.rule, event.startTime);
        if (!it) {
            qWarning().noquote() << "libical refused the rule" << event.ruleText;
            return {};
        }
        // The null time ends the iterator. Since instances come in ascending order, stopping at
        // the first day past `to` bounds an endless rule such as FREQ=YEARLY.
        for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t); t = icalrecur_iterator_next(it)) {
            const QDate d = dateOf(t);
            if (d > to)
                break;
            keep(d);
        }
        icalrecur_iterator_free(it);
    }
    for (const QDate &d : event.extraDates)
        keep(d);
    return {days.begin(), days.end()};
}

// Runs the script with the file and the window as ISO dates, waiting at most 120000 ms (two
// minutes). A timeout, a crash or a nonzero exit logs stderr and returns a default Json.
Json readWithPython(const QString &file, const QDate &from, const QDate &to)
{
    QProcess reader;
    reader.start(QStringLiteral(VANTELO_SYSTEM_PYTHON), {QStringLiteral(VANTELO_READ_ICS), file, from.toString(Qt::ISODate), to.toString(Qt::ISODate)});
    if (!reader.waitForFinished(120000) || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
        qWarning().noquote() << "read_ics.py failed:" << reader.errorString() << QString::fromUtf8(reader.readAllStandardError());
        return Json();
    }
    return parseJson(QString::fromUtf8(reader.readAllStandardOutput()));
}

QStringList isoDays(const std::vector<QDate> &days)
{
    QStringList out;
    for (const QDate &d : days)
        out << d.toString(Qt::ISODate);
    return out;
}

// Each element is read as a string and the list keeps the script's order; nothing is sorted here.
QStringList isoDays(const Json &list)
{
    QStringList out;
    for (const Json &d : list)
        out << qs(d.get<std::string>());
    return out;
}
