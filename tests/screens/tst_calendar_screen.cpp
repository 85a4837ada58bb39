/*
 * Tests the calendar screen state against scripted marks and events endpoints. A fixture fixes the
 * clock, signs in and routes each request to replaceable handlers, so every test picks its own
 * answers, delays or held replies. A test builds CalendarScreenState, lets settle wait for the
 * expected request totals and an idle network, and then drives month changes, swipes, taps, keys
 * and the daily switch through the state's methods. The checks cover focused and selected dates,
 * the month and event models, and the queries sent.
 */
#include "CalendarEventModel.h"
#include "CalendarMonthModel.h"
#include "CalendarScreenState.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace {
const QString kGet = QStringLiteral("GET");
const QString kDays = QStringLiteral("/api/event/calendar/days");
const QString kEvents = QStringLiteral("/api/event/calendar/events");

// Reads one query value of a recorded request, which is empty when the key is absent.
QString param(const RecordedRequest &r, const char *key) { return QUrlQuery(r.query).queryItemValue(QString::fromLatin1(key)); }

// An event record with a fixed description and reminder; the category defaults to 1.
Json eventJson(int id, const std::string &title, int category = 1)
{
    return Json{{"id", id}, {"title", title}, {"category", category}, {"description", "描述"}, {"reminder", "提前1天 09:00"}};
}

// A signed-in session whose calendar answers are set per test: by default no
// marks and no events; `days` and `events` answer by query.
struct CalendarFixture
{
    TestEnv env;
    // The handlers are std::function members, so a test can replace them after construction; the
    // server lambdas call through this, so whichever handler is current answers each request.
    std::function<ScriptedReply(const RecordedRequest &)> days = [](const RecordedRequest &) {
        return ScriptedReply::json(200, Json{{"days", Json::array()}});
    };
    std::function<ScriptedReply(const RecordedRequest &)> events = [](const RecordedRequest &) {
        return ScriptedReply::json(200, Json::array());
    };

    // Defaults to 16 December 2026; the clock is set to 10:00 that day before any state is built.
    explicit CalendarFixture(const QDate &today = QDate(2026, 12, 16))
    {
        env.clock.set(DateTime::local(today.year(), today.month(), today.day(), 10, 0, 0));
        env.signIn(makeUser(12, QStringLiteral("ann")), QStringLiteral("tok"));
        env.server.on(kGet, kDays, [this](const RecordedRequest &r) { return days(r); });
        env.server.on(kGet, kEvents, [this](const RecordedRequest &r) { return events(r); });
    }
    QList<RecordedRequest> dayRequests() const { return env.server.requestsTo(kDays); }
    QList<RecordedRequest> eventRequests() const { return env.server.requestsTo(kEvents); }
    // Waits until that many requests were sent and every answer was applied.
    void settle(CalendarScreenState &state, int dayCount, int eventCount)
    {
        // The counts are totals since the fixture started, so later calls pass cumulative numbers.
        QVERIFY(waitFor([&] { return dayRequests().size() >= dayCount && eventRequests().size() >= eventCount; }));
        QVERIFY(waitForNetworkIdle());
        Q_UNUSED(state);
    }
    // Waits until the held answers of both kinds number that many.
    bool held(int days, int events) const
    {
        // Held replies wait in the server until released; this polls until both held counts match
        // exactly.
        return waitFor([&] { return env.server.heldCount(kGet, kDays) == days && env.server.heldCount(kGet, kEvents) == events; });
    }
};

// Copies the marked days in the set's own order; the comparisons expect ascending, unique day
// numbers.
QList<int> marked(const CalendarScreenState &s) { return QList<int>(s.markedDays().begin(), s.markedDays().end()); }

QStringList titles(CalendarScreenState &s)
{
    QStringList out;
    for (const Event &e : s.dayEvents()->events())
        out << e.title;
    return out;
}

