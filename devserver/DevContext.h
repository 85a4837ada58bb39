#pragma once

#include "DevStore.h"
#include "HashingPool.h"
#include "HttpServer.h"

#include <QHostAddress>
#include <QMap>
#include <QString>

#include <algorithm>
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
    int loginFailuresPerAccount = 5;     // then each try waits, 1 s doubling with every failure
    qint64 loginDelayCap = 300;          // seconds: the longest of those waits
    int loginFailuresPerAddress = 30;
    int codeRequestsPerNumber = 5;       // besides one a minute
    int codeRequestsPerAddress = 20;
    int codeChecksPerNumber = 10;        // registrations and resets with a code
    int codeChecksPerAddress = 30;
    int wrongTriesPerCode = 5;           // then the code is dead
    int maxKeys = 10'000;                // counts kept at once, shared evenly by the six kinds (Throttles)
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
    HashingLimits hashing;
    std::function<void()> beforeKeyDerivation; // tests: hold a sign-in that is about to derive a key (past its throttles)
    std::function<void()> onHashingThread;     // tests: hold the hashing pool's threads
    std::function<void()> beforeReminderPass;  // tests: hold the reminder sender
    int maxEventsPerAccount = 2000;
    int maxRulesPerEvent = 20;
    qint64 refreshWindow = 30 * 86400;   // seconds after its expiry that a token can still be refreshed
};

// Counts of recent events per key, in a sliding window, for a bounded number of
// keys: when they are all taken, the one quiet longest is forgotten.
class Throttle
{
public:
    // A sign-in delay: `free` failures in the window go through at once, then
    // each try waits `first` seconds, doubling with every further failure up to
    // `cap`. A try under way counts as a failure until it ends, so a burst gets
    // no more tries than a patient guesser.
    struct Delay
    {
        int free;
        qint64 first;
        qint64 cap;
        qint64 window;
    };

    explicit Throttle(int maxKeys)
        : m_maxKeys(size_t(std::max(1, maxKeys)))
    {
    }
    // Checks and counts in one step: false (and not counted) when the limit is reached.
    bool take(const QString &key, int limit, qint64 window, qint64 now);
    // Takes back the latest count of a take().
    void giveBack(const QString &key);
    // Starts a try: the seconds to wait, or 0 when it may go ahead; leave() or cancel() ends it.
    qint64 enter(const QString &key, const Delay &delay, qint64 now);
    // What enter() would answer, without starting a try.
    qint64 peek(const QString &key, const Delay &delay, qint64 now);
    void leave(const QString &key, bool succeeded, qint64 now);
    // Ends a try that never happened: no failure, no success.
    void cancel(const QString &key);
    size_t size();

private:
    struct Entry
    {
        std::deque<qint64> times;
        int underWay = 0;
    };
    Entry &entry(const QString &key, qint64 window, qint64 now);
    static qint64 wait(const Entry &e, const Delay &delay, qint64 now);
    std::mutex m_mutex;
    std::map<QString, Entry> m_entries;
    const size_t m_maxKeys;
};

// Each kind of count in a table of its own, each bounded on its own: a flood
// of one kind (new numbers, new names, new addresses) never pushes another
// out (an account's failures).
struct Throttles
{
    explicit Throttles(int maxKeys);
    Throttle accounts;       // failed sign-ins of an account
    Throttle names;          // failed sign-ins of a name no account has
    Throttle pairs;          // failed sign-ins of an account or name from one address
    Throttle loginAddresses; // sign-in tries of an address
    Throttle codeNumbers;    // SMS code requests and checks of a number
    Throttle codeAddresses;  // SMS code requests and checks of an address
    size_t size();
};

// What every area of the API shares: settings, store, clock, tokens, console.
class DevContext
{
public:
    explicit DevContext(DevOptions options);

    const DevOptions options;
    mutable DevStore store;
    Throttles throttles;
    HashingPool hashing;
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
    // `grace`: seconds past its expiry that the token still counts (a refresh).
    std::optional<Caller> authenticate(const DevRequest &request, qint64 grace = 0) const;

    // Salted PBKDF2; a check always derives a key, also for an unknown account.
    QString hashPassword(const QString &password) const { return hashPassword(password, options.passwordIterations); }
    QString hashPassword(const QString &password, int rounds) const;
    bool verifyPassword(const QString &password, const QString &stored) const;
    // The same without the tests' hold (a sign-in met it before it was queued).
    bool passwordMatches(const QString &password, const QString &stored) const;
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
// One page of rows: the number of rows of `from` (a FROM … WHERE clause with
// its values) and the `columns` of the page's rows in `order`.
struct PageRows
{
    qint64 total = 0;
    QSqlQuery rows;
};
PageRows pageRows(const QSqlDatabase &db, const QString &columns, const QString &from, const QVariantList &values, const QString &order,
                  qint64 size, qint64 start);
