/*
 * Drives the local development service end to end from a Qt Test suite. Each test builds a Dev,
 * which starts a DevService on a free loopback port with a clock the test owns. Tests then talk to
 * it through the shared HTTP client, through a RawClient socket for malformed or slow traffic, or
 * through the app's own ApiService and session service. Tests move Dev::clock to cross expiry,
 * throttle and reminder windows without sleeping, and the service reads that clock through its
 * Options hook. Hooks such as HeldDerivations and beforeReminderPass park a service thread on a
 * semaphore so a test can act while work is in flight.
 */
#include "ApiService.h"
#include "Records.h"
#include "DevService.h"
#include "Error.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <mutex>

namespace {
// The service in this process, on a free loopback port, with a clock the test moves.
struct Dev
{
    // Declared before service, so it is destroyed after it: the service's database and key files
    // are closed before the temporary directory is removed.
    QTemporaryDir dir;
    // Seconds since the epoch, read by the service through Options::clock. It is atomic so the
    // hook's reads and the test's writes do not race when the hook runs off the test's thread.
    std::atomic<qint64> clock = QDateTime::currentSecsSinceEpoch();
    // Built only after every option is final. It is declared after clock, so the clock it reads
    // outlives it.
    std::unique_ptr<DevService> service;
    // The scheme, host and port, to which send appends each request path.
    QString base;

    // adjust runs after the defaults below, so a test may override any of them. An empty dataDir
    // means this Dev's own temporary directory, and start 0 leaves the clock at the real current
    // time.
    explicit Dev(const std::function<void(DevService::Options &)> &adjust = {}, const QString &dataDir = {}, qint64 start = 0)
    {
        // Zero is read as "not given", so a test cannot start the clock at the epoch itself.
        if (start)
            clock = start;
        DevService::Options o;
        // Passing an existing directory lets a second Dev reopen the same database, which is how
        // the restart tests see what a first run stored.
        o.dataDir = dataDir.isEmpty() ? dir.path() : dataDir;
        o.quiet = true;
        // Tests that need the sender's own timer set it with setReminderInterval; the others drive
        // the sender directly with sendRemindersUntil.
        o.remindEverySeconds = 0;
        // A low iteration count keeps each key derivation cheap. Tests check derivations by
        // counting them through keyDerivations, not by timing them.
        o.passwordIterations = 1000;
        // Every expiry, throttle window and due date the service computes follows this lambda. It
        // captures this, so the Dev must stay where it was built.
        o.clock = [this] { return clock.load(); };
        if (adjust)
            adjust(o);
        service = std::make_unique<DevService>(o);
        // Port 0 asks the system for any free port, and the next line reads the chosen one back
        // through port(). The result of listen is not checked here.
        service->listen(QHostAddress::LocalHost, 0);
        base = QStringLiteral("http://127.0.0.1:%1").arg(service->port());
    }

    HttpResponse call(const QString &method, const QString &path, const QString &token = {}, const std::optional<Json> &body = {})
    {
        // A present body is serialized with jsonText. An absent one sends no body at all, not an
        // empty JSON value.
        return send(method, path, token, body ? std::optional(jsonText(*body)) : std::nullopt);
    }
    HttpResponse send(const QString &method, const QString &path, const QString &token, const std::optional<QString> &body)
    {
        // Content-Type is JSON on every request, including GET and DELETE without a body.
        HttpHeaders headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
        // An empty token means no Authorization header at all, which is how tests make anonymous
        // calls and get their 401s.
        if (!token.isEmpty())
            headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
        // Blocks until the shared client's future completes, so a test's calls run strictly one
        // after another.
        return awaitBlocking(HttpClient::shared().send({method, base + path, headers, body, std::nullopt}));
    }
    // Parses the raw body. Tests that expect a refusal read its text through message() instead.
    Json json(const HttpResponse &r) { return parseJson(r.body); }
    // A body without a message key yields an empty string rather than throwing.
    QString message(const HttpResponse &r) { return qs(json(r).value("message", std::string())); }

    HttpResponse login(const QString &name, const QString &password)
    {
        // The field is always "username", whether it holds a name or a number; the service decides
        // which it is.
        return call(QStringLiteral("POST"), QStringLiteral("/api/auth/login"), {}, Json{{"username", ss(name)}, {"password", ss(password)}});
    }
    HttpResponse registerWith(const QString &phone, const QString &code, const QString &password = QStringLiteral("abcdefg1"))
    {
        // Uses the phone both as username and as phoneNumber, the one case in which
        // aNumberIsOnlyItsOwnersName accepts a number as a name.
        return call(QStringLiteral("POST"), QStringLiteral("/api/auth/register-with-sms"), {},
                    Json{{"username", ss(phone)}, {"password", ss(password)}, {"phoneNumber", ss(phone)}, {"verificationCode", ss(code)}});
    }
    HttpResponse requestCode(const QString &phone)
    {
        // Each request falls under the one-a-minute rule, so tests that ask again for the same
        // number first move the clock by 61 seconds.
        return call(QStringLiteral("POST"), QStringLiteral("/api/auth/send-sms"), {}, Json{{"phoneNumber", ss(phone)}, {"purpose", "REGISTER"}});
    }
    QString signUp(const QString &phone, const QString &password = QStringLiteral("abcdefg1"))
    {
        // lastCodeFor returns the code the service issued for the number, so the test never has to
        // read a message.
        requestCode(phone);
        registerWith(phone, service->lastCodeFor(phone), password);
        // The results of the first two steps are not checked; only the login's token is returned.
        return qs(json(login(phone, password))["token"].get<std::string>());
    }
    // One /me round trip. It fills userId query parameters and tells which account a token opens.
    qint64 idOf(const QString &token) { return json(call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), token))["id"].get<qint64>(); }
};

// A plain socket for what the app's client never sends: half requests, huge heads, idle connections.
struct RawClient
{
    // Used only through the blocking waitFor calls, so no event loop is needed to move bytes.
    QTcpSocket socket;
    explicit RawClient(quint16 port, const QHostAddress &from = {})
    {
        if (!from.isNull())
            socket.bind(from);
        socket.connectToHost(QHostAddress::LocalHost, port);
        // Waits up to two seconds. The result is not checked, so a refused connect shows up later
        // as an empty answer.
        socket.waitForConnected(2000);
    }
    void write(const QByteArray &bytes)
    {
        socket.write(bytes);
        // Waits up to two seconds for the bytes to leave, so a following read or time-out check
        // starts after the write.
        socket.waitForBytesWritten(2000);
    }
    // True when the server closed the connection within the time.
    bool closedWithin(int ms)
    {
        // An already closed socket has nothing to wait for.
        if (socket.state() == QAbstractSocket::UnconnectedState)
            return true;
        // The state is read again after the wait, so a close that arrives during it counts even if
        // the wait itself reports false.
        return socket.waitForDisconnected(ms) || socket.state() == QAbstractSocket::UnconnectedState;
    }
    // One answer: its head and as much body as it announces, or what came before the close.
    QByteArray answer(int ms = 3000)
    {
        // Starts from what is already buffered, so bytes that arrived during an earlier wait are
        // kept.
        QByteArray all = socket.readAll();
        for (;;) {
            // The head ends at the first blank line; until it is seen, more bytes are awaited.
            const qsizetype end = all.indexOf("\r\n\r\n");
            if (end >= 0) {
                // Matched on a lowercased copy so any header case counts. Only a match before the
                // head's end is used, so text in a body cannot supply a length.
                const qsizetype at = all.toLower().indexOf("content-length:");
                // 15 is the length of "content-length:", and the value runs to the next CRLF.
                // Example: a blank line at offset 60 and "Content-Length: 12" need 60 + 4 + 12 =
                // 76 bytes. With no header the length is 0, so the head alone completes the
                // answer.
                const qsizetype length = at >= 0 && at < end ? all.mid(at + 15, all.indexOf("\r\n", at) - at - 15).trimmed().toLongLong() : 0;
                if (all.size() >= end + 4 + length)
                    return all;
            }
            // A timed-out wait, or one ended by the close, returns what arrived, which may be
            // partial or empty. Each wait gets the full ms, so the total time can exceed it.
            if (!socket.waitForReadyRead(ms))
                return all + socket.readAll();
            all += socket.readAll();
        }
    }
    // Everything the server sends until it closes the connection.
    QByteArray untilClosed(int ms = 5000)
    {
        // Collects until the service closes or the deadline passes. Pipelined answers all land in
        // one buffer for statusesIn.
        QByteArray all = socket.readAll();
        const QDeadlineTimer deadline(ms);
        while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            // Clamped to at least 1 ms, so neither 0 nor the -1 that waitForReadyRead reads as "no
            // time-out" is ever passed.
            socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
            all += socket.readAll();
        }
        // One more read picks up bytes that arrived together with the close.
        return all + socket.readAll();
    }
};

// The backlog the kernel keeps for the socket of this process that listens on the port.
int listenBacklog(quint16 port)
{
    // Walks descriptor numbers 0 to 4095 of this process. Numbers that are not sockets fail
    // getsockopt and are skipped.
    for (int fd = 0; fd < 4096; ++fd) {
        int listening = 0;
        socklen_t length = sizeof listening;
        sockaddr_storage addr{};
        socklen_t addrLength = sizeof addr;
        // SO_ACCEPTCONN keeps only listening sockets, so the test's own client sockets on the same
        // port are passed over.
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || !listening
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &addrLength) != 0)
            continue;
        // Reads the port field of whichever address family was returned; ntohs turns it from
        // network order before the compare.
        const quint16 bound = ntohs(addr.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&addr)->sin6_port
                                                                : reinterpret_cast<sockaddr_in *>(&addr)->sin_port);
        tcp_info info{};
        socklen_t infoLength = sizeof info;
        // For a listening socket the kernel reports its backlog in tcpi_sacked.
        if (bound == port && ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoLength) == 0)
            return int(info.tcpi_sacked);
    }
    // -1 when no listening socket of this process holds the port, so the backlog comparison fails
    // visibly.
    return -1;
}

// Holds each key derivation while `hold` is set, until the test releases it.
struct HeldDerivations
{
    // entered counts derivations that have reached the hook; release holds the permits the test
    // hands out to let them go on.
    QSemaphore entered, release;
    // Read on each derivation. Derivations made before it is set run freely, which lets a test
    // sign up first.
    std::atomic<bool> hold = false;
    // Shaped as a Dev adjust function, so it plugs into the options like any test's own changes.
    std::function<void(DevService::Options &)> options()
    {
        return [this](DevService::Options &o) {
            o.beforeKeyDerivation = [this] {
                if (hold) {
                    entered.release();
                    // Bounded to ten seconds, so a test that fails before releasing leaves no
                    // service thread blocked for good.
                    release.tryAcquire(1, 10000);
                }
            };
        };
    }
};

// The status codes of the answers in what a connection received, in order.
QStringList statusesIn(const QByteArray &received)
{
    // Matches HTTP/1.1 status lines. The required space after three digits stops a longer number
    // from matching.
    static const QRegularExpression status(QStringLiteral("HTTP/1\\.1 ([0-9]{3}) "));
    QStringList codes;
    // Latin-1 maps each byte to one character, so UTF-8 bodies cannot break the scan. Example: two
    // answers "HTTP/1.1 200 OK" and "HTTP/1.1 404 Not Found" give {"200", "404"} in that order.
    for (auto it = status.globalMatch(QString::fromLatin1(received)); it.hasNext();)
        codes << it.next().captured(1);
    return codes;
}

QByteArray loginRequest(const QString &name, const QString &password)
{
    // The length is counted in UTF-8 bytes, which is what Content-Length must state.
    const QByteArray body = jsonText(Json{{"username", ss(name)}, {"password", ss(password)}}).toUtf8();
    // A complete, exactly framed login for tests that send it from RawClients bound to other
    // addresses.
    return "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n" + body;
}

// A valid yearly event on 8 March 2026 in the given category, with no reminders or custom data.
// Tests overwrite single fields to make it invalid or to move its date.
Json eventBody(const QString &title, int category = 1)
{
    return Json{{"title", ss(title)}, {"description", nullptr}, {"category", category}, {"solarYear", 2026}, {"solarMonth", 3},
                {"solarDay", 8}, {"lunarYear", nullptr}, {"lunarMonth", nullptr}, {"lunarDay", nullptr}, {"repeatType", "YEARLY"},
                {"repeatInterval", 0}, {"status", "ACTIVE"}, {"reminderConfigs", Json::array()}, {"customDataList", Json::array()}};
}

