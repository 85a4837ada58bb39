/*
 * Tests the session layer: strict parsing and fixed-order writing of User JSON, how a signed-in
 * session is saved and loaded on start, which route Startup::prepare picks, and what logout and
 * listeners do. Each test builds its own TestEnv, which holds the file store, test clock, scripted
 * server, navigator and auth object. restart followed by initialize acts as a new start of the app
 * that reads whatever the previous one saved. Coroutine calls are run to completion with
 * awaitBlocking, so every check sees finished state.
 */
#include "Error.h"
#include "Startup.h"
#include "TestSupport.h"

#include <QTest>

using namespace std::chrono_literals;

class SessionTest : public QObject
{
    Q_OBJECT

private slots:
    void userRoundTripsWithFallbacks_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("username");
        QTest::newRow("id and username") << R"({"id":5,"username":"ann"})" << qint64(5) << "ann";
        QTest::newRow("userId and name") << R"({"userId":5,"name":"Ann"})" << qint64(5) << "Ann";
        QTest::newRow("empty username falls back to name") << R"({"id":5,"username":"","name":"Bo"})" << qint64(5) << "Bo";
        // A null id becomes 0. An empty username with no name to fall back on stays empty.
        QTest::newRow("nothing") << R"({"id":null,"username":""})" << qint64(0) << "";
    }
    void userRoundTripsWithFallbacks()
    {
        QFETCH(QString, json);
        QFETCH(qint64, id);
        QFETCH(QString, username);
        const User user = User::fromJson(parseJson(json));
        QCOMPARE(user.id, id);
        QCOMPARE(user.username, username);
        // Writing the parsed user and parsing it again must give an equal user, fallbacks
        // included.
        QCOMPARE(User::fromJson(user.toJson()), user);
    }

    void userJsonHasTwelveKeysInOrder()
    {
        User u = makeUser(7, QStringLiteral("ann"));
        // The last argument appears in the text as six fractional digits, so 6007 becomes
        // ".006007". A local time has no zone suffix.
        u.createdAt = DateTime::local(2026, 1, 2, 3, 4, 5, 6007);
        // A UTC input keeps its "Z" and is written with three fractional digits, as ".000Z".
        u.vipExpireTime = DateTime::parse(QStringLiteral("2027-01-01T00:00:00Z"));
        const Json j = u.toJson();
        QStringList keys;
        for (const auto &item : j.items())
            keys << qs(item.key());
        QCOMPARE(keys, QStringList({"id", "username", "email", "phone", "avatar", "createdAt", "updatedAt", "isVip",
                                    "vipExpireTime", "currentVipProductId", "remainingSmsCount", "remainingPhoneMinutes"}));
        QCOMPARE(qs(j["createdAt"].get<std::string>()), QStringLiteral("2026-01-02T03:04:05.006007"));
        QCOMPARE(qs(j["vipExpireTime"].get<std::string>()), QStringLiteral("2027-01-01T00:00:00.000Z"));
        QVERIFY(j["avatar"].is_null());
        // The copy keeps the email and takes the new username.
        const User copy = u.copyWith(std::nullopt, QStringLiteral("bo"));
        QCOMPARE(copy.email, u.email);
        QCOMPARE(copy.username, QStringLiteral("bo"));
    }

    void userParseFailures_data()
    {
        QTest::addColumn<QString>("json");
        // Each row breaks typing rather than syntax: a text id, a fractional id, a month of 99,
        // and a text flag. Every one must throw Error instead of being coerced.
        QTest::newRow("id as text") << R"({"id":"5"})";
        QTest::newRow("id with fraction") << R"({"id":5.0})";
        QTest::newRow("malformed date") << R"({"id":5,"createdAt":"2026-99-01"})";
        QTest::newRow("vip as text") << R"({"id":5,"isVip":"yes"})";
    }
    void userParseFailures()
    {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(Error, User::fromJson(parseJson(json)));
    }

    void saveWritesUserAndTokenWithTheTokenTime()
    {
        TestEnv env;
        // The clock is set five days after the token time given to signIn. The saved createdAt
        // must follow the token time, not the clock.
        env.clock.set(DateTime::local(2026, 5, 6, 7, 8, 9, 123456));
        env.signIn(makeUser(3, QStringLiteral("ann")), QStringLiteral("tok"), 3600, DateTime::local(2026, 5, 1, 0, 0, 0));
        QVERIFY(env.auth->isSignedIn());
        QCOMPARE(env.auth->tokenTime()->toIso8601(), QStringLiteral("2026-05-01T00:00:00.000"));

        const Json stored = parseJson(*env.savedToken());
        // Fixes the stored key order and the defaults: refreshToken repeats the access token, and
        // tokenType is Bearer.
        QCOMPARE(qs(stored.dump()),
                 QStringLiteral(R"({"accessToken":"tok","refreshToken":"tok","tokenType":"Bearer","expiresIn":3600,"createdAt":"2026-05-01T00:00:00.000"})"));
    }

    void damagedSessionIsRemoved_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("no expiresIn") << R"({"accessToken":"a","refreshToken":"a","tokenType":"Bearer"})";
        QTest::newRow("expiresIn as text") << R"({"accessToken":"a","refreshToken":"a","tokenType":"Bearer","expiresIn":"3600"})";
        QTest::newRow("not JSON") << "{oops";
        QTest::newRow("accessToken missing") << R"({"refreshToken":"a","tokenType":"Bearer","expiresIn":3600})";
    }
    // Any of these token texts makes initialize drop both entries and log the failure. Startup
    // then routes to the login page.
    void damagedSessionIsRemoved()
    {
        QFETCH(QString, token);
        TestEnv env;
        LogCapture log;
        env.store.write(QStringLiteral("user"), jsonText(makeUser(3, QStringLiteral("ann")).toJson()));
        env.store.write(QStringLiteral("token"), token);
        awaitBlocking(env.auth->initialize());
        QVERIFY(!env.auth->isSignedIn());
        QVERIFY(!env.store.read(QStringLiteral("user")));
        QVERIFY(!env.savedToken());
        QVERIFY(log.contains(QStringLiteral("Failed to load auth state: ")));
        QCOMPARE(awaitBlocking(Startup::prepare(*env.auth, {})), QStringLiteral("/login"));
    }

    void loneEntryStaysStoredAndCountsAsSignedOut_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("user alone") << "user";
        QTest::newRow("token alone") << "token";
    }
    // When only one of user or token exists, prepare routes to login without calling the restore
    // callback. Unlike the damaged pair, the lone entry is not removed.
    void loneEntryStaysStoredAndCountsAsSignedOut()
    {
        QFETCH(QString, key);
        TestEnv env;
        env.store.write(key, QStringLiteral("{\"id\":1}"));
        bool restored = false;
        QCOMPARE(awaitBlocking(Startup::prepare(*env.auth, [&] { restored = true; })), QStringLiteral("/login"));
        QVERIFY(!restored);
        QVERIFY(!env.auth->isSignedIn());
        QVERIFY(env.store.read(key).has_value());
    }

    void signedInStartRestoresPendingOrderAndOpensHome()
    {
        TestEnv env;
        env.signIn(makeUser(3, QStringLiteral("ann")), QStringLiteral("tok"));
        env.restart();
        bool restored = false;
        // A saved pair on a new start routes to "/" and runs the callback passed to prepare.
        QCOMPARE(awaitBlocking(Startup::prepare(*env.auth, [&] { restored = true; })), QStringLiteral("/"));
        QVERIFY(restored);
    }

    void tokenWithoutCreatedAtLoadsWithoutTokenTime()
    {
        TestEnv env;
        env.store.write(QStringLiteral("user"), jsonText(makeUser(3, QStringLiteral("ann")).toJson()));
        env.store.write(QStringLiteral("token"), QStringLiteral(R"({"accessToken":"a","refreshToken":"a","tokenType":"Bearer","expiresIn":3600})"));
        awaitBlocking(env.auth->initialize());
        QVERIFY(env.auth->isSignedIn());
        // A token without createdAt still signs in; only the token time stays empty.
        QVERIFY(!env.auth->tokenTime().has_value());
    }

    void updateCurrentUserIsNotPersisted()
    {
        TestEnv env;
        env.signIn(makeUser(3, QStringLiteral("ann")), QStringLiteral("tok"));
        int notified = 0;
        env.auth->addListener([&] { ++notified; });
        // Changes only the in-memory user. Listeners are told once, and the next start still loads
        // the saved name.
        env.auth->updateCurrentUser(std::nullopt, QStringLiteral("bo"));
        QCOMPARE(env.auth->currentUser()->username, QStringLiteral("bo"));
        QCOMPARE(env.auth->currentUser()->email, std::optional<QString>(QStringLiteral("ann@example.com")));
        QCOMPARE(notified, 1);
        env.restart();
        awaitBlocking(env.auth->initialize());
        QCOMPARE(env.auth->currentUser()->username, QStringLiteral("ann"));
    }

    void logoutClearsEverythingAndShowsLogin()
    {
        TestEnv env;
        env.signIn(makeUser(3, QStringLiteral("ann")), QStringLiteral("tok"));
        env.navigator.attach();
        env.navigator.open(QStringLiteral("/"));
        env.navigator.open(QStringLiteral("EventDetail"));
        awaitBlocking(env.auth->logout());
        QVERIFY(!env.auth->currentUser() && !env.auth->token() && !env.auth->tokenTime());
        QVERIFY(!env.store.read(QStringLiteral("user")) && !env.savedToken());
        // Logout replaces the whole navigation stack with the login route alone.
        QCOMPARE(env.navigator.routes(), QStringList({QStringLiteral("/login")}));
    }

    void logoutWithoutStackDoesNotNavigate()
    {
        TestEnv env;
        env.signIn(makeUser(3, QStringLiteral("ann")), QStringLiteral("tok"));
        awaitBlocking(env.auth->logout());
        QVERIFY(!env.auth->isSignedIn());
        // With no attached navigator, logout changes no routes.
        QVERIFY(env.navigator.routes().isEmpty());
    }

    void failingListenerDoesNotStopTheOthers()
    {
        TestEnv env;
        LogCapture log;
        QStringList calls;
        env.auth->addListener([&] { calls << "first"; });
        env.auth->addListener([&] {
            calls << "second";
            throw appError(QStringLiteral("boom"));
        });
        env.auth->addListener([&] { calls << "third"; });
        env.signIn(makeUser(3, QStringLiteral("ann")), QStringLiteral("tok"));
        awaitBlocking(env.auth->logout());
        // Listeners run in the order added. A throwing listener is logged with its message, and
        // the ones after it still run.
        QCOMPARE(calls, QStringList({"first", "second", "third"}));
        QVERIFY(log.contains(QStringLiteral("状态监听器执行错误: Exception: boom")));
    }
};

QTEST_GUILESS_MAIN(SessionTest)
#include "tst_session.moc"