// Finds the cell row for a day number and reads its marked flag.
bool cellMarked(CalendarScreenState &s, int day)
{
    CalendarMonthModel *m = s.days();
    return m->data(m->index(m->rowOfDay(day)), CalendarMonthModel::MarkedRole).toBool();
}
} // namespace

class CalendarScreenTest : public QObject
{
    Q_OBJECT

private slots:
    // Set-up: today shown and selected, switch on, marks of this month and today's events.
    void setUpLoadsTheMonthAndToday()
    {
        CalendarFixture f;
        // The marks reply also names the month and year; only the days list marks cells.
        f.days = [](const RecordedRequest &) { return ScriptedReply::json(200, Json{{"days", {1, 16, 24}}, {"month", 12}, {"year", 2026}}); };
        f.events = [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json::array({eventJson(1, "妈妈的生日"), eventJson(2, "交物业费", 3)}));
        };
        CalendarScreenState state;
        QAbstractItemModelTester cells(state.days(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester cards(state.dayEvents(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(state.focusedDay(), QDate(2026, 12, 16));
        QCOMPARE(state.selectedDay(), QDate(2026, 12, 16));
        QVERIFY(state.showDaily());
        // Before any reply arrives, the count reads zero events.
        QCOMPARE(state.eventCountText(), QStringLiteral("0个事件"));
        f.settle(state, 1, 1);

        // Both requests carry the shown month and the daily flag; the events request also carries
        // today's day.
        QCOMPARE(f.dayRequests().constFirst().query, QStringLiteral("year=2026&month=12&showDailyData=true"));
        QCOMPARE(f.eventRequests().constFirst().query, QStringLiteral("year=2026&month=12&day=16&showDailyData=true"));
        QCOMPARE(marked(state), (QList<int>{1, 16, 24}));
        QCOMPARE(titles(state), (QStringList{QStringLiteral("妈妈的生日"), QStringLiteral("交物业费")}));
        QCOMPARE(state.yearText(), QStringLiteral("2026年"));
        QCOMPARE(state.monthText(), QStringLiteral("12月"));
        QCOMPARE(state.dayTitle(), QStringLiteral("12月16日的事件"));
        QCOMPARE(state.eventCountText(), QStringLiteral("2个事件"));
        // A card reads as its title, then its description, tag and reminder.
        const QModelIndex card = state.dayEvents()->index(0);
        QCOMPARE(card.data(CalendarEventModel::AccessibleNameRole).toString(), QStringLiteral("妈妈的生日"));
        // Category 1 adds its tag text between the description and the reminder.
        QCOMPARE(card.data(CalendarEventModel::AccessibleDescriptionRole).toString(), QStringLiteral("描述，重要日子，提前1天 09:00"));

        // December 2026 starts on a Tuesday: two blank cells, then 31 days.
        CalendarMonthModel *m = state.days();
        // The rows are the leading blanks plus one per day: 2 + 31 = 33 cells, which fit in five
        // weeks of seven (35 cells).
        QCOMPARE(m->rowCount(), 2 + 31);
        QCOMPARE(m->weekCount(), 5);
        // Row 1 is a blank cell, which reads as day 0.
        QCOMPARE(m->data(m->index(1), CalendarMonthModel::DayRole).toInt(), 0);
        const QModelIndex sixteenth = m->index(m->rowOfDay(16));
        QCOMPARE(m->data(sixteenth, CalendarMonthModel::DayRole).toInt(), 16);
        QVERIFY(m->data(sixteenth, CalendarMonthModel::SelectedRole).toBool());
        QVERIFY(m->data(sixteenth, CalendarMonthModel::TodayRole).toBool());
        // The spoken name joins the date, the lunar date, and the flags for today, selected and
        // marked.
        QCOMPARE(m->data(sixteenth, CalendarMonthModel::AccessibleNameRole).toString(),
                 QStringLiteral("12月16日，农历冬月初八，今天，已选中，有事件"));
        QCOMPARE(m->data(m->index(m->rowOfDay(17)), CalendarMonthModel::AccessibleNameRole).toString(),
                 QStringLiteral("12月17日，农历冬月初九"));
        QCOMPARE(state.weekdayLabels(), QStringList({"日", "一", "二", "三", "四", "五", "六"}));
        // Years 1900 to 2100 inclusive make 201 entries.
        QCOMPARE(state.yearEntries().size(), 201);
        QCOMPARE(state.yearEntries().constFirst(), QStringLiteral("1900年"));
        QCOMPARE(state.yearEntries().constLast(), QStringLiteral("2100年"));
    }

    // The month selector: chevrons, month sheet and year sheet, with the carry
    // rule for the selection and the limits 1900 and 2100.
    void monthChanges_data()
    {
        QTest::addColumn<QDate>("today");
        // Each action is a verb or verb:n, decoded in the test slot.
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QDate>("focus");
        QTest::addColumn<QDate>("selection");

        const QDate jan31(2026, 1, 31);
        // Moving to February with the 31st selected carries past February's 28 days: 31 − 28 = 3,
        // so 3 March is selected while February is shown.
        QTest::newRow("31 January, next: February shown, 3 March selected") << jan31 << QStringList{"next"} << QDate(2026, 2, 1) << QDate(2026, 3, 3);
        // February 2024 has 29 days, so 31 − 29 = 2 and 2 March is selected.
        QTest::newRow("31 January of a leap year, next: 2 March") << QDate(2024, 1, 31) << QStringList{"next"} << QDate(2024, 2, 1) << QDate(2024, 3, 2);
        // Going back from 31 March to February selects 3 March again while February is shown.
        QTest::newRow("31 March, previous: 3 March") << QDate(2026, 3, 31) << QStringList{"prev"} << QDate(2026, 2, 1) << QDate(2026, 3, 3);
        QTest::newRow("December, next: January of the next year") << QDate(2026, 12, 16) << QStringList{"next"} << QDate(2027, 1, 1) << QDate(2027, 1, 16);
        QTest::newRow("January, previous: December of the year before") << QDate(2026, 1, 16) << QStringList{"prev"} << QDate(2025, 12, 1) << QDate(2025, 12, 16);
        // At the lower limit, previous leaves both the focus and the selection unchanged.
        QTest::newRow("previous on January 1900 does nothing") << jan31 << QStringList{"year:1900", "month:1", "prev"} << QDate(1900, 1, 1) << QDate(1900, 1, 31);
        QTest::newRow("next on December 2100 does nothing") << jan31 << QStringList{"year:2100", "month:12", "next"} << QDate(2100, 12, 1) << QDate(2100, 12, 31);
        // May has 31 days, so the 31st is kept.
        QTest::newRow("month sheet: day kept, month replaced") << jan31 << QStringList{"month:5"} << QDate(2026, 5, 1) << QDate(2026, 5, 31);
        QTest::newRow("month sheet carries the day") << jan31 << QStringList{"month:2"} << QDate(2026, 2, 1) << QDate(2026, 3, 3);
        // After the swipe the shown year is 2027 but the selection is still in 2026; the sheet
        // builds the new selection in the selection's year while the focus moves within the shown
        // year.
        QTest::newRow("month sheet after a swipe keeps the selected day's year")
            << QDate(2026, 12, 16) << QStringList{"swipe:1", "month:3"} << QDate(2027, 3, 1) << QDate(2026, 3, 16);
        // The year sheet moves the focus to January 2030, while the selection keeps month 12 and
        // day 16.
        QTest::newRow("year sheet keeps the selected day's month") << QDate(2026, 12, 16) << QStringList{"swipe:1", "year:2030"} << QDate(2030, 1, 1) << QDate(2030, 12, 16);
        // Years out of range are clamped to the limit.
        QTest::newRow("year sheet holds the year within 2100") << jan31 << QStringList{"year:2300"} << QDate(2100, 1, 1) << QDate(2100, 1, 31);
        QTest::newRow("year sheet holds the year within 1900") << jan31 << QStringList{"year:1800"} << QDate(1900, 1, 1) << QDate(1900, 1, 31);
        // A swipe moves only the shown month.
        QTest::newRow("swipe keeps the selection") << jan31 << QStringList{"swipe:-1"} << QDate(2025, 12, 1) << jan31;
        QTest::newRow("no swipe past 2100") << jan31 << QStringList{"year:2100", "month:12", "swipe:1"} << QDate(2100, 12, 1) << QDate(2100, 12, 31);
        // Today returns the focus and the selection to the clock's date, whatever was tapped
        // before.
        QTest::newRow("today after moving away") << jan31 << QStringList{"year:1990", "month:7", "tap:4", "today"} << jan31 << jan31;
        // The arrow keys on the grid: by day and by week, into the next or previous month.
        QTest::newRow("Right: the next day") << QDate(2026, 12, 16) << QStringList{"key:1"} << QDate(2026, 12, 17) << QDate(2026, 12, 17);
        // Seven days after 31 December crosses the year to 7 January 2027, and that month is then
        // shown.
        QTest::newRow("Down on 31 December: 7 January shown") << QDate(2026, 12, 31) << QStringList{"key:7"} << QDate(2027, 1, 1) << QDate(2027, 1, 7);
        QTest::newRow("Up on 3 March: 24 February shown") << QDate(2026, 3, 3) << QStringList{"key:-7"} << QDate(2026, 2, 1) << QDate(2026, 2, 24);
        // After a swipe, the first key press lands on the 1st of the shown month instead of moving
        // one day from the old selection.
        QTest::newRow("keys after a swipe start on the month shown") << QDate(2026, 12, 16) << QStringList{"swipe:1", "key:1"} << QDate(2027, 1, 1) << QDate(2027, 1, 1);
        QTest::newRow("no key past 31 December 2100") << jan31 << QStringList{"year:2100", "month:12", "key:1"} << QDate(2100, 12, 1) << QDate(2100, 12, 31);
    }
    void monthChanges()
    {
        QFETCH(QDate, today);
        QFETCH(QStringList, actions);
        QFETCH(QDate, focus);
        QFETCH(QDate, selection);

        CalendarFixture f(today);
        CalendarScreenState state;
        QAbstractItemModelTester cells(state.days(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        f.settle(state, 1, 1);
        for (const QString &action : actions) {
            // section splits on the colon; a bare verb gives n = 0.
            const QString verb = action.section(QLatin1Char(':'), 0, 0);
            const int n = action.section(QLatin1Char(':'), 1, 1).toInt();
            if (verb == QLatin1String("next"))
                state.nextMonth();
            else if (verb == QLatin1String("prev"))
                state.previousMonth();
            else if (verb == QLatin1String("month"))
                state.applyMonth(n);
            else if (verb == QLatin1String("year"))
                state.applyYear(n);
            else if (verb == QLatin1String("swipe"))
                state.onPageChanged(n);
            else if (verb == QLatin1String("tap"))
                state.onDaySelected(n);
            else if (verb == QLatin1String("today"))
                state.goToToday();
            else if (verb == QLatin1String("key"))
                state.moveSelection(n);
        }
        QCOMPARE(state.focusedDay(), focus);
        QCOMPARE(state.selectedDay(), selection);
        // The day title follows the selection, not the focus.
        QCOMPARE(state.dayTitle(), QStringLiteral("%1月%2日的事件").arg(selection.month()).arg(selection.day()));
        QCOMPARE(state.days()->year(), focus.year());
        QCOMPARE(state.days()->month(), focus.month());
        // The last marks request is for the month shown.
        QVERIFY(waitFor([&] {
            const auto r = f.dayRequests();
            return param(r.constLast(), "year").toInt() == focus.year() && param(r.constLast(), "month").toInt() == focus.month();
        }));
    }

    // After a month change only the marks load: the selected day's list stays
    // empty until a day is tapped, even where the old month had events.
    void monthChangeEmptiesTheDayList()
    {
        CalendarFixture f(QDate(2026, 1, 31));
        f.events = [](const RecordedRequest &) { return ScriptedReply::json(200, Json::array({eventJson(1, "月底结账")})); };
        CalendarScreenState state;
        QAbstractItemModelTester cards(state.dayEvents(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        f.settle(state, 1, 1);
        QCOMPARE(state.eventCountText(), QStringLiteral("1个事件"));
        // From 31 January, next selects 3 March and shows February, and the day list is cleared at
        // once.
        state.nextMonth();
        QCOMPARE(state.dayTitle(), QStringLiteral("3月3日的事件"));
        QCOMPARE(state.eventCountText(), QStringLiteral("0个事件"));
        // Two marks requests but still one events request: the month change asks for no events.
        f.settle(state, 2, 1);
        QCOMPARE(f.eventRequests().size(), 1);
        QCOMPARE(state.dayEvents()->rowCount(), 0);
        QCOMPARE(param(f.dayRequests().constLast(), "month"), QStringLiteral("2"));
    }

    // Marks are day numbers; only 1 to 31 can mark a cell, and a malformed or
    // failed answer marks nothing.
    void marksFromTheAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("days") << 200 << R"({"days":[3,15,28],"month":12,"year":2026})" << QList<int>{3, 15, 28};
        // Repeats collapse, days outside 1 to 31 are dropped, and the rest come out ascending.
        QTest::newRow("repeats and numbers outside 1-31") << 200 << R"({"days":[15,0,3,15,32,-4,31]})" << QList<int>{3, 15, 31};
        QTest::newRow("days null") << 200 << R"({"days":null})" << QList<int>{};
        QTest::newRow("no days key") << 200 << R"({"month":12})" << QList<int>{};
        // A single non-integer entry discards the whole list, not only that entry.
        QTest::newRow("a text among the days: malformed answer") << 200 << R"({"days":[3,"x",5]})" << QList<int>{};
        QTest::newRow("a fraction among the days") << 200 << R"({"days":[3,4.5]})" << QList<int>{};
        QTest::newRow("a bare list") << 200 << R"([3,4])" << QList<int>{};
        QTest::newRow("server error") << 500 << R"({"message":"服务器错误"})" << QList<int>{};
        QTest::newRow("not JSON") << 200 << R"(<html>)" << QList<int>{};
    }
    void marksFromTheAnswer()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QList<int>, expected);
        CalendarFixture f;
        // The body is served as raw text, so malformed JSON can be sent.
        f.days = [&](const RecordedRequest &) { return ScriptedReply::text(status, body.toUtf8(), "application/json"); };
        // The events request fails in every row.
        f.events = [](const RecordedRequest &) { return ScriptedReply::json(500, Json{{"message", "服务器错误"}}); };
        CalendarScreenState state;
        f.settle(state, 1, 1);
        QCOMPARE(marked(state), expected);
        for (int day = 1; day <= 31; ++day)
            QCOMPARE(cellMarked(state, day), expected.contains(day));
        // A failed day request shows an empty day.
        QCOMPARE(state.dayEvents()->rowCount(), 0);
        QCOMPARE(state.eventCountText(), QStringLiteral("0个事件"));
    }

    // Marks are matched by day number: the old month's 15th stays dotted on the
    // new month's 15th until the new month's answer arrives.
    void oldMarksStayUntilTheNewMonthAnswers()
    {
        CalendarFixture f;
        f.days = [](const RecordedRequest &r) {
            if (param(r, "month") == QLatin1String("12"))
                return ScriptedReply::json(200, Json{{"days", {15}}});
            ScriptedReply reply = ScriptedReply::json(200, Json{{"days", {20}}});
            // Every month's marks reply except December's is held until released.
            reply.held = true;
            return reply;
        };
        CalendarScreenState state;
        f.settle(state, 1, 1);
        state.nextMonth();
        // One held marks reply, for January, and no held events.
        QVERIFY(f.held(1, 0));
        // December's mark on the 15th still shows in January's grid.
        QVERIFY(cellMarked(state, 15));
        QVERIFY(!cellMarked(state, 20));
        QVERIFY(f.env.server.release(kGet, kDays));
        QVERIFY(waitForNetworkIdle());
        QVERIFY(cellMarked(state, 20));
        QVERIFY(!cellMarked(state, 15));
    }

    // Tapping months quickly: a late answer for a month no longer shown is
    // dropped, for the marks and for the day's events.
    void lateAnswersForAnotherMonthAreDropped()
    {
        CalendarFixture f;
        f.days = [](const RecordedRequest &r) {
            const int month = param(r, "month").toInt();
            ScriptedReply reply = ScriptedReply::json(200, Json{{"days", {month}}});
            reply.held = month == 1; // January answers last
            return reply;
        };
        f.events = [](const RecordedRequest &r) {
            ScriptedReply reply = ScriptedReply::json(200, Json::array({eventJson(param(r, "day").toInt(), "某天")}));
            // The events reply for day 5 is held.
            reply.held = param(r, "day") == QLatin1String("5");
            return reply;
        };
        CalendarScreenState state;
        f.settle(state, 1, 1);
        state.onDaySelected(5); // its events answer late
        state.nextMonth();      // January 2027, answers late
        state.nextMonth();      // February 2027
        QVERIFY(f.held(1, 1));
        // February's reply is not held, so its mark on day 2 arrives first.
        QVERIFY(waitFor([&] { return marked(state) == QList<int>{2}; }));
        // Now the late answers come, after February's.
        QVERIFY(f.env.server.release(kGet, kDays));
        QVERIFY(f.env.server.release(kGet, kEvents));
        QVERIFY(waitForNetworkIdle());
        QCOMPARE(state.focusedDay(), QDate(2027, 2, 1));
        // The released January marks are ignored, since February is shown.
        QCOMPARE(marked(state), QList<int>{2});
        // The two month changes carried day 5 into February.
        QCOMPARE(state.selectedDay(), QDate(2027, 2, 5));
        // The late events for 5 December are not shown under the new selection.
        QCOMPARE(state.dayEvents()->rowCount(), 0);
        QCOMPARE(state.eventCountText(), QStringLiteral("0个事件"));
    }

    // A tapped day shows what the cache holds for its day number at once and
    // asks the service again; the reply replaces the entry.
    void tappingADay()
    {
        CalendarFixture f;
        // round is captured by reference and read whenever the handler runs, so each reply carries
        // the round current at request time.
        int round = 0;
        f.events = [&](const RecordedRequest &r) {
            const std::string title = "第" + std::to_string(round) + "次 " + param(r, "day").toStdString() + "日";
            ScriptedReply reply = ScriptedReply::json(200, Json::array({eventJson(1, title)}));
            // Every events reply is delayed by 200 ms, so the cached list can be seen before the
            // fresh answer arrives.
            reply.delayMs = 200;
            return reply;
        };
        CalendarScreenState state;
        QAbstractItemModelTester cards(state.dayEvents(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        f.settle(state, 1, 1);
        QVERIFY(waitFor([&] { return state.dayEvents()->rowCount() == 1; }));
        round = 1;
        state.onDaySelected(10);
        QCOMPARE(state.selectedDay(), QDate(2026, 12, 10));
        QCOMPARE(state.dayEvents()->rowCount(), 0); // nothing cached for the 10th yet
        QVERIFY(waitFor([&] { return titles(state) == QStringList{QStringLiteral("第1次 10日")}; }));
        QCOMPARE(param(f.eventRequests().constLast(), "day"), QStringLiteral("10"));

        state.onDaySelected(16);
        QCOMPARE(titles(state), QStringList{QStringLiteral("第0次 16日")}); // from the cache, at once
        round = 2;
        state.onDaySelected(10);
        // Round 1's cached list for the 10th shows until round 2's answer replaces it.
        QCOMPARE(titles(state), QStringList{QStringLiteral("第1次 10日")});
        QVERIFY(waitFor([&] { return titles(state) == QStringList{QStringLiteral("第2次 10日")}; }));
        // Four events requests: the set-up, the 10th, the 16th, and the 10th again.
        QCOMPARE(f.eventRequests().size(), 4);
        QCOMPARE(state.eventsForDay(QDate(1999, 1, 16)).size(), size_t(1)); // the cache knows day numbers only

        // Day numbers 0 and 32 are ignored, so the selection stays on the 10th.
        state.onDaySelected(0);
        state.onDaySelected(32);
        QCOMPARE(state.selectedDay(), QDate(2026, 12, 10));
    }

    // A swipe moves the month and loads only its marks; the selection and the
    // day cache stay.
    void swipeLoadsOnlyTheMarks()
    {
        CalendarFixture f;
        f.events = [](const RecordedRequest &) { return ScriptedReply::json(200, Json::array({eventJson(1, "生日")})); };
        CalendarScreenState state;
        f.settle(state, 1, 1);
        state.onPageChanged(1);
        QCOMPARE(state.focusedDay(), QDate(2027, 1, 1));
        QCOMPARE(state.monthText(), QStringLiteral("1月"));
        f.settle(state, 2, 1);
        QCOMPARE(f.eventRequests().size(), 1);
        QCOMPARE(param(f.dayRequests().constLast(), "year"), QStringLiteral("2027"));
        QCOMPARE(state.selectedDay(), QDate(2026, 12, 16));
        QCOMPARE(state.eventCountText(), QStringLiteral("1个事件"));
        // The 16th of the shown month is not flagged as selected, because the selection lies in
        // December.
        QVERIFY(!state.days()->data(state.days()->index(state.days()->rowOfDay(16)), CalendarMonthModel::SelectedRole).toBool());
    }

    // After a swipe the selected day lies in another month than the one shown:
    // "每天重复" reloads that day's own events, listed under its header.
    void switchAfterASwipeLoadsTheSelectedDay_data()
    {
        QTest::addColumn<QList<int>>("swipes");
        QTest::newRow("to the next month") << QList<int>{1};
        QTest::newRow("to the previous month") << QList<int>{-1};
        QTest::newRow("two months on, across the year") << QList<int>{1, 1};
    }
    void switchAfterASwipeLoadsTheSelectedDay()
    {
        QFETCH(QList<int>, swipes);
        CalendarFixture f; // 16 December 2026
        f.events = [](const RecordedRequest &r) {
            // Each reply's title is the request's own date, so the list shows which day was asked
            // for.
            const std::string date = (param(r, "year") + "-" + param(r, "month") + "-" + param(r, "day")).toStdString();
            return ScriptedReply::json(200, Json::array({eventJson(1, date)}));
        };
        CalendarScreenState state;
        f.settle(state, 1, 1);
        for (int delta : swipes)
            state.onPageChanged(delta);
        state.setShowDaily(false);
        // Marks requests: the set-up, one per swipe, and one for the switch; events requests: the
        // set-up and the switch.
        f.settle(state, 2 + int(swipes.size()), 2);
        QCOMPARE(f.eventRequests().constLast().query, QStringLiteral("year=2026&month=12&day=16&showDailyData=false"));
        QCOMPARE(state.dayTitle(), QStringLiteral("12月16日的事件"));
        QCOMPARE(titles(state), QStringList{QStringLiteral("2026-12-16")});
        // The marks are the shown month's.
        QCOMPARE(param(f.dayRequests().constLast(), "month").toInt(), state.focusedDay().month());
    }

    // "每天重复" off and on again reloads the marks and the selected day's events with the flag.
    void switchReloadsMarksAndEvents()
    {
        CalendarFixture f;
        CalendarScreenState state;
        f.settle(state, 1, 1);
        state.setShowDaily(false);
        f.settle(state, 2, 2);
        state.setShowDaily(false); // unchanged: nothing to load
        state.setShowDaily(true);
        f.settle(state, 3, 3);
        QStringList flags;
        for (const RecordedRequest &r : f.dayRequests())
            flags << param(r, "showDailyData");
        for (const RecordedRequest &r : f.eventRequests())
            flags << param(r, "showDailyData");
        // The marks flags come first, then the events flags, each in request order: set-up, off,
        // on.
        QCOMPARE(flags, QStringList({"true", "false", "true", "true", "false", "true"}));
        QCOMPARE(param(f.eventRequests().constLast(), "day"), QStringLiteral("16"));
    }

    // A card opens the event detail with the event as loaded.
    void cardOpensTheEventDetail()
    {
        CalendarFixture f;
        f.events = [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json::array({eventJson(7, "结婚纪念日", 6), eventJson(8, "体检", 4)}));
        };
        CalendarScreenState state;
        f.settle(state, 1, 1);
        CalendarEventModel *cards = state.dayEvents();
        // Category 6 maps to the people icon and category 4 to health_and_safety; the tag text is
        // category 6's label.
        QCOMPARE(cards->data(cards->index(0), CalendarEventModel::IconRole).toString(), QStringLiteral("people"));
        QCOMPARE(cards->data(cards->index(1), CalendarEventModel::IconRole).toString(), QStringLiteral("health_and_safety"));
        QCOMPARE(cards->data(cards->index(0), CalendarEventModel::TagTextRole).toString(), QStringLiteral("社交/家庭"));
        // The argument is the card's row, so row 1 opens the second event.
        state.openEvent(1);
        QCOMPARE(f.env.navigator.routes().constLast(), QStringLiteral("EventDetail"));
        const QVariantMap props = f.env.navigator.topProps();
        QCOMPARE(props.value(QStringLiteral("event")).value<Event>().title, QStringLiteral("体检"));
        state.openEvent(5); // no such card
        // Still only the one route pushed for the valid card.
        QCOMPARE(f.env.navigator.depth(), 1);
    }

    void categoryIcons_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("icon");
        QTest::newRow("important day") << 1 << "event";
        QTest::newRow("work") << 2 << "work";
        QTest::newRow("home") << 3 << "home";
        QTest::newRow("health") << 4 << "health_and_safety";
        QTest::newRow("school") << 5 << "school";
        QTest::newRow("people") << 6 << "people";
        // An unknown category such as 9 falls back to the same icon as category 1.
        QTest::newRow("unknown") << 9 << "event";
    }
    void categoryIcons()
    {
        QFETCH(int, category);
        QFETCH(QString, icon);
        QCOMPARE(CalendarEventModel::categoryIcon(category), icon);
    }

    // The screen closed while its requests are under way: their late replies are dropped.
    void closedMidRequest()
    {
        CalendarFixture f;
        // Marks a reply as held, so nothing answers until it is released.
        auto late = [](ScriptedReply reply) {
            reply.held = true;
            return reply;
        };
        f.days = [&](const RecordedRequest &) { return late(ScriptedReply::json(200, Json{{"days", {1}}})); };
        f.events = [&](const RecordedRequest &) { return late(ScriptedReply::json(200, Json::array({eventJson(1, "生日")}))); };
        auto state = std::make_unique<CalendarScreenState>();
        // The tap asks for day 3's events and the month change asks for January's marks, while the
        // set-up's marks reply is still held.
        state->onDaySelected(3);
        state->nextMonth();
        // Two marks requests (the set-up and January) and one events request are held.
        QVERIFY(f.held(2, 1));
        // Destroys the state while every reply is still held.
        state.reset();
        // Releases held replies of both kinds, one at a time, until none is left.
        while (f.env.server.release(kGet, kDays) || f.env.server.release(kGet, kEvents)) {
        }
        QVERIFY(waitForNetworkIdle());
        // The set-up load stopped after its marks: its day request was never sent.
        QCOMPARE(f.dayRequests().size(), 2);
        QCOMPARE(f.eventRequests().size(), 1);
    }
};

QTEST_MAIN(CalendarScreenTest)
#include "tst_calendar_screen.moc"
