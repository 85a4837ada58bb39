#pragma once

#include "AuthService.h"
#include "Await.h"
#include "Clock.h"
#include "Error.h"
#include "HttpClient.h"
#include "KeyValueStore.h"
#include "Navigator.h"
#include "ReadCache.h"
#include "ScriptedServer.h"
#include "SecretStore.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

// "Now" that tests set and move; waits are recorded and last a hundredth of
// their length in real time, so polls and back-offs keep their order without
// real seconds passing.
// The contacts file the screen tests open: a solar birthday, a lunar one in
// a leap month, and a card that cannot be read.
inline const QByteArray kScreenContacts = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:张伟\r\nBDAY:1990-03-05\r\nEND:VCARD\r\n"
                                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:王芳\r\nX-ALTBDAY;CALSCALE=chinese:2020-04L-08\r\nEND:VCARD\r\n"
                                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:李娜\r\nnot a line\r\nEND:VCARD\r\n";

class ManualClock : public Clock
{
public:
    ManualClock();
    DateTime now() const override { return m_now; }
    QCoro::Task<> delay(std::chrono::milliseconds duration) override;

    void set(const DateTime &now) { m_now = now; }
    void advance(std::chrono::milliseconds d) { m_now = m_now.addMicros(qint64(d.count()) * 1000); }
    const std::vector<std::chrono::milliseconds> &delays() const { return m_delays; }
    void clearDelays() { m_delays.clear(); }
    // Waits begun and not yet over.
    int delaysUnderWay() const { return *m_underWay; }

private:
    DateTime m_now;
    std::vector<std::chrono::milliseconds> m_delays;
    // Shared with the waits: one may end after its test, and so its clock, is gone.
    std::shared_ptr<int> m_underWay = std::make_shared<int>(0);
};

// Every log line written while it exists, with the app's debug lines turned
// on (they are off unless asked for).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    bool contains(const QString &text) const;
    QString joined() const { return lines().join(QLatin1Char('\n')); }
};

// The platform secret store kept in memory, for tests that are not about it.
// With a reason set, every call fails as an unreachable store does.
class MemorySecretStore : public SecretStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    std::map<QString, QString> entries;
    QString unreachableReason;
};

// A session service, store, read cache, secret store, navigator and clock of
// the test's own, talking to a scripted server; installed as the app's shared
// instances while it lives.
class TestEnv
{
public:
    explicit TestEnv(std::chrono::milliseconds requestTimeout = std::chrono::milliseconds(10000));
    ~TestEnv();

    // Stores "user" and "token" as the app would and loads them.
    void signIn(const User &user, const QString &accessToken, qint64 expiresIn = 86400,
                std::optional<DateTime> tokenTime = std::nullopt);
    // A new session service on the same store (an app restart).
    void restart();
    // Points the session service (and so the API client) at another host.
    void useApiBase(const QString &baseUrl);
    // Another secret store for the session service (nullptr: the test's own).
    void useSecretStore(SecretStore *store);
    // The saved token entry, wherever the session service keeps it.
    std::optional<QString> savedToken() const;

    QTemporaryDir dir;
    ScriptedServer server;
    ManualClock clock;
    KeyValueStore store;
    ReadCache cache; // in dir, beside the store
    MemorySecretStore secrets;
    Navigator navigator;
    std::unique_ptr<AuthService> auth;

private:
    std::chrono::milliseconds m_timeout;
    QString m_apiBase;
    SecretStore *m_secrets = nullptr;
};

// A three-part token whose payload is the given object.
QString makeToken(const Json &payload);
User makeUser(qint64 id, const QString &name);
// The text form of the error a task ends with, or "no failure".
template<typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        awaitBlocking(std::move(task));
    } catch (const Error &e) {
        return e.textForm();
    }
    return QStringLiteral("no failure");
}

// Loads the app's main QML into the engine, starting at the given route;
// the window, or null when the QML did not load.
QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine, const QString &initialRoute);

// The first object of the item tree under root (screens pushed on the stack
// included, with the objects they own) that matches.
QObject *findInItems(QQuickItem *root, const std::function<bool(QObject *)> &match);
template<typename T>
T *findObject(QQuickItem *root)
{
    return static_cast<T *>(findInItems(root, [](QObject *o) { return qobject_cast<T *>(o) != nullptr; }));
}

// Spins the event loop until the predicate holds or 5 s have passed.
bool waitFor(const std::function<bool()> &predicate, int timeoutMs = 5000);
// Spins the event loop until every request of the app's HTTP client to the
// server has its answer, and so whatever waited for one has run on, or 5 s
// have passed. Requests to servers of earlier tests do not count.
bool waitForRequestsToLand(const ScriptedServer &server);
// Until no request of the app's HTTP client is under way: every answer sent
// so far (held ones released) has been handled up to its caller's next wait.
bool waitForNetworkIdle(int timeoutMs = 5000);
