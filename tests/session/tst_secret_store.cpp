// Where the session's token lives. Run twice by CTest: once inside a D-Bus
// session with gnome-keyring unlocked (VANTELO_TEST_SECRET_STORE=keyring),
// once with no reachable secret store at all (=none).
#include "Error.h"
#include "SecretServiceRead.h"
#include "TestSupport.h"

#include <QCoroSignal>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {
// Endpoints the scripted server answers. Before each login call, the sign-in tests enqueue one
// reply for each of these paths.
const QString kLogin = QStringLiteral("/api/auth/login");
const QString kMe = QStringLiteral("/api/auth/me");

// Empty when the variable is unset. initTestCase turns that into a skip of the whole case.
QString mode() { return qEnvironmentVariable("VANTELO_TEST_SECRET_STORE"); }

// Skips the current test unless the mode matches. wanted must be a string literal, because it is
// joined to the skip message by literal concatenation.
#define REQUIRE_MODE(wanted)                                                                               \
    if (mode() != QLatin1String(wanted))                                                                   \
    QSKIP("runs with VANTELO_TEST_SECRET_STORE=" wanted)

// Gives an empty array when the file cannot be opened, for example before anything was written.
// The "token not in file" checks therefore also pass on a missing file.
QByteArray fileText(const KeyValueStore &store)
{
    QFile file(store.filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts captured lines holding the warning text. The keyring sign-in test expects 0, and the
// none-mode test expects exactly 1 for the run.
int warningsAbout(const LogCapture &log)
{
    int n = 0;
    for (const QString &line : log.lines())
        n += line.contains(QStringLiteral("系统安全存储不可用")) ? 1 : 0;
    return n;
}

// The session as an older version saved it: user and token both in the file.
void writeOlderSession(TestEnv &env, const QString &accessToken)
{
    // Writes straight to the file store and bypasses any secret store, so initialize must find the
    // token in the file. createdAt comes from the test clock; expiresIn of 86400 seconds is one
    // day.
    env.store.write(QStringLiteral("user"), jsonText(makeUser(3, QStringLiteral("ann")).toJson()));
    env.store.write(QStringLiteral("token"),
                    jsonText(Json{{"accessToken", ss(accessToken)}, {"refreshToken", ss(accessToken)}, {"tokenType", "Bearer"},
                                  {"expiresIn", 86400}, {"createdAt", ss(env.clock.now().toIso8601())}}));
}
} // namespace

// The keyring's login collection, locked and unlocked again without a prompt
// through gnome-keyring's own interface for scripts.
const QString kLoginCollection = QStringLiteral("/org/freedesktop/secrets/collection/login");

// Makes a blocking call on the session bus. Callers look only at the reply type, so an error
// reply, including one caused by no bus or no service, counts as failure.
QDBusMessage keyringCall(const QString &path, const QString &interface, const QString &method, const QList<QVariant> &args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path, interface, method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call);
}

