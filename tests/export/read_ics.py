#!/usr/bin/env python3
"""Reads an iCalendar file as another calendar tool would, with the icalendar
package, and expands each event with dateutil's rrule (not libical).

Usage: read_ics.py FILE FIRST LAST   (dates as YYYY-MM-DD)
Prints JSON: the calendar's properties and, per UID, the summary, the
description, the days on which the event falls between FIRST and LAST, and
the alarm triggers in seconds.
"""
import datetime
import json
import sys

from dateutil.rrule import rrulestr
from icalendar import Calendar


def as_list(value):
    if value is None:
        return []
    return value if isinstance(value, list) else [value]


def days_of(event, first, last):
    start = event.decoded("DTSTART")
    if isinstance(start, datetime.datetime):
        raise SystemExit("DTSTART of %s is not a date" % event["UID"])
    days = {start}
    if "RRULE" in event:
        midnight = datetime.time()
        rule = rrulestr(event["RRULE"].to_ical().decode(), dtstart=datetime.datetime.combine(start, midnight))
        for moment in rule.between(datetime.datetime.combine(first, midnight),
                                   datetime.datetime.combine(last, midnight), inc=True):
            days.add(moment.date())
    for rdate in as_list(event.get("RDATE")):
        for value in rdate.dts:
            days.add(value.dt)
    return sorted(d.isoformat() for d in days if first <= d <= last)


def main():
    path, first, last = sys.argv[1], datetime.date.fromisoformat(sys.argv[2]), datetime.date.fromisoformat(sys.argv[3])
    with open(path, "rb") as f:
        calendar = Calendar.from_ical(f.read())
    out = {key: str(calendar.get(key, "")) for key in ("PRODID", "VERSION", "CALSCALE", "X-WR-CALNAME")}
    out["events"] = {}
    for event in calendar.walk("VEVENT"):
        out["events"][str(event["UID"])] = {
            "summary": str(event.get("SUMMARY", "")),
            "description": str(event.get("DESCRIPTION", "")),
            "days": days_of(event, first, last),
            "alarms": [int(alarm.decoded("TRIGGER").total_seconds()) for alarm in event.walk("VALARM")],
        }
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
