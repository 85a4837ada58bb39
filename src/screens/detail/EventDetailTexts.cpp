/*
 * Builds the Chinese display texts of the event detail screen from an event, its reminder settings
 * and a given clock time. The four counters share spanOf, which measures from the reference date's
 * local midnight to now and gives both the direction word and the whole number of days. The week
 * and month forms divide those days by 7 and 30, while the year form works from calendar years and
 * months instead. Dates and times are printed in local time through twoDigits, and dateLine adds a
 * weekday only for events that carry a year.
 */
#include "EventDetailTexts.h"

#include "DateFormatter.h"
#include "Event.h"
#include "LunarCalendar.h"

#include <QStringList>

namespace EventDetailTexts {

namespace {
// Days are fixed 24-hour spans in the microseconds of DateTime::microsSinceEpoch, so the counters
// divide elapsed time rather than count calendar days.
constexpr qint64 kMicrosPerDay = 86'400'000'000LL;

struct Span
{
    bool past;  // now is after the reference date's midnight
    qint64 days; // whole days between the two, cut towards zero
};

Span spanOf(const QDate &reference, const DateTime &now)
{
    // startOfDay copes with a midnight skipped by a daylight-saving change.
    const qint64 start = reference.startOfDay(Qt::LocalTime).toMSecsSinceEpoch() * 1000;
    const qint64 diff = now.microsSinceEpoch() - start;
    // Example: reference 2025-03-01 and now 2025-03-04 10:00 local give a diff of 3 days 10 hours,
    // so Span{true, 3}. A now exactly at midnight has diff 0, counts as not past and gives "还有 0
    // 天".
    return diff > 0 ? Span{true, diff / kMicrosPerDay} : Span{false, -diff / kMicrosPerDay};
}

QString counted(const Span &span, const QString &value, const char *unit)
{
    // The prefix carries its own trailing space and the unit its leading one, e.g. "已过去 " + "3" +
    // " 天".
    return (span.past ? QStringLiteral("已过去 ") : QStringLiteral("还有 ")) + value + QString::fromUtf8(unit);
}

QDate localDate(const DateTime &t) { return t.toLocal().toQDateTime().date(); }
} // namespace

QString twoDecimals(double value)
{
    const QString text = QString::number(value, 'f', 2);
    // A tiny negative value rounds to "-0.00"; zero has no sign.
    return text == QLatin1String("-0.00") ? QStringLiteral("0.00") : text;
}

QString dayCount(const QDate &reference, const DateTime &now)
{
    const Span span = spanOf(reference, now);
    return counted(span, QString::number(span.days), " 天");
}

QString weekCount(const QDate &reference, const DateTime &now)
{
    const Span span = spanOf(reference, now);
    // Example: 3 days give 3 / 7 = 0.428…, written "0.43"; the month form below divides by 30, so
    // 3 days give "0.10".
    return counted(span, twoDecimals(double(span.days) / 7), " 周");
}

QString monthCount(const QDate &reference, const DateTime &now)
{
    const Span span = spanOf(reference, now);
    return counted(span, twoDecimals(double(span.days) / 30), " 个月");
}

QString yearCount(const QDate &reference, const DateTime &now)
{
    const Span span = spanOf(reference, now);
    const QDate today = localDate(now);
    // Only the reference's year and month count; today's day of month gives the fraction.
    const double monthLength = today.daysInMonth();
    // Example: reference May 2020 and today 2025-03-10, past: years 5, months -2, fraction 9 / 31
    // = 0.29, so (60 - 2 + 0.29) / 12 prints "4.86". In the future case the differences flip sign
    // and the fraction is the rest of this month, today included.
    const int years = span.past ? today.year() - reference.year() : reference.year() - today.year();
    const int months = span.past ? today.month() - reference.month() : reference.month() - today.month();
    const double fraction = span.past ? (today.day() - 1) / monthLength : (monthLength - today.day() + 1) / monthLength;
    return counted(span, twoDecimals((years * 12 + months + fraction) / 12), " 年");
}

QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

QString formatNextReminder(const DateTime &when, const DateTime &now)
{
    // Indexed by dayOfWeek() - 1, since Qt numbers Monday 1 through Sunday 7.
    static const char *const weekdays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    const QDate day = localDate(when);
    // Calendar days, so that a daylight-saving change does not lose one.
    const qint64 gap = localDate(now).daysTo(day);
    QString relative;
    // Example: today 03-06 and a reminder on 03-09 give gap 3, "3天后"; a reminder two days back
    // gives "2天前".
    if (gap == 0)
        relative = QStringLiteral("今天");
    else if (gap == 1)
        relative = QStringLiteral("明天");
    else if (gap > 1)
        relative = QStringLiteral("%1天后").arg(gap);
    else
        relative = QStringLiteral("%1天前").arg(-gap);
    return QStringLiteral("%1-%2-%3 %4（%5）")
        .arg(day.year())
        .arg(twoDigits(day.month()), twoDigits(day.day()), QString::fromUtf8(weekdays[day.dayOfWeek() - 1]), relative);
}

QString formatDateTime(const DateTime &when)
{
    const QDateTime t = when.toLocal().toQDateTime();
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(t.date().year())
        .arg(twoDigits(t.date().month()), twoDigits(t.date().day()), twoDigits(t.time().hour()),
             twoDigits(t.time().minute()), twoDigits(t.time().second()));
}

QString weekdayOf(const QDate &date)
{
    static const char *const names[] = {"日", "一", "二", "三", "四", "五", "六"};
    // Qt numbers Sunday 7, so % 7 maps it to index 0, "日", and Monday to Saturday to 1 to 6.
    return QString::fromUtf8(names[date.dayOfWeek() % 7]);
}

QString dateLine(const Event &event)
{
    QString text = DateFormatter::formatEventDate(event);
    // Only events with a lunar or solar year get a weekday, and the date it is taken from comes
    // from LunarCalendar, not straight from the event fields.
    if (event.lunarYear || event.solarYear)
        text += QStringLiteral(" \u00B7 星期") + weekdayOf(LunarCalendar::getCorrectDateForWeekday(event));
    return text;
}

QString reminderConfigLabel(const ReminderConfig &config)
{
    // A missing order shows as "提醒0：".
    return QStringLiteral("提醒%1：").arg(config.reminderOrder.value_or(0));
}

QString reminderConfigValue(const ReminderConfig &config)
{
    QStringList channels;
    // Only a flag equal to 1 turns a channel on, and the channels always appear in this fixed
    // order.
    if (config.sendSms == 1)
        channels << QStringLiteral("短信");
    if (config.sendEmail == 1)
        channels << QStringLiteral("邮件");
    if (config.sendVoice == 1)
        channels << QStringLiteral("电话");
    if (config.sendWechat == 1)
        channels << QStringLiteral("微信");
    const qint64 days = config.reminderDays.value_or(0);
    const QString when = days == 0 ? QStringLiteral("当天") : QStringLiteral("提前%1天").arg(days);
    const QString channelText = channels.isEmpty() ? QString() : QStringLiteral("（") + channels.join(QStringLiteral("、")) + QStringLiteral("）");
    // A missing time or no channel leaves empty text between the spaces, e.g. "当天  " for day 0
    // with neither.
    return when + QLatin1Char(' ') + config.reminderTime.value_or(QString()) + QLatin1Char(' ') + channelText;
}

} // namespace EventDetailTexts
