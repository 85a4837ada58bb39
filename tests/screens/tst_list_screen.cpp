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

Json eventJson(int id, Json extra = Json::object())
{
    Json e{{"id", id}, {"title", "事件" + std::to_string(id)}, {"solarYear", 2026}, {"solarMonth", 3}, {"solarDay", 1}};
    for (auto &[k, v] : extra.items())
        e[k] = v;
    return e;
}

Json page(int firstId, int count, bool hasNext)
{
    Json content = Json::array();
    for (int i = 0; i < count; ++i)
        content.push_back(eventJson(firstId + i));
    return Json{{"content", content}, {"hasNext", hasNext}, {"totalElements", 99}};
}

QList<int> kinds(const EventListModel &m)
{
    QList<int> out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.kindAt(r);
    return out;
}

QString pageParam(const RecordedRequest &r, const QString &key) { return QUrlQuery(r.query).queryItemValue(key, QUrl::FullyDecoded); }

struct ListFixture
{
    TestEnv env;
    ListFixture()
    {
        env.signIn(makeUser(12, QStringLiteral("ann")), QStringLiteral("tok"));
        env.server.on(kGet, QStringLiteral("/api/auth/me"), [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"id", 12}, {"username", "ann"}});
        });
    }
    QList<RecordedRequest> pages() const { return env.server.requestsTo(kPage); }
};

using K = EventListModel;
} // namespace

class ListScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void firstPageThenFurtherPages()
    {
        ListFixture f;
        f.env.server.enqueue(kGet, kPage, ScriptedReply::json(200, page(1, 10, true)));
        f.env.server.enqueue(kGet, kPage, ScriptedReply::json(200, page(11, 3, false)));
        ListScreenState state;
        QAbstractItemModelTester tester(state.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(kinds(*state.model()), (QList<int>{K::SearchRow, K::ProgressRow}));
        QVERIFY(waitFor([&] { return !state.loading(); }));
        QCOMPARE(state.model()->rowCount(), 11);
        state.onScroll(650, 700); // within 100 px of the end
        QCOMPARE(state.currentPage(), 1);
        QCOMPARE(kinds(*state.model()).last(), int(K::LoadingMoreRow));
        state.loadMore(); // skipped while a page loads
        QVERIFY(waitFor([&] { return !state.loadingMore(); }));
        QCOMPARE(state.model()->rowCount(), 1 + 13 + 1);
        QCOMPARE(kinds(*state.model()).last(), int(K::EndRow));
        state.onScroll(1000, 1000);
        QCOMPARE(f.pages().size(), 2);
        QCOMPARE(f.pages()[0].target, QStringLiteral("/api/event/getActive/page?page=0&size=10&userId=12&showDailyData=false"));
        QCOMPARE(f.pages()[1].target, QStringLiteral("/api/event/getActive/page?page=1&size=10&userId=12&showDailyData=false"));
    }

    void scrollFarFromTheEndDoesNothing()
    {
        ListFixture f;
        f.env.server.enqueue(kGet, kPage, ScriptedReply::json(200, page(1, 10, true)));
        ListScreenState state;
        QVERIFY(waitFor([&] { return !state.loading(); }));
        state.onScroll(100, 1000);
        QVERIFY(!state.loadingMore());
        QCOMPARE(state.currentPage(), 0);
    }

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
        QStringList searches;
        QStringList categories;
        for (const auto &r : f.pages()) {
            searches << (QUrlQuery(r.query).hasQueryItem(QStringLiteral("search")) ? pageParam(r, QStringLiteral("search")) : QStringLiteral("-"));
            categories << (QUrlQuery(r.query).hasQueryItem(QStringLiteral("category")) ? pageParam(r, QStringLiteral("category")) : QStringLiteral("-"));
            QCOMPARE(pageParam(r, QStringLiteral("page")), QStringLiteral("0"));
        }
        QCOMPARE(searches, QStringList({"-", "生", "生日", " ", "-", "-", "-", "-"}));
        QCOMPARE(categories, QStringList({"-", "-", "-", "-", "-", "3", "3", "-"}));
    }

    void rowsByState_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("no events") << 200 << qs(page(1, 0, false).dump()) << QList<int>{K::SearchRow, K::EmptyRow};
        QTest::newRow("failure") << 500 << R"({"message":"x"})" << QList<int>{K::SearchRow, K::ErrorRow};
        QTest::newRow("fewer than 10, no more") << 200 << qs(page(1, 2, false).dump()) << QList<int>{K::SearchRow, K::EventRow, K::EventRow, K::EndRow};
        QTest::newRow("more to come") << 200 << qs(page(1, 2, true).dump()) << QList<int>{K::SearchRow, K::EventRow, K::EventRow};
    }
    void rowsByState()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QList<int>, rows);
        ListFixture f;
        f.env.server.enqueue(kGet, kPage, ScriptedReply::text(status, body.toUtf8(), "application/json"));
        ListScreenState state;
        QVERIFY(waitFor([&] { return !state.loading(); }));
        QCOMPARE(kinds(*state.model()), rows);
        QCOMPARE(state.errorText(), status == 200 ? QString() : QStringLiteral("加载事件失败"));
    }

    void cardTexts()
    {
        ListFixture f;
        Json content = Json::array({eventJson(1, Json{{"category", 9}, {"repeatType", "WEEKLY"}, {"repeatInterval", 2},
                                                      {"status", "COMPLETED"}, {"description", "  "}, {"daysDisplayText", "已过去 9 天"}}),
                                    eventJson(2, Json{{"category", 2}, {"tag", "生日"}, {"repeatType", "DAILY"}, {"repeatInterval", 1},
                                                      {"lunarMonth", 1}, {"lunarDay", 1}, {"description", " d "}})});
        f.env.server.enqueue(kGet, kPage, ScriptedReply::json(200, Json{{"content", content}, {"hasNext", false}}));
        ListScreenState state;
        QVERIFY(waitFor([&] { return !state.loading(); }));
        const EventListModel &m = *state.model();
        auto at = [&](int row, int role) { return m.data(m.index(row), role); };
        QCOMPARE(at(1, K::RepeatTextRole).toString(), QStringLiteral("每隔2周重复"));
        QCOMPARE(at(1, K::TagTextRole).toString(), QStringLiteral("未分类"));
        QCOMPARE(at(1, K::ColorRole).value<QColor>(), QColor::fromRgba(0xFF666666));
        QCOMPARE(at(1, K::CompletedRole).toBool(), true);
        QCOMPARE(at(1, K::ShowDescriptionRole).toBool(), false);
        QCOMPARE(at(1, K::DaysTextRole).toString(), QStringLiteral("已过去 9 天"));
        QCOMPARE(at(2, K::RepeatTextRole).toString(), QStringLiteral("每隔1天重复"));
        QCOMPARE(at(2, K::TagTextRole).toString(), QStringLiteral("生日"));
        QCOMPARE(at(2, K::ColorRole).value<QColor>(), QColor::fromRgba(0xFF27AE60));
        QCOMPARE(at(2, K::DateTextRole).toString(), QStringLiteral("农历 · 正月初一 "));
        QCOMPARE(at(2, K::DescriptionRole).toString(), QStringLiteral(" d "));
        QCOMPARE(at(2, K::DaysTextRole).toString(), QStringLiteral("还有 9 天"));
    }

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

        state.requestDelete(1);
        QCOMPARE(asked.size(), 1);
        state.deleteEvent(1);
        QVERIFY(waitFor([&] { return closed.size() == 1; }));
        QCOMPARE(snack.last()[0].toString(), QStringLiteral("删除失败，请重试"));
        QCOMPARE(snack.last()[2].toInt(), 4000);
        QCOMPARE(state.model()->rowCount(), 4);

        state.deleteEvent(1);
        QVERIFY(waitFor([&] { return closed.size() == 2; }));
        QCOMPARE(snack.last()[0].toString(), QStringLiteral("删除成功"));
        QCOMPARE(snack.last()[2].toInt(), 1000);
        QCOMPARE(kinds(*state.model()), (QList<int>{K::SearchRow, K::EventRow, K::EndRow}));

        state.deleteEvent(2);
        QVERIFY(waitFor([&] { return closed.size() == 3; }));
        QCOMPARE(kinds(*state.model()), (QList<int>{K::SearchRow, K::EmptyRow}));
        QCOMPARE(f.pages().size(), 1); // nothing reloaded
    }

    void editorResultDecidesTheReload_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("message");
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
        QCOMPARE(focus.size(), 1);
        QCOMPARE(f.env.navigator.routes(), QStringList({action == QLatin1String("edit") ? QStringLiteral("EditEvent") : QStringLiteral("AddEvent")}));
        if (action == QLatin1String("edit")) // the edit form gets the event as loaded
            QCOMPARE(f.env.navigator.topProps().value(QStringLiteral("event")).value<Event>().title, QStringLiteral("事件2"));
        f.env.navigator.pop(result);
        QVERIFY(waitFor([&] { return f.pages().size() == pages && !state.loading(); }));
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
        QCOMPARE(f.env.navigator.topProps().value(QStringLiteral("event")).value<Event>().title, QStringLiteral("事件5"));
        state.openNews();
        QCOMPARE(f.env.navigator.routes(), QStringList({QStringLiteral("EventDetail"), QStringLiteral("NewsList")}));
    }

    void screenClosedWhileAPageLoads()
    {
        ListFixture f;
        ScriptedReply slow = ScriptedReply::json(200, page(1, 10, true));
        slow.delayMs = 80;
        f.env.server.on(kGet, kPage, [slow](const RecordedRequest &) { return slow; });
        {
            ListScreenState state;
            QVERIFY(waitFor([&] { return f.pages().size() == 1; }));
        }
        {
            ListScreenState state;
            QVERIFY(waitFor([&] { return !state.loading(); }));
            state.loadMore();
            state.deleteEvent(1);
        }
        QVERIFY(waitFor([&] { return f.pages().size() == 3; }));
        QTest::qWait(200);
    }
};

QTEST_MAIN(ListScreenTest)
#include "tst_list_screen.moc"
