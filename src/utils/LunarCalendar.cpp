#include "LunarCalendar.h"

#include "DateTime.h"
#include "Event.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {
struct LunarYearEntry
{
    int year;
    unsigned bigMonths; // bit m-1 set: month m has 30 days
    int leapMonth;      // 0 = none
    int leapLength;
};

constexpr LunarYearEntry kTable[] = {
#include "LunarTable.inc"
};
constexpr int kFirstYear = 1900;
constexpr int kYears = int(std::size(kTable));
static_assert(kTable[0].year == kFirstYear && kTable[kYears - 1].year == 2100);

constexpr int monthLength(const LunarYearEntry &e, int month) { return (e.bigMonths >> (month - 1)) & 1 ? 30 : 29; }

int yearLength(const LunarYearEntry &e)
{
    int days = e.leapLength;
    for (int m = 1; m <= 12; ++m)
        days += monthLength(e, m);
    return days;
}

// Days from lunar 1900-01-01 to the first day of each lunar year.
const std::array<int, kYears + 1> &yearOffsets()
{
    static const auto offsets = [] {
        std::array<int, kYears + 1> o{};
        for (int i = 0; i < kYears; ++i)
            o[i + 1] = o[i] + yearLength(kTable[i]);
        return o;
    }();
    return offsets;
}
// Every lunar month of the table in order, with the day it starts on (days
// from lunar 1900-01-01), derived from the year table at compile time so that
// a solar date finds its lunar month with one binary search.
struct MonthStart
{
    int offset;
    short year;
    signed char month;
    bool leap;
};

constexpr int countMonths()
{
    int n = 0;
    for (const LunarYearEntry &e : kTable)
        n += e.leapMonth != 0 ? 13 : 12;
    return n;
}
constexpr int kMonths = countMonths();

// One entry more than there are months: the last one marks the day after the table.
constexpr std::array<MonthStart, kMonths + 1> kMonthStarts = [] {
    std::array<MonthStart, kMonths + 1> starts{};
    int i = 0;
    int offset = 0;
    for (const LunarYearEntry &e : kTable) {
        for (int m = 1; m <= 12; ++m) {
            starts[i++] = {offset, short(e.year), static_cast<signed char>(m), false};
            offset += monthLength(e, m);
            if (m == e.leapMonth) {
                starts[i++] = {offset, short(e.year), static_cast<signed char>(m), true};
                offset += e.leapLength;
            }
        }
    }
    starts[i] = {offset, short(kFirstYear + kYears), 1, false};
    return starts;
}();

constexpr qint64 kFirstSolarJulianDay = 2415051; // 1900-01-31, lunar 1900-01-01
} // namespace

namespace LunarCalendar {

std::optional<LunarDate> solarToLunar(const QDate &date)
{
    if (!date.isValid())
        return std::nullopt;
    const qint64 days = date.toJulianDay() - kFirstSolarJulianDay;
    if (days < 0 || days >= kMonthStarts.back().offset)
        return std::nullopt;
    // The last month that starts on or before the day.
    const auto next = std::upper_bound(kMonthStarts.begin(), kMonthStarts.end(), days,
                                       [](qint64 d, const MonthStart &s) { return d < s.offset; });
    const MonthStart &month = *(next - 1);
    return LunarDate{month.year, month.month, int(days - month.offset) + 1, month.leap};
}


std::optional<QDate> solarDateOf(int year, int month, int day)
{
    if (year < kFirstYear || year >= kFirstYear + kYears || month < 1 || month > 12 || day < 1)
        return std::nullopt;
    const LunarYearEntry &e = kTable[year - kFirstYear];
    if (day > monthLength(e, month))
        return std::nullopt;
    int days = yearOffsets()[year - kFirstYear];
    for (int m = 1; m < month; ++m)
        days += monthLength(e, m);
    if (e.leapMonth != 0 && e.leapMonth < month)
        days += e.leapLength;
    return QDate(1900, 1, 31).addDays(days + day - 1);
}

QDate lunarToSolar(int year, int month, int day)
{
    if (const auto date = solarDateOf(year, month, day))
        return *date;
    return fallbackLunarToSolar(year, month, day);
}

QDate fallbackLunarToSolar(int year, int month, int day)
{
    // In 64 bits: the numbers may be anything an answer carried.
    const qint64 monthIn = month;
    qint64 m = monthIn <= 12 ? monthIn + 1 : monthIn - 11;
    qint64 y = year;
    if (m > 12) {
        m -= 12;
        y = qint64(year) + 1;
    }
    if (monthIn >= 10 && m <= 3)
        y = qint64(year) + 1;
    const QDate monthStart = carriedDate(y, m, 1);
    if (!monthStart.isValid())
        return {};
    const int lastDay = monthStart.daysInMonth();
    return carriedDate(y, m, day > lastDay ? lastDay : day);
}

QDate getCorrectDateForWeekday(const Event &event)
{
    const auto fitsInt = [](qint64 v) { return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max(); };
    if (event.lunarYear && event.lunarMonth && event.lunarDay) {
        QDate date;
        if (fitsInt(*event.lunarYear) && fitsInt(*event.lunarMonth) && fitsInt(*event.lunarDay))
            date = lunarToSolar(int(*event.lunarYear), int(*event.lunarMonth), int(*event.lunarDay));
        // Numbers so far out that not even the approximation gives a date: the event's own date.
        return date.isValid() ? date : event.date;
    }
    if (event.solarYear && event.solarMonth && event.solarDay) {
        const QDate date = carriedDate(*event.solarYear, *event.solarMonth, *event.solarDay);
        return date.isValid() ? date : event.date;
    }
    return event.date;
}

} // namespace LunarCalendar
