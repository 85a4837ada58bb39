/*
 * Tests how the API layer keeps its token alive. A token is refreshed before a request when fewer
 * than 300 seconds of its lifetime remain. Failed refreshes are retried with waits between
 * attempts, and concurrent callers wait on the refreshing flag. A 401 answer gets one retry,
 * handleResponse sorts statuses into results or errors, and JWT payloads are read. The log is
 * checked for leaked tokens. Requests go through getThing, which uses ApiService::makeRequest, so
 * the refresh logic runs as it would for any endpoint. Waits in the service go through the Clock
 * instance. The test clock advances time and records each wait without sleeping, and RealWaitClock
 * makes waits take real time where a real answer must win a race.
 */
#include "ApiService.h"
#include "Error.h"
#include "JwtUtils.h"
#include "TestSupport.h"

#include <QCoroTimer>
#include <QTest>

#include <limits>

using namespace std::chrono_literals;

namespace {
const QString kRefresh = QStringLiteral("/api/auth/refresh");
const QString kThing = QStringLiteral("/api/thing");

// Sends a bare GET for the test path through makeRequest. Token checks, the pre-request refresh
// and the 401 retry all apply to it.
QCoro::Task<HttpResponse> getThing()
{
    co_return co_await ApiService::makeRequest(
        {QStringLiteral("GET"), ApiService::baseUrl() + kThing, {}, std::nullopt, std::nullopt});
}

// Runs handleResponse only to see whether it fails. Returns the error's text form, or "no error"
// when the answer is accepted.
QString errorOf(const HttpResponse &response)
{
    try {
        ApiService::handleResponse(response);
    } catch (const Error &e) {
        return e.textForm();
    }
    return QStringLiteral("no error");
}
} // namespace

// The test's clock, but each wait lasts its real length; installed while it lives.
class RealWaitClock : public Clock
{
public:
    // Installs itself as the process-wide clock for its whole scope. The destructor reinstalls the
    // manual clock, so it must be destroyed before that clock.
    explicit RealWaitClock(ManualClock &now) : m_now(now) { Clock::setInstance(this); }
    ~RealWaitClock() override { Clock::setInstance(&m_now); }
    DateTime now() const override { return m_now.now(); }
    // Advances test time first, so that expiry checks see time pass, and then really sleeps for
    // the same duration.
    QCoro::Task<> delay(std::chrono::milliseconds duration) override
    {
        m_now.advance(duration);
        co_await QCoro::sleepFor(duration);
    }

private:
    // Held by reference, so the manual clock must outlive this object.
    ManualClock &m_now;
};

