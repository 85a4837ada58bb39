/*
 * Exercises ApiService's event, calendar, reminder-record and account calls against a scripted
 * local server owned by TestEnv. The checks cover the exact request targets and bodies sent, and
 * how each reply becomes a value or a wrapped failure text. Each test builds its own TestEnv and
 * signs a user in. It then scripts replies with enqueue, which the tests consume in order, or with
 * on, a handler. Finally it drives the asynchronous call to completion with awaitBlocking or
 * failureOf and inspects what the server recorded. Cases include token refresh after 401, dropped
 * connections, redirects to another origin, a stalled server and malformed bodies.
 */
#include "ApiService.h"
#include "Error.h"
#include "TestSupport.h"

#include <QTest>

namespace {
const QString kGet = QStringLiteral("GET");
// Path only; the recorded target of a page request adds its query string, which pageAddresses
// compares in full.
const QString kPage = QStringLiteral("/api/event/getActive/page");
const QString kMe = QStringLiteral("/api/auth/me");
const QString kRefresh = QStringLiteral("/api/auth/refresh");

// Minimal event object with an integer id and a title built from it; onePageFailsWithOneBadEvent
// contrasts it with an id sent as a string.
Json eventJson(int id) { return Json{{"id", id}, {"title", "事件" + std::to_string(id)}}; }
// Bare JSON array of n events with ids 1 to n, e.g. eventList(3) gives ids 1, 2, 3; n = 0 gives an
// empty array.
Json eventList(int n)
{
    Json list = Json::array();
    for (int i = 1; i <= n; ++i)
        list.push_back(eventJson(i));
    return list;
}


// A signed-in session whose "me" answers the given id.
void signedIn(TestEnv &env, qint64 meId = 12)
{
    env.signIn(makeUser(meId, QStringLiteral("ann")), QStringLiteral("tok"));
    // The id answered by "me" matches the signed-in user, so page requests carry userId=12 by
    // default, as the expected targets show.
    env.server.on(kGet, kMe, [meId](const RecordedRequest &) { return ScriptedReply::json(200, Json{{"id", meId}, {"username", "ann"}}); });
}
} // namespace

// Each private slot is a test; a slot ending in _data fills the table for the slot of the same
// name, which QTest runs once per row.
class EndpointsTest : public QObject
{
    Q_OBJECT

private slots:
    void pageAddresses_data()
    {
        QTest::addColumn<QVariant>("category");
        QTest::addColumn<int>("page");
        QTest::addColumn<QVariant>("search");
        QTest::addColumn<QString>("target");
        // The search is sent percent-encoded as UTF-8, with space, & and # becoming %20, %26 and
        // %23 so they cannot split the query; parameters keep the order page, size, userId,
        // search, category, showDailyData.
        QTest::newRow("category 3 and a Chinese search")
            << QVariant(3) << 2 << QVariant(QStringLiteral("生日 & #1"))
            << "/api/event/getActive/page?page=2&size=10&userId=12&search=%E7%94%9F%E6%97%A5%20%26%20%231&category=3&showDailyData=false";
        QTest::newRow("no search, no category") << QVariant() << 0 << QVariant()
                                                << "/api/event/getActive/page?page=0&size=10&userId=12&showDailyData=false";
        // QVariant(QString()) is valid, so an optional holding an empty string reaches the
        // service, which leaves search out; the next row's two spaces are kept and sent.
        QTest::newRow("empty search is not sent") << QVariant() << 0 << QVariant(QString())
                                                  << "/api/event/getActive/page?page=0&size=10&userId=12&showDailyData=false";
        QTest::newRow("blank search is sent") << QVariant() << 0 << QVariant(QStringLiteral("  "))
                                              << "/api/event/getActive/page?page=0&size=10&userId=12&search=%20%20&showDailyData=false";
    }
    void pageAddresses()
    {
        QFETCH(QVariant, category);
        QFETCH(int, page);
        QFETCH(QVariant, search);
        QFETCH(QString, target);
        TestEnv env;
        signedIn(env);
        env.server.enqueue(kGet, kPage, ScriptedReply::json(200, Json{{"content", Json::array()}}));
        // An invalid QVariant maps to std::nullopt, letting one table row express an argument that
        // is not passed.
        awaitBlocking(ApiService::getActiveEventsWithPagination(
            category.isValid() ? std::optional(category.toInt()) : std::nullopt, page,
            search.isValid() ? std::optional(search.toString()) : std::nullopt));
        QCOMPARE(env.server.requestsTo(kPage).constFirst().target, target);
    }

