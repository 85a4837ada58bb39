/*
 * Tests of the lunar calendar conversions and the date text formatting, with a manual clock
 * installed for each test. The data-driven pairs check known dates in both directions, the refusal
 * of dates that do not exist, and the approximation used for those dates. Two walks cover the
 * whole table: one checks that each lunar year follows the last, the other converts every solar
 * day the table covers. The last groups check the reference date chosen for an event and the date
 * texts built from event JSON.
 */
#include "Clock.h"
#include "DateFormatter.h"
#include "Event.h"
#include "LunarCalendar.h"
#include "TestSupport.h"

#include <QTest>

class LunarTest : public QObject
{
    Q_OBJECT

    ManualClock clock;

private slots:
    // The clock is a member that lives across test functions, so it is set back to the same moment
    // before each test, and any move one test makes does not leak into the next.
    void init()
    {
        clock.set(DateTime::local(2026, 3, 10, 10, 0, 0));
        Clock::setInstance(&clock);
    }
    // The instance is cleared between tests so no code sees the clock outside a test function.
    void cleanup() { Clock::setInstance(nullptr); }

    void knownDates_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QDate>("solar");
        QTest::newRow("first day of the table") << 1900 << 1 << 1 << QDate(1900, 1, 31);
        QTest::newRow("New Year 1954") << 1954 << 1 << 1 << QDate(1954, 2, 3);
        QTest::newRow("New Year 2024") << 2024 << 1 << 1 << QDate(2024, 2, 10);
        QTest::newRow("New Year 2027") << 2027 << 1 << 1 << QDate(2027, 2, 6);
        QTest::newRow("New Year 2030") << 2030 << 1 << 1 << QDate(2030, 2, 3);
        // The 1987 rows place month 7 after the leap sixth month. Regular month 6 begins on 06-26,
        // and month 7 begins on 08-24.
        QTest::newRow("1987 month 7 comes after the leap sixth") << 1987 << 7 << 1 << QDate(1987, 8, 24);
        QTest::newRow("1987 month 6 itself") << 1987 << 6 << 1 << QDate(1987, 6, 26);
        // Lunar month 12 of 2033 starts in January 2034, after a leap eleventh month.
        QTest::newRow("2033 leap eleventh follows month 11") << 2033 << 12 << 1 << QDate(2034, 1, 20);
        QTest::newRow("mid-autumn 2025") << 2025 << 8 << 15 << QDate(2025, 10, 6);
        QTest::newRow("last lunar year") << 2100 << 1 << 1 << QDate(2100, 2, 9);
    }
    void knownDates()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QDate, solar);
        // For a date that exists, the checked conversion and the plain conversion must agree.
        QCOMPARE(LunarCalendar::solarDateOf(year, month, day), std::optional<QDate>(solar));
        QCOMPARE(LunarCalendar::lunarToSolar(year, month, day), solar);
    }

    // The table refuses them; the conversion then gives the approximation:
    // the same day number one solar month on, cut to that month's end.
    void daysThatDoNotExistAreRefused_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QDate>("approximation");
        // Example: month 1 plus one solar month is February 2024, and day 30 is cut to 29,
        // February's last day in a leap year.
        QTest::newRow("30th of a 29-day month") << 2024 << 1 << 30 << QDate(2024, 2, 29); // 2024's first month has 29 days
        // Day 0 of February 2024 rolls back to January 31.
        QTest::newRow("day 0") << 2024 << 1 << 0 << QDate(2024, 1, 31);
        // Month 13 plus one is month 14, which rolls into February of the next year.
        QTest::newRow("month 13") << 2024 << 13 << 1 << QDate(2025, 2, 1);
        // Month 0 plus one is January, so day 1 gives January 1.
        QTest::newRow("month 0") << 2024 << 0 << 1 << QDate(2024, 1, 1);
        QTest::newRow("before the table") << 1899 << 1 << 1 << QDate(1899, 2, 1);
        QTest::newRow("after the table") << 2101 << 1 << 1 << QDate(2101, 2, 1);
    }
    void daysThatDoNotExistAreRefused()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QDate, approximation);
        QVERIFY(!LunarCalendar::solarDateOf(year, month, day));
        QCOMPARE(LunarCalendar::lunarToSolar(year, month, day), approximation);
    }

    void everyDayOfTheTableIsConsecutive()
    {
        // Each lunar year's first day follows the last day of the year before.
        for (int y = 1900; y < 2100; ++y) {
            // Counts down from 30 to the last day that month 12 accepts, which is 29 in a short
            // month.
            int last = 30;
            while (!LunarCalendar::solarDateOf(y, 12, last))
                --last;
            // The first check confirms the order of the two dates; the comparison below then
            // requires them to be exactly one day apart.
            QVERIFY(LunarCalendar::solarDateOf(y + 1, 1, 1)->toJulianDay() > LunarCalendar::solarDateOf(y, 12, last)->toJulianDay());
            const qint64 gap = LunarCalendar::solarDateOf(y + 1, 1, 1)->toJulianDay() - LunarCalendar::solarDateOf(y, 12, last)->toJulianDay();
            QCOMPARE(gap, qint64(1));
        }
    }

    // Every solar day the table covers, in order: each lunar date follows the
    // one before, the regular days round-trip through lunarToSolar, and a leap
    // month starts the day after the regular month of its number ends.
    void solarToLunarWalksTheWholeTable()
    {
        using LunarCalendar::LunarDate;
        // The day before the table's first day and an invalid QDate both give no lunar date.
        QVERIFY(!LunarCalendar::solarToLunar(QDate(1900, 1, 30)));
        QVERIFY(!LunarCalendar::solarToLunar(QDate()));
        std::optional<LunarDate> previous;
        QDate day(1900, 1, 31);
        int leapDays = 0;
        for (;; day = day.addDays(1)) {
            const auto lunar = LunarCalendar::solarToLunar(day);
            if (!lunar)
                break;
            if (!lunar->leap) {
                QCOMPARE(LunarCalendar::solarDateOf(lunar->year, lunar->month, lunar->day), std::optional<QDate>(day));
            } else {
                ++leapDays;
                // The day before the leap month is the end of the regular month of its number.
                const auto before = LunarCalendar::solarToLunar(day.addDays(-lunar->day));
                QCOMPARE(before->leap, false);
                QCOMPARE(before->month, lunar->month);
            }
            if (previous) {
                // Leap status is part of the month, so regular month 6 and leap month 6 count as
                // different months.
                const bool sameMonth = lunar->year == previous->year && lunar->month == previous->month && lunar->leap == previous->leap;
                if (sameMonth) {
                    QCOMPARE(lunar->day, previous->day + 1);
                } else {
                    QCOMPARE(lunar->day, 1);
                    // A new month may begin only after a day 29 or 30, so every month in the table
                    // must have one of these two lengths.
                    QVERIFY(previous->day == 29 || previous->day == 30);
                    // A leap month repeats the number of the month before it. Month 1 starts a new
                    // year, and any other regular month increases the number by one.
                    if (lunar->leap)
                        QCOMPARE(lunar->month, previous->month);
                    else if (lunar->month == 1)
                        QCOMPARE(lunar->year, previous->year + 1);
                    else
                        QCOMPARE(lunar->month, previous->month + 1);
                }
            } else {
                // The first converted day must be the table's first lunar date.
                QCOMPARE(*lunar, (LunarDate{1900, 1, 1, false}));
            }
            previous = lunar;
        }
        // The walk stops at the first day without a lunar date, which must fall after the end of
        // 2100, inside lunar year 2100's month 12.
        QVERIFY(day > QDate(2100, 12, 31)); // every solar day up to 2100 has its lunar date
        QCOMPARE(previous->year, 2100);
        QCOMPARE(previous->month, 12);
        // More than 70 × 29 = 2030 days must fall in leap months over the whole table.
        QVERIFY(leapDays > 70 * 29);
    }

    void solarToLunarKnownDates_data()
    {
        QTest::addColumn<QDate>("solar");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<bool>("leap");
        QTest::addColumn<QString>("label");
        QTest::newRow("New Year 2027") << QDate(2027, 2, 6) << 2027 << 1 << 1 << false << QStringLiteral("正月");
        QTest::newRow("New Year 1954") << QDate(1954, 2, 3) << 1954 << 1 << 1 << false << QStringLiteral("正月");
        QTest::newRow("New Year 2030") << QDate(2030, 2, 3) << 2030 << 1 << 1 << false << QStringLiteral("正月");
        // 2024-02-09 still belongs to lunar year 2023, whose twelfth month ends on day 30.
        QTest::newRow("New Year's Eve 2024, a 30-day twelfth month") << QDate(2024, 2, 9) << 2023 << 12 << 30 << false << QStringLiteral("三十");
        QTest::newRow("second day of 2027") << QDate(2027, 2, 7) << 2027 << 1 << 2 << false << QStringLiteral("初二");
        QTest::newRow("1987 regular sixth month") << QDate(1987, 6, 26) << 1987 << 6 << 1 << false << QStringLiteral("六月");
        QTest::newRow("1987 leap sixth month") << QDate(1987, 7, 26) << 1987 << 6 << 1 << true << QStringLiteral("闰六月");
        // Sixteen days into the 1987 leap month, the label is the day's name rather than the
        // month's.
        QTest::newRow("inside the 1987 leap month") << QDate(1987, 8, 10) << 1987 << 6 << 16 << true << QStringLiteral("十六");
        QTest::newRow("1987 seventh month after the leap") << QDate(1987, 8, 24) << 1987 << 7 << 1 << false << QStringLiteral("七月");
        QTest::newRow("2033 leap eleventh month") << QDate(2033, 12, 22) << 2033 << 11 << 1 << true << QStringLiteral("闰冬月");
        QTest::newRow("mid-autumn 2025") << QDate(2025, 10, 6) << 2025 << 8 << 15 << false << QStringLiteral("十五");
        QTest::newRow("twelfth month name") << QDate(2027, 1, 8) << 2026 << 12 << 1 << false << QStringLiteral("腊月");
    }
    void solarToLunarKnownDates()
    {
        QFETCH(QDate, solar);
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(bool, leap);
        QFETCH(QString, label);
        // Each solar date must give the expected lunar date and leap flag, and the expected day
        // label.
        QCOMPARE(LunarCalendar::solarToLunar(solar), std::optional(LunarCalendar::LunarDate{year, month, day, leap}));
        QCOMPARE(DateFormatter::lunarDayLabel(solar), label);
    }

    // A date before the table's start gets an empty label.
    void noLabelOutsideTheTable() { QCOMPARE(DateFormatter::lunarDayLabel(QDate(1900, 1, 1)), QString()); }

    void fallbackExamples_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QDate>("solar");
        // The fallback adds one solar month to the lunar month number and cuts the day to that
        // month's length.
        QTest::newRow("cut to month end") << 2024 << 1 << 30 << QDate(2024, 2, 29);
        // Month 12 plus one rolls into January of the next year, and day 30 fits January.
        QTest::newRow("December into January") << 2023 << 12 << 30 << QDate(2024, 1, 30);
        QTest::newRow("December 31") << 2023 << 12 << 31 << QDate(2024, 1, 31);
        QTest::newRow("month 13") << 2023 << 13 << 5 << QDate(2024, 2, 5);
        // Month 14 plus one is 15, which lands on March of the next year.
        QTest::newRow("month 14") << 2023 << 14 << 5 << QDate(2024, 3, 5);
    }
    void fallbackExamples()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QDate, solar);
        QCOMPARE(LunarCalendar::fallbackLunarToSolar(year, month, day), solar);
    }

    void referenceDateOfAnEvent_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QDate>("date");
        // When an event has both a lunar and a solar date, the lunar one sets the reference date:
        // lunar 2027 month 1 day 1 converts to 2027-02-06.
        QTest::newRow("lunar wins over solar") << R"({"id":1,"lunarYear":2027,"lunarMonth":1,"lunarDay":1,"solarYear":2000,"solarMonth":1,"solarDay":1})" << QDate(2027, 2, 6);
        QTest::newRow("solar") << R"({"id":1,"solarYear":2000,"solarMonth":5,"solarDay":4})" << QDate(2000, 5, 4);
        // A lunar date without a year gives 2026-01-01 here, with the clock set in init.
        QTest::newRow("lunar without year") << R"({"id":1,"lunarMonth":1,"lunarDay":1})" << QDate(2026, 1, 1);
    }
    void referenceDateOfAnEvent()
    {
        QFETCH(QString, json);
        QFETCH(QDate, date);
        QCOMPARE(LunarCalendar::getCorrectDateForWeekday(Event::fromJson(parseJson(json))), date);
    }

    void dateTexts_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        QTest::newRow("lunar with year") << R"({"id":1,"lunarYear":1990,"lunarMonth":1,"lunarDay":1,"solarMonth":2,"solarDay":3})" << QStringLiteral("农历 · 正月初一 1990年");
        // Without a year, the text keeps the blank that would precede the year, so the string ends
        // in a space.
        QTest::newRow("lunar without year") << R"({"id":1,"lunarMonth":12,"lunarDay":30})" << QStringLiteral("农历 · 腊月三十 ");
        QTest::newRow("solar with year") << R"({"id":1,"solarYear":1990,"solarMonth":3,"solarDay":5})" << QStringLiteral("阳历 · 3月5日 1990年");
        QTest::newRow("solar without year") << R"({"id":1,"solarMonth":11,"solarDay":20})" << QStringLiteral("阳历 · 11月20日 ");
        // An event with no date at all is formatted as a plain date, 2026-01-01 here.
        QTest::newRow("no date") << R"({"id":1})" << QStringLiteral("2026年1月1日");
        // Out-of-range lunar numbers fall back to plain numerals instead of month and day names.
        QTest::newRow("out-of-range names") << R"({"id":1,"lunarMonth":13,"lunarDay":0})" << QStringLiteral("农历 · 13月0日 ");
    }
    void dateTexts()
    {
        QFETCH(QString, json);
        QFETCH(QString, text);
        const QString formatted = DateFormatter::formatEventDate(Event::fromJson(parseJson(json)));
        QCOMPARE(formatted, text);
        // The separator is a middle dot (U+00B7) between blanks, not a look-alike.
        if (formatted.startsWith(QStringLiteral("农历")) || formatted.startsWith(QStringLiteral("阳历")))
            QCOMPARE(formatted.mid(2, 3), QStringLiteral(" \u00B7 "));
    }

    void formatDate()
    {
        QCOMPARE(DateFormatter::formatDate(QDate(2024, 3, 5)), QStringLiteral("2024年3月5日"));
        QCOMPARE(DateFormatter::formatLunarMonth(11), QStringLiteral("冬月"));
        // Days beyond 30 and in the twenties have their own name forms, which these two checks pin
        // down.
        QCOMPARE(DateFormatter::formatLunarDay(31), QStringLiteral("卅一"));
        QCOMPARE(DateFormatter::formatLunarDay(21), QStringLiteral("廿一"));
    }
};

// QTEST_GUILESS_MAIN runs without a GUI application object.
QTEST_GUILESS_MAIN(LunarTest)
#include "tst_lunar.moc"
