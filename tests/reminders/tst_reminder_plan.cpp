// The device reminders' plan: when each rule falls due, by the same
// recurrence as the service's sender, what bad input gives, and the texts.
#include "DateTime.h"
#include "Event.h"
#include "ReminderPlan.h"

#include <QTest>

namespace {
// An event of one date and rules "days@HH:mm".
Event eventOf(qint64 id, const QString &calendar, int year, int month, int day, const QString &repeat, const QStringList &rules,
              int interval = 0)
{
    // Each rule gets a reminderOrder of its 1-based position, because the array's size is read
    // before the push: the second rule gets 2. That order is the number the warnings in badInput
    // name.
    Json rulesJson = Json::array();
    for (const QString &rule : rules) {
        // A rule with no '@', such as "2", gives one part, so it has no reminderTime key at all.
        // "-1@09:00" splits into "-1" and "09:00".
        const QStringList parts = rule.split(QLatin1Char('@'));
        Json r{{"reminderOrder", rulesJson.size() + 1}};
        // An empty days part leaves reminderDays out, rather than writing 0.
        if (!parts[0].isEmpty())
            r["reminderDays"] = parts[0].toLongLong();
        // The time text goes in unchecked, so malformed times such as "9:00" or "早上" reach the
        // plan as written.
        if (parts.size() > 1)
            r["reminderTime"] = ss(parts[1]);
        rulesJson.push_back(r);
    }
    // Only the exact text "lunar" selects the lunar fields; any other calendar string builds a
    // solar date.
    const bool lunar = calendar == QLatin1String("lunar");
    Json e{{"id", id}, {"title", "事件"}, {"repeatType", ss(repeat)}, {"repeatInterval", interval}, {"status", "ACTIVE"},
           {"reminderConfigs", rulesJson}, {"createdAt", "2020-01-01T00:00:00"}};
    const char *prefix = lunar ? "lunar" : "solar";
    // A year of 0 writes no year key, which is how the yearless-date row is built.
    if (year != 0)
        e[std::string(prefix) + "Year"] = year;
    e[std::string(prefix) + "Month"] = month;
    e[std::string(prefix) + "Day"] = day;
    return Event::fromJson(e);
}

// Turns an ISO text into whole seconds since the epoch by dividing the microseconds by 1'000'000.
// The plan's moments are in seconds too.
qint64 momentOf(const QString &iso) { return DateTime::parse(iso)->microsSinceEpoch() / 1'000'000; }
// Expected and actual moments are both printed in UTC, so a mismatch reads the same whatever zone
// the row sets.
QString utcText(qint64 moment) { return QDateTime::fromSecsSinceEpoch(moment, Qt::UTC).toString(Qt::ISODate); }
// Formats in the process's local zone, so the expected texts in upcomingInOrder hold only in the
// zone the test runs in.
QString localText(qint64 moment) { return QDateTime::fromSecsSinceEpoch(moment).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

// The zone of a row, for the row only.
class Zone
{
public:
    // Saves the current TZ first; an empty zone leaves TZ as it is, which is what the empty zone
    // column means.
    explicit Zone(const QString &zone)
        : m_old(qgetenv("TZ"))
    {
        if (!zone.isEmpty())
            qputenv("TZ", zone.toUtf8());
    }
    // Puts the saved value back when the object leaves scope, so one row's zone does not leak into
    // the next row or test.
    ~Zone() { qputenv("TZ", m_old); }

private:
    // The TZ value in force before this object was made.
    QByteArray m_old;
};
} // namespace

// QTest runs each private slot as a test; a slot with a matching _data slot runs once per row, and
// QFETCH reads that row's columns.
class ReminderPlanTest : public QObject
{
    Q_OBJECT

private slots:
    // The next moment of one rule after a given local time; the service's
    // sender finds the same day by the same recurrence.
    void nextMoment_data()
    {
        QTest::addColumn<QString>("zone"); // empty: Asia/Shanghai, as the test runs
        QTest::addColumn<QString>("calendar");
        QTest::addColumn<int>("year"); // 0: none
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("rule"); // "days@HH:mm"
        // The local moment to search from. The search is strict: a reminder exactly at this moment
        // is not returned, as the "moment itself has passed" row shows.
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("due");        // ISO: local, or UTC with Z
        QTest::addColumn<QString>("occurrence"); // the event's day

        // 5 March minus 3 days is 2 March, at 09:00 local time.
        QTest::newRow("solar yearly, 3 days before") << "" << "solar" << 1990 << 3 << 5 << "YEARLY" << "3@09:00"
                                                      << "2026-01-01T00:00:00" << "2026-03-02T09:00:00" << "2026-03-05";
        // Starting exactly at the 2026 moment skips it, so the answer moves a year on to 2 March
        // 2027, for the 5 March 2027 occurrence.
        QTest::newRow("solar yearly, the moment itself has passed") << "" << "solar" << 1990 << 3 << 5 << "YEARLY" << "3@09:00"
                                                                     << "2026-03-02T09:00:00" << "2027-03-02T09:00:00" << "2027-03-05";
        // One minute before the same-day reminder still finds that day.
        QTest::newRow("solar yearly, later the same day") << "" << "solar" << 1990 << 3 << 5 << "YEARLY" << "0@20:30"
                                                           << "2026-03-05T20:29:00" << "2026-03-05T20:30:00" << "2026-03-05";
        // In a common year the 29 February date falls on 28 February, which is then both the
        // occurrence and the reminder day.
        QTest::newRow("29 February in a common year") << "" << "solar" << 2000 << 2 << 29 << "YEARLY" << "0@08:00"
                                                       << "2026-01-01T00:00:00" << "2026-02-28T08:00:00" << "2026-02-28";
        // In a leap year the occurrence keeps the 29th, and one day before it is the 28th.
        QTest::newRow("29 February in a leap year") << "" << "solar" << 2000 << 2 << 29 << "YEARLY" << "1@08:00"
                                                     << "2028-01-01T00:00:00" << "2028-02-28T08:00:00" << "2028-02-29";
        // A monthly date on the 31st falls on the month's last day, here 28 February.
        QTest::newRow("monthly 31st in February") << "" << "solar" << 2026 << 1 << 31 << "MONTHLY" << "0@09:00"
                                                   << "2026-02-01T00:00:00" << "2026-02-28T09:00:00" << "2026-02-28";
        // April has 30 days, so the same rule lands on the 30th.
        QTest::newRow("monthly 31st in April") << "" << "solar" << 2026 << 1 << 31 << "MONTHLY" << "0@09:00"
                                                << "2026-04-01T00:00:00" << "2026-04-30T09:00:00" << "2026-04-30";
        // 中秋 2026 is 25 September.
        QTest::newRow("lunar 八月十五") << "" << "lunar" << 1960 << 8 << 15 << "YEARLY" << "1@20:00"
                                       << "2026-01-01T00:00:00" << "2026-09-24T20:00:00" << "2026-09-25";
        // 腊月 of lunar 2025 has 29 days (the new year is 17 February 2026): its 30th is its 29th.
        QTest::newRow("lunar 30th in a 29-day month") << "" << "lunar" << 1980 << 12 << 30 << "YEARLY" << "0@10:00"
                                                       << "2026-01-01T00:00:00" << "2026-02-16T10:00:00" << "2026-02-16";
        // 腊八 of lunar 2026 lies in solar 2027 (the new year is 6 February 2027, 腊月 has 29 days).
        QTest::newRow("腊月 in the next solar year") << "" << "lunar" << 1970 << 12 << 8 << "YEARLY" << "0@09:00"
                                                    << "2026-06-01T00:00:00" << "2027-01-15T09:00:00" << "2027-01-15";
        // 2025 has a leap sixth month (闰六月, from 25 July): the regular month counts.
        QTest::newRow("leap-month year: the regular month") << "" << "lunar" << 1990 << 6 << 15 << "YEARLY" << "0@09:00"
                                                             << "2025-07-01T00:00:00" << "2025-07-09T09:00:00" << "2025-07-09";
        // Searching from 10 July, after the regular month's 15th, skips the leap month's 15th and
        // goes to the next lunar year.
        QTest::newRow("leap-month year: not the leap month") << "" << "lunar" << 1990 << 6 << 15 << "YEARLY" << "0@09:00"
                                                              << "2025-07-10T00:00:00" << "2026-07-28T09:00:00" << "2026-07-28";
        // 2 January 2027 minus 5 days is 28 December 2026, so the reminder falls in the year
        // before its occurrence.
        QTest::newRow("days before crossing a year end") << "" << "solar" << 1985 << 1 << 2 << "YEARLY" << "5@09:00"
                                                          << "2026-12-01T00:00:00" << "2026-12-28T09:00:00" << "2027-01-02";
        // Repeat NONE with no year still recurs yearly; 1 June 2026 is already past at 2 June, so
        // 2027 follows.
        QTest::newRow("a date without a year comes every year") << "" << "solar" << 0 << 6 << 1 << "NONE" << "0@09:00"
                                                                 << "2026-06-02T00:00:00" << "2027-06-01T09:00:00" << "2027-06-01";
        // 5 January 2026 repeats every 7 days: 12 January lies before the search start, so the
        // next occurrence is 19 January, and one day before gives 18 January 21:00.
        QTest::newRow("weekly") << "" << "solar" << 2026 << 1 << 5 << "WEEKLY" << "1@21:00"
                                << "2026-01-13T00:00:00" << "2026-01-18T21:00:00" << "2026-01-19";
        // Rule "2" has no time, so 09:00 is used: 5 March minus 2 days is 3 March.
        QTest::newRow("time missing: 09:00") << "" << "solar" << 1990 << 3 << 5 << "YEARLY" << "2"
                                             << "2026-01-01T00:00:00" << "2026-03-03T09:00:00" << "2026-03-05";
        // Berlin goes from 02:00 to 03:00 on 29 March 2026: 09:00 is summer time.
        QTest::newRow("daylight-saving day, wall-clock time") << "Europe/Berlin" << "solar" << 2000 << 3 << 29 << "YEARLY" << "0@09:00"
                                                               << "2026-03-01T00:00:00" << "2026-03-29T07:00:00Z" << "2026-03-29";
        // On 28 March Berlin is UTC+1, so 09:00 local is 08:00Z; on the 29th it is UTC+2, which
        // gives the 07:00Z of the row above.
        QTest::newRow("the day before it, winter time") << "Europe/Berlin" << "solar" << 2000 << 3 << 29 << "YEARLY" << "1@09:00"
                                                         << "2026-03-01T00:00:00" << "2026-03-28T08:00:00Z" << "2026-03-29";
        // 02:30 does not exist that night; it is taken as 03:30 summer time, which is 01:30Z.
        QTest::newRow("a time the day skips falls an hour later") << "Europe/Berlin" << "solar" << 2000 << 3 << 29 << "YEARLY"
                                                                   << "0@02:30" << "2026-03-01T00:00:00" << "2026-03-29T01:30:00Z"
                                                                   << "2026-03-29";
        // 02:30 comes twice when the clocks go back: once, at the second (as the service's sender takes it).
        QTest::newRow("a time the day repeats, once") << "Europe/Berlin" << "solar" << 2000 << 10 << 25 << "YEARLY" << "0@02:30"
                                                       << "2026-10-01T00:00:00" << "2026-10-25T01:30:00Z" << "2026-10-25";
    }
    // Runs one row: it sets the zone, builds a single-rule event, makes its source, then checks
    // nextDue and latestDue against each other.
    void nextMoment()
    {
        QFETCH(QString, zone);
        QFETCH(QString, calendar);
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QString, repeat);
        QFETCH(QString, rule);
        QFETCH(QString, after);
        QFETCH(QString, due);
        QFETCH(QString, occurrence);
        // Declared before the event is built, so every step below runs in the row's zone; the old
        // TZ returns when the slot ends.
        const Zone inZone(zone);
        const Event event = eventOf(7, calendar, year, month, day, repeat, {rule});
        QString warning;
        // On failure the warning text is filled in and becomes the message of the check below.
        const auto source = ReminderPlan::sourceOf(event, 2026, &warning);
        QVERIFY2(source, qPrintable(warning));
        // The event has exactly one rule, so the front rule is the rule under test.
        const auto next = ReminderPlan::nextDue(*source, source->rules.front(), momentOf(after));
        QVERIFY(next);
        // Compared as UTC text, so the Berlin rows are checked against the given Z moments.
        QCOMPARE(utcText(next->moment), utcText(momentOf(due)));
        // The occurrence is the event's day, not the reminder's day: in the year-end row it is 2
        // January 2027 while the reminder is in December.
        QCOMPARE(next->occurrence, QDate::fromString(occurrence, Qt::ISODate));
        // The latest moment up to the same time is that one.
        const auto latest = ReminderPlan::latestDue(*source, source->rules.front(), momentOf(after), next->moment);
        // The upper bound is inclusive, since the moment at that bound is the one expected back.
        QVERIFY(latest);
        QCOMPARE(latest->moment, next->moment);
    }

