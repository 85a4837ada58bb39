// The iCalendar writer over libical. It is a module of its own, loaded by
// IcsWriter at the first export, so that the app's start never loads libical.
#include "IcsCalendar.h"

#include <libical/ical.h>

#include <QByteArray>
#include <QtGlobal>

#include <cstdlib>
#include <memory>
#include <string>

namespace {
// Text as iCalendar TEXT may hold it: no control characters. A tab becomes a
// blank, a line break stays a line break (libical writes it as "\n"), every
// other control character goes, and a NUL no longer ends the text there.
std::string textOf(const QString &text)
{
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\t'))
            clean += QLatin1Char(' ');
        else if (c == QLatin1Char('\n'))
            clean += c;
        else if (c == QLatin1Char('\r')) {
            if (i + 1 >= text.size() || text[i + 1] != QLatin1Char('\n'))
                clean += QLatin1Char('\n');
        } else if (c.category() != QChar::Other_Control)
            clean += c;
    }
    return clean.toStdString();
}

struct ComponentFree
{
    void operator()(icalcomponent *c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

// A date value: libical writes it with VALUE=DATE.
icaltimetype dateOf(const QDate &day)
{
    // Not icaltime_null_date(): its time fields are -1, which libical's
    // recurrence iterator then carries into its arithmetic.
    icaltimetype t = icaltime_null_time();
    t.is_date = 1;
    t.year = day.year();
    t.month = day.month();
    t.day = day.day();
    return t;
}

icalrecurrencetype recurrenceOf(const IcsRule &rule)
{
    icalrecurrencetype r;
    icalrecurrencetype_clear(&r);
    switch (rule.frequency) {
    case IcsRule::Frequency::Daily: r.freq = ICAL_DAILY_RECURRENCE; break;
    case IcsRule::Frequency::Weekly: r.freq = ICAL_WEEKLY_RECURRENCE; break;
    case IcsRule::Frequency::Monthly: r.freq = ICAL_MONTHLY_RECURRENCE; break;
    case IcsRule::Frequency::Yearly: r.freq = ICAL_YEARLY_RECURRENCE; break;
    }
    r.interval = short(rule.interval);
    for (size_t i = 0; i < rule.byMonthDay.size() && i + 1 < ICAL_BY_MONTHDAY_SIZE; ++i)
        r.by_month_day[i] = short(rule.byMonthDay[i]);
    if (rule.byMonth)
        r.by_month[0] = short(rule.byMonth);
    if (rule.bySetPos)
        r.by_set_pos[0] = short(rule.bySetPos);
    return r;
}

icaldurationtype durationOf(qint64 seconds)
{
    icaldurationtype d = icaldurationtype_null_duration();
    d.is_neg = seconds < 0;
    quint64 s = seconds < 0 ? quint64(-seconds) : quint64(seconds);
    d.days = unsigned(s / 86400);
    s %= 86400;
    d.hours = unsigned(s / 3600);
    d.minutes = unsigned(s % 3600 / 60);
    d.seconds = unsigned(s % 60);
    return d;
}

icalcomponent *alarmOf(const IcsAlarm &alarm)
{
    icaltriggertype trigger;
    trigger.time = icaltime_null_time();
    trigger.duration = durationOf(alarm.triggerSeconds);
    icalcomponent *a = icalcomponent_new_valarm();
    icalcomponent_add_property(a, icalproperty_new_action(ICAL_ACTION_DISPLAY));
    icalcomponent_add_property(a, icalproperty_new_description(textOf(alarm.description).c_str()));
    icalcomponent_add_property(a, icalproperty_new_trigger(trigger));
    return a;
}

icalcomponent *eventOf(const IcsEvent &e, const icaltimetype &stamp)
{
    icalcomponent *v = icalcomponent_new_vevent();
    icalcomponent_add_property(v, icalproperty_new_uid(e.uid.toUtf8().constData()));
    icalcomponent_add_property(v, icalproperty_new_dtstamp(stamp));
    icalcomponent_add_property(v, icalproperty_new_dtstart(dateOf(e.start)));
    icalcomponent_add_property(v, icalproperty_new_summary(textOf(e.summary).c_str()));
    if (const std::string description = textOf(e.description); !description.empty())
        icalcomponent_add_property(v, icalproperty_new_description(description.c_str()));
    icalcomponent_add_property(v, icalproperty_new_categories(textOf(e.category).c_str()));
    if (e.rule)
        icalcomponent_add_property(v, icalproperty_new_rrule(recurrenceOf(*e.rule)));
    for (const QDate &day : e.extraDates) {
        icaldatetimeperiodtype when;
        when.time = dateOf(day);
        when.period = icalperiodtype_null_period();
        icalcomponent_add_property(v, icalproperty_new_rdate(when));
    }
    for (const IcsAlarm &alarm : e.alarms)
        icalcomponent_add_component(v, alarmOf(alarm));
    return v;
}
} // namespace

// The calendar as iCalendar text; false with the reason when libical fails.
extern "C" Q_DECL_EXPORT bool vanteloWriteIcs(const IcsCalendar *calendar, QByteArray *out, QString *error)
{
    icalerror_clear_errno();
    Component cal(icalcomponent_new_vcalendar());
    icalcomponent_add_property(cal.get(), icalproperty_new_prodid(calendar->productId.toUtf8().constData()));
    icalcomponent_add_property(cal.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(cal.get(), icalproperty_new_calscale("GREGORIAN"));
    icalproperty *name = icalproperty_new_x(textOf(calendar->name).c_str());
    icalproperty_set_x_name(name, "X-WR-CALNAME");
    icalcomponent_add_property(cal.get(), name);

    const icaltimetype stamp =
        icaltime_from_timet_with_zone(time_t(calendar->stamp.toSecsSinceEpoch()), 0, icaltimezone_get_utc_timezone());
    for (const IcsEvent &e : calendar->events)
        icalcomponent_add_component(cal.get(), eventOf(e, stamp));

    char *text = icalcomponent_as_ical_string_r(cal.get());
    if (!text || icalerrno != ICAL_NO_ERROR) {
        *error = QString::fromUtf8(icalerror_strerror(icalerrno));
        free(text);
        return false;
    }
    *out = QByteArray(text);
    free(text);
    return true;
}
