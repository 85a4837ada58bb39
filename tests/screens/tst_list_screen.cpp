/*
 * Tests ListScreenState, the paged event list behind a PagedListModel. They cover first and
 * further pages, reloads on search and category changes, the row kinds shown in each state, card
 * and reading texts, deletion, and the editor, detail and news routes. They also cover replies
 * that arrive for superseded loads or after the screen is gone. Each test's ListFixture signs a
 * user in and scripts the server, either with queued replies answered in turn or with handlers
 * that build a reply per request. Held replies wait until release(). QAbstractItemModelTester
 * checks that every insert and removal the model signals is consistent.
 */
#include "EventListModel.h"
#include "ListScreenState.h"
#include "SnackBarCenter.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace {
const QString kGet = QStringLiteral("GET");
const QString kPage = QStringLiteral("/api/event/getActive/page");

// Builds a minimal event whose title comes from its id. Keys in extra replace or add fields, so
// eventJson(3, {solarYear: 1990}) moves its year.
Json eventJson(int id, Json extra = Json::object())
{
    Json e{{"id", id}, {"title", "事件" + std::to_string(id)}, {"solarYear", 2026}, {"solarMonth", 3}, {"solarDay", 1}};
    for (auto &[k, v] : extra.items())
        e[k] = v;
    return e;
}

// Builds one service page whose events are numbered from firstId, e.g. page(11, 3, false) holds
// ids 11, 12 and 13 and says no page follows.
Json page(int firstId, int count, bool hasNext)
{
    Json content = Json::array();
    for (int i = 0; i < count; ++i)
        content.push_back(eventJson(firstId + i));
    return Json{{"content", content}, {"hasNext", hasNext}, {"totalElements", 99}};
}

// Lists the kind of each row from top to bottom, for comparison with lists of K row kinds.
QList<int> kinds(const PagedListModel &m)
{
    QList<int> out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.kindAt(r);
    return out;
}

// Returns the decoded value of one query item, or an empty string when the item is absent.
QString pageParam(const RecordedRequest &r, const QString &key) { return QUrlQuery(r.query).queryItemValue(key, QUrl::FullyDecoded); }

struct ListFixture
{
    TestEnv env;
    ListFixture()
    {
        env.signIn(makeUser(12, QStringLiteral("ann")), QStringLiteral("tok"));
        // Answers every auth check with the signed-in user, so no test has to queue it.
        env.server.on(kGet, QStringLiteral("/api/auth/me"), [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"id", 12}, {"username", "ann"}});
        });
    }
    // Page requests as the server recorded them, in arrival order.
    QList<RecordedRequest> pages() const { return env.server.requestsTo(kPage); }
};

// What the scripted service answers for one page request, keyed by
// "search|category|page" ("-" where the request has none).
struct PageScript
{
    int delayMs = 0;
    int firstId = 0; // 0: the request fails with 500
    int count = 0;
    bool hasNext = false;
};

// hasQueryItem tells an absent item ("-") from an empty one. A request with search=ab and page=0
// but no category gives "ab|-|0".
QString keyOf(const RecordedRequest &r)
{
    const QUrlQuery q(r.query);
    auto item = [&](const QString &k) { return q.hasQueryItem(k) ? q.queryItemValue(k, QUrl::FullyDecoded) : QStringLiteral("-"); };
    return item(QStringLiteral("search")) + QLatin1Char('|') + item(QStringLiteral("category")) + QLatin1Char('|') + item(QStringLiteral("page"));
}

// Collects event ids from item rows only, skipping the header, progress, end, empty and error
// rows.
QList<qint64> shownIds(const PagedListModel &m)
{
    QList<qint64> out;
    for (int r = 0; r < m.rowCount(); ++r) {
        if (m.kindAt(r) == PagedListModel::ItemRow)
            out << m.data(m.index(r), EventListModel::EventIdRole).toLongLong();
    }
    return out;
}

using K = PagedListModel;
using E = EventListModel;
} // namespace

