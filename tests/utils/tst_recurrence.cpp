/*
 * Checks the recurrence arithmetic in Recurrence against fixed tables and against a day-by-day
 * reference. The helpers build DateFields rows and turn them into a Rule. Each test then asks
 * Recurrence for occurrences, a single day, the next or last occurrence, or a countdown text. The
 * walking test compares occursOn and lastOccurrence with naiveOccursOn on every day of a
 * seven-year window.
 */
#include "LunarCalendar.h"
#include "Recurrence.h"

#include <QTest>

using Recurrence::DateFields;
// Registers DateFields so that addColumn and QFETCH can carry it as a test column.
Q_DECLARE_METATYPE(Recurrence::DateFields)

namespace {
// A zero year leaves solarYear untouched, so the row stands for a date with no year, as in the "no
// year and no repeat" rows.
DateFields solar(int y, int m, int d, const char *repeat = "NONE", int interval = 0)
{
    DateFields f;
    if (y)
        f.solarYear = y;
    f.solarMonth = m;
    f.solarDay = d;
    f.repeatType = QString::fromLatin1(repeat);
    f.repeatInterval = interval;
    return f;
}

DateFields lunar(int y, int m, int d, const char *repeat = "YEARLY", int interval = 0)
{
    DateFields f;
    if (y)
        f.lunarYear = y;
    f.lunarMonth = m;
    f.lunarDay = d;
    f.repeatType = QString::fromLatin1(repeat);
    f.repeatInterval = interval;
    return f;
}

// Converts the fields with 2025 as the reference year, and aborts the whole run with qFatal if
// they name no day.
Recurrence::Rule ruleOf(const DateFields &f)
{
    const auto rule = Recurrence::ruleOf(f, 2025);
    if (!rule)
        qFatal("no rule");
    return *rule;
}

// The rules written the plain way, one day at a time, to check the arithmetic against.
bool naiveOccursOn(const Recurrence::Rule &r, const QDate &day)
{
    using Recurrence::Repeat;
    // No rule falls before its first date, so the modulo tests below only ever see a non-negative
    // day count.
    if (day < r.first)
        return false;
    // Clamps the day to the month's length, so a 31st in September gives 30 September and 29
    // February in 2025 gives the 28th.
    auto lastDayKept = [](int y, int m, int d) { return QDate(y, m, std::min(d, QDate(y, m, 1).daysInMonth())); };
    auto lunarKept = [](int y, int m, int d) {
        const auto a = LunarCalendar::solarDateOf(y, m, d);
        // A lunar day that does not exist in that month, such as a 30th in a 29-day month, falls
        // on the day before; if neither exists the result is an invalid QDate, which matches no
        // day.
        return a ? *a : LunarCalendar::solarDateOf(y, m, d - 1).value_or(QDate());
    };
    const qint64 days = r.first.daysTo(day);
    switch (r.repeat) {
    case Repeat::None: return day == r.first;
    case Repeat::Daily: return days % r.interval == 0;
    case Repeat::Weekly: return days % (7 * r.interval) == 0;
    case Repeat::Monthly: {
        const int months = (day.year() - r.first.year()) * 12 + day.month() - r.first.month();
        // A lunar monthly rule repeats on the solar day of its first date, while a solar one uses
        // its own day field.
        return months % r.interval == 0 && day == lastDayKept(day.year(), day.month(), r.lunar ? r.first.day() : r.day);
    }
    case Repeat::Yearly:
        // Both the lunar year before and the current one are tried, because a late lunar month
        // lands in the next solar year. Lunar 2024-12-30, for example, is 2025-01-28.
        if (r.lunar)
            return ((day.year() - 1 - r.year) % r.interval == 0 && lunarKept(day.year() - 1, r.month, r.day) == day)
                || ((day.year() - r.year) % r.interval == 0 && lunarKept(day.year(), r.month, r.day) == day);
        return (day.year() - r.year) % r.interval == 0 && day == lastDayKept(day.year(), r.month, r.day);
    }
    return false;
}

// Converts to QList so QCOMPARE can print both sides on failure.
QList<QDate> dates(const std::vector<QDate> &v) { return QList<QDate>(v.begin(), v.end()); }
} // namespace

class RecurrenceTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives fields, an inclusive window [from, to] and the dates expected in it. For
    // "every third day", starting 1 January gives 1, 4, 7, 10 and 13 January, so a window from the
    // 5th keeps 7, 10 and 13.
    void occurrences_data()
    {
        QTest::addColumn<DateFields>("fields");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QList<QDate>>("expected");
        QTest::newRow("yearly 1990-03-05") << solar(1990, 3, 5, "YEARLY") << QDate(2026, 12, 16) << QDate(2029, 1, 1)
                                           << QList<QDate>{{2027, 3, 5}, {2028, 3, 5}};
        QTest::newRow("29 February falls on the 28th in common years")
            << solar(2024, 2, 29, "YEARLY") << QDate(2025, 1, 1) << QDate(2028, 12, 31)
            << QList<QDate>{{2025, 2, 28}, {2026, 2, 28}, {2027, 2, 28}, {2028, 2, 29}};
        QTest::newRow("every second month on the 31st")
            << solar(2027, 1, 31, "MONTHLY", 2) << QDate(2027, 1, 1) << QDate(2027, 12, 31)
            << QList<QDate>{{2027, 1, 31}, {2027, 3, 31}, {2027, 5, 31}, {2027, 7, 31}, {2027, 9, 30}, {2027, 11, 30}};
        QTest::newRow("every second week") << solar(2027, 3, 1, "WEEKLY", 2) << QDate(2027, 2, 1) << QDate(2027, 3, 31)
                                           << QList<QDate>{{2027, 3, 1}, {2027, 3, 15}, {2027, 3, 29}};
        QTest::newRow("every third day, from the middle of a run")
            << solar(2027, 1, 1, "DAILY", 3) << QDate(2027, 1, 5) << QDate(2027, 1, 14)
            << QList<QDate>{{2027, 1, 7}, {2027, 1, 10}, {2027, 1, 13}};
        QTest::newRow("once, before the window") << solar(2026, 12, 1) << QDate(2026, 12, 16) << QDate(2030, 1, 1) << QList<QDate>{};
        QTest::newRow("once, inside the window") << solar(2027, 6, 1) << QDate(2026, 12, 16) << QDate(2030, 1, 1)
                                                 << QList<QDate>{{2027, 6, 1}};
        QTest::newRow("no year and no repeat comes back every year")
            << solar(0, 12, 20) << QDate(2026, 1, 1) << QDate(2027, 12, 31) << QList<QDate>{{2026, 12, 20}, {2027, 12, 20}};
        QTest::newRow("lunar mid-autumn without a year")
            << lunar(0, 8, 15) << QDate(2025, 1, 1) << QDate(2027, 12, 31)
            << QList<QDate>{{2025, 10, 6}, {2026, 9, 25}, {2027, 9, 15}};
        // 腊月 falls in the next solar year; a 30th of a 29-day 腊月 is its 29th (除夕).
        QTest::newRow("lunar New Year's Eve")
            << lunar(2024, 12, 30) << QDate(2025, 1, 1) << QDate(2027, 12, 31)
            << QList<QDate>{{2025, 1, 28}, {2026, 2, 16}, {2027, 2, 5}};
        // Only the regular sixth month of 1987 counts, not the leap one.
        QTest::newRow("1987 has a leap sixth month: the regular one counts")
            << lunar(1987, 6, 1, "NONE") << QDate(1987, 1, 1) << QDate(1988, 1, 1) << QList<QDate>{{1987, 6, 26}};
        QTest::newRow("the month after the leap one")
            << lunar(1987, 7, 1, "NONE") << QDate(1987, 1, 1) << QDate(1988, 1, 1) << QList<QDate>{{1987, 8, 24}};
        QTest::newRow("lunar every second year") << lunar(2024, 1, 1, "YEARLY", 2) << QDate(2024, 1, 1) << QDate(2030, 12, 31)
                                                 << QList<QDate>{{2024, 2, 10}, {2026, 2, 17}, {2028, 1, 26}, {2030, 2, 3}};
        // The lunar table stops after 2100, so a three-year window yields only 2100-02-09.
        QTest::newRow("lunar dates end with the table") << lunar(0, 1, 1) << QDate(2100, 1, 1) << QDate(2103, 1, 1)
                                                        << QList<QDate>{{2100, 2, 9}};
    }
    // Beyond the list itself, every expected date must satisfy occursOn. The first and last
    // expected dates must also be what nextOccurrence from `from` and lastOccurrence up to `to`
    // return. An empty row skips that last pair.
    void occurrences()
    {
        QFETCH(DateFields, fields);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QList<QDate>, expected);
        const auto rule = ruleOf(fields);
        QCOMPARE(dates(Recurrence::occurrences(rule, from, to)), expected);
        for (const QDate &d : expected)
            QVERIFY(Recurrence::occursOn(rule, d));
        if (!expected.isEmpty()) {
            QCOMPARE(Recurrence::nextOccurrence(rule, from), std::optional(expected.first()));
            QCOMPARE(Recurrence::lastOccurrence(rule, to), std::optional(expected.last()));
        }
    }

    // Every day of a window, by the arithmetic and by walking: the two agree.
    void arithmeticAgreesWithWalking_data()
    {
        QTest::addColumn<DateFields>("fields");
        QTest::newRow("yearly 31 January") << solar(2023, 1, 31, "YEARLY");
        QTest::newRow("yearly 29 February, every third year") << solar(2020, 2, 29, "YEARLY", 3);
        QTest::newRow("monthly 30th") << solar(2023, 5, 30, "MONTHLY");
        QTest::newRow("every fifth month on the 31st") << solar(2022, 8, 31, "MONTHLY", 5);
        QTest::newRow("every ninth day") << solar(2023, 2, 27, "DAILY", 9);
        QTest::newRow("every third week") << solar(2023, 12, 30, "WEEKLY", 3);
        QTest::newRow("lunar 腊月廿九") << lunar(2022, 12, 29);
        QTest::newRow("lunar 正月三十, every second year") << lunar(2021, 1, 30, "YEARLY", 2);
        QTest::newRow("lunar monthly") << lunar(2023, 3, 30, "MONTHLY");
    }
    // Walks every day from 2022-06-01 to 2029-06-01. Until the walk finds its first hit,
    // lastOccurrence must return the rule's first date once that date has passed, or nothing
    // before it. The rows therefore start either inside the window or with no second occurrence
    // before it.
    void arithmeticAgreesWithWalking()
    {
        QFETCH(DateFields, fields);
        const auto rule = ruleOf(fields);
        std::optional<QDate> last;
        for (QDate d(2022, 6, 1); d <= QDate(2029, 6, 1); d = d.addDays(1)) {
            const bool naive = naiveOccursOn(rule, d);
            QVERIFY2(Recurrence::occursOn(rule, d) == naive, qPrintable(d.toString(Qt::ISODate)));
            if (naive)
                last = d;
            QVERIFY2(Recurrence::lastOccurrence(rule, d) == (last ? last : (d >= rule.first ? std::optional(rule.first) : std::nullopt)),
                     qPrintable(d.toString(Qt::ISODate)));
        }
    }

    // Every text is measured from 2026-12-16. Yearly 5 March next falls on 2027-03-05: 15 days
    // left in December, plus 31, plus 28, plus 5, gives 79. Lunar 腊月三十 without a year falls on
    // 2027-02-05: 15 + 31 + 5 = 51. An unknown repeat code counts as a one-off.
    void daysText_data()
    {
        QTest::addColumn<DateFields>("fields");
        QTest::addColumn<QString>("text");
        QTest::newRow("yearly, to its next day") << solar(1990, 3, 5, "YEARLY") << QStringLiteral("还有 79 天");
        QTest::newRow("yearly, today") << solar(1990, 12, 16, "YEARLY") << QStringLiteral("就是今天");
        QTest::newRow("once, past") << solar(2026, 12, 1) << QStringLiteral("已过去 15 天");
        QTest::newRow("once, to come") << solar(2027, 1, 1) << QStringLiteral("还有 16 天");
        QTest::newRow("once, today") << solar(2026, 12, 16) << QStringLiteral("就是今天");
        QTest::newRow("no year, no repeat") << solar(0, 12, 20) << QStringLiteral("还有 4 天");
        QTest::newRow("an unknown repeat code falls once") << solar(2026, 12, 10, "CUSTOM") << QStringLiteral("已过去 6 天");
        QTest::newRow("lunar 腊月三十 without a year") << lunar(0, 12, 30) << QStringLiteral("还有 51 天");
        QTest::newRow("daily") << solar(2020, 1, 1, "DAILY") << QStringLiteral("就是今天");
    }
    void daysText()
    {
        QFETCH(DateFields, fields);
        QFETCH(QString, text);
        QCOMPARE(Recurrence::daysText(ruleOf(fields), QDate(2026, 12, 16)), text);
    }

    // Each row names no valid day, so ruleOf must return nothing.
    void fieldsThatNameNoDay_data()
    {
        QTest::addColumn<DateFields>("fields");
        QTest::newRow("no month") << DateFields{};
        QTest::newRow("month 13") << solar(2020, 13, 1);
        QTest::newRow("day 0") << solar(2020, 1, 0);
        QTest::newRow("day 32") << solar(2020, 1, 32);
        QTest::newRow("lunar year before the table") << lunar(1850, 1, 1);
    }
    void fieldsThatNameNoDay()
    {
        QFETCH(DateFields, fields);
        QVERIFY(!Recurrence::ruleOf(fields, 2026));
    }

    // An interval of two billion days puts any second occurrence beyond the dates asked about. The
    // rule then acts as a one-off: there is nothing after 2020-01-02, and the last occurrence up
    // to 9999 is still 2020-01-01.
    void hugeIntervalsFallOnce()
    {
        const auto rule = ruleOf(solar(2020, 1, 1, "DAILY", 2'000'000'000));
        QCOMPARE(Recurrence::nextOccurrence(rule, QDate(2020, 1, 2)), std::nullopt);
        QCOMPARE(Recurrence::lastOccurrence(rule, QDate(9999, 1, 1)), std::optional(QDate(2020, 1, 1)));
    }
};

// Runs the tests without creating a QApplication.
QTEST_APPLESS_MAIN(RecurrenceTest)
#include "tst_recurrence.moc"