// Returns true when Lock gets a normal reply. The list of collections it reports as locked is not
// checked.
bool lockLoginKeyring()
{
    const QDBusMessage reply = keyringCall(QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
                                           QStringLiteral("Lock"), {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kLoginCollection)})});
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Returns false without trying to unlock if OpenSession fails. True needs normal replies to both
// calls.
bool unlockLoginKeyring()
{
    const QDBusMessage opened =
        keyringCall(QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
                    QStringLiteral("OpenSession"), {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (opened.type() != QDBusMessage::ReplyMessage)
        return false;
    // A Secret Service secret is a struct of session path, parameters, value bytes and content
    // type. OpenSession's second reply argument is the session path. The "plain" algorithm has no
    // parameters, so that field is an empty array.
    QDBusArgument master;
    master.beginStructure();
    master << opened.arguments().at(1).value<QDBusObjectPath>() << QByteArray() << QByteArray("vantelo-test")
           << QStringLiteral("text/plain");
    master.endStructure();
    const QDBusMessage reply = keyringCall(QStringLiteral("/org/freedesktop/secrets"),
                                           QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                                           QStringLiteral("UnlockWithMasterPassword"),
                                           {QVariant::fromValue(QDBusObjectPath(kLoginCollection)), QVariant::fromValue(master)});
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Runs the production direct read to completion. nullopt covers both "no such entry" and "could
// not read".
std::optional<QString> readDirect(const QString &service, const QString &key)
{
    return awaitBlocking(SecretServiceRead::readText(service, key));
}

// Writes wait until open() is emitted.
class GatedSecretStore : public QObject, public MemorySecretStore
{
    Q_OBJECT
public:
    // True only while a write is parked on open. The logout test polls it to know the move has
    // reached the store.
    bool waiting = false;
    // Suspends on the open signal before storing, so the test decides when the write lands. Every
    // write waiting at that moment resumes on one emit.
    QCoro::Task<> write(QString key, QString value) override
    {
        waiting = true;
        co_await qCoro(this, &GatedSecretStore::open);
        waiting = false;
        co_await MemorySecretStore::write(key, value);
    }
signals:
    void open();
};

// One KeychainSecretStore is shared by all tests. cleanup removes its token entry after each test
// in keyring mode, so nothing carries over between tests or runs.
class SecretStoreTest : public QObject
{
    Q_OBJECT

    KeychainSecretStore keychain;

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips every test in the case.
        if (mode().isEmpty())
            QSKIP("needs VANTELO_TEST_SECRET_STORE (keyring or none); CTest sets it");
    }

    void cleanup()
    {
        if (mode() == QLatin1String("keyring"))
            awaitBlocking(keychain.remove(QStringLiteral("token")));
    }

    void signInKeepsTheTokenInTheSecretStore()
    {
        REQUIRE_MODE("keyring");
        TestEnv env;
        // Sign-in goes through the real keychain here, while the user entry still goes to the file
        // store.
        env.useSecretStore(&keychain);
        LogCapture log;
        const QString token = makeToken(Json{{"userId", 3}, {"k", "in-the-keyring"}});
        env.server.enqueue(QStringLiteral("POST"), kLogin, ScriptedReply::json(200, Json{{"token", ss(token)}}));
        env.server.enqueue(QStringLiteral("GET"), kMe, ScriptedReply::json(200, Json{{"id", 3}, {"username", "ann"}}));
        awaitBlocking(env.auth->login(QStringLiteral("13800138000"), QStringLiteral("password1")));

        // The session is split: no token bytes anywhere in the file, no token key, but the user
        // entry stays in the file.
        QVERIFY(!fileText(env.store).contains(token.toUtf8()));
        QVERIFY(!env.store.read(QStringLiteral("token")));
        QVERIFY(env.store.read(QStringLiteral("user")));
        const auto saved = awaitBlocking(keychain.read(QStringLiteral("token")));
        QVERIFY(saved && saved->contains(token));
        // A working store must produce no unavailability warning.
        QCOMPARE(warningsAbout(log), 0);

        env.restart(); // a new start of the app
        // The new start has to read the token back from the keychain, because the file never held
        // it.
        awaitBlocking(env.auth->initialize());
        QVERIFY(env.auth->isSignedIn());
        QCOMPARE(env.auth->token()->accessToken, token);

        awaitBlocking(env.auth->logout());
        // Logout must clear both places: the keychain entry and the file's user entry.
        QVERIFY(!awaitBlocking(keychain.read(QStringLiteral("token"))));
        QVERIFY(!env.store.read(QStringLiteral("user")));
    }

    // The start's direct read finds what QtKeychain wrote, and only that;
    // a locked keyring is left to QtKeychain (nothing read, nothing unlocked).
    void directReadFindsWhatTheKeychainWrote()
    {
        REQUIRE_MODE("keyring");
        // Contains non-ASCII characters, so the check also covers text encoding between
        // QtKeychain's write and the direct read.
        const QString token = QStringLiteral("{\"accessToken\":\"eyJ.令牌.x\",\"expiresIn\":86400}");
        awaitBlocking(keychain.write(QStringLiteral("token"), token));
        QCOMPARE(readDirect(QStringLiteral("Vantelo"), QStringLiteral("token")), std::optional<QString>(token));
        // Only the exact service and key match: another key under the same service, or the same
        // key under another service, finds nothing.
        QCOMPARE(readDirect(QStringLiteral("Vantelo"), QStringLiteral("other")), std::nullopt);
        QCOMPARE(readDirect(QStringLiteral("Another app"), QStringLiteral("token")), std::nullopt);

        QVERIFY(lockLoginKeyring());
        const auto whileLocked = readDirect(QStringLiteral("Vantelo"), QStringLiteral("token"));
        // Unlocks before any comparison, since a failing QCOMPARE returns at once and would
        // otherwise leave the login keyring locked for later tests.
        QVERIFY(unlockLoginKeyring());
        QCOMPARE(whileLocked, std::nullopt);
        QCOMPARE(readDirect(QStringLiteral("Vantelo"), QStringLiteral("token")), std::optional<QString>(token));

        awaitBlocking(keychain.remove(QStringLiteral("token")));
        // After QtKeychain removes the entry, the direct read must find nothing.
        QCOMPARE(readDirect(QStringLiteral("Vantelo"), QStringLiteral("token")), std::nullopt);
    }

    // No bus, or no Secret Service on it: nothing, without waiting for a time-out.
    void directReadWithoutAService()
    {
        REQUIRE_MODE("none");
        // In this mode there is no store, so the only acceptable result is nothing.
        QCOMPARE(readDirect(QStringLiteral("Vantelo"), QStringLiteral("token")), std::nullopt);
    }

    // QtKeychain keeps its entries in KWallet in a KDE session: the direct
    // read must not find a stale Secret Service entry there.
    void directReadOnlyWhereTheKeychainUsesTheService_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("used");
        QTest::newRow("GNOME") << "XDG_CURRENT_DESKTOP" << "GNOME" << true;
        QTest::newRow("XFCE") << "XDG_CURRENT_DESKTOP" << "XFCE" << true;
        QTest::newRow("Plasma") << "XDG_CURRENT_DESKTOP" << "KDE" << false;
        QTest::newRow("older KDE session name") << "DESKTOP_SESSION" << "kde-plasma" << false;
        QTest::newRow("KDE_FULL_SESSION") << "KDE_FULL_SESSION" << "true" << false;
    }
    // Saves the variable and puts it back after the call: it is restored when it was set and unset
    // when it was not. Later rows and tests then see the runner's own environment. Each row sets
    // just one variable.
    void directReadOnlyWhereTheKeychainUsesTheService()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(bool, used);
        const QByteArray name = variable.toLatin1();
        const QByteArray before = qgetenv(name.constData());
        const bool had = qEnvironmentVariableIsSet(name.constData());
        qputenv(name.constData(), value.toUtf8());
        const bool result = SecretServiceRead::usedByKeychain();
        if (had)
            qputenv(name.constData(), before);
        else
            qunsetenv(name.constData());
        QCOMPARE(result, used);
    }

    void olderSessionFileIsMigrated()
    {
        REQUIRE_MODE("keyring");
        TestEnv env;
        env.useSecretStore(&keychain);
        writeOlderSession(env, QStringLiteral("older-token"));
        // initialize alone already signs in from the file's token; moving it to the keyring is a
        // separate later call.
        awaitBlocking(env.auth->initialize());
        QVERIFY(env.auth->isSignedIn());
        QCOMPARE(env.auth->token()->accessToken, QStringLiteral("older-token"));

        awaitBlocking(env.auth->moveTokenToSecretStore()); // once the first screen is up
        // After the move, the token bytes are gone from the file while the user entry stays.
        QVERIFY(!fileText(env.store).contains("older-token"));
        QVERIFY(env.store.read(QStringLiteral("user")));
        QVERIFY(awaitBlocking(keychain.read(QStringLiteral("token")))->contains(QStringLiteral("older-token")));

        env.restart();
        // This start can only find the token in the keyring, because the move removed it from the
        // file.
        awaitBlocking(env.auth->initialize());
        QCOMPARE(env.auth->token()->accessToken, QStringLiteral("older-token"));
    }

    void withoutAStoreTheSessionStaysInThePrivateFile()
    {
        REQUIRE_MODE("none");
        TestEnv env;
        env.useSecretStore(&keychain);
        LogCapture log;
        writeOlderSession(env, QStringLiteral("older-token"));
        awaitBlocking(env.auth->initialize());
        // With no reachable store the move cannot succeed. The session must stay signed in and the
        // token must stay in the file.
        awaitBlocking(env.auth->moveTokenToSecretStore());
        QVERIFY(env.auth->isSignedIn()); // never silently lost
        QVERIFY(fileText(env.store).contains("older-token"));

        const QString token = makeToken(Json{{"userId", 3}});
        env.server.enqueue(QStringLiteral("POST"), kLogin, ScriptedReply::json(200, Json{{"token", ss(token)}}));
        env.server.enqueue(QStringLiteral("GET"), kMe, ScriptedReply::json(200, Json{{"id", 3}, {"username", "ann"}}));
        // A fresh sign-in in this mode also falls back to the file.
        awaitBlocking(env.auth->login(QStringLiteral("13800138000"), QStringLiteral("password1")));
        QVERIFY(env.store.read(QStringLiteral("token"))->contains(token));
        // Masks the group-read and other-read bits. An empty result means neither group nor others
        // can read the file holding the token.
        QCOMPARE(QFileInfo(env.store.filePath()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());

        // One warning for the run, and it names the reason.
        QCOMPARE(warningsAbout(log), 1);
        // Each warning line must carry a full-width opening parenthesis and must not carry an
        // empty full-width pair, so a non-empty reason is given.
        for (const QString &line : log.lines()) {
            if (line.contains(QStringLiteral("系统安全存储不可用")))
                QVERIFY2(line.contains(QStringLiteral("（")) && !line.contains(QStringLiteral("（）")), qPrintable(line));
        }

        env.restart();
        // Reads the token back from the file; logout must then remove it from there.
        awaitBlocking(env.auth->initialize());
        QCOMPARE(env.auth->token()->accessToken, token);
        awaitBlocking(env.auth->logout());
        QVERIFY(!env.store.read(QStringLiteral("token")));
    }

    void storeThatComesBackTakesTheNewestToken()
    {
        // Memory stand-in: a token saved to the file while the store was away
        // is newer than the one the store still holds.
        TestEnv env;
        // Runs in both modes on the in-memory env.secrets. The value there is older than the one
        // the file is about to hold.
        env.secrets.entries[QStringLiteral("token")] = QStringLiteral("stale");
        writeOlderSession(env, QStringLiteral("newer-token"));
        awaitBlocking(env.auth->initialize());
        QCOMPARE(env.auth->token()->accessToken, QStringLiteral("newer-token"));
        QVERIFY(env.store.read(QStringLiteral("token"))); // the start itself does not reach the store
        // When both places hold a token, the file's copy wins. The move overwrites the store's
        // entry and then deletes the file's entry.
        awaitBlocking(env.auth->moveTokenToSecretStore());
        QVERIFY(env.secrets.entries[QStringLiteral("token")].contains(QStringLiteral("newer-token")));
        QVERIFY(!env.store.read(QStringLiteral("token")));
    }

    // The move runs after the start; whatever the user did first wins.
    void moveAfterTheUserActed_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expectedInStore"); // empty: nothing
        QTest::newRow("logout") << "logout" << "";
        QTest::newRow("new sign-in") << "signin" << "fresh-token";
    }
    // Logout or sign-in happens before the move. After the move, the file never holds a token. The
    // store holds nothing after logout, and after sign-in it holds an entry that is not the older
    // token.
    void moveAfterTheUserActed()
    {
        QFETCH(QString, action);
        QFETCH(QString, expectedInStore);
        TestEnv env;
        writeOlderSession(env, QStringLiteral("older-token"));
        awaitBlocking(env.auth->initialize());
        if (action == QLatin1String("logout")) {
            awaitBlocking(env.auth->logout());
        } else {
            const QString fresh = makeToken(Json{{"userId", 3}, {"k", "fresh-token"}});
            env.server.enqueue(QStringLiteral("POST"), kLogin, ScriptedReply::json(200, Json{{"token", ss(fresh)}}));
            env.server.enqueue(QStringLiteral("GET"), kMe, ScriptedReply::json(200, Json{{"id", 3}, {"username", "ann"}}));
            awaitBlocking(env.auth->login(QStringLiteral("13800138000"), QStringLiteral("password1")));
        }
        awaitBlocking(env.auth->moveTokenToSecretStore());

        // Both cases clear the file's token before the move runs: logout removes it, and the new
        // sign-in writes to the secret store.
        QVERIFY(!env.store.read(QStringLiteral("token")));
        const auto it = env.secrets.entries.find(QStringLiteral("token"));
        if (expectedInStore.isEmpty()) {
            QVERIFY(it == env.secrets.entries.end());
        } else {
            QVERIFY(it != env.secrets.entries.end());
            // Only checks that the older token did not overwrite the newer one; the exact contents
            // are not compared.
            QVERIFY(!it->second.contains(QStringLiteral("older-token")));
        }
    }

    void logoutDuringTheMoveIsNotUndone()
    {
        // A store whose writes wait for the test: the move is under way when
        // the user logs out; its write must not land after the removal.
        TestEnv env;
        GatedSecretStore gated;
        env.useSecretStore(&gated);
        writeOlderSession(env, QStringLiteral("older-token"));
        awaitBlocking(env.auth->initialize());

        // Both tasks are created before either is awaited, so the move and the logout overlap.
        auto move = env.auth->moveTokenToSecretStore();
        auto logout = env.auth->logout();
        // Runs the event loop until the move's write is parked on the gate.
        QTRY_VERIFY(gated.waiting);
        // The file's token is already gone while the store write is still pending.
        QVERIFY(!env.store.read(QStringLiteral("token")));
        // Releases the parked write. Both tasks then run to completion, the move first.
        emit gated.open();
        awaitBlocking(std::move(move));
        awaitBlocking(std::move(logout));

        QVERIFY(!env.auth->isSignedIn());
        // Whatever the order of completion, the store must end without a token, so the move's
        // write cannot outlive the logout's removal.
        QCOMPARE(gated.entries.count(QStringLiteral("token")), size_t(0));
    }
};

// The .moc include is needed because the Q_OBJECT classes are defined in this .cpp file.
QTEST_GUILESS_MAIN(SecretStoreTest)
#include "tst_secret_store.moc"