    // Bad input reminds of nothing for that event and says so in one line,
    // without the title (warnings always print); no rules or a finished
    // event is no error.
    void badInput_data()
    {
        QTest::addColumn<QString>("calendar");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("warning"); // empty: none

        // Years outside the lunar table, and month 13, all give the same date warning.
        QTest::newRow("lunar date before the table") << "lunar" << 1850 << 8 << 15 << QStringList{"0@09:00"} << "ACTIVE" << "日期无法换算";
        QTest::newRow("lunar date after the table") << "lunar" << 2150 << 8 << 15 << QStringList{"0@09:00"} << "ACTIVE" << "日期无法换算";
        QTest::newRow("lunar month 13") << "lunar" << 2000 << 13 << 1 << QStringList{"0@09:00"} << "ACTIVE" << "日期无法换算";
        // The first rule is valid but the second lacks the hour's leading zero; the warning names
        // rule 2, and the whole event is still dropped.
        QTest::newRow("a time without its zero") << "solar" << 2000 << 1 << 1 << QStringList{"0@09:00", "0@9:00"} << "ACTIVE"
                                                 << "第 2 条提醒的时间无效";
        QTest::newRow("hour 24") << "solar" << 2000 << 1 << 1 << QStringList{"0@24:00"} << "ACTIVE" << "第 1 条提醒的时间无效";
        QTest::newRow("not a time") << "solar" << 2000 << 1 << 1 << QStringList{"0@早上"} << "ACTIVE" << "第 1 条提醒的时间无效";
        // Negative days are rejected.
        QTest::newRow("days below 0") << "solar" << 2000 << 1 << 1 << QStringList{"-1@09:00"} << "ACTIVE" << "第 1 条提醒的提前天数无效";
        // 3661 days before is rejected.
        QTest::newRow("days beyond ten years") << "solar" << 2000 << 1 << 1 << QStringList{"3661@09:00"} << "ACTIVE"
                                               << "第 1 条提醒的提前天数无效";
        // An event with no rules is left out quietly.
        QTest::newRow("no rules") << "solar" << 2000 << 1 << 1 << QStringList{} << "ACTIVE" << "";
        // A completed event is left out with no warning, even though its rule is valid.
        QTest::newRow("completed") << "solar" << 2000 << 1 << 1 << QStringList{"0@09:00"} << "COMPLETED" << "";
    }
    void badInput()
    {
        QFETCH(QString, calendar);
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QStringList, rules);
        QFETCH(QString, status);
        QFETCH(QString, warning);
        // Event 41 carries the row's faults and event 42 is always valid, so each row also checks
        // that one bad event does not stop the others.
        Event bad = eventOf(41, calendar, year, month, day, QStringLiteral("YEARLY"), rules);
        // A title the warning must not contain.
        bad.title = QStringLiteral("秘密的标题");
        // Overrides the ACTIVE status that eventOf sets.
        bad.status = status;
        const Event good = eventOf(42, QStringLiteral("solar"), 2000, 1, 1, QStringLiteral("YEARLY"), {QStringLiteral("0@09:00")});
        const auto sources = ReminderPlan::sourcesOf({bad, good}, 2026);
        // Only the good event survives in every row, whether or not a warning is expected.
        QCOMPARE(sources.events.size(), std::size_t(1));
        QCOMPARE(sources.events.front().eventId, qint64(42));
        if (warning.isEmpty()) {
            QVERIFY(sources.warnings.isEmpty());
            return;
        }
        QCOMPARE(sources.warnings.size(), 1);
        // The warning names the event by its id and contains the row's reason.
        QVERIFY2(sources.warnings.front().contains(QStringLiteral("事件 41")) && sources.warnings.front().contains(warning),
                 qPrintable(sources.warnings.front()));
        QVERIFY(!sources.warnings.front().contains(bad.title));
    }

    // The next reminders of many events and rules, soonest first: a daily
    // rule comes once a day, the same moment in the order of the events.
    void upcomingInOrder()
    {
        const std::vector<Event> events{
            eventOf(1, QStringLiteral("solar"), 1990, 3, 5, QStringLiteral("YEARLY"), {QStringLiteral("3@09:00"), QStringLiteral("0@08:00")}),
            eventOf(2, QStringLiteral("solar"), 2026, 1, 10, QStringLiteral("DAILY"), {QStringLiteral("0@07:30")}),
            eventOf(3, QStringLiteral("solar"), 2026, 3, 4, QStringLiteral("NONE"), {QStringLiteral("2@09:00")}),
        };
        const auto sources = ReminderPlan::sourcesOf(events, 2026).events;
        QStringList seen;
        // From 2 March 08:00, events 1 and 3 both fall due at 2 March 09:00 (5 March minus 3, and
        // 4 March minus 2), and the tie keeps event order. The daily 07:30 has passed that day, so
        // it starts on 3 March. Event 1's second rule comes on 5 March at 08:00, after that day's
        // 07:30, and the limit of 6 cuts off 6 March.
        for (const auto &due : ReminderPlan::upcoming(sources, momentOf(QStringLiteral("2026-03-02T08:00:00")), 6))
            seen << QStringLiteral("%1/%2 %3").arg(due.eventId).arg(due.ruleOrder).arg(localText(due.moment));
        QCOMPARE(seen, (QStringList{"1/1 2026-03-02T09:00:00", "3/1 2026-03-02T09:00:00", "2/1 2026-03-03T07:30:00",
                                    "2/1 2026-03-04T07:30:00", "2/1 2026-03-05T07:30:00", "1/2 2026-03-05T08:00:00"}));
    }

    // The body counts days from the day it is shown; a lunar date names its day.
    void bodies_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("lunarText");
        QTest::addColumn<QString>("occurrence");
        QTest::addColumn<QString>("today");
        QTest::addColumn<bool>("missed");
        QTest::addColumn<QString>("body");
        // From 22 to 25 September is 3 days; the lunar text follows the title in brackets.
        QTest::newRow("days ahead, lunar") << "妈妈的生日" << "农历八月十五" << "2026-09-25" << "2026-09-22" << false
                                            << "还有 3 天：妈妈的生日（农历八月十五）";
        // With no lunar text, no brackets are added.
        QTest::newRow("the day itself") << "结婚纪念日" << "" << "2026-05-20" << "2026-05-20" << false << "就是今天：结婚纪念日";
        // A missed reminder gets a prefix but still counts days ahead: 19 to 20 May is 1 day.
        QTest::newRow("missed, still ahead") << "结婚纪念日" << "" << "2026-05-20" << "2026-05-19" << true
                                              << "错过的提醒 · 还有 1 天：结婚纪念日";
        // Once the day has passed the count turns to days gone: 22 minus 20 gives 2.
        QTest::newRow("missed, passed") << "结婚纪念日" << "" << "2026-05-20" << "2026-05-22" << true
                                         << "错过的提醒 · 已过去 2 天：结婚纪念日";
    }
    // Only title, lunarText and occurrence are set; the other fields of Due keep their defaults.
    void bodies()
    {
        QFETCH(QString, title);
        QFETCH(QString, lunarText);
        QFETCH(QString, occurrence);
        QFETCH(QString, today);
        QFETCH(bool, missed);
        QFETCH(QString, body);
        ReminderPlan::Due due;
        due.title = title;
        due.lunarText = lunarText;
        due.occurrence = QDate::fromString(occurrence, Qt::ISODate);
        QCOMPARE(ReminderPlan::bodyOf(due, QDate::fromString(today, Qt::ISODate), missed), body);
    }

    // A positive day count gives the "提前N天" form and 0 gives "当天"; the time is written as
    // zero-padded HH:mm.
    void ruleTexts()
    {
        QCOMPARE(ReminderPlan::ruleText(3, QTime(9, 0)), QStringLiteral("提前3天 09:00"));
        QCOMPARE(ReminderPlan::ruleText(0, QTime(18, 30)), QStringLiteral("当天 18:30"));
        // The source's lunar text is built from lunar month 8, day 15; this call leaves out the
        // warning pointer.
        Event lunar = eventOf(5, QStringLiteral("lunar"), 1960, 8, 15, QStringLiteral("YEARLY"), {QStringLiteral("0@09:00")});
        QCOMPARE(ReminderPlan::sourceOf(lunar, 2026)->lunarText, QStringLiteral("农历八月十五"));
    }
};

// Runs the tests with a non-GUI application object; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(ReminderPlanTest)
#include "tst_reminder_plan.moc"