// Parses an ISO date-time without a zone as local time. For example, "2027-03-10T12:00:00" becomes
// local noon in epoch seconds, the same frame the service's dates are read in.
qint64 at(const QString &localTime) { return QDateTime::fromString(localTime, Qt::ISODate).toSecsSinceEpoch(); }

// The app's session service on the service's clock and address, signed up as a new user of the number.
LoginResponse signUpInTheApp(Dev &dev, TestEnv &env, const QString &phone)
{
    // The app's clock counts microseconds, so seconds times 1,000,000 puts both on the same
    // instant.
    env.clock.set(DateTime::fromMicros(dev.clock * 1000000));
    // Points every ApiService call of the app at this Dev's port.
    env.useApiBase(dev.base);
    awaitBlocking(env.auth->sendSmsCode(phone));
    // The number doubles as the name, the password is fixed, and the code comes straight from the
    // service.
    return awaitBlocking(env.auth->registerUser(phone, QStringLiteral("abcdefg1"), phone, dev.service->lastCodeFor(phone)));
}

// A one-off event on the day with one reminder rule.
Json oneOffEvent(const QString &title, const QDate &day, const Json &rule)
{
    // Starts from eventBody so the other defaults carry over; the date, the repeat rule and the
    // whole reminderConfigs list are replaced.
    Json body = eventBody(title);
    body["solarYear"] = day.year();
    body["solarMonth"] = day.month();
    body["solarDay"] = day.day();
    body["repeatType"] = "NONE";
    body["reminderConfigs"] = Json::array({rule});
    return body;
}

// The reminder dates of an event's records, oldest first.
QStringList reminderDates(Dev &dev, const QString &token, qint64 eventId, QStringList *types = nullptr)
{
    // One GET of the event's records. Walking them from the back reverses the endpoint's order, so
    // the result is oldest first.
    const Json list = dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/event/%1/reminder-records").arg(eventId), token));
    QStringList dates;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        // types, when given, receives each record's type at the same index as its date; for
        // example, a rule with SMS and email yields two entries.
        dates << qs((*it)["reminderDate"].get<std::string>());
        if (types)
            *types << qs((*it)["reminderType"].get<std::string>());
    }
    return dates;
}

QString nested(int depth, const QString &inner = QStringLiteral("1"))
{
    // For example, nested(3) gives "[[[1]]]"; the hostile-body rows use depths of 20 000 and 100
    // 000.
    return QString(depth, QLatin1Char('[')) + inner + QString(depth, QLatin1Char(']'));
}
} // namespace