class ListScreenTest : public QObject
{
    Q_OBJECT

private slots:
    // Before the first reply the model shows a header and a loading row. Ten events with hasNext
    // give 11 rows, with no trailing row. Three more with hasNext false give header + 13 + end
    // row.
    void firstPageThenFurtherPages()
    {
        ListFixture f;
        f.env.server.enqueue(kGet, kPage, ScriptedReply::json(200, page(1, 10, true)));
        f.env.server.enqueue(kGet, kPage, ScriptedReply::json(200, page(11, 3, false)));
        ListScreenState state;
        // Attached before the first reply, so every row change during loading is checked.
        QAbstractItemModelTester tester(state.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(kinds(*state.model()), (QList<int>{K::HeaderRow, K::LoadingRow}));
        QVERIFY(waitFor([&] { return !state.loading(); }));
        QCOMPARE(state.model()->rowCount(), 11);
        state.onScroll(650, 700); // within 100 px of the end
        // The page index moves to 1 as soon as the further request starts.
        QCOMPARE(state.currentPage(), 1);
        QCOMPARE(kinds(*state.model()).last(), int(K::LoadingMoreRow));
        state.loadMore(); // skipped while a page loads
        QVERIFY(waitFor([&] { return !state.loadingMore(); }));
        QCOMPARE(state.model()->rowCount(), 1 + 13 + 1);
        QCOMPARE(kinds(*state.model()).last(), int(K::EndRow));
        // Once the end row is shown, even a scroll to the very end asks for nothing.
        state.onScroll(1000, 1000);
        QCOMPARE(f.pages().size(), 2);
        // Each request carries the page index, a size of 10 and the signed-in user's id.
        QCOMPARE(f.pages()[0].target, QStringLiteral("/api/event/getActive/page?page=0&size=10&userId=12&showDailyData=false"));
        QCOMPARE(f.pages()[1].target, QStringLiteral("/api/event/getActive/page?page=1&size=10&userId=12&showDailyData=false"));
    }

    void scrollFarFromTheEndDoesNothing()
    {
        ListFixture f;
        f.env.server.enqueue(kGet, kPage, ScriptedReply::json(200, page(1, 10, true)));
        ListScreenState state;
        QVERIFY(waitFor([&] { return !state.loading(); }));
        // Scrolled to 100 of 1000, the view is 900 px from the end, far beyond the 100 px that
        // triggers a further page.
        state.onScroll(100, 1000);
        QVERIFY(!state.loadingMore());
        QCOMPARE(state.currentPage(), 0);
    }

    // Every search or category change reloads page 0, even a repeated category or a lone space.
    // One initial load plus four searches and three category changes make eight requests.
    void everyKeystrokeLoadsTheFirstPage()
    {
        ListFixture f;
        f.env.server.on(kGet, kPage, [](const RecordedRequest &) { return ScriptedReply::json(200, page(1, 2, false)); });
        ListScreenState state;
        state.onSearchChanged(QStringLiteral("生"));
        state.onSearchChanged(QStringLiteral("生日"));
        state.onSearchChanged(QStringLiteral(" "));
        state.onSearchChanged(QString());
        state.onCategoryChanged(3);
        state.onCategoryChanged(3);
        state.onCategoryChanged(0);
        QVERIFY(waitFor([&] { return f.pages().size() == 8 && !state.loading(); }));
        // The loads run side by side on their own connections: the server may
        // see them in any order, so they are compared as a set of "search|category".
        QStringList loads;
        for (const auto &r : f.pages()) {
            loads << keyOf(r).section(QLatin1Char('|'), 0, 1);
            QCOMPARE(pageParam(r, QStringLiteral("page")), QStringLiteral("0"));
        }
        loads.sort();
        // An empty search and category 0 send no item, so they look like the initial load. The
        // space is sent as it is.
        QStringList expected{"-|-", "生|-", "生日|-", " |-", "-|-", "-|3", "-|3", "-|-"};
        expected.sort();
        QCOMPARE(loads, expected);
    }

    void rowsByState_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QList<int>>("rows");
        // The rows for each reply: no events gives an empty row, and a failure gives an error row.
        // Fewer than ten events with no next page end in an end row, while hasNext true leaves no
        // trailing row.
        QTest::newRow("no events") << 200 << qs(page(1, 0, false).dump()) << QList<int>{K::HeaderRow, K::EmptyRow};
        QTest::newRow("failure") << 500 << R"({"message":"x"})" << QList<int>{K::HeaderRow, K::ErrorRow};
        QTest::newRow("fewer than 10, no more") << 200 << qs(page(1, 2, false).dump()) << QList<int>{K::HeaderRow, K::ItemRow, K::ItemRow, K::EndRow};
        QTest::newRow("more to come") << 200 << qs(page(1, 2, true).dump()) << QList<int>{K::HeaderRow, K::ItemRow, K::ItemRow};
    }
    void rowsByState()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QList<int>, rows);
        ListFixture f;
        // A text reply with a JSON content type lets one body column drive both success and
        // failure.
        f.env.server.enqueue(kGet, kPage, ScriptedReply::text(status, body.toUtf8(), "application/json"));
        QSignalSpy said(&SnackBarCenter::instance(), &SnackBarCenter::announcementRequested);
        ListScreenState state;
        QVERIFY(waitFor([&] { return !state.loading(); }));
        QCOMPARE(kinds(*state.model()), rows);
        // The error text is fixed and does not echo the service's message.
        QCOMPARE(state.errorText(), status == 200 ? QString() : QStringLiteral("加载事件失败"));
        // The error row appears in place of the list: a screen reader hears it.
        QCOMPARE(said.size(), status == 200 ? 0 : 1);
        if (status != 200)
            QCOMPARE(said[0][0].toString(), state.failureText());
    }

    void cardTexts()
    {
        ListFixture f;
        Json content = Json::array({eventJson(1, Json{{"category", 9}, {"repeatType", "WEEKLY"}, {"repeatInterval", 2},
                                                      {"status", "COMPLETED"}, {"description", "  "}, {"daysDisplayText", "已过去 9 天"}}),
                                    eventJson(2, Json{{"category", 2}, {"tag", "生日"}, {"repeatType", "DAILY"}, {"repeatInterval", 1},
                                                      {"lunarMonth", 1}, {"lunarDay", 1}, {"description", " d "}}),
                                    // Without the service's text, the days to its next day, not since 1990.
                                    eventJson(3, Json{{"solarYear", 1990}, {"solarMonth", 3}, {"solarDay", 5}, {"repeatType", "YEARLY"}})});
        f.env.server.enqueue(kGet, kPage, ScriptedReply::json(200, Json{{"content", content}, {"hasNext", false}}));
        ListScreenState state;
        QVERIFY(waitFor([&] { return !state.loading(); }));
        const PagedListModel &m = *state.model();
        // Row 0 is the header, so event n sits at row n.
        auto at = [&](int row, int role) { return m.data(m.index(row), role); };
        QCOMPARE(at(1, E::RepeatTextRole).toString(), QStringLiteral("每隔2周重复"));
        // Category 9 shows the untagged text in grey. The COMPLETED status and blank description
        // give completed = true and a hidden description. The service's days text is used as
        // given.
        QCOMPARE(at(1, E::TagTextRole).toString(), QStringLiteral("未分类"));
        QCOMPARE(at(1, E::ColorRole).value<QColor>(), QColor::fromRgba(0xFF666666));
        QCOMPARE(at(1, E::CompletedRole).toBool(), true);
        QCOMPARE(at(1, E::ShowDescriptionRole).toBool(), false);
        QCOMPARE(at(1, E::DaysTextRole).toString(), QStringLiteral("已过去 9 天"));
        QCOMPARE(at(2, E::RepeatTextRole).toString(), QStringLiteral("每隔1天重复"));
        QCOMPARE(at(2, E::TagTextRole).toString(), QStringLiteral("生日"));
        QCOMPARE(at(2, E::ColorRole).value<QColor>(), QColor::fromRgba(0xFF27AE60));
        // The lunar date text ends with a space, which the reading text below drops. The
        // description keeps its spaces here.
        QCOMPARE(at(2, E::DateTextRole).toString(), QStringLiteral("农历 · 正月初一 "));
        QCOMPARE(at(2, E::DescriptionRole).toString(), QStringLiteral(" d "));
        QCOMPARE(at(2, E::DaysTextRole).toString(), QStringLiteral("就是今天"));
        QCOMPARE(at(3, E::DaysTextRole).toString(), QStringLiteral("还有 360 天"));
        // A screen reader hears the title, then the rest of the card in one text.
        QCOMPARE(at(1, E::ReadingRole).toString(), QStringLiteral("阳历 · 3月1日 2026年，每隔2周重复，已过去 9 天，未分类，已完成"));
        QCOMPARE(at(2, E::ReadingRole).toString(), QStringLiteral("农历 · 正月初一，每隔1天重复，d，就是今天，生日"));
    }

    // A failed further page sets the page index back to 0 and keeps the 11 rows. It raises no
    // snack. The next loadMore asks for page 1 again and, with one event and no next page, shows
    // header + 11 + end row.
    void failedFurtherPageIsAskedAgain()
    {
        ListFixture f;
        f.env.server.enqueue(kGet, kPage, ScriptedReply::json(200, page(1, 10, true)));
        f.env.server.enqueue(kGet, kPage, ScriptedReply::json(500, Json{{"message", "boom"}}));
        f.env.server.enqueue(kGet, kPage, ScriptedReply::json(200, page(11, 1, false)));
        QSignalSpy snack(&SnackBarCenter::instance(), &SnackBarCenter::requested);
        ListScreenState state;
        QVERIFY(waitFor([&] { return !state.loading(); }));
        state.loadMore();
        QVERIFY(waitFor([&] { return !state.loadingMore(); }));
        QCOMPARE(state.currentPage(), 0);
        QCOMPARE(state.model()->rowCount(), 11);
        QCOMPARE(snack.size(), 0);
        state.loadMore();
        QVERIFY(waitFor([&] { return !state.loadingMore(); }));
        QCOMPARE(pageParam(f.pages()[1], QStringLiteral("page")), QStringLiteral("1"));
        QCOMPARE(pageParam(f.pages()[2], QStringLiteral("page")), QStringLiteral("1"));
        QCOMPARE(state.model()->rowCount(), 1 + 11 + 1);
    }

    // A reply that belongs to a load the user has since replaced is dropped:
    // a newer search, another category, or a reload while a further page ran.
    void repliesOfSupersededLoadsAreDropped_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<int>("lastPage");
        QTest::addColumn<QStringList>("requests");
        // The "a" reply is delayed 300 ms, so it arrives after "ab" and only event 200 shows.
        QTest::newRow("slow reply for an older search") << "search"
            << QList<qint64>{200} << 0 << QStringList{"-|-|0", "a|-|0", "ab|-|0"};
        // The old category's page 1 is delayed and dropped. Category 2 then shows 300 and 301, and
        // its own page 1 adds 310.
        QTest::newRow("further page of the previous category") << "category"
            << QList<qint64>{300, 301, 310} << 1 << QStringList{"-|-|0", "-|-|1", "-|2|0", "-|2|1"};
        // The failing page 1 arrives after the new search "x" and is dropped, so it can neither
        // reset the page index nor hide rows.
        QTest::newRow("failed further page after a reload") << "reload"
            << QList<qint64>{400, 410} << 1 << QStringList{"-|-|0", "-|-|1", "x|-|0", "x|-|1"};
    }
    void repliesOfSupersededLoadsAreDropped()
    {
        QFETCH(QString, scenario);
        QFETCH(QList<qint64>, ids);
        QFETCH(int, lastPage);
        QFETCH(QStringList, requests);
        ListFixture f;
        // Keys unlisted here get a default PageScript whose firstId of 0 makes the request fail.
        const QMap<QString, PageScript> script{
            {"-|-|0", {0, 1, 10, true}},
            {"a|-|0", {300, 100, 1, false}},
            {"ab|-|0", {0, 200, 1, false}},
            {"-|-|1", {300, scenario == QLatin1String("reload") ? 0 : 11, 10, true}},
            {"-|2|0", {0, 300, 2, true}},
            {"-|2|1", {0, 310, 1, false}},
            {"x|-|0", {0, 400, 1, true}},
            {"x|-|1", {0, 410, 1, false}},
        };
        f.env.server.on(kGet, kPage, [&](const RecordedRequest &r) {
            const PageScript p = script.value(keyOf(r));
            ScriptedReply reply = p.firstId == 0 ? ScriptedReply::json(500, Json{{"message", "boom"}})
                                                 : ScriptedReply::json(200, page(p.firstId, p.count, p.hasNext));
            reply.delayMs = p.delayMs;
            return reply;
        });
        // The wait below needs the discard log line, which proves the stale reply arrived and was
        // dropped rather than still pending.
        LogCapture log;
        ListScreenState state;
        QAbstractItemModelTester tester(state.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(waitFor([&] { return !state.loading(); }));

        if (scenario == QLatin1String("search")) {
            state.onSearchChanged(QStringLiteral("a"));
            state.onSearchChanged(QStringLiteral("ab"));
        } else {
            state.loadMore();
            // The further-page request must reach the server before the load is replaced.
            QVERIFY(waitFor([&] { return f.pages().size() == 2; }));
            if (scenario == QLatin1String("category"))
                state.onCategoryChanged(2);
            else
                state.onSearchChanged(QStringLiteral("x"));
        }
        QVERIFY(!state.loadingMore()); // the old further page no longer counts
        QVERIFY(waitFor([&] { return log.contains(QStringLiteral("丢弃过期")) && !state.loading(); }));
        // The replacing load starts again from page 0.
        QCOMPARE(state.currentPage(), 0);
        QVERIFY(!state.loadingMore());
        // Only the category and reload scenarios have a next page to load.
        if (state.hasMore()) {
            state.loadMore();
            QVERIFY(waitFor([&] { return !state.loadingMore(); }));
        }
        QCOMPARE(shownIds(*state.model()), ids);
        QCOMPARE(state.currentPage(), lastPage);
        QStringList asked;
        for (const auto &r : f.pages())
            asked << keyOf(r);
        QCOMPARE(asked, requests);
    }

    // The first page's progress or error row stands where the events were:
    // deleting one of those events must not touch rows that do not exist.
    void deleteWhileNoEventIsShown_data()
    {
        // Without failLoad the "ab" load is still held and a loading row shows. With it, "ab"
        // fails at once and an error row shows.
        QTest::addColumn<bool>("failLoad");
        QTest::addColumn<int>("shown");
        QTest::newRow("first page loading") << false << int(K::LoadingRow);
        QTest::newRow("first page failed") << true << int(K::ErrorRow);
    }
    void deleteWhileNoEventIsShown()
    {
        QFETCH(bool, failLoad);
        QFETCH(int, shown);
        ListFixture f;
        // The initial empty search shows events 1 to 3. Event 2 is then deleted while neither of
        // the later loads has put items in its place.
        f.env.server.on(kGet, kPage, [&](const RecordedRequest &r) {
            const QString search = pageParam(r, QStringLiteral("search"));
            ScriptedReply reply = ScriptedReply::json(200, page(1, 3, false));
            if (search == QLatin1String("a")) { // the earlier keystroke: answers late, superseded
                reply = ScriptedReply::json(200, page(50, 1, false));
                reply.held = true;
            } else if (search == QLatin1String("ab")) {
                reply = failLoad ? ScriptedReply::json(500, Json{{"message", "x"}}) : ScriptedReply::json(200, page(60, 2, false));
                reply.held = !failLoad; // answers after the deletion
            }
            return reply;
        });
        f.env.server.enqueue(QStringLiteral("DELETE"), QStringLiteral("/api/event/delete/2"), ScriptedReply::json(200, Json{{"message", "ok"}}));
        ListScreenState state;
        QAbstractItemModelTester tester(state.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy closed(&state, &ListScreenState::deleteDialogClosed);
        QVERIFY(waitFor([&] { return !state.loading(); }));
        state.onSearchChanged(QStringLiteral("a"));
        state.onSearchChanged(QStringLiteral("ab")); // two quick keystrokes
        // Both keystroke replies are held, or only "a" when "ab" fails at once.
        QVERIFY(waitFor([&] { return f.env.server.heldCount(kGet, kPage) == (failLoad ? 1 : 2); }));
        if (failLoad)
            QVERIFY(waitFor([&] { return !state.loading(); }));
        state.deleteEvent(2);
        QVERIFY(waitFor([&] { return closed.size() == 1; }));
        QCOMPARE(kinds(*state.model()), (QList<int>{K::HeaderRow, shown}));
        // Releases held replies one at a time. release returns false once none are left.
        while (f.env.server.release(kGet, kPage)) {
        }
        QVERIFY(waitForNetworkIdle());
        if (!failLoad)
            QCOMPARE(shownIds(*state.model()), (QList<qint64>{60, 61}));
        QVERIFY(!state.loading());
    }

    // No further page is asked for while the first page loads or after it failed.
    void noFurtherPageBeforeTheFirstIsShown()
    {
        ListFixture f;
        ScriptedReply slow = ScriptedReply::json(200, page(1, 10, true));
        slow.delayMs = 100;
        f.env.server.enqueue(kGet, kPage, slow);
        f.env.server.enqueue(kGet, kPage, ScriptedReply::json(500, Json{{"message", "x"}}));
        ListScreenState state;
        // A scroll during the 100 ms first load starts no further page. Neither does one after the
        // search "q" failed.
        state.onScroll(0, 0);
        QVERIFY(!state.loadingMore());
        QVERIFY(waitFor([&] { return !state.loading(); }));
        state.onSearchChanged(QStringLiteral("q"));
        QVERIFY(waitFor([&] { return !state.loading(); }));
        QCOMPARE(state.errorText(), QStringLiteral("加载事件失败"));
        state.onScroll(0, 0);
        QVERIFY(!state.loadingMore());
        QCOMPARE(f.pages().size(), 2);
    }

    void deleteOutcomes()
    {
        ListFixture f;
        f.env.server.enqueue(kGet, kPage, ScriptedReply::json(200, page(1, 2, false)));
        f.env.server.enqueue(QStringLiteral("DELETE"), QStringLiteral("/api/event/delete/1"), ScriptedReply::json(500, Json{{"message", "x"}}));
        f.env.server.enqueue(QStringLiteral("DELETE"), QStringLiteral("/api/event/delete/1"), ScriptedReply::json(200, Json{{"message", "ok"}}));
        f.env.server.enqueue(QStringLiteral("DELETE"), QStringLiteral("/api/event/delete/2"), ScriptedReply::json(200, Json{{"message", "ok"}}));
        QSignalSpy snack(&SnackBarCenter::instance(), &SnackBarCenter::requested);
        ListScreenState state;
        QAbstractItemModelTester tester(state.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy asked(&state, &ListScreenState::deleteConfirmationRequested);
        QSignalSpy closed(&state, &ListScreenState::deleteDialogClosed);
        QVERIFY(waitFor([&] { return !state.loading(); }));

        // requestDelete only asks for confirmation, and the first DELETE, which fails, is answered
        // to the deleteEvent call that follows.
        state.requestDelete(1);
        QCOMPARE(asked.size(), 1);
        state.deleteEvent(1);
        QVERIFY(waitFor([&] { return closed.size() == 1; }));
        QCOMPARE(snack.last()[0].toString(), QStringLiteral("删除失败，请重试"));
        QCOMPARE(snack.last()[2].toInt(), 4000);
        // After the failure nothing is removed: header, two events and the end row.
        QCOMPARE(state.model()->rowCount(), 4);

        state.deleteEvent(1);
        QVERIFY(waitFor([&] { return closed.size() == 2; }));
        QCOMPARE(snack.last()[0].toString(), QStringLiteral("删除成功"));
        QCOMPARE(snack.last()[2].toInt(), 1000);
        // A successful delete removes the row locally, with a 1000 ms success snack.
        QCOMPARE(kinds(*state.model()), (QList<int>{K::HeaderRow, K::ItemRow, K::EndRow}));

        state.deleteEvent(2);
        QVERIFY(waitFor([&] { return closed.size() == 3; }));
        // Deleting the last event leaves the empty row, and no page is reloaded.
        QCOMPARE(kinds(*state.model()), (QList<int>{K::HeaderRow, K::EmptyRow}));
        QCOMPARE(f.pages().size(), 1); // nothing reloaded
    }

    void editorResultDecidesTheReload_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("message");
        // A saved edit reloads and shows the edit snack. A saved add reloads without a snack. A
        // false or missing result reloads nothing.
        QTest::newRow("edit saved") << "edit" << QVariant(true) << 2 << QStringLiteral("事件编辑成功");
        QTest::newRow("edit back") << "edit" << QVariant(false) << 1 << QString();
        QTest::newRow("edit closed without result") << "edit" << QVariant() << 1 << QString();
        QTest::newRow("add saved") << "add" << QVariant(true) << 2 << QString();
        QTest::newRow("add back") << "add" << QVariant() << 1 << QString();
    }
    void editorResultDecidesTheReload()
    {
        QFETCH(QString, action);
        QFETCH(QVariant, result);
        QFETCH(int, pages);
        QFETCH(QString, message);
        ListFixture f;
        f.env.server.on(kGet, kPage, [](const RecordedRequest &) { return ScriptedReply::json(200, page(1, 2, false)); });
        QSignalSpy snack(&SnackBarCenter::instance(), &SnackBarCenter::requested);
        ListScreenState state;
        QSignalSpy focus(&state, &ListScreenState::searchFocusCleared);
        QVERIFY(waitFor([&] { return !state.loading(); }));
        if (action == QLatin1String("edit"))
            state.editEvent(2);
        else
            state.addEvent();
        // Opening either editor clears the search focus once and pushes a single route.
        QCOMPARE(focus.size(), 1);
        QCOMPARE(f.env.navigator.routes(), QStringList({action == QLatin1String("edit") ? QStringLiteral("EditEvent") : QStringLiteral("AddEvent")}));
        if (action == QLatin1String("edit")) // the edit form gets the event as loaded
            QCOMPARE(f.env.navigator.topProps().value(QStringLiteral("event")).value<Event>().title, QStringLiteral("事件2"));
        f.env.navigator.pop(result);
        QVERIFY(waitFor([&] { return f.pages().size() == pages && !state.loading(); }));
        // Extra time so an unwanted late reload would still be counted.
        QTest::qWait(50);
        QCOMPARE(f.pages().size(), pages);
        QCOMPARE(snack.isEmpty() ? QString() : snack.last()[0].toString(), message);
    }

    void detailAndNewsOpenWithoutReload()
    {
        ListFixture f;
        f.env.server.enqueue(kGet, kPage, ScriptedReply::json(200, page(5, 1, false)));
        ListScreenState state;
        QVERIFY(waitFor([&] { return !state.loading(); }));
        state.showEventDetail(5);
        // The detail route gets the event as loaded, and neither route reloads the list.
        QCOMPARE(f.env.navigator.topProps().value(QStringLiteral("event")).value<Event>().title, QStringLiteral("事件5"));
        state.openNews();
        QCOMPARE(f.env.navigator.routes(), QStringList({QStringLiteral("EventDetail"), QStringLiteral("NewsList")}));
    }

    // Two screens are closed with requests still held. The first has only its first page open. The
    // second has its further page and a delete open. Releasing everything afterwards must be
    // harmless, and only three page requests are ever made.
    void screenClosedWhileAPageLoads()
    {
        ListFixture f;
        ScriptedReply late = ScriptedReply::json(200, page(1, 10, true));
        late.held = true;
        f.env.server.on(kGet, kPage, [late](const RecordedRequest &) { return late; });
        f.env.server.on(QStringLiteral("DELETE"), QStringLiteral("/api/event/delete/1"), [](const RecordedRequest &) {
            ScriptedReply r = ScriptedReply::json(200, Json{{"message", "ok"}});
            r.held = true;
            return r;
        });
        {
            ListScreenState state;
            QVERIFY(waitFor([&] { return f.env.server.heldCount(kGet, kPage) == 1; }));
        }
        {
            ListScreenState state;
            QVERIFY(waitFor([&] { return f.env.server.heldCount(kGet, kPage) == 2; }));
            // Index 1 picks this screen's first page. The held reply at index 0 belongs to the
            // screen already closed.
            QVERIFY(f.env.server.release(kGet, kPage, 1)); // this screen's first page
            QVERIFY(waitFor([&] { return !state.loading(); }));
            state.loadMore();
            state.deleteEvent(1);
            // The old screen's first page and this screen's further page are both held, along with
            // the delete.
            QVERIFY(waitFor([&] { return f.env.server.heldCount(kGet, kPage) == 2 && f.env.server.heldCount(QStringLiteral("DELETE"), QStringLiteral("/api/event/delete/1")) == 1; }));
        }
        // Every answer reaches a closed screen.
        while (f.env.server.release(kGet, kPage) || f.env.server.release(QStringLiteral("DELETE"), QStringLiteral("/api/event/delete/1"))) {
        }
        QVERIFY(waitForNetworkIdle());
        QCOMPARE(f.pages().size(), 3);
    }
};

QTEST_MAIN(ListScreenTest)
#include "tst_list_screen.moc"
