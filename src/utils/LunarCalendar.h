#pragma once

#include <QDate>

#include <optional>

struct Event;

// Chinese lunar dates to solar dates and back, on a table of lunar years
// 1900–2100 (tools/lunar/generate.mjs). Lunar-to-solar does not address leap
// months: month m is the regular month m of its year.
namespace LunarCalendar {
struct LunarDate
{
    int year = 0;
    int month = 0; // 1–12; a leap month carries the number of the month it follows
    int day = 0;
    bool leap = false;
    friend bool operator==(const LunarDate &, const LunarDate &) = default;
};

// The solar date of a lunar date, or none when that day does not exist
// (month outside 1–12, day below 1 or beyond the month's length, year outside the table).
std::optional<QDate> solarDateOf(int year, int month, int day);
// Never fails: refused dates go through fallbackLunarToSolar. Only numbers so
// far out that no date of the range fits give an invalid QDate.
QDate lunarToSolar(int year, int month, int day);
// A coarse approximation about one month after the lunar date (invalid when
// it lies outside the years a DateTime holds).
QDate fallbackLunarToSolar(int year, int month, int day);
// The lunar date of a solar date, or none outside the table (before lunar
// 1900-01-01, after the last day of lunar 2100).
std::optional<LunarDate> solarToLunar(const QDate &date);
// The reference date of an event: its lunar date, else its solar date, else its date.
QDate getCorrectDateForWeekday(const Event &event);
} // namespace LunarCalendar
