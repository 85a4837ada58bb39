#pragma once

#include "DevStore.h"
#include "HttpServer.h"

#include <QHostAddress>
#include <QMap>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

// How often a client may fail or ask before it has to wait.
struct ThrottleLimits
{
    qint64 window = 900;                 // seconds every count below looks back
    int loginFailuresPerAccount = 5;
    int loginFailuresPerAddress = 30;
    int codeRequestsPerNumber = 5;       // besides one a minute
    int codeRequestsPerAddress = 20;
    int codeChecksPerNumber = 10;        // registrations and resets with a code
    int codeChecksPerAddress = 30;
    int wrongTriesPerCode = 5;           // then the code is dead
    qint64 loginDelayCap = 300;          // seconds: the longest wait between sign-in attempts of an account
    int maxKeys = 10'000;                // keys kept at once
};

struct DevOptions
{
    QString dataDir;
    qint64 tokenLifetime = 86400;        // seconds
    int autoPaySeconds = -1;             // pay every new order after this many seconds; -1: never
    QString demoPassword = QStringLiteral("demo1234");
    bool quiet = false;                  // no console lines (tests)
    std::function<void(const QString &)> console; // where console lines go instead of stdout (tests)
    int passwordIterations = 120000;     // PBKDF2 rounds of new hashes (tests use fewer)
    int remindEverySeconds = 60;         // 0: the sender only runs when asked (tests)
    std::function<qint64()> clock;       // seconds since the epoch; the system clock when empty
    HttpLimits http;
    ThrottleLimits throttle;
    std::function<void()> beforeKeyDerivation; // tests: hold a login inside key derivation
    std::function<void()> beforeReminderPass;  // tests: hold the reminder sender
    int maxEventsPerAccount = 2000;
    int maxRulesPerEvent = 20;
    qint64 refreshWindow = 30 * 86400;   // seconds after its expiry that a token can still be refreshed
};

// Counts of recent events per key, in a sliding window.
class Throttle
{
public:
    // True when the key has reached the limit within the window.
    bool reached(const QString &key, int limit, qint64 window, qint64 now);
    void hit(const QString &key, int limit, qint64 window, qint64 now);
    // Checks and counts in one step: false (and not counted) when the limit is reached.
    bool take(const QString &key, int limit, qint64 window, qint64 now);
    void clear(const QString &key);
    size_t size();

private:
    std::deque<qint64> &recent(const QString &key, qint64 window, qint64 now);
    std::mutex m_mutex;
    std::map<QString, std::deque<qint64>> m_events;
    quint64 m_calls = 0;
};

// What every area of the API shares: settings, store, clock, tokens, console.
class DevContext
{
public:
    explicit DevContext(DevOptions options);

    const DevOptions options;
    mutable DevStore store;
    Throttle throttle;
    std::function<qint64()> now;         // seconds since the epoch
    std::function<void(const QString &orderNo)> scheduleAutoPay;
    std::atomic<quint16> port{0};
    QHostAddress listenAddress;

    void say(const QString &line) const;

    // Tokens name a session; a revoked session's tokens stop working at once.
    QString issueToken(qint64 userId, const QString &session) const;
    QString newSession(const QSqlDatabase &db, qint64 userId) const;
    struct Caller
    {
        qint64 user = 0;
        QString session;
    };
    std::optional<Caller> authenticate(const DevRequest &request) const;

    // Salted PBKDF2; a check always derives a key, also for an unknown account.
    QString hashPassword(const QString &password) const;
    bool verifyPassword(const QString &password, const QString &stored) const;
    quint64 keyDerivations() const { return m_derivations.load(); }

    Json userJson(const QSqlDatabase &db, qint64 id) const;
    QString isoLocal(qint64 secs) const;

private:
    QByteArray derive(const QString &password, const QByteArray &salt, int iterations) const;
    QByteArray m_secret;
    QString m_dummyHash;
    mutable std::atomic<quint64> m_derivations{0};
    mutable std::mutex m_sayMutex;
};

// Small shared answers and checks.
DevResponse badRequest(const QString &message);
DevResponse unauthorized();
DevResponse notFound(const QString &what);
DevResponse forbidden();
DevResponse tooMany(const QString &message);
// Reads the body as a bounded JSON object; the refusal when it is not one.
std::optional<DevResponse> readObject(const DevRequest &r, nlohmann::json &out);
bool isMobile(const QString &s);
bool strongPassword(const QString &p);
QString text(const Json &obj, const char *key);
std::optional<qint64> integer(const Json &obj, const char *key);
// A non-negative decimal number no larger than max, or none.
std::optional<qint64> boundedNumber(const QString &text, qint64 max);