class TokenTest : public QObject
{
    Q_OBJECT

private slots:
    // A refresh happens when fewer than 300 seconds remain. For example, with a 86400 s lifetime,
    // storing 86101 s ago leaves 299 s and refreshes, while storing 86100 s ago leaves exactly 300
    // s and does not.
    void expiryBoundary_data()
    {
        QTest::addColumn<qint64>("lifetime");
        // Existing rows use -1 only for this case; the code checks for any negative value.
        QTest::addColumn<qint64>("storedAgo"); // -1: no token time stored
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("299 s left") << qint64(86400) << qint64(86101) << true;
        QTest::newRow("300 s left") << qint64(86400) << qint64(86100) << false;
        QTest::newRow("fresh") << qint64(86400) << qint64(10) << false;
        // A stored token with no creation time is treated as needing a refresh.
        QTest::newRow("no token time") << qint64(86400) << qint64(-1) << true;
        // Lifetime 0 means the token is already at its end, so a refresh is made.
        QTest::newRow("lifetime 0") << qint64(0) << qint64(0) << true;
    }
    void expiryBoundary()
    {
        QFETCH(qint64, lifetime);
        QFETCH(qint64, storedAgo);
        QFETCH(bool, refreshes);
        TestEnv env;
        env.server.on(QStringLiteral("POST"), kRefresh, [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"token", "new-token"}, {"expiresIn", 86400}});
        });
        env.server.on(QStringLiteral("GET"), kThing, [](const RecordedRequest &) { return ScriptedReply::json(200, Json::object()); });
        // Backdates the creation time by storedAgo. The clamp turns -1 into 0, and that row then
        // removes the time altogether.
        env.signIn(makeUser(3, QStringLiteral("ann")), QStringLiteral("old-token"), lifetime,
                   env.clock.now().addSecs(-std::max<qint64>(storedAgo, 0)));
        // Removes createdAt from the stored token and restarts. The new service must read the
        // token back from storage through initialize, without any creation time.
        if (storedAgo < 0) {
            Json token = parseJson(*env.savedToken());
            token.erase("createdAt");
            env.store.write(QStringLiteral("token"), jsonText(token));
            env.restart();
            awaitBlocking(env.auth->initialize());
        }
        awaitBlocking(getThing());
        QCOMPARE(env.server.countTo(kRefresh), refreshes ? 1 : 0);
        // The request must carry whichever token was current after the check: the new one if a
        // refresh happened, otherwise the old one.
        QCOMPARE(env.server.requestsTo(kThing).constFirst().header(QStringLiteral("authorization")),
                 refreshes ? QStringLiteral("Bearer new-token") : QStringLiteral("Bearer old-token"));
    }

    // Adding a lifetime at the 64-bit extremes to the creation time would overflow. The rows
    // expect the mathematically correct decision.
    void extremeLifetimesDoNotOverflow_data()
    {
        QTest::addColumn<qint64>("lifetime");
        QTest::addColumn<qint64>("storedAgo"); // negative: stored in the future
        QTest::addColumn<bool>("refreshes");
        // An INT64_MIN lifetime is long past, so it refreshes.
        QTest::newRow("lifetime INT64_MIN") << std::numeric_limits<qint64>::min() << qint64(10) << true;
        // A stored time in the future, combined with an INT64_MAX lifetime, must still count as
        // valid.
        QTest::newRow("lifetime INT64_MAX, stored in the future") << std::numeric_limits<qint64>::max() << qint64(-10) << false;
        QTest::newRow("lifetime INT64_MAX") << std::numeric_limits<qint64>::max() << qint64(10) << false;
    }
    void extremeLifetimesDoNotOverflow()
    {
        QFETCH(qint64, lifetime);
        QFETCH(qint64, storedAgo);
        QFETCH(bool, refreshes);
        TestEnv env;
        env.server.on(QStringLiteral("POST"), kRefresh, [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"token", "new-token"}, {"expiresIn", 86400}});
        });
        env.server.on(QStringLiteral("GET"), kThing, [](const RecordedRequest &) { return ScriptedReply::json(200, Json::object()); });
        env.signIn(makeUser(3, QStringLiteral("ann")), QStringLiteral("old-token"), lifetime, env.clock.now().addSecs(-storedAgo));
        awaitBlocking(getThing());
        QCOMPARE(env.server.countTo(kRefresh), refreshes ? 1 : 0);
    }

    // The refresh is a POST with an empty body. It authenticates with the current token as a
    // bearer credential and declares JSON.
    void refreshRequestIsExact()
    {
        TestEnv env;
        env.server.enqueue(QStringLiteral("POST"), kRefresh, ScriptedReply::json(200, Json{{"token", "t2"}}));
        env.signIn(makeUser(3, QStringLiteral("ann")), QStringLiteral("t1"), 0);
        awaitBlocking(env.auth->refreshToken());
        const RecordedRequest r = env.server.requestsTo(kRefresh).constFirst();
        QCOMPARE(r.method, QStringLiteral("POST"));
        QCOMPARE(r.header(QStringLiteral("content-type")), QStringLiteral("application/json"));
        QCOMPARE(r.header(QStringLiteral("authorization")), QStringLiteral("Bearer t1"));
        QVERIFY(r.body.isEmpty());
    }

    void successfulRefreshSavesTheNewToken_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<qint64>("lifetime");
        // exp minus iat gives 7200. This must win over any expiresIn in the answer, just as it
        // does at sign-in.
        const QString twoHours = makeToken(Json{{"iat", 1000}, {"exp", 1000 + 7200}});
        // expiresIn wins over expires_in when both are present.
        QTest::newRow("expiresIn") << R"({"token":"t2","expiresIn":100,"expires_in":200})" << qint64(100);
        QTest::newRow("expires_in") << R"({"token":"t2","expires_in":200})" << qint64(200);
        // As at sign-in: the token's own lifetime first, then the answer's, then one day.
        QTest::newRow("token's own lifetime") << QStringLiteral(R"({"token":"%1","message":"ok"})").arg(twoHours) << qint64(7200);
        QTest::newRow("token's own lifetime wins") << QStringLiteral(R"({"token":"%1","expiresIn":100})").arg(twoHours) << qint64(7200);
        // With no lifetime anywhere the default of 86400 seconds applies.
        QTest::newRow("neither") << R"({"token":"t2","message":"ok"})" << qint64(86400);
    }
    void successfulRefreshSavesTheNewToken()
    {
        QFETCH(QString, answer);
        QFETCH(qint64, lifetime);
        TestEnv env;
        env.server.enqueue(QStringLiteral("POST"), kRefresh, ScriptedReply::text(200, answer.toUtf8(), "application/json"));
        // Lifetime 0 keeps the old token, so refreshToken is called directly instead of waiting
        // for a request to trigger it.
        env.signIn(makeUser(3, QStringLiteral("ann")), QStringLiteral("t1"), 0);
        int notified = 0;
        // Added after signIn, so only the refresh's notification is counted.
        env.auth->addListener([&] { ++notified; });
        awaitBlocking(env.auth->refreshToken());
        QCOMPARE(notified, 1);
        QCOMPARE(env.auth->token()->accessToken, qs(parseJson(answer)["token"].get<std::string>()));
        QCOMPARE(env.auth->token()->expiresIn, lifetime);
        // A refresh replaces the token only. The signed-in user is unchanged.
        QCOMPARE(env.auth->currentUser()->username, QStringLiteral("ann"));
        const Json stored = parseJson(*env.savedToken());
        // dump() compares JSON encodings, so the check covers both type and value. The same new
        // token is stored as both the access token and the refresh token.
        QCOMPARE(qs(stored["accessToken"].dump()), qs(parseJson(answer)["token"].dump()));
        QCOMPARE(qs(stored["refreshToken"].dump()), qs(parseJson(answer)["token"].dump()));
        QCOMPARE(stored["expiresIn"].get<qint64>(), lifetime);
        // createdAt is the clock's current time in ISO 8601. Later expiry checks count from it.
        QCOMPARE(qs(stored["createdAt"].get<std::string>()), env.clock.now().toIso8601());
    }

    // Only a connection failure keeps the session. A refusal, a malformed answer or a timeout ends
    // it and routes the user to /login.
    void failedRefreshOutcomes_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("keepsToken");
        QTest::newRow("refusal") << "refusal" << false;
        QTest::newRow("malformed answer") << "malformed" << false;
        QTest::newRow("time-out") << "timeout" << false;
        QTest::newRow("connection failure") << "connection" << true;
    }
    void failedRefreshOutcomes()
    {
        QFETCH(QString, failure);
        QFETCH(bool, keepsToken);
        // A 150 ms wait limit against the 1000 ms delay used by the timeout row.
        TestEnv env(150ms);
        LogCapture log;
        env.server.on(QStringLiteral("POST"), kRefresh, [failure](const RecordedRequest &) {
            if (failure == QLatin1String("refusal"))
                return ScriptedReply::json(401, Json{{"message", "invalid token"}});
            if (failure == QLatin1String("malformed"))
                return ScriptedReply::text(200, "<html>", "text/html");
            // Both remaining cases start from a valid answer. The timeout row delays it past the
            // wait limit, and the connection row cuts the connection before the answer is sent.
            ScriptedReply r = ScriptedReply::json(200, Json{{"token", "late"}});
            if (failure == QLatin1String("timeout"))
                r.delayMs = 1000;
            else
                r.hangUp = true;
            return r;
        });
        env.server.on(QStringLiteral("GET"), kThing, [](const RecordedRequest &) { return ScriptedReply::json(200, Json::object()); });
        env.signIn(makeUser(3, QStringLiteral("ann")), QStringLiteral("t1"), 0);
        // Attaches the navigator so that route changes made by the service can be checked
        // afterwards.
        env.navigator.attach();
        // Clears waits recorded during setup, so only the waits between refresh attempts are
        // counted.
        env.clock.clearDelays();

        // Lifetime 0 makes this request refresh first. All three attempts fail, and only then is
        // the request itself sent.
        awaitBlocking(getThing());

        // Three attempts, each sent once: a connection closed unanswered is not sent again.
        QCOMPARE(env.server.countTo(kRefresh), 3);
        // Waits of 1000 ms and then 2000 ms separate the three attempts, with no wait after the
        // last one.
        QCOMPARE(env.clock.delays(), (std::vector<std::chrono::milliseconds>{1000ms, 2000ms}));
        const RecordedRequest sent = env.server.requestsTo(kThing).constFirst();
        // On a connection failure the old token is kept and sent. In every other case the token is
        // cleared from memory and storage and the request goes out without authorization.
        QCOMPARE(env.auth->isSignedIn(), keepsToken);
        if (keepsToken) {
            QCOMPARE(sent.header(QStringLiteral("authorization")), QStringLiteral("Bearer t1"));
            QVERIFY(log.contains(QStringLiteral("网络问题，继续使用当前token")));
        } else {
            QVERIFY(!sent.hasHeader(QStringLiteral("authorization")));
            QVERIFY(!env.savedToken());
            QCOMPARE(env.navigator.routes(), QStringList({QStringLiteral("/login")}));
            QVERIFY(log.contains(QStringLiteral("token真正过期，需要重新登录")));
        }
        // The third attempt's failure is logged with its wrapped text, for every kind of failure.
        QVERIFY(log.contains(QStringLiteral("Token刷新失败（第3次尝试）: Exception: Token刷新失败: ")));
    }

    void failedRefreshIsWrappedAndKeepsItsCause()
    {
        TestEnv env;
        // Three answers are queued for a single refreshToken call, so the call itself makes all
        // three attempts.
        env.server.enqueue(QStringLiteral("POST"), kRefresh, ScriptedReply::json(403, Json{{"message", "禁止"}}));
        env.server.enqueue(QStringLiteral("POST"), kRefresh, ScriptedReply::json(403, Json::object()));
        env.server.enqueue(QStringLiteral("POST"), kRefresh, ScriptedReply::json(200, Json{{"message", "无token"}}));
        env.signIn(makeUser(3, QStringLiteral("ann")), QStringLiteral("t1"), 0);
        try {
            awaitBlocking(env.auth->refreshToken());
            QFAIL("refresh should fail");
        } catch (const Error &e) {
            // Only the last cause is kept inside the refresh wrapper: the 200 answer with no
            // token.
            QCOMPARE(e.textForm(), QStringLiteral("Exception: Token刷新失败: Exception: 无token"));
            QVERIFY(!e.isConnectionFailure());
        }
        // The refreshing flag is cleared after the failure, so later callers do not wait on it.
        QVERIFY(!env.auth->isRefreshing());
    }

    void secondCallerWaitsForTheFlagThenRefreshesItself()
    {
        TestEnv env;
        LogCapture log;
        // The handler counts calls: the first answer carries t2 and the second t3. The 30 ms delay
        // keeps the first refresh running while the second caller arrives.
        env.server.on(QStringLiteral("POST"), kRefresh, [n = 0](const RecordedRequest &) mutable {
            ScriptedReply r = ScriptedReply::json(200, Json{{"token", "t" + std::to_string(++n + 1)}, {"expiresIn", 86400}});
            r.delayMs = 30;
            return r;
        });
        env.server.on(QStringLiteral("GET"), kThing, [](const RecordedRequest &) { return ScriptedReply::json(200, Json::object()); });
        // Stored 86300 s ago with a 86400 s lifetime leaves 100 s, which is under 300. Both calls
        // therefore decide to refresh.
        env.signIn(makeUser(3, QStringLiteral("ann")), QStringLiteral("t1"), 86400, env.clock.now().addSecs(-86300));
        // The 100 ms polls race a real answer: let them last their real length,
        // so a busy machine cannot run the 50 polls out before the answer arrives.
        RealWaitClock realWaits(env.clock);

        int done = 0;
        auto firstFn = [&]() -> QCoro::Task<> { co_await getThing(); ++done; };
        auto first = firstFn();
        auto secondFn = [&]() -> QCoro::Task<> { co_await getThing(); ++done; };
        auto second = secondFn();
        // Both callers finish: the second waits on the flag and then refreshes itself, since the
        // expected result is two refreshes.
        QVERIFY(waitFor([&] { return done == 2; }));
        QCOMPARE(env.server.countTo(kRefresh), 2);
        QVERIFY(log.contains(QStringLiteral("刷新正在进行中，等待完成...")));
        // The second caller got through before its 50 polls ran out.
        QVERIFY(!log.contains(QStringLiteral("等待刷新超时，直接返回")));
        // The second refresh's token t3 is the last one saved.
        QCOMPARE(env.auth->token()->accessToken, QStringLiteral("t3"));
    }

    void waitingCallerGivesUpAfterFiftyPolls()
    {
        TestEnv env;
        LogCapture log;
        ScriptedReply slow = ScriptedReply::json(200, Json{{"token", "t2"}});
        // Polls on the test clock take no real time, so 50 of them end long before this answer
        // arrives.
        slow.delayMs = 800; // longer than 50 polls of the test clock
        env.server.enqueue(QStringLiteral("POST"), kRefresh, slow);
        env.signIn(makeUser(3, QStringLiteral("ann")), QStringLiteral("t1"), 0);
        // Starts a refresh and keeps it running without awaiting it, so the next call finds the
        // flag set.
        auto running = env.auth->refreshToken();
        // Clears waits recorded so far, so only the second call's polls are counted.
        env.clock.clearDelays();
        awaitBlocking(env.auth->refreshToken());
        // Exactly 50 polls are made before the waiting caller gives up.
        QCOMPARE(env.clock.delays().size(), size_t(50));
        QVERIFY(log.contains(QStringLiteral("等待刷新超时，直接返回")));
        // The caller that gave up returns without a refresh of its own.
        QCOMPARE(env.server.countTo(kRefresh), 1);
        QVERIFY(waitFor([&] { return running.isReady(); })); // the service must outlive its refresh
    }

    void unauthorizedRetry_data()
    {
        QTest::addColumn<int>("secondStatus");
        QTest::addColumn<QString>("expected");
        QTest::newRow("retry succeeds") << 200 << "ok";
        // A second 401 is not retried again and is reported with the expired-token text.
        QTest::newRow("401 again") << 401 << "Exception: Token已过期，请重新登录";
    }
    void unauthorizedRetry()
    {
        QFETCH(int, secondStatus);
        QFETCH(QString, expected);
        TestEnv env;
        LogCapture log;
        env.server.enqueue(QStringLiteral("GET"), kThing, ScriptedReply::json(401, Json::object()));
        env.server.enqueue(QStringLiteral("GET"), kThing, ScriptedReply::json(secondStatus, Json{{"v", "ok"}}));
        env.server.enqueue(QStringLiteral("POST"), kRefresh, ScriptedReply::json(200, Json{{"token", "t2"}, {"expiresIn", 86400}}));
        // No lifetime is passed here, and the token is not refreshed before the first request: one
        // refresh happens, and only after the 401.
        env.signIn(makeUser(3, QStringLiteral("ann")), QStringLiteral("t1"));
        const HttpResponse response = awaitBlocking(getThing());
        // Only a 200 answer is turned into its value. Any other status goes through errorOf to get
        // its error text.
        const QString outcome = response.statusCode == 200
            ? qs(ApiService::handleResponse(response)["v"].get<std::string>())
            : errorOf(response);
        QCOMPARE(outcome, expected);
        const auto sent = env.server.requestsTo(kThing);
        // One original request and one retry, whatever the retry's answer.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[1].header(QStringLiteral("authorization")), QStringLiteral("Bearer t2"));
        // The session survives even when the retry is refused again.
        QVERIFY(env.auth->isSignedIn());
        QVERIFY(log.contains(QStringLiteral("收到401错误，尝试刷新token")));
        QVERIFY(log.contains(QStringLiteral("重试后的响应状态码: %1").arg(secondStatus)));
    }

    // Back after a day, the server rejects the old token: the list and the
    // user (or two lists) are answered 401 together. One refresh serves both,
    // and each is sent once more with the new token.
    void requestsRejectedTogetherShareOneRefresh_data()
    {
        QTest::addColumn<QString>("second"); // the other request: "me" or another "thing"
        QTest::newRow("a request and the user") << "me";
        QTest::newRow("two requests") << "thing";
    }
    void requestsRejectedTogetherShareOneRefresh()
    {
        QFETCH(QString, second);
        // Kept local because only this test sends requests to the "me" path.
        const QString kMe = QStringLiteral("/api/auth/me");
        const QString otherPath = second == QLatin1String("me") ? kMe : kThing;
        TestEnv env;
        LogCapture log;
        // The old token's answers wait until both requests are in.
        auto answer = [](const Json &ok) {
            // A request carrying the new token is answered normally. Anything else is refused with
            // 401 and held until released.
            return [ok](const RecordedRequest &r) {
                if (r.header(QStringLiteral("authorization")) == QLatin1String("Bearer t2"))
                    return ScriptedReply::json(200, ok);
                ScriptedReply rejected = ScriptedReply::json(401, Json{{"message", "expired"}});
                rejected.held = true;
                return rejected;
            };
        };
        env.server.on(QStringLiteral("GET"), kThing, answer(Json{{"v", "ok"}}));
        env.server.on(QStringLiteral("GET"), kMe, answer(Json{{"id", 3}, {"username", "ann"}, {"remainingSmsCount", 7}}));
        env.server.on(QStringLiteral("POST"), kRefresh, [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"token", "t2"}, {"expiresIn", 86400}});
        });
        env.signIn(makeUser(3, QStringLiteral("ann")), QStringLiteral("t1"));
        // The second caller polls the refreshing flag: let the polls last their real length.
        RealWaitClock realWaits(env.clock);

        int statusOfThing = 0;
        // Records the status of the first request's final answer. An unanswered coroutine leaves
        // it at 0.
        auto thingFn = [&]() -> QCoro::Task<> { statusOfThing = (co_await getThing()).statusCode; };
        auto thing = thingFn();
        int statusOfOther = 0;
        auto otherFn = [&]() -> QCoro::Task<> {
            if (second == QLatin1String("me"))
                statusOfOther = (co_await env.auth->refreshUserInfo())->remainingSmsCount == 7 ? 200 : 0;
            else
                statusOfOther = (co_await getThing()).statusCode;
        };
        auto other = otherFn();
        // Waits until both old-token requests are held at the server. This guarantees both are
        // refused together.
        QVERIFY(waitFor([&] { return env.server.heldCount(QStringLiteral("GET"), kThing) + env.server.heldCount(QStringLiteral("GET"), kMe) == 2; }));
        // Releases every held request. The loop stops when neither path has one left.
        while (env.server.release(QStringLiteral("GET"), kThing) || env.server.release(QStringLiteral("GET"), kMe)) {
        }
        QVERIFY(waitFor([&] { return thing.isReady() && other.isReady(); }));

        // The two rejected requests share a single refresh.
        QCOMPARE(env.server.countTo(kRefresh), 1);
        QCOMPARE(statusOfThing, 200);
        QCOMPARE(statusOfOther, 200);
        // Two requests were sent with t1 and two retries with t2, four in all. When the other is
        // "me", its requests are counted on its own path.
        QCOMPARE(env.server.requestsTo(kThing).size() + (otherPath == kMe ? env.server.requestsTo(kMe).size() : 0), 4);
        QCOMPARE(env.server.requestsTo(otherPath).constLast().header(QStringLiteral("authorization")), QStringLiteral("Bearer t2"));
        if (second == QLatin1String("me"))
            QCOMPARE(env.auth->currentUser()->remainingSmsCount, 7);
        const Json stored = parseJson(*env.savedToken());
        QCOMPARE(qs(stored["accessToken"].get<std::string>()), QStringLiteral("t2"));
        QCOMPARE(qs(stored["refreshToken"].get<std::string>()), QStringLiteral("t2"));
        // The second caller found the token already updated by the first refresh and retried
        // directly.
        QVERIFY(log.contains(QStringLiteral("token已由另一次刷新更新，直接重试")));
    }

    void failedRefreshAfter401KeepsTheFirstAnswer()
    {
        TestEnv env;
        env.server.enqueue(QStringLiteral("GET"), kThing, ScriptedReply::json(401, Json{{"message", "first"}}));
        // Every refresh attempt is refused.
        env.server.on(QStringLiteral("POST"), kRefresh, [](const RecordedRequest &) {
            return ScriptedReply::json(401, Json{{"message", "no"}});
        });
        env.signIn(makeUser(3, QStringLiteral("ann")), QStringLiteral("t1"));
        const HttpResponse response = awaitBlocking(getThing());
        // The caller gets the first 401 answer itself, and the request is not sent again.
        QCOMPARE(response.statusCode, 401);
        QCOMPARE(env.server.countTo(kThing), 1);
        // A refresh refused after a 401 does not end the session here, unlike a refresh refused
        // before a request.
        QVERIFY(env.auth->isSignedIn());
    }

    void requestWithoutTokenGoesOutUnauthenticated()
    {
        TestEnv env;
        env.server.enqueue(QStringLiteral("GET"), kThing, ScriptedReply::json(200, Json::object()));
        awaitBlocking(getThing());
        const RecordedRequest r = env.server.requestsTo(kThing).constFirst();
        // With no token the request still goes out, without authorization but declaring JSON.
        QVERIFY(!r.hasHeader(QStringLiteral("authorization")));
        QCOMPARE(r.header(QStringLiteral("content-type")), QStringLiteral("application/json"));
    }

    // A 2xx body must parse as JSON, and any JSON value is returned. 401 and 403 get fixed texts
    // whatever their body says. For other statuses a message field is used if present and not
    // null. Failing that, the body text follows the failed-request prefix, or the status code if
    // the body is empty.
    void handleResponseTable_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected"); // the JSON result, or the error's text form
        QTest::newRow("200 object") << 200 << R"({"a":1})" << R"({"a":1})";
        QTest::newRow("200 list") << 200 << "[1,2]" << "[1,2]";
        QTest::newRow("200 number") << 200 << "7" << "7";
        // An empty 2xx body counts as a format error, not an empty result.
        QTest::newRow("200 empty") << 200 << "" << "Exception: 服务器返回的数据格式错误";
        QTest::newRow("200 not JSON") << 200 << "<html>" << "Exception: 服务器返回的数据格式错误";
        QTest::newRow("401") << 401 << R"({"message":"x"})" << "Exception: Token已过期，请重新登录";
        // 403 gets its fixed text even with an empty body.
        QTest::newRow("403") << 403 << "" << "Exception: 没有权限执行此操作";
        // Every 2xx is a success answer whose body must be JSON, as for 200.
        QTest::newRow("201 object") << 201 << R"({"id":1})" << R"({"id":1})";
        // A 2xx answer with a message is still a success and returns the whole object.
        QTest::newRow("201 with message") << 201 << R"({"message":"已创建"})" << R"({"message":"已创建"})";
        // 204 is held to the same rule as 200, so an empty body fails.
        QTest::newRow("204 empty") << 204 << "" << "Exception: 服务器返回的数据格式错误";
        QTest::newRow("400 with message") << 400 << R"({"message":"标题不能为空"})" << "Exception: 标题不能为空";
        // A null message counts as absent, and with a message field present the status code is
        // used, not the body.
        QTest::newRow("400 null message") << 400 << R"({"message":null})" << "Exception: 请求失败: 400";
        QTest::newRow("500 plain text") << 500 << "Internal Server Error" << "Exception: 请求失败: Internal Server Error";
        // JSON that is not an object gives no message, so the raw body text is used.
        QTest::newRow("500 JSON list") << 500 << "[1]" << "Exception: 请求失败: [1]";
        QTest::newRow("502 empty") << 502 << "" << "Exception: 请求失败: 502";
    }
    void handleResponseTable()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        HttpResponse response;
        response.statusCode = status;
        response.body = body;
        QString outcome;
        try {
            // jsonText turns the result into text so successes and error texts share one column.
            outcome = jsonText(ApiService::handleResponse(response));
        } catch (const Error &e) {
            outcome = e.textForm();
        }
        QCOMPARE(outcome, expected);
    }

    void longBodyIsLoggedShortened()
    {
        LogCapture log;
        HttpResponse response;
        response.statusCode = 200;
        // 3000 characters that are not JSON, so handleResponse must throw after logging the body.
        response.body = QString(3000, QLatin1Char('x'));
        QVERIFY_THROWS_EXCEPTION(Error, ApiService::handleResponse(response));
        // The logged body is cut to its first 1000 characters. The exact line match shows nothing
        // is appended after the cut.
        QVERIFY(log.lines().contains(QStringLiteral("响应体: ") + QString(1000, QLatin1Char('x'))));
    }

    void displayTextRemovesEveryExceptionPrefix()
    {
        const Error inner = appError(QStringLiteral("没有权限执行此操作"));
        // The outer error keeps its cause. textForm shows one Exception prefix per level.
        const Error outer = wrapError(QStringLiteral("获取事件列表失败: "), inner);
        QCOMPARE(outer.textForm(), QStringLiteral("Exception: 获取事件列表失败: Exception: 没有权限执行此操作"));
        // displayText removes every Exception prefix, at all levels, not only the first.
        QCOMPARE(displayText(outer), QStringLiteral("获取事件列表失败: 没有权限执行此操作"));
    }

    void jwtPayloadReading_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QVariant>("expiresIn");
        QTest::addColumn<QVariant>("userId");
        // An invalid QVariant marks a value that must be absent.
        const QVariant none;
        // expiresIn is exp minus iat, here 87400 minus 1000, which is 86400.
        QTest::newRow("exp and iat, userId") << makeToken(Json{{"iat", 1000}, {"exp", 87400}, {"userId", 12}}) << QVariant(86400) << QVariant(12);
        // Without iat no lifetime is computed, even though exp is present.
        QTest::newRow("exp without iat") << makeToken(Json{{"exp", 87400}, {"id", 5}}) << none << QVariant(5);
        QTest::newRow("no exp") << makeToken(Json{{"iat", 1}}) << none << none;
        // A userId key that is present but null ends the search, so the id field is not consulted.
        QTest::newRow("userId null hides id") << makeToken(Json{{"userId", nullptr}, {"id", 7}}) << none << none;
        // A userId given as text also blocks the id field, unlike sub.
        QTest::newRow("userId text fails") << makeToken(Json{{"userId", "7"}, {"id", 7}}) << none << none;
        // sub is accepted as decimal text or as an integer, but text with letters gives no id.
        QTest::newRow("sub decimal text") << makeToken(Json{{"sub", "12"}}) << none << QVariant(12);
        QTest::newRow("sub with letters") << makeToken(Json{{"sub", "12a"}}) << none << none;
        QTest::newRow("sub integer") << makeToken(Json{{"sub", 9}}) << none << QVariant(9);
        // A token without three dot-separated parts yields neither value.
        QTest::newRow("two parts") << QStringLiteral("abc.def") << none << none;
        // The payload part is valid base64 but not JSON, so both reads give nothing.
        QTest::newRow("payload not JSON") << QStringLiteral("a.bm90IGpzb24.c") << none << none;
    }
    void jwtPayloadReading()
    {
        QFETCH(QString, token);
        QFETCH(QVariant, expiresIn);
        QFETCH(QVariant, userId);
        const auto e = JwtUtils::getExpiresInFromToken(token);
        const auto u = JwtUtils::getUserIdFromToken(token);
        // Each value must be present exactly when the row gives one, and then equal it.
        QCOMPARE(e.has_value(), expiresIn.isValid());
        if (e)
            QCOMPARE(*e, expiresIn.toLongLong());
        QCOMPARE(u.has_value(), userId.isValid());
        if (u)
            QCOMPARE(*u, userId.toLongLong());
    }

    void logNeverCarriesATokenThroughAWholeCycle()
    {
        TestEnv env;
        LogCapture log;
        // The two tokens differ only in their secret field, so a leak of either one can be told
        // apart.
        const QString oldToken = makeToken(Json{{"userId", 3}, {"secret", "old-secret-value"}});
        const QString newToken = makeToken(Json{{"userId", 3}, {"secret", "new-secret-value"}});
        env.server.on(QStringLiteral("POST"), kRefresh, [newToken](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"token", ss(newToken)}, {"expiresIn", 86400}, {"message", "ok"}});
        });
        env.server.enqueue(QStringLiteral("GET"), kThing, ScriptedReply::json(200, Json::object()));
        env.server.enqueue(QStringLiteral("GET"), kThing, ScriptedReply::json(401, Json::object()));
        env.server.enqueue(QStringLiteral("GET"), kThing, ScriptedReply::json(200, Json::object()));
        env.signIn(makeUser(3, QStringLiteral("ann")), oldToken, 0);
        awaitBlocking(getThing()); // refresh first (lifetime 0), then the request
        awaitBlocking(getThing()); // 401, refresh, retry
        // One refresh before the first request and one after the 401.
        QCOMPARE(env.server.countTo(kRefresh), 2);
        const QString all = log.joined();
        QVERIFY(!all.contains(oldToken));
        QVERIFY(!all.contains(newToken));
        // The authorization header is logged with its value masked.
        QVERIFY(all.contains(QStringLiteral("Authorization: ***")));
    }
};

// Runs the test case without a GUI application. The moc include is needed for the Q_OBJECT class
// defined in this file.
QTEST_GUILESS_MAIN(TokenTest)
#include "tst_token.moc"