    void pageAnswers_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("hasNext");
        QTest::addColumn<qint64>("total");
        // In the object form, content, hasNext and totalElements are read as given.
        QTest::newRow("object") << qs(Json{{"content", eventList(3)}, {"hasNext", true}, {"totalElements", 23}}.dump()) << 3 << true << qint64(23);
        // Missing paging keys default to hasNext false and a total of 0.
        QTest::newRow("object without paging keys") << qs(Json{{"content", eventList(2)}}.dump()) << 2 << false << qint64(0);
        // A bare array has no paging keys. The expected total is its length, and hasNext is true
        // only when the array fills the size of 10 sent in the query: 10 items give true and 9
        // give false.
        QTest::newRow("bare list of 10") << qs(eventList(10).dump()) << 10 << true << qint64(10);
        QTest::newRow("bare list of 9") << qs(eventList(9).dump()) << 9 << false << qint64(9);
        // An object without content and a plain number both yield an empty page rather than a
        // failure.
        QTest::newRow("object without content") << R"({"events":[]})" << 0 << false << qint64(0);
        QTest::newRow("number") << "5" << 0 << false << qint64(0);
    }
    void pageAnswers()
    {
        QFETCH(QString, body);
        QFETCH(int, count);
        QFETCH(bool, hasNext);
        QFETCH(qint64, total);
        TestEnv env;
        signedIn(env);
        // text() serves the body verbatim, so non-object JSON such as a bare number can be
        // returned.
        env.server.enqueue(kGet, kPage, ScriptedReply::text(200, body.toUtf8(), "application/json"));
        const EventPage p = awaitBlocking(ApiService::getActiveEventsWithPagination(std::nullopt, 0, std::nullopt)).value;
        QCOMPARE(int(p.events.size()), count);
        QCOMPARE(p.hasNext, hasNext);
        QCOMPARE(p.totalElements, total);
    }

    void pageRefusesABadUserId_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::newRow("mobile number") << qint64(13800138000);
        QTest::newRow("no id anywhere") << qint64(0);
    }
    void pageRefusesABadUserId()
    {
        QFETCH(qint64, id);
        TestEnv env;
        // Sign in with the bad id and let "me" answer the same id, so neither source offers a
        // usable id.
        env.signIn(makeUser(id, QString()), QStringLiteral("tok"));
        env.server.on(kGet, kMe, [id](const RecordedRequest &) { return ScriptedReply::json(200, Json{{"id", id}}); });
        QCOMPARE(failureOf(ApiService::getActiveEventsWithPagination(std::nullopt, 0, std::nullopt)),
                 QStringLiteral("Exception: 获取事件列表失败: Exception: 用户信息异常，请重新登录"));
        // No request reached the page path, so the refusal happens before anything is sent.
        QCOMPARE(env.server.countTo(kPage), 0);
    }

    void onePageFailsWithOneBadEvent()
    {
        TestEnv env;
        signedIn(env);
        // One event with a string id fails the whole page with a TypeError text instead of
        // dropping just that event.
        env.server.enqueue(kGet, kPage, ScriptedReply::json(200, Json::array({eventJson(1), Json{{"id", "2"}}})));
        QVERIFY(failureOf(ApiService::getActiveEventsWithPagination(std::nullopt, 0, std::nullopt))
                    .startsWith(QStringLiteral("Exception: 获取事件列表失败: TypeError")));
    }

    void updateIsRetriedAfter401CreateIsNot()
    {
        TestEnv env;
        signedIn(env);
        // Refresh answers the new token tok2 each time it is asked.
        env.server.on(QStringLiteral("POST"), kRefresh, [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"token", "tok2"}, {"expiresIn", 86400}});
        });
        // The first PUT is answered 401 and the second 200, so the update only succeeds if it is
        // resent after the refresh.
        env.server.enqueue(QStringLiteral("PUT"), QStringLiteral("/api/event/update/5"), ScriptedReply::json(401, Json::object()));
        env.server.enqueue(QStringLiteral("PUT"), QStringLiteral("/api/event/update/5"), ScriptedReply::json(200, eventJson(5)));
        const Json body{{"title", "t"}, {"description", nullptr}};
        const Event updated = awaitBlocking(ApiService::updateEvent(5, body));
        QCOMPARE(updated.id, qint64(5));
        const auto puts = env.server.requestsTo(QStringLiteral("/api/event/update/5"));
        QCOMPARE(puts.size(), 2);
        // The resent body is byte-identical, keeping the explicit null for description, and
        // carries the refreshed token.
        QCOMPARE(puts[1].body, QByteArray(R"({"title":"t","description":null})"));
        QCOMPARE(puts[1].header(QStringLiteral("authorization")), QStringLiteral("Bearer tok2"));

        // Create also gets a 401 but must fail without refresh or resend: one create request, and
        // the refresh count stays at the 1 caused by the update.
        env.server.enqueue(QStringLiteral("POST"), QStringLiteral("/api/event/create"), ScriptedReply::json(401, Json::object()));
        QCOMPARE(failureOf(ApiService::createEventFull(body)),
                 QStringLiteral("Exception: 创建事件失败: Exception: Token已过期，请重新登录"));
        QCOMPARE(env.server.countTo(QStringLiteral("/api/event/create")), 1);
        QCOMPARE(env.server.countTo(kRefresh), 1);
    }

    void singleEventOperations()
    {
        TestEnv env;
        signedIn(env);
        env.server.enqueue(kGet, QStringLiteral("/api/event/get/9"), ScriptedReply::json(200, eventJson(9)));
        // Two queued answers for the same path are consumed in order: 200 for the first call, 403
        // for the second.
        env.server.enqueue(kGet, QStringLiteral("/api/event/get/9"), ScriptedReply::json(403, Json::object()));
        QCOMPARE(awaitBlocking(ApiService::getEventById(9)).value.id, qint64(9));
        QCOMPARE(failureOf(ApiService::getEventById(9)), QStringLiteral("Exception: 获取事件详情失败: Exception: 没有权限执行此操作"));
    }

    void deleteAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("outcome");
        // The event is gone whatever a success answer carries: the value is not used.
        QTest::newRow("200 with JSON") << 200 << R"({"ok":true})" << "no failure";
        QTest::newRow("200 empty") << 200 << "" << "no failure";
        QTest::newRow("204 empty") << 204 << "" << "no failure";
        // A non-JSON body on 200 also succeeds, so for these rows the status alone decides
        // success.
        QTest::newRow("200 not JSON") << 200 << "deleted" << "no failure";
        // On error the server's message field becomes the failure text; without one, a generic
        // text with the status code is used, as the 500 row shows.
        QTest::newRow("404 with message") << 404 << R"({"message":"事件不存在"})" << "Exception: 删除事件失败: Exception: 事件不存在";
        QTest::newRow("500 empty") << 500 << "" << "Exception: 删除事件失败: Exception: 请求失败: 500";
    }
    void deleteAnswers()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, outcome);
        TestEnv env;
        signedIn(env);
        env.server.enqueue(QStringLiteral("DELETE"), QStringLiteral("/api/event/delete/9"),
                           ScriptedReply::text(status, body.toUtf8(), "application/json"));
        QCOMPARE(failureOf(ApiService::deleteEvent(9)), outcome);
    }

    void accountDeletionAnsweredWithoutBody()
    {
        TestEnv env;
        signedIn(env);
        // Account deletion must treat both 200 with an empty body and 204 as success.
        env.server.enqueue(QStringLiteral("DELETE"), QStringLiteral("/api/auth/account"), ScriptedReply::text(200, ""));
        env.server.enqueue(QStringLiteral("DELETE"), QStringLiteral("/api/auth/account"), ScriptedReply::text(204, ""));
        QCOMPARE(failureOf(ApiService::deleteAccount()), QStringLiteral("no failure"));
        QCOMPARE(failureOf(ApiService::deleteAccount()), QStringLiteral("no failure"));
    }

    void droppedConnectionSendsAChangeOnce_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("create") << "create" << "POST" << "/api/event/create" << "Exception: 创建事件失败: ClientException: ";
        QTest::newRow("update") << "update" << "PUT" << "/api/event/update/9" << "Exception: 更新事件失败: ClientException: ";
        QTest::newRow("delete") << "delete" << "DELETE" << "/api/event/delete/9" << "Exception: 删除事件失败: ClientException: ";
    }
    void droppedConnectionSendsAChangeOnce()
    {
        QFETCH(QString, op);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, prefix);
        TestEnv env;
        signedIn(env);
        // A default ScriptedReply with hangUp set closes the connection without answering.
        ScriptedReply cut;
        cut.hangUp = true;
        // on() answers every request, so a resent change would be recorded and push countTo above
        // 1.
        env.server.on(method, path, [cut](const RecordedRequest &) { return cut; });
        QString failure;
        if (op == QLatin1String("create"))
            failure = failureOf(ApiService::createEventFull(Json{{"title", "生日"}}));
        else if (op == QLatin1String("update"))
            failure = failureOf(ApiService::updateEvent(9, Json{{"title", "生日"}}));
        else
            failure = failureOf(ApiService::deleteEvent(9));
        QVERIFY2(failure.startsWith(prefix), qPrintable(failure));
        // Exactly one request: a change is not resent after the connection drops.
        QCOMPARE(env.server.countTo(path), 1);
    }

    // A host that redirects to another origin: nothing is sent there, neither
    // the Authorization header nor a body; the call fails like a lost connection.
    void redirectsAreRefused_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("GET, 307") << "get" << "GET" << "/api/event/get/9" << 307;
        QTest::newRow("GET, 301") << "get" << "GET" << "/api/event/get/9" << 301;
        QTest::newRow("POST, 307") << "create" << "POST" << "/api/event/create" << 307;
        QTest::newRow("POST, 303") << "create" << "POST" << "/api/event/create" << 303;
        QTest::newRow("PUT, 308") << "update" << "PUT" << "/api/event/update/9" << 308;
        QTest::newRow("DELETE, 302") << "delete" << "DELETE" << "/api/event/delete/9" << 302;
        QTest::newRow("the session's own GET, 307") << "me" << "GET" << "/api/auth/me" << 307;
        QTest::newRow("content host, 302") << "articles" << "GET" << "/api/index/articleList/" << 302;
    }
    void redirectsAreRefused()
    {
        QFETCH(QString, op);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        TestEnv env;
        env.signIn(makeUser(12, QStringLiteral("ann")), QStringLiteral("tok"));
        // A second scripted server provides a different origin to redirect to; it must end with no
        // recorded requests.
        ScriptedServer elsewhere;
        const QByteArray target = (elsewhere.baseUrl() + path).toUtf8();
        env.server.on(method, path, [status, target](const RecordedRequest &) {
            ScriptedReply r = ScriptedReply::json(status, Json::object());
            // Location points at the same path on the other server.
            r.headers.append({"Location", target});
            return r;
        });
        QString failure;
        if (op == QLatin1String("get"))
            failure = failureOf(ApiService::getEventById(9));
        else if (op == QLatin1String("create"))
            failure = failureOf(ApiService::createEventFull(Json{{"title", "生日"}}));
        else if (op == QLatin1String("update"))
            failure = failureOf(ApiService::updateEvent(9, Json{{"title", "生日"}}));
        else if (op == QLatin1String("delete"))
            failure = failureOf(ApiService::deleteEvent(9));
        else if (op == QLatin1String("articles"))
            failure = failureOf(ApiService::getArticleList(2, 1));
        else
            awaitBlocking(env.auth->refreshUserInfo()); // never raises; keeps the user
        QCOMPARE(elsewhere.requests().size(), 0);
        QCOMPARE(env.server.countTo(path), 1);
        // The "me" call gives no failure text, so only the other operations check the redirect
        // message, which includes the status code.
        if (op != QLatin1String("me"))
            QVERIFY2(failure.contains(QStringLiteral("ClientException: Redirect refused (HTTP %1), uri=").arg(status)), qPrintable(failure));
        // A refused redirect must not sign the user out, including one on the session's own "me"
        // request.
        QVERIFY(env.auth->isSignedIn());
    }

    void stalledServerEndsInANetworkError()
    {
        TestEnv env;
        signedIn(env);
        // The timeout is set on the shared client, so it is restored right after the call and
        // before any check, keeping later tests on the default even when this one fails.
        HttpClient::shared().setDefaultTimeout(std::chrono::milliseconds(100));
        ScriptedReply stalled = ScriptedReply::json(200, Json{{"content", Json::array()}});
        // The reply is delayed 2000 ms against a 100 ms timeout, so the call must end in a
        // ClientException instead of waiting for the body.
        stalled.delayMs = 2000;
        env.server.enqueue(kGet, kPage, stalled);
        const QString failure = failureOf(ApiService::getActiveEventsWithPagination(std::nullopt, 0, std::nullopt));
        HttpClient::shared().setDefaultTimeout(HttpClient::kDefaultTimeout);
        QVERIFY2(failure.startsWith(QStringLiteral("Exception: 获取事件列表失败: ClientException: ")), qPrintable(failure));
    }

    void calendarNeverRaises_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("days");
        // Only a days array of integers counts; null, a missing key, text entries, a 500 and a
        // non-JSON body all give an empty list rather than a failure.
        QTest::newRow("days") << 200 << R"({"days":[1,15,31],"month":3,"year":2026})" << 3;
        QTest::newRow("days null") << 200 << R"({"days":null})" << 0;
        QTest::newRow("no days key") << 200 << R"({"month":3})" << 0;
        QTest::newRow("day as text") << 200 << R"({"days":["1"]})" << 0;
        QTest::newRow("server error") << 500 << R"({"message":"x"})" << 0;
        QTest::newRow("not JSON") << 200 << "<html>" << 0;
    }
    void calendarNeverRaises()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(int, days);
        TestEnv env;
        signedIn(env);
        env.server.enqueue(kGet, QStringLiteral("/api/event/calendar/days"), ScriptedReply::text(status, body.toUtf8(), "application/json"));
        // The events endpoint gets the same status and body; none of these bodies is an array, so
        // the events result is always empty.
        env.server.enqueue(kGet, QStringLiteral("/api/event/calendar/events"), ScriptedReply::text(status, body.toUtf8(), "application/json"));
        QCOMPARE(int(awaitBlocking(ApiService::getCalendarDays(2026, 3, true)).value.size()), days);
        QVERIFY(awaitBlocking(ApiService::getCalendarEvents(2026, 3, 8, false)).value.empty());
        // Booleans are sent as true or false, and month and day are sent without padding.
        QCOMPARE(env.server.requestsTo(QStringLiteral("/api/event/calendar/days")).constFirst().target,
                 QStringLiteral("/api/event/calendar/days?year=2026&month=3&showDailyData=true"));
        QCOMPARE(env.server.requestsTo(QStringLiteral("/api/event/calendar/events")).constFirst().target,
                 QStringLiteral("/api/event/calendar/events?year=2026&month=3&day=8&showDailyData=false"));
    }

    void calendarEventsAndReminderRecords()
    {
        TestEnv env;
        signedIn(env);
        // A bare array of two events is read as two events.
        env.server.enqueue(kGet, QStringLiteral("/api/event/calendar/events"), ScriptedReply::json(200, eventList(2)));
        env.server.enqueue(kGet, QStringLiteral("/api/event/4/reminder-records"),
                           ScriptedReply::json(200, Json::array({Json{{"id", 2}}, Json{{"id", 1}}})));
        env.server.enqueue(kGet, QStringLiteral("/api/event/4/reminder-records"), ScriptedReply::json(200, Json::object()));
        env.server.enqueue(kGet, QStringLiteral("/api/event/4/reminder-records"), ScriptedReply::json(500, Json::object()));
        QCOMPARE(awaitBlocking(ApiService::getCalendarEvents(2026, 3, 8, true)).value.size(), size_t(2));
        const auto records = awaitBlocking(ApiService::getEventReminderRecords(4)).value;
        QCOMPARE(records.size(), size_t(2));
        // Records keep the server's order: the first one has id 2.
        QCOMPARE(records[0].id, qint64(2));
        // An object instead of an array gives an empty list, while the 500 fails with the generic
        // status text.
        QVERIFY(awaitBlocking(ApiService::getEventReminderRecords(4)).value.empty());
        QCOMPARE(failureOf(ApiService::getEventReminderRecords(4)), QStringLiteral("Exception: 获取提醒记录失败: Exception: 请求失败: 500"));
    }

    void transportFailureIsWrapped()
    {
        TestEnv env;
        signedIn(env);
        ScriptedReply cut;
        cut.hangUp = true;
        env.server.on(kGet, kPage, [cut](const RecordedRequest &) { return cut; });
        // A dropped connection on a read is wrapped like one on a change: the endpoint's prefix
        // followed by the ClientException text.
        QVERIFY(failureOf(ApiService::getActiveEventsWithPagination(std::nullopt, 0, std::nullopt))
                    .startsWith(QStringLiteral("Exception: 获取事件列表失败: ClientException: ")));
    }
};

// Creates a QCoreApplication and runs every test slot of EndpointsTest.
QTEST_GUILESS_MAIN(EndpointsTest)
#include "tst_endpoints.moc"
