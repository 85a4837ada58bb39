/*
 * Test doubles and helpers shared by the suites. They provide a clock moved by hand, a capture of
 * log lines, an in-memory secret store, and TestEnv. TestEnv builds the store, cache, navigator,
 * clock and session service in a temporary directory, pointed at its own ScriptedServer. It
 * installs each of them as the app's shared instance while it lives. The wait helpers spin the
 * event loop until a condition on the shared HTTP client holds, so asynchronous work started by a
 * test can run on.
 */
#include "TestSupport.h"

#include "Logging.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QMutex>
#include <QNetworkReply>
#include <QThread>

#include <algorithm>

// Every test starts from the same fixed moment, 2026-03-10 10:00 local, unless it calls set.
ManualClock::ManualClock()
    : m_now(DateTime::local(2026, 3, 10, 10, 0, 0))
{
}

QCoro::Task<> ManualClock::delay(std::chrono::milliseconds duration)
{
    m_delays.push_back(duration);
    // Now moves by the whole duration before suspending, so code resuming after the wait already
    // sees the later time.
    m_now = m_now.addMicros(qint64(duration.count()) * 1000);
    // The local copy keeps the counter alive after the clock is destroyed, so the decrement never
    // touches freed memory.
    const std::shared_ptr<int> underWay = m_underWay;
    ++*underWay;
    // The real sleep is a hundredth of the wait, using integer division: 5000 ms sleeps 50 ms, and
    // anything under 100 ms sleeps 0 ms.
    co_await QCoro::sleepFor(duration / 100);
    --*underWay;
}

namespace {
// Lines come from every thread (the read cache writes from its own).
QMutex g_linesMutex;
QStringList g_lines;
QtMessageHandler g_previous = nullptr;
int g_captures = 0;

// Only the message text is kept, without its type or context. The previous handler still prints
// when the verbose environment variable is set.
void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        const QMutexLocker lock(&g_linesMutex);
        g_lines << message;
    }
    if (g_previous && qEnvironmentVariableIsSet("VANTELO_TEST_VERBOSE"))
        g_previous(type, context, message);
}
} // namespace

LogCapture::LogCapture()
{
    // Captures are counted, so only the first one clears the lines and installs the handler.
    // Nested captures share one list, which also holds lines logged before the inner capture
    // began.
    if (g_captures++ == 0) {
        const QMutexLocker lock(&g_linesMutex);
        g_lines.clear();
        g_previous = qInstallMessageHandler(capture);
        Logging::setDebugLines(true);
    }
}

LogCapture::~LogCapture()
{
    // Only the last capture to end restores the previous handler and turns debug lines back off.
    if (--g_captures == 0) {
        Logging::setDebugLines(false);
        qInstallMessageHandler(g_previous);
    }
}

QStringList LogCapture::lines() const
{
    const QMutexLocker lock(&g_linesMutex);
    // Returns a copy taken under the lock, so callers may iterate while other threads keep
    // logging.
    return g_lines;
}

bool LogCapture::contains(const QString &text) const
{
    // Substring match against each line, not whole-line equality.
    for (const QString &line : lines()) {
        if (line.contains(text))
            return true;
    }
    return false;
}

// dir is declared before store and cache, so its path exists when both are built from it.
TestEnv::TestEnv(std::chrono::milliseconds requestTimeout)
    : store(QDir(dir.path()).filePath(QStringLiteral("vantelo.ini")))
    , cache(dir.path())
    , navigator(nullptr)
    , m_timeout(requestTimeout)
{
    // Content requests are sent to the scripted server through this environment variable, the same
    // host the session service gets below.
    qputenv("VANTELO_CONTENT_BASE_URL", server.baseUrl().toUtf8());
    Clock::setInstance(&clock);
    KeyValueStore::setShared(&store);
    ReadCache::setInstance(&cache);
    Navigator::setInstance(&navigator);
    restart();
}

TestEnv::~TestEnv()
{
    // The session service is uninstalled first, since it was built over the store and navigator
    // uninstalled after it; the members themselves are destroyed after this body.
    AuthService::setInstance(nullptr);
    ReadCache::setInstance(nullptr);
    Navigator::setInstance(nullptr);
    KeyValueStore::setShared(nullptr);
    Clock::setInstance(nullptr);
}

void TestEnv::useApiBase(const QString &baseUrl)
{
    m_apiBase = baseUrl;
    restart();
}

void TestEnv::restart()
{
    // An empty m_apiBase means the scripted server; a null m_secrets means the test's own
    // MemorySecretStore.
    auth = std::make_unique<AuthService>(AuthService::Options{&HttpClient::shared(), &store, &navigator,
                                                              m_apiBase.isEmpty() ? server.baseUrl() : m_apiBase,
                                                              m_timeout, m_secrets ? m_secrets : &secrets});
    AuthService::setInstance(auth.get());
}

