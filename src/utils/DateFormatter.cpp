/*
 * Turns lunar month and day numbers into their Chinese names and builds the dates shown for
 * calendar cells and events. lunarDayLabel asks LunarCalendar::solarToLunar for the lunar date and
 * shows either the day name or, on a month's first day, the month name. formatEventDate prefers an
 * event's lunar fields, then its solar fields, then its plain date.
 */
#include "DateFormatter.h"

#include "Event.h"
#include "LunarCalendar.h"

namespace DateFormatter {

QString formatLunarMonth(qint64 month)
{
    static const char *const names[] = {"正月", "二月", "三月", "四月", "五月", "六月",
                                        "七月", "八月", "九月", "十月", "冬月", "腊月"};
    // Numbers 1–12 index the table at month − 1; any other number, such as 13, comes back as
    // digits, giving "13月".
    if (month >= 1 && month <= 12)
        return QString::fromUtf8(names[month - 1]);
    return QString::number(month) + QStringLiteral("月");
}

QString formatLunarDay(qint64 day)
{
    static const char *const names[] = {"初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八",
                                        "初九", "初十", "十一", "十二", "十三", "十四", "十五", "十六",
                                        "十七", "十八", "十九", "二十", "廿一", "廿二", "廿三", "廿四",
                                        "廿五", "廿六", "廿七", "廿八", "廿九", "三十", "卅一"};
    // The table holds 31 names, so 1–31 are named; 0 or 32 fall back to digits, such as "32日".
    if (day >= 1 && day <= 31)
        return QString::fromUtf8(names[day - 1]);
    return QString::number(day) + QStringLiteral("日");
}

QString lunarDayLabel(const QDate &date)
{
    const auto lunar = LunarCalendar::solarToLunar(date);
    if (!lunar)
        return {};
    // Day 1 shows the month instead of "初一"; a leap month gets "闰" in front, as in "闰六月".
    if (lunar->day == 1)
        return (lunar->leap ? QStringLiteral("闰") : QString()) + formatLunarMonth(lunar->month);
    return formatLunarDay(lunar->day);
}

QString formatDate(const QDate &date)
{
    return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}

QString formatEventDate(const Event &event)
{
    const QString dot = QStringLiteral(" \u00B7 ");
    // The lunar form needs both a month and a day, and the year is optional. For example, month 1,
    // day 1 and year 1990 give "农历 · 正月初一 1990年".
    if (event.lunarMonth && event.lunarDay) {
        const QString year = event.lunarYear ? QString::number(*event.lunarYear) + QStringLiteral("年") : QString();
        return QStringLiteral("农历") + dot + formatLunarMonth(*event.lunarMonth) + formatLunarDay(*event.lunarDay)
            + QLatin1Char(' ') + year;
    }
    if (event.solarMonth && event.solarDay) {
        const QString year = event.solarYear ? QString::number(*event.solarYear) + QStringLiteral("年") : QString();
        return QStringLiteral("阳历") + dot + QStringLiteral("%1月%2日 ").arg(*event.solarMonth).arg(*event.solarDay) + year;
    }
    return formatDate(event.date);
}

} // namespace DateFormatter
