#pragma once

#include "DateTime.h"

#include <QDate>
#include <QString>

struct Event;
struct ReminderConfig;

// The texts of the event detail screen. "now" is passed in so that every
// rebuild of the screen recomputes them from the clock.
namespace EventDetailTexts {
// "已过去 N 天" / "还有 N 天" and the week, month and year forms, counted
// between the local midnight of the reference date and now.
QString dayCount(const QDate &reference, const DateTime &now);
QString weekCount(const QDate &reference, const DateTime &now);
QString monthCount(const QDate &reference, const DateTime &now);
QString yearCount(const QDate &reference, const DateTime &now);
// Rounded to two decimals, both always written; never "-0.00".
QString twoDecimals(double value);

// "2025-03-09 周日（3天后）"
QString formatNextReminder(const DateTime &when, const DateTime &now);
// "2025-01-05 08:03:09"
QString formatDateTime(const DateTime &when);
QString twoDigits(int value);
// "日", "一" … "六" of a date.
QString weekdayOf(const QDate &date);

// The date line: the event's date text, plus " · 星期X" when it has a year.
QString dateLine(const Event &event);
// "提醒2：" and "提前3天 09:00 （短信、电话）".
QString reminderConfigLabel(const ReminderConfig &config);
QString reminderConfigValue(const ReminderConfig &config);
} // namespace EventDetailTexts