void TestEnv::useSecretStore(SecretStore *store)
{
    m_secrets = store;
    restart();
}

std::optional<QString> TestEnv::savedToken() const
{
    // Looks in the key-value file first, then in the injected secret store (waiting on it), and
    // last in the test's own map.
    if (const auto inFile = store.read(QStringLiteral("token")))
        return inFile;
    if (m_secrets)
        return awaitBlocking(m_secrets->read(QStringLiteral("token")));
    const auto it = secrets.entries.find(QStringLiteral("token"));
    return it == secrets.entries.end() ? std::nullopt : std::optional<QString>(it->second);
}

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key)
{
    // Throwing inside the coroutine ends the returned task with that Error, so the awaiting caller
    // receives it.
    if (!unreachableReason.isEmpty())
        throw Error(Error::Kind::Other, unreachableReason);
    const auto it = entries.find(key);
    co_return it == entries.end() ? std::nullopt : std::optional<QString>(it->second);
}

QCoro::Task<> MemorySecretStore::write(QString key, QString value)
{
    if (!unreachableReason.isEmpty())
        throw Error(Error::Kind::Other, unreachableReason);
    entries[key] = value;
    co_return;
}

QCoro::Task<> MemorySecretStore::remove(QString key)
{
    if (!unreachableReason.isEmpty())
        throw Error(Error::Kind::Other, unreachableReason);
    // Removing a key that is absent changes nothing and raises nothing.
    entries.erase(key);
    co_return;
}

void TestEnv::signIn(const User &user, const QString &accessToken, qint64 expiresIn, std::optional<DateTime> tokenTime)
{
    store.write(QStringLiteral("user"), jsonText(user.toJson()));
    // The refresh token reuses the access token. createdAt comes from tokenTime, or from the
    // manual clock's current time when none is given.
    Json token{{"accessToken", ss(accessToken)},
               {"refreshToken", ss(accessToken)},
               {"tokenType", "Bearer"},
               {"expiresIn", expiresIn},
               {"createdAt", ss(tokenTime.value_or(clock.now()).toIso8601())}};
    store.write(QStringLiteral("token"), jsonText(token));
    // Blocks until the session service has loaded the entries just written, so the test continues
    // signed in.
    awaitBlocking(auth->initialize());
}

QString makeToken(const Json &payload)
{
    // The payload is encoded URL-safe without '=' padding, as a token segment is written. The
    // first and last parts are fixed text.
    const QByteArray body = QByteArray::fromStdString(payload.dump())
                                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString::fromLatin1(body) + QStringLiteral(".c2ln");
}

User makeUser(qint64 id, const QString &name)
{
    User u;
    u.id = id;
    u.username = name;
    u.email = name + QStringLiteral("@example.com");
    u.phone = QStringLiteral("13800138000");
    return u;
}

bool waitFor(const std::function<bool()> &predicate, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The predicate is checked before the deadline, so a condition already true returns at once,
    // even with a timeout of 0.
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        // Processes events for up to 10 ms, then sleeps 1 ms so that other threads can progress
        // between polls.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

bool waitForRequestsToLand(const ScriptedServer &server)
{
    // The client's network manager parents every reply until it is deleted.
    const int port = server.port();
    return waitFor([port] {
        const auto replies = HttpClient::shared().findChildren<QNetworkReply *>();
        // Only replies to this server's port count, so unfinished requests left over from earlier
        // tests cannot hold the wait.
        return std::none_of(replies.begin(), replies.end(),
                            [port](const QNetworkReply *r) { return r->url().port() == port && !r->isFinished(); });
    });
}

bool waitForNetworkIdle(int timeoutMs)
{
    return waitFor([] { return HttpClient::shared().requestsInFlight() == 0; }, timeoutMs);
}

QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine, const QString &initialRoute)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setInitialProperties({{QStringLiteral("initialRoute"), initialRoute}});
    engine.load(QUrl(QStringLiteral("qrc:/Vantelo/app/Main.qml")));
    // value(0) gives null when loading produced no root object, and qobject_cast gives null when
    // the root is not a window.
    return qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
}

QObject *findInItems(QQuickItem *root, const std::function<bool(QObject *)> &match)
{
    // Plain QObject children of root, such as non-visual objects it owns, are checked before
    // descending into child items.
    for (QObject *o : root->children()) {
        if (match(o))
            return o;
    }
    for (QQuickItem *child : root->childItems()) {
        // An item's QObject parent need not be an item (the window's own children).
        if (match(child))
            return child;
        // Depth-first: the whole subtree of one child item is searched before its next sibling.
        if (QObject *hit = findInItems(child, match))
            return hit;
    }
    return nullptr;
}
