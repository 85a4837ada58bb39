#pragma once

#include <QDate>
#include <QString>

struct Event;

// The Chinese date texts of events.
namespace DateFormatter {
// "农历 · 正月初一 1990年", "阳历 · 3月5日 1990年", or formatDate of the event's date.
QString formatEventDate(const Event &event);
// "2024年3月5日"
QString formatDate(const QDate &date);
QString formatLunarMonth(qint64 month);
QString formatLunarDay(qint64 day);
// The lunar day under a calendar cell: "初二" … "三十"; the first day of a
// month shows the month instead ("腊月", "闰六月"); empty outside the lunar table.
QString lunarDayLabel(const QDate &date);
} // namespace DateFormatter
