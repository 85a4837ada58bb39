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
    void init()
    {
        clock.set(DateTime::local(2026, 3, 10, 10, 0, 0));
        Clock::setInstance(&clock);
    }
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
        QTest::newRow("1987 month 7 comes after the leap sixth") << 1987 << 7 << 1 << QDate(1987, 8, 24);
        QTest::newRow("1987 month 6 itself") << 1987 << 6 << 1 << QDate(1987, 6, 26);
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
        QCOMPARE(LunarCalendar::solarDateOf(year, month, day), std::optional<QDate>(solar));
        QCOMPARE(LunarCalendar::lunarToSolar(year, month, day), solar);
    }

    void daysThatDoNotExistAreRefused_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::newRow("30th of a 29-day month") << 2024 << 1 << 30; // 2024's first month has 29 days
        QTest::newRow("day 0") << 2024 << 1 << 0;
        QTest::newRow("month 13") << 2024 << 13 << 1;
        QTest::newRow("month 0") << 2024 << 0 << 1;
        QTest::newRow("before the table") << 1899 << 1 << 1;
        QTest::newRow("after the table") << 2101 << 1 << 1;
    }
    void daysThatDoNotExistAreRefused()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QVERIFY(!LunarCalendar::solarDateOf(year, month, day));
        QCOMPARE(LunarCalendar::lunarToSolar(year, month, day), LunarCalendar::fallbackLunarToSolar(year, month, day));
    }

    void everyDayOfTheTableIsConsecutive()
    {
        // Each lunar year's first day follows the last day of the year before.
        for (int y = 1900; y < 2100; ++y) {
            int last = 30;
            while (!LunarCalendar::solarDateOf(y, 12, last))
                --last;
            QVERIFY(LunarCalendar::solarDateOf(y + 1, 1, 1)->toJulianDay() > LunarCalendar::solarDateOf(y, 12, last)->toJulianDay());
            const qint64 gap = LunarCalendar::solarDateOf(y + 1, 1, 1)->toJulianDay() - LunarCalendar::solarDateOf(y, 12, last)->toJulianDay();
            QCOMPARE(gap, qint64(1));
        }
    }

    void fallbackExamples_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QDate>("solar");
        QTest::newRow("cut to month end") << 2024 << 1 << 30 << QDate(2024, 2, 29);
        QTest::newRow("December into January") << 2023 << 12 << 30 << QDate(2024, 1, 30);
        QTest::newRow("December 31") << 2023 << 12 << 31 << QDate(2024, 1, 31);
        QTest::newRow("month 13") << 2023 << 13 << 5 << QDate(2024, 2, 5);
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
        QTest::newRow("lunar wins over solar") << R"({"id":1,"lunarYear":2027,"lunarMonth":1,"lunarDay":1,"solarYear":2000,"solarMonth":1,"solarDay":1})" << QDate(2027, 2, 6);
        QTest::newRow("solar") << R"({"id":1,"solarYear":2000,"solarMonth":5,"solarDay":4})" << QDate(2000, 5, 4);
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
        QTest::newRow("lunar without year") << R"({"id":1,"lunarMonth":12,"lunarDay":30})" << QStringLiteral("农历 · 腊月三十 ");
        QTest::newRow("solar with year") << R"({"id":1,"solarYear":1990,"solarMonth":3,"solarDay":5})" << QStringLiteral("阳历 · 3月5日 1990年");
        QTest::newRow("solar without year") << R"({"id":1,"solarMonth":11,"solarDay":20})" << QStringLiteral("阳历 · 11月20日 ");
        QTest::newRow("no date") << R"({"id":1})" << QStringLiteral("2026年1月1日");
        QTest::newRow("out-of-range names") << R"({"id":1,"lunarMonth":13,"lunarDay":0})" << QStringLiteral("农历 · 13月0日 ");
    }
    void dateTexts()
    {
        QFETCH(QString, json);
        QFETCH(QString, text);
        QCOMPARE(DateFormatter::formatEventDate(Event::fromJson(parseJson(json))), text);
        QVERIFY(text.isEmpty() || !text.contains(QStringLiteral("·")) || text.contains(QStringLiteral(" \u00B7 ")));
    }

    void formatDate()
    {
        QCOMPARE(DateFormatter::formatDate(QDate(2024, 3, 5)), QStringLiteral("2024年3月5日"));
        QCOMPARE(DateFormatter::formatLunarMonth(11), QStringLiteral("冬月"));
        QCOMPARE(DateFormatter::formatLunarDay(31), QStringLiteral("卅一"));
        QCOMPARE(DateFormatter::formatLunarDay(21), QStringLiteral("廿一"));
    }
};

QTEST_GUILESS_MAIN(LunarTest)
#include "tst_lunar.moc"