// Each private slot is one QTest case. A slot ending in _data supplies rows, and its partner runs
// once per row, reading them with QFETCH.
class DevServerTest : public QObject
{
    Q_OBJECT

private slots:
    void tokensAreSignedAndExpire()
    {
        Dev dev;
        // The new account's first token.
        const QString token = dev.signUp(QStringLiteral("13900000001"));
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), token).statusCode, 200);
        // No token gives 401.
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me")).statusCode, 401);
        QString forged = token;
        // Switching one signature character between A and B always changes it, and the altered
        // token must be refused.
        forged[forged.size() - 2] = forged[forged.size() - 2] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), forged).statusCode, 401);
        const Json payload = JwtUtilsPayload(token);
        // exp minus iat is the token lifetime, 86400 seconds.
        QCOMPARE(payload["exp"].get<qint64>() - payload["iat"].get<qint64>(), qint64(86400));
        dev.clock += 3600;
        // A refresh an hour in yields a new token with its own issue time.
        const auto refreshed = dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"), token);
        QCOMPARE(refreshed.statusCode, 200);
        // The clock now stands 3600 + 84600 = 88200 s after the first token was issued, past its
        // 86400-second life. The refreshed token, issued at 3600, lasts until 90000, so only it
        // still opens /me.
        dev.clock += 86400 - 1800;
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), token).statusCode, 401);
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), qs(dev.json(refreshed)["token"].get<std::string>())).statusCode, 200);
    }

    void smsCodesAreSingleUseAndExpire()
    {
        Dev dev;
        const QString phone = QStringLiteral("13900000002");
        dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/send-sms"), {}, Json{{"phoneNumber", ss(phone)}});
        const QString code = dev.service->lastCodeFor(phone);
        // Codes are six characters long.
        QCOMPARE(code.size(), 6);
        // A second request right away for the same number is refused with 429.
        QCOMPARE(dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/send-sms"), {}, Json{{"phoneNumber", ss(phone)}}).statusCode, 429);
        const Json reg{{"username", ss(phone)}, {"password", "abcdefg1"}, {"phoneNumber", ss(phone)}, {"verificationCode", ss(code)}};
        // A reset with a valid code, for a number no account uses, is refused with the
        // not-registered message.
        const auto first = dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/reset-password"), {},
                                    Json{{"phoneNumber", ss(phone)}, {"verificationCode", ss(code)}, {"newPassword", "x1234567"}});
        QCOMPARE(qs(dev.json(first)["message"].get<std::string>()), QStringLiteral("该手机号未注册"));
        // After 301 seconds the code has lapsed, so registering with it fails.
        dev.clock += 301;
        QCOMPARE(qs(dev.json(dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/register-with-sms"), {}, reg))["message"].get<std::string>()),
                 QStringLiteral("验证码错误或已过期"));
        // More than a minute has passed, so a new code is issued.
        dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/send-sms"), {}, Json{{"phoneNumber", ss(phone)}});
        Json again = reg;
        again["verificationCode"] = ss(dev.service->lastCodeFor(phone));
        QCOMPARE(qs(dev.json(dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/register-with-sms"), {}, again))["message"].get<std::string>()),
                 QStringLiteral("用户注册成功"));
        // Sending the same code again gives 400: the successful registration used it up.
        QCOMPARE(dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/register-with-sms"), {}, again).statusCode, 400);
    }

    void loginByNameOrNumber_data()
    {
        // Rows cover the seeded demo account by number, a wrong password, a name full of SQL
        // quoting, and an unknown name.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        // Every row costs one key derivation: an unknown name answers no faster than a known one.
        QTest::newRow("demo by number") << "13800138000" << "demo1234" << 200;
        QTest::newRow("wrong password") << "13800138000" << "demo12345" << 401;
        QTest::newRow("injection in the name") << "' OR '1'='1" << "demo1234" << 401;
        QTest::newRow("unknown") << "nobody" << "demo1234" << 401;
    }
    void loginByNameOrNumber()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(int, status);
        Dev dev;
        // Counted around a single login, so each row proves exactly one derivation, whether or not
        // the name was found.
        const quint64 before = dev.service->keyDerivations();
        const auto r = dev.login(name, password);
        QCOMPARE(r.statusCode, status);
        QCOMPARE(dev.service->keyDerivations() - before, quint64(1));
        // All failures share one message, so the answer does not tell a wrong password from an
        // unknown name.
        if (status != 200)
            QCOMPARE(qs(dev.json(r)["message"].get<std::string>()), QStringLiteral("用户名或密码错误"));
    }

    void usersSeeOnlyTheirOwnEvents()
    {
        Dev dev;
        const QString ann = dev.signUp(QStringLiteral("13900000003"));
        const QString bob = dev.signUp(QStringLiteral("13900000004"));
        const auto created = dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), ann, eventBody(QStringLiteral("生日")));
        QCOMPARE(created.statusCode, 200);
        const qint64 id = dev.json(created)["id"].get<qint64>();
        const QString path = QStringLiteral("/api/event/get/%1").arg(id);
        QCOMPARE(dev.call(QStringLiteral("GET"), path, ann).statusCode, 200);
        // The other account gets 404, not 403, for an event it does not own, so the answer does
        // not reveal that the id exists.
        QCOMPARE(dev.call(QStringLiteral("GET"), path, bob).statusCode, 404);
        QCOMPARE(dev.call(QStringLiteral("PUT"), QStringLiteral("/api/event/update/%1").arg(id), bob, eventBody(QStringLiteral("x"))).statusCode, 404);
        QCOMPARE(dev.call(QStringLiteral("DELETE"), QStringLiteral("/api/event/delete/%1").arg(id), bob).statusCode, 404);
        // Asking for another user's list by userId is refused outright with 403.
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/event/getActive/page?page=0&size=10&userId=%1").arg(dev.idOf(ann)), bob).statusCode, 403);
        // The owner still reads the event, so the refused update and delete changed nothing.
        QCOMPARE(dev.call(QStringLiteral("GET"), path, ann).statusCode, 200);
    }

    void badEventsAreRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // Each row names one field and the JSON text that replaces it, and the exact refusal
        // expected. Values are parsed as JSON, so "\"3\"" is a string while 3 is a number.
        QTest::newRow("empty title") << "title" << R"("  ")" << "请输入事件标题";
        QTest::newRow("category 9") << "category" << "9" << "事件分类无效";
        QTest::newRow("month as text") << "solarMonth" << R"("3")" << "字段 solarMonth 应为整数";
        QTest::newRow("month 13") << "solarMonth" << "13" << "日期无效";
        QTest::newRow("unknown repeat") << "repeatType" << R"("HOURLY")" << "重复类型无效";
        QTest::newRow("bad reminder time") << "reminderConfigs" << R"([{"reminderDays":1,"reminderTime":"25:00","reminderOrder":1}])" << "提醒配置无效";
        // Refused before anything is stored, so the owner's list keeps working.
        QTest::newRow("channel flag as text") << "reminderConfigs" << R"([{"reminderDays":1,"reminderTime":"09:00","sendSms":"yes"}])" << "提醒配置无效";
        QTest::newRow("channel flag 2") << "reminderConfigs" << R"([{"reminderDays":1,"reminderTime":"09:00","sendSms":2}])" << "提醒配置无效";
        // 2147483648 is one past the largest 32-bit signed integer.
        QTest::newRow("days past 32 bits") << "reminderConfigs" << R"([{"reminderDays":2147483648,"reminderTime":"09:00"}])" << "提醒配置无效";
        QTest::newRow("rule not an object") << "reminderConfigs" << "[7]" << "提醒配置无效";
        QTest::newRow("description as list") << "description" << "[[[]]]" << "字段 description 应为文本";
        QTest::newRow("title as number") << "title" << "7" << "请输入事件标题";
        QTest::newRow("custom value as object") << "customDataList" << R"([{"dataKey":"a","dataValue":{"b":1}}])" << "自定义信息格式错误";
        QTest::newRow("year 99999") << "solarYear" << "99999" << "日期无效";
        QTest::newRow("lunar year before the table") << "lunarYear" << "1850" << "日期无效";
        QTest::newRow("30 February") << "solarDay" << "30" << "日期无效";
        // 10^12 does not fit in 32 bits.
        QTest::newRow("interval 10^12") << "repeatInterval" << "1000000000000" << "重复间隔无效";
        // A pattern's end is the text's end: a trailing newline is no match.
        QTest::newRow("reminder time and a newline") << "reminderConfigs" << R"([{"reminderDays":1,"reminderTime":"09:00\n"}])" << "提醒配置无效";
        QTest::newRow("status and a newline") << "status" << R"("ACTIVE\n")" << "事件状态无效";
    }
    void badEventsAreRefused()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, message);
        Dev dev;
        const QString token = dev.signUp(QStringLiteral("13900000005"));
        Json body = eventBody(QStringLiteral("t"));
        // Day 30 is invalid only in a short month, so this row moves the event to February.
        if (key == QLatin1String("solarDay"))
            body["solarMonth"] = 2;
        // For the lunar row the solar date is cleared and a lunar month and day are given, so the
        // lunar year is the field being judged.
        if (key == QLatin1String("lunarYear")) {
            body["solarYear"] = body["solarMonth"] = body["solarDay"] = nullptr;
            body["lunarMonth"] = 8;
            body["lunarDay"] = 15;
        }
        // The parsed value goes in with whatever JSON type it has: string, number, array or
        // object.
        body[ss(key)] = parseJson(value);
        const auto r = dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, body);
        QCOMPARE(r.statusCode, 400);
        QCOMPARE(qs(dev.json(r)["message"].get<std::string>()), message);
        const auto page = dev.call(QStringLiteral("GET"), QStringLiteral("/api/event/getActive/page?page=0&size=10&userId=%1").arg(dev.idOf(token)), token);
        QCOMPARE(page.statusCode, 200);
        // Zero events afterwards shows the refusal came before anything was stored.
        QCOMPARE(dev.json(page)["totalElements"].get<qint64>(), qint64(0));
    }

    // A date from a family history, before 1900, is kept and counted like any other.
    void solarYearsBefore1900AreKept()
    {
        Dev dev;
        const QString token = dev.signUp(QStringLiteral("13900000015"));
        Json body = eventBody(QStringLiteral("曾祖父生日"));
        // 1850 is stored and returned as given.
        body["solarYear"] = 1850;
        const auto created = dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, body);
        QCOMPARE(created.statusCode, 200);
        const qint64 id = dev.json(created)["id"].get<qint64>();
        body["title"] = "曾祖父的生日";
        // The update resends the same old date, so updates accept it as well as creation does.
        QCOMPARE(dev.call(QStringLiteral("PUT"), QStringLiteral("/api/event/update/%1").arg(id), token, body).statusCode, 200);
        const Json stored = dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/event/get/%1").arg(id), token));
        QCOMPARE(stored["solarYear"].get<qint64>(), qint64(1850));
        // The display text still begins with its upcoming-days wording, so the next occurrence was
        // computed for the old date.
        QVERIFY(stored["daysDisplayText"].get<std::string>().starts_with("还有"));
    }

    void pagesSearchAndCategories()
    {
        Dev dev;
        const QString token = dev.signUp(QStringLiteral("13900000006"));
        const qint64 me = dev.idOf(token);
        // Twelve events: odd numbers in category 1 and even numbers in category 2, so six are in
        // category 2.
        for (int i = 1; i <= 12; ++i)
            dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, eventBody(QStringLiteral("事件%1").arg(i), i % 2 ? 1 : 2));
        // The first character of extra picks page 1 or 0, and the rest is appended as more query.
        // For example, "0&category=2" asks for page 0 with category=2.
        auto page = [&](const QString &extra) {
            return dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/event/getActive/page?page=%1&size=10&userId=%2%3&showDailyData=false")
                                                                .arg(extra.startsWith(QLatin1String("1")) ? 1 : 0).arg(me).arg(extra.mid(1)), token));
        };
        // With size 10 over 12 events, page 0 holds 10 and has a next page, while page 1 holds the
        // last 2.
        QCOMPARE(page(QStringLiteral("0"))["content"].size(), size_t(10));
        QCOMPARE(page(QStringLiteral("0"))["hasNext"].get<bool>(), true);
        QCOMPARE(page(QStringLiteral("1"))["content"].size(), size_t(2));
        QCOMPARE(page(QStringLiteral("1"))["hasNext"].get<bool>(), false);
        QCOMPARE(page(QStringLiteral("0&category=2"))["totalElements"].get<qint64>(), qint64(6));
        QCOMPARE(page(QStringLiteral("0&search=%E4%BA%8B%E4%BB%B61"))["totalElements"].get<qint64>(), qint64(4)); // 1, 10, 11, 12
        // A search term with quote-and-OR syntax matches nothing, because the term is treated as
        // plain text.
        QCOMPARE(page(QStringLiteral("0&search=%27%20OR%201%3D1%20--"))["totalElements"].get<qint64>(), qint64(0));
    }

    void ordersGrantWhatWasBought()
    {
        QStringList console;
        std::mutex consoleMutex;
        // Collects each line the service prints, under a mutex in case the hook is called from
        // service threads.
        Dev dev([&](DevService::Options &o) {
            o.console = [&](const QString &line) {
                std::lock_guard lock(consoleMutex);
                console << line;
            };
        });
        const QString token = dev.signUp(QStringLiteral("13900000007"));
        const auto order = dev.json(dev.call(QStringLiteral("POST"), QStringLiteral("/api/alipay/order/qr-create"), token, Json{{"productId", "SMS_50"}}));
        QVERIFY(order["success"].get<bool>());
        const QString no = qs(order["orderNo"].get<std::string>());
        const QString status = QStringLiteral("/api/alipay/order/status?orderNo=") + no;
        // Compared as exact JSON text, so both the key order and the field set are fixed.
        QCOMPARE(dev.call(QStringLiteral("GET"), status, token).body, jsonText(Json{{"success", true}, {"orderNo", ss(no)}, {"paid", false}, {"status", "WAIT_BUYER_PAY"}}));

        // The console names the exact command that pays the order; it works as printed.
        const QString command = QStringLiteral("curl -X POST %1/admin/orders/%2/pay").arg(dev.base, no);
        QVERIFY2(console.filter(command).size() == 1, qPrintable(console.join(QLatin1Char('\n'))));
        // Sends the same bytes the printed curl command would, with no Origin header.
        RawClient curl(dev.service->port());
        curl.write(QStringLiteral("POST /admin/orders/%1/pay HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n").arg(no).toLatin1());
        QVERIFY(curl.answer().startsWith("HTTP/1.1 200"));

        QCOMPARE(dev.call(QStringLiteral("GET"), status, token).body, jsonText(Json{{"success", true}, {"orderNo", ss(no)}, {"paid", true}, {"status", "TRADE_SUCCESS"}}));
        // The account now holds the 50 SMS that were bought.
        QCOMPARE(dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), token))["remainingSmsCount"].get<qint64>(), qint64(50));
        const auto records = dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/iap/records?page=0&size=10&type=SMS"), token));
        QCOMPARE(records["content"].size(), size_t(1));
        const Json &rec = records["content"][0];
        std::vector<std::string> keys;
        for (auto it = rec.begin(); it != rec.end(); ++it)
            keys.push_back(it.key());
        // The exact key order of a recharge record on the wire.
        QCOMPARE(keys, (std::vector<std::string>{"id", "userId", "productId", "type", "amount", "appleTransactionId", "alipayTradeNo", "channel",
                                                 "environment", "purchaseDate", "expiresDate", "status", "errorMessage", "createdAt"}));
        const RechargeRecord read = RechargeRecord::fromJson(rec);
        QVERIFY(read.isSms() && read.isAlipay());
        QCOMPARE(read.amount, qint64(50));
        // The trade number is present, non-empty and different from the order number.
        QVERIFY(read.alipayTradeNo && !read.alipayTradeNo->isEmpty() && *read.alipayTradeNo != no);
        QVERIFY(read.purchaseDate.has_value());
        // Paying an already paid order answers 404.
        QCOMPARE(dev.call(QStringLiteral("POST"), QStringLiteral("/admin/orders/%1/pay").arg(no)).statusCode, 404); // paid once

        // An unknown product id is refused with success false.
        const auto refused = dev.json(dev.call(QStringLiteral("POST"), QStringLiteral("/api/alipay/order/app-create"), token, Json{{"productId", "NOPE"}}));
        QCOMPARE(refused["success"].get<bool>(), false);
        // Another user's order is nobody's business.
        const QString other = dev.signUp(QStringLiteral("13900000017"));
        // The order's owner is checked, so the second account's status query answers success
        // false.
        QCOMPARE(dev.json(dev.call(QStringLiteral("GET"), status, other))["success"].get<bool>(), false);
    }

    void unpaidOrdersCloseAndPagesCannotPay()
    {
        Dev dev;
        const QString token = dev.signUp(QStringLiteral("13900000018"));
        auto create = [&] {
            return qs(dev.json(dev.call(QStringLiteral("POST"), QStringLiteral("/api/alipay/order/app-create"), token, Json{{"productId", "VIP_MONTH"}}))["orderNo"].get<std::string>());
        };
        const QString fromPage = create();
        RawClient browser(dev.service->port());
        // The Origin header marks this as a request from a web page, and the pay route refuses it
        // with 403. The curl-style request in ordersGrantWhatWasBought had no Origin and was
        // accepted.
        browser.write(QStringLiteral("POST /admin/orders/%1/pay HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://evil.example\r\nContent-Length: 0\r\n\r\n")
                          .arg(fromPage).toLatin1());
        QVERIFY(browser.answer().startsWith("HTTP/1.1 403"));
        // 31 minutes later the unpaid order reads as closed, and payOrder then returns false.
        dev.clock += 31 * 60;
        const auto closed = dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/alipay/order/status?orderNo=") + fromPage, token));
        QCOMPARE(closed["status"].get<std::string>(), std::string("TRADE_CLOSED"));
        QCOMPARE(closed["paid"].get<bool>(), false);
        QVERIFY(!dev.service->payOrder(fromPage));
        // A membership bought later runs from now and carries its end.
        const QString bought = create();
        QVERIFY(dev.service->payOrder(bought));
        const Json record = dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/iap/records?page=0&size=10&type=VIP"), token))["content"][0];
        // expiresDate is the purchase moment plus 30 days, in local time at second precision.
        QCOMPARE(record["expiresDate"].get<std::string>(), ss(QDateTime::fromSecsSinceEpoch(dev.clock + 30 * 86400).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))));
        QVERIFY(dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), token))["isVip"].get<bool>());
    }

    void contentHost()
    {
        Dev dev;
        // Page 2 of size 4 for category 2 returns two items and a total of 2 pages, so the
        // category holds six articles.
        const auto list = dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/index/articleList/?id=2&page=2&limit=4")));
        QCOMPARE(list["code"].get<int>(), 0);
        QCOMPARE(list["data"]["list"].size(), size_t(2));
        QCOMPARE(list["data"]["total"].get<int>(), 2); // pages
        // An unknown article id answers code 1, as does the unknown category on the next line.
        QCOMPARE(dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/index/articleInfo/?id=9999")))["code"].get<int>(), 1);
        QCOMPARE(dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/index/articleList/?id=9&page=1&limit=10")))["code"].get<int>(), 1);
        // /api/index with an id returns the article's content as a string.
        QVERIFY(dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/index?id=2")))["data"]["info"]["content"].is_string());
    }

    // Each category reads like the real site: the renderer meets every styled tag and an image.
    void articlesLookReal_data()
    {
        QTest::addColumn<int>("category");
        QTest::newRow("about us") << 1;
        QTest::newRow("tutorials") << 2;
        QTest::newRow("news") << 3;
    }
    void articlesLookReal()
    {
        QFETCH(int, category);
        Dev dev;
        const Json data = dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/index/articleList/?id=%1&page=1&limit=10").arg(category)))["data"];
        // At least three articles per category, all within one page of ten.
        QVERIFY(data["list"].size() >= 3);
        QCOMPARE(data["total"].get<int>(), 1);
        QString bodies;
        for (const Json &item : data["list"]) {
            QVERIFY(!item["title"].get<std::string>().empty());
            QVERIFY(!item["desc"].get<std::string>().empty());
            // Each list item's id opens its full article, whose own id must match.
            const Json info = dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/index/articleInfo/?id=%1").arg(item["id"].get<int>())))["data"]["info"];
            QCOMPARE(info["id"].get<int>(), item["id"].get<int>());
            bodies += qs(info["content"].get<std::string>());
        }
        // Taken together, the category's bodies must carry every listed tag.
        for (const char *tag : {"<h1>", "<h2>", "<p>", "<strong>", "<a href=", "<img src="})
            QVERIFY2(bodies.contains(QLatin1String(tag)), tag);
        QVERIFY(bodies.contains(QLatin1String("<ul>")) || bodies.contains(QLatin1String("<ol>")));
    }

    // The app's own services against the service, over loopback.
    void endToEnd()
    {
        Dev dev;
        TestEnv env;
        // Sign-up through the app itself yields an assigned user id and a lifetime of 86400.
        const LoginResponse signedIn = signUpInTheApp(dev, env, QStringLiteral("13900000008"));
        QVERIFY(signedIn.user.id > 0);
        QCOMPARE(signedIn.token.expiresIn, qint64(86400));

        // Category 6 with a single custom field.
        Json body = eventBody(QStringLiteral("纪念日"), 6);
        body["userId"] = signedIn.user.id;
        body["customDataList"] = Json::array({Json{{"dataKey", "地点"}, {"dataValue", "杭州"}, {"dataOrder", 0}, {"dataType", "text"}}});
        const Event created = awaitBlocking(ApiService::createEventFull(body));
        QCOMPARE(created.title, QStringLiteral("纪念日"));

        // A day later the token is about to run out: the next request refreshes it first.
        dev.clock += 86400 - 100;
        // The app's clock follows the service's, so both see the token 100 seconds from expiry.
        env.clock.set(DateTime::fromMicros(dev.clock * 1000000));
        const QString before = env.auth->token()->accessToken;
        const EventPage page = awaitBlocking(ApiService::getActiveEventsWithPagination(6, 0, QStringLiteral("纪念"))).value;
        QCOMPARE(page.events.size(), size_t(1));
        // A different access token shows the app refreshed before sending the list request.
        QVERIFY(env.auth->token()->accessToken != before);

        body["title"] = "结婚纪念日";
        // deleteOldCustomFields together with an empty list drops the stored custom field.
        body["deleteOldCustomFields"] = true;
        body["customDataList"] = Json::array();
        const Event updated = awaitBlocking(ApiService::updateEvent(created.id, body));
        QCOMPARE(updated.title, QStringLiteral("结婚纪念日"));
        QVERIFY(updated.customDataList->empty());

        // The event repeats yearly on 8 March, so the calendar for March 2027 shows day 8 only.
        const auto days = awaitBlocking(ApiService::getCalendarDays(2027, 3, true)).value;
        QCOMPARE(days, std::vector<int>{8});
        QCOMPARE(awaitBlocking(ApiService::getCalendarEvents(2027, 3, 8, true)).value.size(), size_t(1));

        awaitBlocking(ApiService::deleteEvent(created.id));
        // After the delete, the unfiltered list is empty.
        QVERIFY(awaitBlocking(ApiService::getActiveEventsWithPagination(std::nullopt, 0, std::nullopt)).value.events.empty());
    }

    // ------------------------------------------------------------ hardening

    void wrongCodesKillTheCode()
    {
        Dev dev;
        const QString phone = QStringLiteral("13900000010");
        dev.requestCode(phone);
        const QString code = dev.service->lastCodeFor(phone);
        // Picks a wrong code that is certain to differ from the real one.
        const QString wrong = code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
        // Five wrong tries all give the same message.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(dev.message(dev.registerWith(phone, wrong)), QStringLiteral("验证码错误或已过期"));
        // The right code no longer works: a guesser has five tries per code, not a million.
        QCOMPARE(dev.message(dev.registerWith(phone, code)), QStringLiteral("验证码错误或已过期"));
        // 61 seconds clear the one-a-minute rule for the new code.
        dev.clock += 61;
        dev.requestCode(phone);
        QCOMPARE(dev.message(dev.registerWith(phone, dev.service->lastCodeFor(phone))), QStringLiteral("用户注册成功"));
    }

    void codesAreThrottled_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("allowed");
        // Each row names what is counted and how many attempts pass before the next one is
        // refused.
        QTest::newRow("code requests of one number") << "request-number" << 3;
        QTest::newRow("code requests of one address") << "request-address" << 4;
        QTest::newRow("code checks of one number") << "check-number" << 3;
        QTest::newRow("code checks of one address") << "check-address" << 4;
        QTest::newRow("password resets of one number") << "reset-number" << 3;
    }
    void codesAreThrottled()
    {
        QFETCH(QString, what);
        QFETCH(int, allowed);
        // All four limits are set low. wrongTriesPerCode is raised to 100 so the per-code lockout
        // never ends a check first.
        Dev dev([](DevService::Options &o) {
            o.throttle.codeRequestsPerNumber = 3;
            o.throttle.codeRequestsPerAddress = 4;
            o.throttle.codeChecksPerNumber = 3;
            o.throttle.codeChecksPerAddress = 4;
            o.throttle.wrongTriesPerCode = 100;
        });
        auto attempt = [&](int i) {
            // Numbers are padded to four digits. Per-number rows always use 13900000100, while
            // per-address rows use 13900000200 + i, so only the address's count can run out.
            const QString number = QStringLiteral("1390000%1").arg(what.endsWith(QLatin1String("number")) ? 100 : 200 + i, 4, 10, QLatin1Char('0'));
            if (what.startsWith(QLatin1String("request"))) {
                dev.clock += 61; // past the one-a-minute rule
                return dev.requestCode(number).statusCode;
            }
            // Resets and registrations use a made-up code. The code need not be right: the attempt
            // is counted either way, as the 429 shows.
            if (what.startsWith(QLatin1String("reset")))
                return dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/reset-password"), {},
                                Json{{"phoneNumber", ss(number)}, {"verificationCode", "123456"}, {"newPassword", "abcdefg1"}}).statusCode;
            return dev.registerWith(number, QStringLiteral("123456")).statusCode;
        };
        // The first allowed attempts pass the throttle, whatever else refuses them.
        for (int i = 0; i < allowed; ++i)
            QVERIFY(attempt(i) != 429);
        QCOMPARE(attempt(allowed), 429);
        dev.clock += 901; // the window has passed
        // After 901 seconds the count starts over.
        QVERIFY(attempt(allowed + 1) != 429);
    }

    void failedLoginsAreThrottled()
    {
        // The address may fail eight times within its window.
        Dev dev([](DevService::Options &o) { o.throttle.loginFailuresPerAddress = 8; });
        // Five failures against the demo account put it under delay.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(dev.login(QStringLiteral("13800138000"), QStringLiteral("wrong-%1").arg(i)).statusCode, 401);
        // Delayed: even the right password waits, and no key is derived for it.
        const quint64 before = dev.service->keyDerivations();
        const auto locked = dev.login(QStringLiteral("13800138000"), QStringLiteral("demo1234"));
        QCOMPARE(locked.statusCode, 429);
        QCOMPARE(dev.message(locked), QStringLiteral("登录失败次数过多，请1秒后再试"));
        QCOMPARE(dev.service->keyDerivations(), before);
        // Other names from this address have what is left of the address's budget.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(dev.login(QStringLiteral("nobody%1").arg(i), QStringLiteral("x")).statusCode, 401);
        // Five failures plus three make eight for the address, so the ninth is refused whatever
        // the name.
        QCOMPARE(dev.login(QStringLiteral("nobody9"), QStringLiteral("x")).statusCode, 429);
        dev.clock += 901;
        // Past the 901-second mark, both counts have lapsed and the right password works.
        QCOMPARE(dev.login(QStringLiteral("13800138000"), QStringLiteral("demo1234")).statusCode, 200);
    }

    void aLoginDoesNotStallOthers()
    {
        // Wraps every derivation, so the login below can be parked inside one.
        HeldDerivations held;
        Dev dev(held.options());
        // Set after construction, so only derivations from here on are held.
        held.hold = true;
        RawClient slow(dev.service->port());
        const QByteArray body = R"({"username":"13800138000","password":"demo1234"})";
        slow.write("POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: "
                   + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QVERIFY(held.entered.tryAcquire(1, 5000)); // the login is inside key derivation now
        // An unrelated request is answered while the login's derivation is blocked.
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/index?id=1")).statusCode, 200);
        held.release.release();
        // Once released, the parked login completes with 200.
        QVERIFY(slow.answer().startsWith("HTTP/1.1 200"));
    }

    void hostileBodiesAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // About 90 000 pairs, close to a megabyte of text, which is past the request size limit
        // and answered 413.
        QByteArray manyKeys = "{";
        for (int i = 0; i < 90000; ++i)
            manyKeys += "\"k" + QByteArray::number(i) + "\":0,";
        manyKeys += "\"username\":\"a\"}";
        // 5 000 pairs are refused for their number, with 400, rather than for their size.
        QByteArray someKeys = "{";
        for (int i = 0; i < 5000; ++i)
            someKeys += "\"k" + QByteArray::number(i) + "\":0,";
        someKeys += "\"username\":\"a\"}";
        // 100 000 and 20 000 nested arrays as the description; both must be refused as too deep.
        const QByteArray deep = R"({"title":"t","solarMonth":1,"solarDay":1,"repeatType":"NONE","description":)"
            + nested(100000).toLatin1() + "}";
        const QByteArray lessDeep = R"({"title":"t","solarMonth":1,"solarDay":1,"repeatType":"NONE","description":)"
            + nested(20000).toLatin1() + "}";
        QTest::newRow("90 000 keys") << "/api/auth/login" << manyKeys << 413 << "请求过大";
        QTest::newRow("5 000 keys") << "/api/auth/login" << someKeys << 400 << "请求数据过多";
        QTest::newRow("100 000 nested arrays") << "/api/event/create" << deep << 400 << "请求数据嵌套过深";
        QTest::newRow("20 000 nested arrays") << "/api/event/create" << lessDeep << 400 << "请求数据嵌套过深";
        QTest::newRow("not JSON") << "/api/event/create" << QByteArray("{\"title\":") << 400 << "请求格式错误";
        QTest::newRow("a list") << "/api/auth/login" << QByteArray("[1,2]") << 400 << "请求格式错误";
    }
    void hostileBodiesAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        Dev dev;
        const QString token = dev.signUp(QStringLiteral("13900000011"));
        const auto r = dev.send(QStringLiteral("POST"), path, token, QString::fromLatin1(body));
        QCOMPARE(r.statusCode, status);
        QCOMPARE(dev.message(r), message);
        // After each refusal the same token still opens /me, so the service survived the body.
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), token).statusCode, 200);
    }

    void pagesAtTheEdges_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        // Page 2147483647, the largest 32-bit signed value, returns an empty page, while one more
        // is refused.
        QTest::newRow("last 32-bit page") << "/api/event/getActive/page?page=2147483647&size=10&userId=ME" << 200;
        QTest::newRow("page past 32 bits") << "/api/event/getActive/page?page=2147483648&size=10&userId=ME" << 400;
        QTest::newRow("negative page") << "/api/event/getActive/page?page=-1&size=10&userId=ME" << 400;
        QTest::newRow("size 0") << "/api/event/getActive/page?page=0&size=0&userId=ME" << 400;
        // %0A appends a newline to the page number, which must not pass as a number.
        QTest::newRow("page and a newline") << "/api/event/getActive/page?page=0%0A&size=10&userId=ME" << 400;
        QTest::newRow("records, last page") << "/api/usage/sms?page=2147483647&size=100" << 200;
        QTest::newRow("records, page as text") << "/api/iap/records?page=x&size=10" << 400;
    }
    void pagesAtTheEdges()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        Dev dev;
        const QString token = dev.signUp(QStringLiteral("13900000012"));
        dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, eventBody(QStringLiteral("e")));
        // ME in the row's path becomes the caller's own id.
        const auto r = dev.call(QStringLiteral("GET"), QString(path).replace(QLatin1String("ME"), QString::number(dev.idOf(token))), token);
        QCOMPARE(r.statusCode, status);
        if (status == 200) {
            // Pages far past the single event return no content and no next page.
            QVERIFY(dev.json(r)["content"].empty());
            QCOMPARE(dev.json(r)["hasNext"].get<bool>(), false);
        }
    }

    void shortSecretIsRefused()
    {
        QTemporaryDir dir;
        // An empty file where the service reads its token secret.
        QFile secret(dir.filePath(QStringLiteral("token-secret.key")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.close();
        DevService::Options o;
        o.dataDir = dir.path();
        o.quiet = true;
        try {
            // Construction must throw; reaching QFAIL means the empty secret was accepted.
            DevService service(o);
            QFAIL("an empty secret was accepted");
        } catch (const std::exception &e) {
            QVERIFY(QString::fromUtf8(e.what()).contains(QLatin1String("at least 32")));
        }
    }

    void passwordChangesEndOtherSessions()
    {
        Dev dev;
        const QString phone = QStringLiteral("13900000013");
        const QString phoneToken = dev.signUp(phone);
        // A second session of the same account.
        const QString laptopToken = qs(dev.json(dev.login(phone, QStringLiteral("abcdefg1")))["token"].get<std::string>());
        const auto changed = dev.call(QStringLiteral("PUT"), QStringLiteral("/api/auth/profile"), phoneToken,
                                      Json{{"oldPassword", "abcdefg1"}, {"newPassword", "newpass12"}});
        QCOMPARE(changed.statusCode, 200);
        // The changer's own token stays valid, while the other session ends and cannot be
        // refreshed.
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), phoneToken).statusCode, 200);
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), laptopToken).statusCode, 401);
        QCOMPARE(dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"), laptopToken).statusCode, 401);
        // A reset by SMS code ends every session, the changer's too.
        dev.clock += 61;
        // 61 seconds on, a new code may be requested for the number.
        dev.requestCode(phone);
        QCOMPARE(dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/reset-password"), {},
                          Json{{"phoneNumber", ss(phone)}, {"verificationCode", ss(dev.service->lastCodeFor(phone))}, {"newPassword", "again123"}})
                     .statusCode,
                 200);
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), phoneToken).statusCode, 401);
        // The new password opens a new session.
        QCOMPARE(dev.login(phone, QStringLiteral("again123")).statusCode, 200);
    }

    void filesAreTheOwnersAlone()
    {
        QTemporaryDir parent;
        // A directory that does not exist yet, so the service must create it with its own
        // permissions.
        const QString data = parent.filePath(QStringLiteral("data"));
        Dev dev({}, data);
        // Owner, group and others; Qt's "user" bits repeat the owner's for us.
        auto mode = [](const QString &path) { return int(QFileInfo(path).permissions()) & 0x7077; };
        // 0x7077 keeps the owner bits 0x7000, group 0x70 and others 0x7, and drops Qt's user bits
        // 0x700. 0x7000 is read, write and execute for the owner alone.
        QCOMPARE(mode(data), 0x7000);
        // 0x6000 is read and write for the owner only, for both the database and the secret.
        QCOMPARE(mode(data + QStringLiteral("/devserver.sqlite")), 0x6000);
        QCOMPARE(mode(data + QStringLiteral("/token-secret.key")), 0x6000);
    }

    void slowClientsAreCutOff_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("trickleMs");
        QTest::addColumn<QByteArray>("answer");
        // Each row gives a head, the delay between bytes, and the prefix the answer must start
        // with. An empty prefix accepts any answer, even none.
        QTest::newRow("half a request") << QByteArray("GET /api/index?id=1 HTTP/1.1\r\nHost: x\r\n") << 0 << QByteArray();
        // About 67 bytes at 40 ms each take some 2.7 s, well past the 600 ms request limit, though
        // each gap stays under the 300 ms limits.
        QTest::newRow("a byte at a time") << QByteArray("GET /api/index?id=1 HTTP/1.1\r\nHost: x\r\nX-Slow: aaaaaaaaaaaaaaaaaaaa") << 40 << QByteArray();
        QTest::newRow("no request at all") << QByteArray() << 0 << QByteArray();
        // Over a megabyte of head with no blank line.
        QTest::newRow("1 MB head") << "GET /api/index?id=1 HTTP/1.1\r\n" + QByteArray(1 << 20, 'a') << 0 << QByteArray();
        // A body announced at 1 MB is refused with 413 before it is sent.
        QTest::newRow("1 MB body announced") << QByteArray("POST /api/feedback HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n\r\n") << 0
                                             << QByteArray("HTTP/1.1 413");
        // Chunked bodies are refused with 411, and compressed ones with 415 on the row below.
        QTest::newRow("chunked body") << QByteArray("POST /api/feedback HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")
                                      << 0 << QByteArray("HTTP/1.1 411");
        QTest::newRow("compressed body") << QByteArray("POST /api/feedback HTTP/1.1\r\nHost: x\r\nContent-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd")
                                         << 0 << QByteArray("HTTP/1.1 415");
    }
    void slowClientsAreCutOff()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, trickleMs);
        QFETCH(QByteArray, answer);
        Dev dev([](DevService::Options &o) {
            // Short limits, so each row ends well within the 3-second answer and close waits.
            o.http.headTimeoutMs = 300;
            o.http.requestTimeoutMs = 600;
            o.http.idleTimeoutMs = 300;
        });
        RawClient client(dev.service->port());
        if (trickleMs > 0) {
            // Each byte well inside the time-out; the head as a whole is not.
            for (char byte : head) {
                // Stops trickling once the service has closed.
                if (client.socket.state() != QAbstractSocket::ConnectedState)
                    break;
                client.write(QByteArray(1, byte));
                QTest::qWait(trickleMs);
            }
        } else if (!head.isEmpty()) {
            client.write(head);
        }
        // answer returns whatever arrived before the close or the 3-second wait, so an empty
        // prefix matches a silent close.
        QVERIFY(client.answer(3000).startsWith(answer));
        QVERIFY(client.closedWithin(3000));
        // A fresh request still works after every cut connection.
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/index?id=1")).statusCode, 200);
    }

    void aSecondServiceCannotShareThePort()
    {
        Dev first;
        QTemporaryDir other;
        DevService::Options o;
        o.dataDir = other.path();
        o.quiet = true;
        o.passwordIterations = 1000;
        DevService second(o);
        // Listening on a port that is already taken fails instead of sharing it.
        QVERIFY(!second.listen(QHostAddress::LocalHost, first.service->port()));
    }

    void oneClientCannotTakeEveryConnection()
    {
        // Four workers, eight connections and two per address. The 5-second idle limit keeps held
        // connections open for the whole check.
        Dev dev([](DevService::Options &o) {
            o.http.workers = 4;
            o.http.maxConnections = 8;
            o.http.maxConnectionsPerAddress = 2;
            o.http.idleTimeoutMs = 5000;
        });
        // Twenty idle connections from one address: two are held, the rest turned away at once.
        std::vector<std::unique_ptr<RawClient>> idle;
        for (int i = 0; i < 20; ++i)
            idle.push_back(std::make_unique<RawClient>(dev.service->port()));
        RawClient other(dev.service->port(), QHostAddress(QStringLiteral("127.0.0.2")));
        other.write("GET /api/index?id=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QVERIFY(other.answer().startsWith("HTTP/1.1 200"));
        int refused = 0;
        // Each idle client gets 200 ms to show a 503. At least ten of the eighteen beyond the two
        // held must show one.
        for (auto &c : idle)
            refused += c->answer(200).startsWith("HTTP/1.1 503") ? 1 : 0;
        QVERIFY(refused >= 10);
    }

    // Clients that wait (an idle connection, a body sent slowly) hold no worker:
    // a fresh client is answered at once.
    void aFewClientsCannotHoldEveryWorker_data()
    {
        QTest::addColumn<bool>("slowBody");
        QTest::addColumn<int>("addresses");
        QTest::addColumn<int>("each");
        QTest::addColumn<int>("maxConnections");
        // Two addresses with four slow bodies each make 8 connections for 4 workers; the second
        // row has 10 idle connections from 10 addresses. In the third row, 4 × 2 idle connections
        // fill all 8 slots, so the fresh client is the ninth.
        QTest::newRow("bodies sent slowly from two addresses") << true << 2 << 4 << 64;
        QTest::newRow("idle connections from many addresses") << false << 10 << 1 << 64;
        QTest::newRow("idle connections in every place") << false << 4 << 2 << 8;
    }
    void aFewClientsCannotHoldEveryWorker()
    {
        QFETCH(bool, slowBody);
        QFETCH(int, addresses);
        QFETCH(int, each);
        QFETCH(int, maxConnections);
        Dev dev([&](DevService::Options &o) {
            o.http.workers = 4;
            o.http.maxConnections = maxConnections;
            // Every time-out is 20 seconds, so no held connection is cut during the test.
            o.http.idleTimeoutMs = 20'000;
            o.http.headTimeoutMs = 20'000;
            o.http.requestTimeoutMs = 20'000;
        });
        std::vector<std::unique_ptr<RawClient>> holders;
        for (int a = 0; a < addresses; ++a) {
            for (int i = 0; i < each; ++i) {
                holders.push_back(std::make_unique<RawClient>(dev.service->port(), QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + a))));
                // The slow body announces 100 bytes and sends one, leaving its request unfinished.
                if (slowBody)
                    holders.back()->write("POST /api/feedback HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{");
            }
        }
        RawClient fresh(dev.service->port());
        fresh.write("GET /api/index?id=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        // The fresh client must get 200 within 5 seconds, whatever the holders do.
        QVERIFY(fresh.answer(5000).startsWith("HTTP/1.1 200"));
    }

    // A connection serves a bounded number of requests for a bounded time; the
    // answer that ends it says so.
    void keepAliveIsBounded_data()
    {
        QTest::addColumn<int>("lifetimeMs");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("answered");
        // A limit of 3 requests answers 3 of the 5 sent, while a lifetime of 0 answers only the
        // first.
        QTest::newRow("three requests") << 120'000 << 3 << 3;
        QTest::newRow("past its lifetime") << 0 << 100 << 1;
    }
    void keepAliveIsBounded()
    {
        QFETCH(int, lifetimeMs);
        QFETCH(int, requests);
        QFETCH(int, answered);
        Dev dev([&](DevService::Options &o) {
            o.http.connectionLifetimeMs = lifetimeMs;
            o.http.keepAliveRequests = requests;
        });
        RawClient client(dev.service->port());
        QByteArray five;
        // Five pipelined requests in a single write.
        for (int i = 0; i < 5; ++i)
            five += "GET /api/index?id=1 HTTP/1.1\r\nHost: x\r\n\r\n";
        client.write(five);
        const QByteArray received = client.untilClosed();
        // QStringList(n, "200") builds n copies, so exactly that many answers must arrive before
        // the close.
        QCOMPARE(statusesIn(received), QStringList(answered, QStringLiteral("200")));
        // Only the final answer is searched for Connection: close.
        QVERIFY(received.mid(received.lastIndexOf("HTTP/1.1 ")).contains("Connection: close\r\n"));
    }

    // A burst of connects waits in the kernel's queue instead of being dropped:
    // the listening socket asks for a normal backlog (the kernel may cap it).
    void theBacklogIsNormal()
    {
        Dev dev;
        QFile somaxconn(QStringLiteral("/proc/sys/net/core/somaxconn"));
        QVERIFY(somaxconn.open(QIODevice::ReadOnly));
        // The expected backlog is 128, unless somaxconn is lower.
        QCOMPARE(listenBacklog(dev.service->port()), std::min(128, somaxconn.readAll().trimmed().toInt()));
    }

    // One request is exactly its head and its length: nothing left over runs
    // as another request, and a refusal ends the connection.
    void requestsAreFramedExactly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("statuses");
        // Runs only if leftover bytes are parsed as a request; a 404 would show that it did.
        const QByteArray smuggled = "GET /api/index?id=9 HTTP/1.1\r\nHost: x\r\n\r\n"; // 404 if it runs
        const QByteArray length = QByteArray::number(smuggled.size());
        // Two complete requests in one write both run, in order.
        QTest::newRow("two requests in one write") << "GET /api/index?id=1 HTTP/1.1\r\nHost: x\r\n\r\n" + smuggled << QStringList{"200", "404"};
        // A refused chunked body closes the connection, so the trailing request never runs.
        QTest::newRow("after a refused chunked body")
            << "POST /api/feedback HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + smuggled << QStringList{"411"};
        QTest::newRow("after a refused compressed body")
            << "POST /api/feedback HTTP/1.1\r\nHost: x\r\nContent-Encoding: gzip\r\nContent-Length: " + length + "\r\n\r\n" + smuggled
            << QStringList{"415"};
        // A GET's declared body is read as body and discarded, so only one answer comes.
        QTest::newRow("a GET with a body") << "GET /api/index?id=1 HTTP/1.1\r\nHost: x\r\nContent-Length: " + length + "\r\n\r\n" + smuggled
                                           << QStringList{"200"};
        // Two Content-Length headers that disagree are refused.
        QTest::newRow("two different lengths")
            << "POST /api/feedback HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: " + length + "\r\n\r\n" + smuggled
            << QStringList{"400"};
        // A length with a plus sign is refused, not read as zero.
        QTest::newRow("a length with a sign") << "POST /api/feedback HTTP/1.1\r\nHost: x\r\nContent-Length: +0\r\n\r\n" + smuggled
                                              << QStringList{"400"};
    }
    void requestsAreFramedExactly()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, statuses);
        // A short idle limit, so a connection left open ends soon and untilClosed returns.
        Dev dev([](DevService::Options &o) { o.http.idleTimeoutMs = 300; });
        RawClient client(dev.service->port());
        client.write(bytes);
        QCOMPARE(statusesIn(client.untilClosed()), statuses);
    }

    // Input checks end at the end of the text: a trailing newline is no match.
    void trailingNewlinesAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        // In each row the phone number ends in a newline.
        QTest::newRow("code for a number") << "/api/auth/send-sms" << QByteArray(R"({"phoneNumber":"13900000041\n","purpose":"REGISTER"})");
        QTest::newRow("registration") << "/api/auth/register-with-sms"
                                      << QByteArray(R"({"username":"newline","password":"abcdefg1","phoneNumber":"13900000041\n","verificationCode":"123456"})");
        QTest::newRow("password reset")
            << "/api/auth/reset-password" << QByteArray(R"({"phoneNumber":"13800138000\n","verificationCode":"123456","newPassword":"abcdefg1"})");
    }
    void trailingNewlinesAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        Dev dev;
        const auto r = dev.send(QStringLiteral("POST"), path, {}, QString::fromUtf8(body));
        QCOMPARE(r.statusCode, 400);
        // All three are refused with the invalid-number message.
        QCOMPARE(dev.message(r), QStringLiteral("请输入有效的手机号"));
    }

    // ------------------------------------------------------------ names and numbers

    // A user name that is a mobile number could shadow the sign-in of the
    // number's owner: only the account's own number may be its name.
    void aNumberIsOnlyItsOwnersName_data()
    {
        QTest::addColumn<bool>("registering");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // The refusal for a number used as a name by someone who is not its owner.
        const QString numberAsName = QStringLiteral("用户名不能是手机号（本人手机号除外）");
        // Registering with another account's number, or with any number that is not one's own,
        // gets that refusal.
        QTest::newRow("register with another's number") << true << "13900000051" << 400 << numberAsName;
        QTest::newRow("register with nobody's number") << true << "13700000000" << 400 << numberAsName;
        QTest::newRow("register with one's own number") << true << "13900000052" << 200 << "用户注册成功";
        // Renaming to another account's number is refused as taken, and renaming to an unowned
        // number gets the number message.
        QTest::newRow("rename to another's number") << false << "13900000051" << 400 << "用户名已被占用";
        QTest::newRow("rename to nobody's number") << false << "13700000000" << 400 << numberAsName;
        // An empty message means only the status is checked.
        QTest::newRow("rename to one's own number") << false << "13900000052" << 200 << "";
        QTest::newRow("rename to another's name") << false << "alice" << 400 << "用户名已被占用";
    }
    void aNumberIsOnlyItsOwnersName()
    {
        QFETCH(bool, registering);
        QFETCH(QString, name);
        QFETCH(int, status);
        QFETCH(QString, message);
        Dev dev;
        const QString alicePhone = QStringLiteral("13900000051"), bobPhone = QStringLiteral("13900000052");
        const QString alice = dev.signUp(alicePhone);
        const qint64 aliceId = dev.idOf(alice);
        // The first account renames itself, so its number is no longer also its name.
        QCOMPARE(dev.call(QStringLiteral("PUT"), QStringLiteral("/api/auth/profile"), alice, Json{{"username", "alice"}, {"email", "alice@example.com"}})
                     .statusCode,
                 200);
        HttpResponse r;
        if (registering) {
            // Registration path: the second number's code is requested, then the row's name is
            // used with it.
            dev.requestCode(bobPhone);
            r = dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/register-with-sms"), {},
                         Json{{"username", ss(name)}, {"password", "abcdefg2"}, {"phoneNumber", ss(bobPhone)},
                              {"verificationCode", ss(dev.service->lastCodeFor(bobPhone))}});
        } else {
            // Rename path: the second account signs up with its number, then renames itself.
            const QString bob = dev.signUp(bobPhone, QStringLiteral("abcdefg2"));
            r = dev.call(QStringLiteral("PUT"), QStringLiteral("/api/auth/profile"), bob, Json{{"username", ss(name)}, {"email", "bob@example.com"}});
        }
        QCOMPARE(r.statusCode, status);
        if (!message.isEmpty())
            QCOMPARE(dev.message(r), message);
        // Alice still signs in with her number, into her own account.
        const auto signedIn = dev.login(alicePhone, QStringLiteral("abcdefg1"));
        QCOMPARE(signedIn.statusCode, 200);
        // Whatever the row did, the first account's number still signs into that same account.
        QCOMPARE(dev.idOf(qs(dev.json(signedIn)["token"].get<std::string>())), aliceId);
    }

    // Data from before the rule may hold a name that is another account's
    // number: the number wins.
    void signInTriesTheNumberFirst()
    {
        Dev dev;
        const QString alicePhone = QStringLiteral("13900000053");
        const qint64 aliceId = dev.idOf(dev.signUp(alicePhone));
        const qint64 bobId = dev.idOf(dev.signUp(QStringLiteral("13900000054"), QStringLiteral("abcdefg2")));
        {
            // A separate connection name, so it cannot collide with any default connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older-version"));
            db.setDatabaseName(dev.dir.filePath(QStringLiteral("devserver.sqlite")));
            QVERIFY(db.open());
            QSqlQuery q(db);
            // Writes straight to the users table: the first account is named 'alice', and the
            // second is named with the first account's number.
            QVERIFY(q.exec(QStringLiteral("UPDATE users SET username = 'alice' WHERE id = %1").arg(aliceId)));
            QVERIFY(q.exec(QStringLiteral("UPDATE users SET username = '%1' WHERE id = %2").arg(alicePhone).arg(bobId)));
            db.close();
        }
        // The QSqlDatabase handle left scope above, so the connection is no longer in use when it
        // is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("older-version"));
        const auto asAlice = dev.login(alicePhone, QStringLiteral("abcdefg1"));
        QCOMPARE(asAlice.statusCode, 200);
        QCOMPARE(dev.idOf(qs(dev.json(asAlice)["token"].get<std::string>())), aliceId);
        // The second account's password with that number is refused, because the number match is
        // the one tried.
        QCOMPARE(dev.login(alicePhone, QStringLiteral("abcdefg2")).statusCode, 401);
    }

    // ------------------------------------------------------------ sign-in throttling

    // The name is refused before it becomes a key, and the keys kept are bounded.
    void loginKeysAreBounded()
    {
        Dev dev([](DevService::Options &o) {
            // At most sixteen keys, and a high address limit so failures here never reach 429.
            o.throttle.maxKeys = 16;
            o.throttle.loginFailuresPerAddress = 1000;
        });
        const quint64 before = dev.service->keyDerivations();
        // 200 000 characters are refused as too long before any derivation and before any throttle
        // key is made.
        const auto huge = dev.login(QString(200'000, QLatin1Char('a')), QStringLiteral("x"));
        QCOMPARE(huge.statusCode, 400);
        QCOMPARE(dev.message(huge), QStringLiteral("用户名长度不能超过50个字符"));
        QCOMPARE(dev.service->keyDerivations(), before);
        QCOMPARE(dev.service->throttleKeys(), size_t(0));
        for (int i = 0; i < 100; ++i)
            QCOMPARE(dev.login(QStringLiteral("nobody%1").arg(i), QStringLiteral("x")).statusCode, 401);
        // After 100 distinct unknown names, the stored keys still number 16 or fewer.
        QVERIFY2(dev.service->throttleKeys() <= 16, qPrintable(QString::number(dev.service->throttleKeys())));
    }

    // Guesses count against the account, however it is named, and at once:
    // a concurrent burst gets no more tries than a patient guesser.
    void aBurstOfGuessesGetsNoMoreTries()
    {
        HeldDerivations held;
        Dev dev(held.options());
        const QString phone = QStringLiteral("13900000061");
        const QString token = dev.signUp(phone);
        // The rename makes guesses by name and by number reach the same account.
        dev.call(QStringLiteral("PUT"), QStringLiteral("/api/auth/profile"), token, Json{{"username", "zhangsan"}, {"email", "z@example.com"}});
        const quint64 before = dev.service->keyDerivations();
        // Set after the sign-up and the rename, so their derivations run freely.
        held.hold = true;
        std::vector<std::unique_ptr<RawClient>> guessers;
        for (int i = 0; i < 8; ++i) {
            guessers.push_back(std::make_unique<RawClient>(dev.service->port(), QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i))));
            // Odd-numbered guessers use the number and even ones the name, each from its own
            // address so no address limit applies.
            guessers.back()->write(loginRequest(i % 2 ? phone : QStringLiteral("zhangsan"), QStringLiteral("guess%1").arg(i)));
        }
        // Five guesses reach derivation; the other three must be turned away before it.
        QVERIFY(held.entered.tryAcquire(5, 5000));
        // Eight permits cover every guess that could be held.
        held.release.release(8);
        QStringList answers;
        for (auto &g : guessers)
            answers << statusesIn(g->answer(5000));
        answers.sort();
        // Sorted, since the order in which answers arrive is not fixed.
        QCOMPARE(answers, (QStringList{"401", "401", "401", "401", "401", "429", "429", "429"}));
        // Exactly five derivations, so the refused guesses derived nothing.
        QCOMPARE(dev.service->keyDerivations() - before, quint64(5));
    }

    // After a few failures an account's next try waits a delay that doubles
    // with each failure, from any address: the owner waits seconds, not a
    // quarter of an hour, and a guesser gets few tries.
    void failedSignInsDelayTheNextTry()
    {
        // Delays stop growing at 8 seconds.
        Dev dev([](DevService::Options &o) { o.throttle.loginDelayCap = 8; });
        const QString phone = QStringLiteral("13900000062");
        dev.signUp(phone);
        // Each try opens a new RawClient from the given address and returns its raw answer.
        auto from = [&](const QString &address, const QString &password) {
            RawClient client(dev.service->port(), QHostAddress(address));
            client.write(loginRequest(phone, password));
            return client.answer(5000);
        };
        for (int i = 0; i < 5; ++i)
            QVERIFY(from(QStringLiteral("127.0.0.2"), QStringLiteral("wrong%1").arg(i)).startsWith("HTTP/1.1 401"));
        // The owner, elsewhere: one second, and no key derived for a refused try.
        const quint64 before = dev.service->keyDerivations();
        const auto early = dev.login(phone, QStringLiteral("abcdefg1"));
        QCOMPARE(early.statusCode, 429);
        QCOMPARE(dev.message(early), QStringLiteral("登录失败次数过多，请1秒后再试"));
        QCOMPARE(dev.service->keyDerivations(), before);
        dev.clock += 1;
        // One second on, the owner signs in from another address: the delay belongs to the
        // account, not the address.
        QCOMPARE(dev.login(phone, QStringLiteral("abcdefg1")).statusCode, 200);
        // A success clears the count; a guesser then waits 1, 2, 4, 8, 8 seconds.
        for (int i = 0; i < 5; ++i)
            QVERIFY(from(QStringLiteral("127.0.0.3"), QStringLiteral("wrong%1").arg(i)).startsWith("HTTP/1.1 401"));
        // Trace: for delay 1 the clock moves 0 and the try is refused; after +1 a wrong try gets
        // through and fails, raising the delay to 2. For delay 2, +1 is refused and the next +1
        // gets through. Then come 4, then 8, and 8 again because of the cap.
        for (const int delay : {1, 2, 4, 8, 8}) {
            dev.clock += delay - 1;
            QVERIFY(from(QStringLiteral("127.0.0.4"), QStringLiteral("wrong")).startsWith("HTTP/1.1 429"));
            dev.clock += 1;
            QVERIFY(from(QStringLiteral("127.0.0.4"), QStringLiteral("wrong")).startsWith("HTTP/1.1 401"));
        }
    }

    // ------------------------------------------------------------ tokens

    // A user back after a day holds an expired token: it is refreshed while its
    // session lives and the refresh window lasts; it opens nothing else.
    void expiredTokensAreRefreshed_data()
    {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<int>("status");
        // Rows give the token's age, whether a reset happens, and the expected refresh answer.
        QTest::newRow("an hour old") << qint64(3600) << false << 200;
        QTest::newRow("expired a day ago") << qint64(2 * 86400) << false << 200;
        // One second inside the window: 86400 seconds of life plus 30 days.
        QTest::newRow("a second before the window closes") << qint64(86400 + 30 * 86400 - 1) << false << 200;
        // The window is closed at exactly 86400 + 2 592 000 = 2 678 400 seconds.
        QTest::newRow("when the window has closed") << qint64(86400 + 30 * 86400) << false << 401;
        QTest::newRow("its session ended by a reset") << qint64(2 * 86400) << true << 401;
    }
    void expiredTokensAreRefreshed()
    {
        QFETCH(qint64, age);
        QFETCH(bool, reset);
        QFETCH(int, status);
        Dev dev;
        const QString phone = QStringLiteral("13900000071");
        const QString token = dev.signUp(phone);
        dev.clock += age;
        if (reset) {
            dev.requestCode(phone);
            QCOMPARE(dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/reset-password"), {},
                              Json{{"phoneNumber", ss(phone)}, {"verificationCode", ss(dev.service->lastCodeFor(phone))}, {"newPassword", "again123"}})
                         .statusCode,
                     200);
        }
        // /me accepts the token only while it is under a day old and its session lives.
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), token).statusCode, age < 86400 && !reset ? 200 : 401);
        const auto refreshed = dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"), token);
        QCOMPARE(refreshed.statusCode, status);
        if (status == 200) {
            const QString fresh = qs(dev.json(refreshed)["token"].get<std::string>());
            QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), fresh).statusCode, 200);
            // The fresh token's exp is the current clock plus 86400.
            QCOMPARE(JwtUtilsPayload(fresh)["exp"].get<qint64>(), dev.clock + 86400);
        }
    }

    // The app's own session service, two days after signing in.
    void aUserBackAfterTwoDaysStaysSignedIn()
    {
        Dev dev;
        TestEnv env;
        signUpInTheApp(dev, env, QStringLiteral("13900000072"));
        const QString before = env.auth->token()->accessToken;
        dev.clock += 2 * 86400;
        // Both clocks move two days on, past the token's life.
        env.clock.set(DateTime::fromMicros(dev.clock * 1000000));
        const EventPage page = awaitBlocking(ApiService::getActiveEventsWithPagination(std::nullopt, 0, std::nullopt)).value;
        QVERIFY(page.events.empty());
        QVERIFY(env.auth->token().has_value());
        // The app replaced the expired token on its own.
        QVERIFY(env.auth->token()->accessToken != before);
        // The service accepts the replacement.
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), env.auth->token()->accessToken).statusCode, 200);
    }

    // ------------------------------------------------------------ big accounts

    void accountsHaveLimits()
    {
        Dev dev([](DevService::Options &o) {
            // Low caps for events per account and rules per event.
            o.maxEventsPerAccount = 3;
            o.maxRulesPerEvent = 2;
        });
        const QString token = dev.signUp(QStringLiteral("13900000081"));
        std::vector<qint64> ids;
        for (int i = 0; i < 3; ++i) {
            const auto r = dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, eventBody(QStringLiteral("e%1").arg(i)));
            QCOMPARE(r.statusCode, 200);
            ids.push_back(dev.json(r)["id"].get<qint64>());
        }
        const auto full = dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, eventBody(QStringLiteral("e3")));
        QCOMPARE(full.statusCode, 400);
        // The message states the cap of 3.
        QCOMPARE(dev.message(full), QStringLiteral("事件数量已达上限（3 个），请删除不再需要的事件后再添加"));
        // Another account has room of its own; a deleted event makes room.
        QCOMPARE(dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), dev.signUp(QStringLiteral("13900000082")),
                          eventBody(QStringLiteral("x"))).statusCode, 200);
        // Deleting one event makes room for the next create.
        QCOMPARE(dev.call(QStringLiteral("DELETE"), QStringLiteral("/api/event/delete/%1").arg(ids[0]), token).statusCode, 200);
        QCOMPARE(dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, eventBody(QStringLiteral("e4"))).statusCode, 200);

        Json body = eventBody(QStringLiteral("rules"));
        const Json rule{{"reminderDays", 0}, {"reminderTime", "09:00"}, {"sendSms", 1}};
        // Three rules exceed the cap of 2, while the two sent below are accepted.
        body["reminderConfigs"] = Json::array({rule, rule, rule});
        const auto many = dev.call(QStringLiteral("PUT"), QStringLiteral("/api/event/update/%1").arg(ids[1]), token, body);
        QCOMPARE(many.statusCode, 400);
        QCOMPARE(dev.message(many), QStringLiteral("每个事件最多设置 2 条提醒"));
        body["reminderConfigs"] = Json::array({rule, rule});
        QCOMPARE(dev.call(QStringLiteral("PUT"), QStringLiteral("/api/event/update/%1").arg(ids[1]), token, body).statusCode, 200);
    }

    // The list's order (soonest first, then events without a coming date,
    // newest first) stays right as days pass, the clock goes back, and
    // events change.
    void pagesStaySoonestFirst()
    {
        // A 30-day token lifetime keeps one token valid across every clock jump; the clock starts
        // at noon on 10 March 2027.
        Dev dev([](DevService::Options &o) { o.tokenLifetime = 30 * 86400; }, {}, at(QStringLiteral("2027-03-10T12:00:00")));
        const QString token = dev.signUp(QStringLiteral("13900000083"));
        const qint64 me = dev.idOf(token);
        auto add = [&](const char *title, int year, int month, int day, const char *repeat) {
            Json body = eventBody(QString::fromUtf8(title));
            body["solarYear"] = year;
            body["solarMonth"] = month;
            body["solarDay"] = day;
            body["repeatType"] = repeat;
            // value("id", 0), so a refused create yields 0 rather than throwing.
            return dev.json(dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, body)).value("id", qint64(0));
        };
        add("每日", 2027, 3, 1, "DAILY");
        add("周年", 2020, 3, 12, "YEARLY");
        add("月度", 2027, 1, 11, "MONTHLY");
        // The one-off on 15 March; its id is kept so it can be moved later.
        const qint64 once = add("一次", 2027, 3, 15, "NONE");
        // A one-off already past on 1 March, created last, so it is the newest event.
        add("已过", 2027, 3, 1, "NONE");
        auto titles = [&] {
            QStringList list;
            const auto r = dev.call(QStringLiteral("GET"), QStringLiteral("/api/event/getActive/page?page=0&size=10&userId=%1").arg(me), token);
            // A non-200 answer shows up as its code in the list, so the compare prints it.
            if (r.statusCode != 200)
                return QStringList{QString::number(r.statusCode)};
            const Json page = dev.json(r);
            for (const Json &e : page.at("content"))
                list << qs(e.at("title").get<std::string>());
            return list;
        };
        // At noon on 10 March the order is daily, monthly (the 11th), yearly (the 12th), the
        // one-off (the 15th), then the past one-off.
        const QStringList first{"每日", "月度", "周年", "一次", "已过"};
        QCOMPARE(titles(), first);
        dev.clock = at(QStringLiteral("2027-03-12T08:00:00"));
        // On 12 March the yearly event falls that day and comes first. The monthly event has moved
        // on to 11 April, behind the one-off.
        QCOMPARE(titles(), (QStringList{"周年", "每日", "一次", "月度", "已过"}));
        dev.clock = at(QStringLiteral("2027-03-16T08:00:00"));
        // On 16 March both one-offs have no coming date and go last, newest first, so the 1 March
        // event leads. The yearly event now falls in 2028.
        QCOMPARE(titles(), (QStringList{"每日", "月度", "周年", "已过", "一次"}));
        dev.clock = at(QStringLiteral("2027-03-10T23:00:00"));
        // Back at 10 March 23:00 the original order returns, so the order does not depend on the
        // clock only moving forward.
        QCOMPARE(titles(), first);
        Json moved = eventBody(QStringLiteral("一次"));
        moved["solarYear"] = 2027;
        moved["solarMonth"] = 3;
        moved["solarDay"] = 10;
        moved["repeatType"] = "NONE";
        // Moved to 10 March, the one-off is due today and ranks first at 23:00.
        QCOMPARE(dev.call(QStringLiteral("PUT"), QStringLiteral("/api/event/update/%1").arg(once), token, moved).statusCode, 200);
        QCOMPARE(titles(), (QStringList{"一次", "每日", "月度", "周年", "已过"}));
    }

    // The calendar's days and a day's events, by each event's repeat rule.
    void calendarFollowsTheRules_data()
    {
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<bool>("showDaily");
        QTest::addColumn<QList<int>>("days");
        // Rows give the event's date fields, the month shown, the daily flag and the days
        // expected.
        QTest::newRow("every second week") << QByteArray(R"({"solarYear":2027,"solarMonth":3,"solarDay":1,"repeatType":"WEEKLY","repeatInterval":2})")
                                           << 2027 << 3 << false << QList<int>{1, 15, 29};
        // A monthly event on 31 January falls on 30 April, that month's last day.
        QTest::newRow("monthly on the 31st in April") << QByteArray(R"({"solarYear":2027,"solarMonth":1,"solarDay":31,"repeatType":"MONTHLY"})")
                                                      << 2027 << 4 << false << QList<int>{30};
        QTest::newRow("daily, hidden") << QByteArray(R"({"solarYear":2027,"solarMonth":2,"solarDay":20,"repeatType":"DAILY"})") << 2027 << 2
                                       << false << QList<int>{};
        QTest::newRow("daily, shown from its first day")
            << QByteArray(R"({"solarYear":2027,"solarMonth":2,"solarDay":20,"repeatType":"DAILY"})") << 2027 << 2 << true
            << QList<int>{20, 21, 22, 23, 24, 25, 26, 27, 28};
        // From 26 February every 3 days: the 26th, then 1 March because February 2027 has 28 days,
        // then 4, 7 and so on up to 31.
        QTest::newRow("every third day") << QByteArray(R"({"solarYear":2027,"solarMonth":2,"solarDay":26,"repeatType":"DAILY","repeatInterval":3})")
                                         << 2027 << 3 << true << QList<int>{1, 4, 7, 10, 13, 16, 19, 22, 25, 28, 31};
        QTest::newRow("lunar mid-autumn")
            << QByteArray(R"({"solarMonth":null,"solarDay":null,"lunarYear":1965,"lunarMonth":8,"lunarDay":15,"repeatType":"YEARLY"})") << 2027 << 9
            << false << QList<int>{15};
        // A yearly event on 29 February falls on the 28th in the common year 2027.
        QTest::newRow("29 February in a common year")
            << QByteArray(R"({"solarYear":2024,"solarMonth":2,"solarDay":29,"repeatType":"YEARLY"})") << 2027 << 2 << false << QList<int>{28};
        QTest::newRow("once, in its month") << QByteArray(R"({"solarYear":2027,"solarMonth":3,"solarDay":8,"repeatType":"NONE"})") << 2027 << 3
                                            << false << QList<int>{8};
        // A one-off event has no day in the following year.
        QTest::newRow("once, a year later") << QByteArray(R"({"solarYear":2027,"solarMonth":3,"solarDay":8,"repeatType":"NONE"})") << 2028 << 3
                                            << false << QList<int>{};
    }
    void calendarFollowsTheRules()
    {
        QFETCH(QByteArray, event);
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(bool, showDaily);
        QFETCH(QList<int>, days);
        // The clock starts before every row's dates.
        Dev dev({}, {}, at(QStringLiteral("2027-01-05T12:00:00")));
        const QString token = dev.signUp(QStringLiteral("13900000084"));
        Json body = eventBody(QStringLiteral("日历"));
        const Json fields = parseJson(QString::fromUtf8(event));
        // The row's fields overwrite the base body's.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            body[it.key()] = it.value();
        QCOMPARE(dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, body).statusCode, 200);
        const QString flag = showDaily ? QStringLiteral("true") : QStringLiteral("false");
        const Json answer = dev.json(dev.call(
            QStringLiteral("GET"), QStringLiteral("/api/event/calendar/days?year=%1&month=%2&showDailyData=%3").arg(year).arg(month).arg(flag), token));
        QList<int> got;
        for (const Json &d : answer["days"])
            got << d.get<int>();
        QCOMPARE(got, days);
        // Every day of the month is checked: one event on the listed days and none on the others.
        for (int d = 1; d <= QDate(year, month, 1).daysInMonth(); ++d) {
            const Json list = dev.json(dev.call(
                QStringLiteral("GET"),
                QStringLiteral("/api/event/calendar/events?year=%1&month=%2&day=%3&showDailyData=%4").arg(year).arg(month).arg(d).arg(flag), token));
            QCOMPARE(list.size(), size_t(days.contains(d) ? 1 : 0));
        }
    }

    // What fell due while the service was down is sent after the port opens:
    // requests are answered while it runs.
    void catchUpRunsAfterThePortOpens()
    {
        QTemporaryDir data;
        QSemaphore entered, release;
        std::atomic<bool> hold = false, passed = false;
        {
            // The first run creates the directory's database and key files, then ends.
            Dev before({}, data.path(), at(QStringLiteral("2027-03-01T12:00:00")));
        }
        Dev after(
            [&](DevService::Options &o) {
                // Set inside adjust, so before the service exists: the very first reminder pass,
                // the start-up catch-up, is the one held.
                hold = true;
                o.beforeReminderPass = [&] {
                    // exchange clears hold, so only the first pass waits.
                    if (hold.exchange(false)) {
                        entered.release();
                        release.tryAcquire(1, 5000);
                        passed = true;
                    }
                };
            },
            data.path(), at(QStringLiteral("2027-03-31T12:00:00")));
        // The held pass has started.
        QVERIFY(entered.tryAcquire(1, 5000));
        // The service already answers while the catch-up is held, so the port opened first.
        QCOMPARE(after.call(QStringLiteral("GET"), QStringLiteral("/api/index?id=1")).statusCode, 200);
        // passed is still false, so the pass was still held during that request.
        QVERIFY(!passed);
        release.release();
        // Nothing is sent because no events exist, and the test expects the held pass to be done
        // once this call returns.
        QCOMPARE(after.service->sendRemindersUntil(at(QStringLiteral("2027-03-31T12:00:00"))), 0);
        QVERIFY(passed);
    }

    // ------------------------------------------------------------ reminders

    void remindersFallDue_data()
    {
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("due");
        // Monthly on the 31st gives 28 February, 31 March and 30 April.
        QTest::newRow("monthly on the 31st")
            << QByteArray(R"({"solarYear":2027,"solarMonth":1,"solarDay":31,"repeatType":"MONTHLY","repeatInterval":0})")
            << QByteArray(R"({"reminderDays":0,"reminderTime":"09:00","reminderOrder":1,"sendSms":1})") << QDate(2027, 2, 1) << QDate(2027, 4, 30)
            << QStringList{"2027-02-28T09:00:00", "2027-03-31T09:00:00", "2027-04-30T09:00:00"};
        // One day before 1 May at 20:30 lands on 30 April.
        QTest::newRow("a day before the 1st, across the month end")
            << QByteArray(R"({"solarYear":2027,"solarMonth":5,"solarDay":1,"repeatType":"NONE","repeatInterval":0})")
            << QByteArray(R"({"reminderDays":1,"reminderTime":"20:30","reminderOrder":1,"sendSms":1})") << QDate(2027, 4, 25) << QDate(2027, 5, 5)
            << QStringList{"2027-04-30T20:30:00"};
        // Yearly on 29 February gives 28 February in 2027 and 29 February in the leap year 2028.
        QTest::newRow("29 February")
            << QByteArray(R"({"solarYear":2024,"solarMonth":2,"solarDay":29,"repeatType":"YEARLY","repeatInterval":0})")
            << QByteArray(R"({"reminderDays":0,"reminderTime":"08:00","reminderOrder":1,"sendEmail":1})") << QDate(2027, 2, 20) << QDate(2028, 3, 5)
            << QStringList{"2027-02-28T08:00:00", "2028-02-29T08:00:00"};
        QTest::newRow("lunar 15th of the 8th month")
            << QByteArray(R"({"solarYear":null,"solarMonth":null,"solarDay":null,"lunarYear":1965,"lunarMonth":8,"lunarDay":15,"repeatType":"YEARLY","repeatInterval":0})")
            << QByteArray(R"({"reminderDays":1,"reminderTime":"09:00","reminderOrder":2,"sendWechat":1})") << QDate(2027, 8, 1) << QDate(2027, 10, 31)
            << QStringList{"2027-09-14T09:00:00"};
        const QByteArray lunar = R"({"solarYear":null,"solarMonth":null,"solarDay":null,"repeatType":"YEARLY","repeatInterval":0,)";
        // 腊月 of the lunar year 2026 has 29 days: its 30th is 除夕, the 29th, 5 February 2027.
        QTest::newRow("lunar 30th of a 29-day 腊月")
            << lunar + R"("lunarYear":2020,"lunarMonth":12,"lunarDay":30})"
            << QByteArray(R"({"reminderDays":0,"reminderTime":"09:00","reminderOrder":1,"sendSms":1})") << QDate(2027, 1, 20) << QDate(2027, 2, 10)
            << QStringList{"2027-02-05T09:00:00"};
        // 腊八 of the lunar year 2026 is 15 January 2027, in the next solar year.
        QTest::newRow("腊月 in the next solar year")
            << lunar + R"("lunarYear":1990,"lunarMonth":12,"lunarDay":8})"
            << QByteArray(R"({"reminderDays":1,"reminderTime":"09:00","reminderOrder":1,"sendSms":1})") << QDate(2026, 12, 20) << QDate(2027, 1, 31)
            << QStringList{"2027-01-14T09:00:00"};
        // 2028 has a leap fifth month: 端午 falls once, in the regular month.
        QTest::newRow("a year with a leap month")
            << lunar + R"("lunarYear":1990,"lunarMonth":5,"lunarDay":5})"
            << QByteArray(R"({"reminderDays":0,"reminderTime":"09:00","reminderOrder":1,"sendSms":1})") << QDate(2028, 5, 1) << QDate(2028, 7, 31)
            << QStringList{"2028-05-28T09:00:00"};
        // Every second week from 1 March gives the 1st, the 15th and the 29th.
        QTest::newRow("every second week")
            << QByteArray(R"({"solarYear":2027,"solarMonth":3,"solarDay":1,"repeatType":"WEEKLY","repeatInterval":2})")
            << QByteArray(R"({"reminderDays":0,"reminderTime":"07:00","reminderOrder":1,"sendVoice":1})") << QDate(2027, 3, 1) << QDate(2027, 3, 31)
            << QStringList{"2027-03-01T07:00:00", "2027-03-15T07:00:00", "2027-03-29T07:00:00"};
    }
    void remindersFallDue()
    {
        QFETCH(QByteArray, event);
        QFETCH(QByteArray, rule);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, due);
        // The clock starts at noon on the day before from.
        Dev dev({}, {}, QDateTime(from.addDays(-1), QTime(12, 0)).toSecsSinceEpoch());
        const QString token = dev.signUp(QStringLiteral("13900000020"));
        Json body = eventBody(QStringLiteral("提醒"));
        const Json fields = parseJson(QString::fromUtf8(event));
        for (auto it = fields.begin(); it != fields.end(); ++it)
            body[it.key()] = it.value();
        // The row's single rule becomes the whole list.
        body["reminderConfigs"] = Json::array({parseJson(QString::fromUtf8(rule))});
        const auto created = dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, body);
        QCOMPARE(created.statusCode, 200);
        // The sender looks once a day here, so every occurrence has a window of its own.
        for (QDate d = from; d <= to; d = d.addDays(1))
            dev.service->sendRemindersUntil(QDateTime(d, QTime(23, 59, 59)).toSecsSinceEpoch());
        // The sent records, oldest first, must match the due list exactly.
        QCOMPARE(reminderDates(dev, token, dev.json(created)["id"].get<qint64>()), due);
    }

    void aMissedReminderIsSentOnceAtTheNextStart()
    {
        QTemporaryDir data;
        QString token;
        qint64 yearly = 0, daily = 0;
        {
            // The first run at 1 March creates a yearly event on 5 March with SMS and email, and a
            // daily event from 1 March at 08:00.
            Dev before({}, data.path(), at(QStringLiteral("2027-03-01T12:00:00")));
            token = before.signUp(QStringLiteral("13900000021"));
            Json body = eventBody(QStringLiteral("纪念日"));
            body["solarYear"] = 2027;
            body["solarMonth"] = 3;
            body["solarDay"] = 5;
            body["reminderConfigs"] = Json::array({Json{{"reminderDays", 0}, {"reminderTime", "09:00"}, {"reminderOrder", 1}, {"sendSms", 1}, {"sendEmail", 1}}});
            yearly = before.json(before.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, body))["id"].get<qint64>();
            body["title"] = "打卡";
            body["solarDay"] = 1;
            body["repeatType"] = "DAILY";
            body["reminderConfigs"] = Json::array({Json{{"reminderDays", 0}, {"reminderTime", "08:00"}, {"reminderOrder", 1}, {"sendSms", 1}}});
            daily = before.json(before.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, body))["id"].get<qint64>();
        }
        // Down for nine days: the start sends what fell due, each rule once, not once per missed day.
        for (int start = 0; start < 2; ++start) {
            // Each pass restarts on the same data at noon on 10 March; the second start shows that
            // nothing is sent twice.
            Dev after({}, data.path(), at(QStringLiteral("2027-03-10T12:00:00")));
            // The start-up pass has already sent everything due, so an explicit pass finds
            // nothing.
            QCOMPARE(after.service->sendRemindersUntil(at(QStringLiteral("2027-03-10T12:00:00"))), 0);
            // Signs in again for a token from this run.
            token = qs(after.json(after.login(QStringLiteral("13900000021"), QStringLiteral("abcdefg1")))["token"].get<std::string>());
            QStringList types;
            // The yearly rule gave one record per channel, both at 09:00 on 5 March.
            QCOMPARE(reminderDates(after, token, yearly, &types), (QStringList{"2027-03-05T09:00:00", "2027-03-05T09:00:00"}));
            QCOMPARE(types, (QStringList{"SMS", "EMAIL"}));
            // The daily rule gave only its latest missed occurrence, 08:00 on 10 March.
            QCOMPARE(reminderDates(after, token, daily), QStringList{"2027-03-10T08:00:00"});
        }
    }

    // The sender runs by itself on its timer, with the service's clock, and
    // sends each reminder once however often it looks.
    void theReminderTimerSendsByItself()
    {
        Dev dev({}, {}, at(QStringLiteral("2027-06-01T08:00:00")));
        const QString token = dev.signUp(QStringLiteral("13900000023"));
        const Json body = oneOffEvent(QStringLiteral("体检"), QDate(2027, 6, 1),
                                      Json{{"reminderDays", 0}, {"reminderTime", "09:00"}, {"reminderOrder", 1}, {"sendSms", 1}});
        const qint64 id = dev.json(dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, body))["id"].get<qint64>();
        // Each pass emits remindersChecked with the time it checked and how many it sent.
        QSignalSpy checked(dev.service.get(), &DevService::remindersChecked);
        // A 1 ms interval makes passes follow each other quickly.
        dev.service->setReminderInterval(std::chrono::milliseconds(1));
        QVERIFY(checked.wait(5000));
        // The first pass ran at the service's clock, 08:00, before the 09:00 reminder was due.
        QCOMPARE(checked.last().at(0).toLongLong(), at(QStringLiteral("2027-06-01T08:00:00")));
        QCOMPARE(checked.last().at(1).toInt(), 0);
        auto sent = [&] {
            int n = 0;
            for (const QList<QVariant> &pass : checked)
                n += pass.at(1).toInt();
            return n;
        };
        // 30 seconds past the due time.
        dev.clock = at(QStringLiteral("2027-06-01T09:00:30"));
        QVERIFY(waitFor([&] { return sent() == 1; }));
        const qsizetype passes = checked.size();
        // Three more passes find nothing new to send.
        QVERIFY(waitFor([&] { return checked.size() >= passes + 3; }));
        QCOMPARE(sent(), 1);
        // The latest pass ran at the current service time.
        QCOMPARE(checked.last().at(0).toLongLong(), dev.clock.load());
        QCOMPARE(reminderDates(dev, token, id), QStringList{"2027-06-01T09:00:00"});
    }

    void reminderRecordsHaveTheirWireForm()
    {
        Dev dev({}, {}, at(QStringLiteral("2027-06-01T08:00:00")));
        const QString token = dev.signUp(QStringLiteral("13900000022"));
        // The event is on 3 June with a reminder 2 days earlier at 08:30, so it falls due at 08:30
        // on 1 June.
        const Json body = oneOffEvent(QStringLiteral("体检"), QDate(2027, 6, 3),
                                      Json{{"reminderDays", 2}, {"reminderTime", "08:30"}, {"reminderOrder", 1}, {"sendSms", 1}});
        const qint64 id = dev.json(dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, body))["id"].get<qint64>();
        // A pass up to exactly 08:30 sends it, so the due instant itself counts.
        QCOMPARE(dev.service->sendRemindersUntil(at(QStringLiteral("2027-06-01T08:30:00"))), 1);
        const Json list = dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/event/%1/reminder-records").arg(id), token));
        QCOMPARE(list.size(), size_t(1));
        const Json &r = list[0];
        std::vector<std::string> keys;
        for (auto it = r.begin(); it != r.end(); ++it)
            keys.push_back(it.key());
        const std::vector<std::string> expected = {"id", "eventId", "eventTitle", "reminderDate", "reminderType", "reminderTypeText", "status",
                                                   "reminderConfigId", "reminderDays", "reminderTime", "reminderOrder", "smsResult", "voiceResult",
                                                   "emailResult", "wechatResult", "errorMessage", "resultSummary", "createdAt", "updatedAt"};
        // The exact key order of a reminder record on the wire.
        QCOMPARE(keys, expected);
        QCOMPARE(r["status"].get<std::string>(), std::string("SENT"));
        QCOMPARE(r["reminderType"].get<std::string>(), std::string("SMS"));
        QCOMPARE(r["reminderTypeText"].get<std::string>(), std::string("短信"));
        QCOMPARE(r["reminderOrder"].get<qint64>(), qint64(1));
        QCOMPARE(r["reminderDays"].get<qint64>(), qint64(2));
        QCOMPARE(r["reminderTime"].get<std::string>(), std::string("08:30"));
        // The summary masks the middle of the number 13900000022 as 139****0022.
        QVERIFY(qs(r["resultSummary"].get<std::string>()).startsWith(QStringLiteral("短信已送达 139****0022")));
        // The app's own reader takes it.
        const ReminderRecord record = ReminderRecord::fromJson(r);
        QVERIFY(record.isSent());
        // The app's reader formats the date to the minute.
        QCOMPARE(record.formattedReminderDate(), QStringLiteral("2027-06-01 08:30"));
    }

private:
    static Json JwtUtilsPayload(const QString &token)
    {
        // Takes the middle dot-separated segment of the token, decodes it as base64url and parses
        // it as JSON. The signature is not checked, which is enough for reading exp and iat.
        return parseJson(QString::fromUtf8(QByteArray::fromBase64(token.split(QLatin1Char('.'))[1].toLatin1(), QByteArray::Base64UrlEncoding)));
    }
};

// A QCoreApplication main: the tests need an event loop for signal spies and timers, but no GUI.
QTEST_GUILESS_MAIN(DevServerTest)
#include "tst_devserver.moc"
