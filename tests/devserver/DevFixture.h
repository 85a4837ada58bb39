#pragma once

// What the tests of the local service share: the service on a free loopback
// port with a clock the test moves, a raw client, and small builders.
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

// The service in this process, on a free loopback port, with a clock the test moves.
struct Dev
{
    QTemporaryDir dir;
    std::atomic<qint64> clock = QDateTime::currentSecsSinceEpoch();
    std::unique_ptr<DevService> service;
    QString base;

    explicit Dev(const std::function<void(DevService::Options &)> &adjust = {}, const QString &dataDir = {}, qint64 start = 0)
    {
        if (start)
            clock = start;
        DevService::Options o;
        o.dataDir = dataDir.isEmpty() ? dir.path() : dataDir;
        o.quiet = true;
        o.remindEverySeconds = 0;
        o.passwordIterations = 1000;
        o.clock = [this] { return clock.load(); };
        if (adjust)
            adjust(o);
        service = std::make_unique<DevService>(o);
        service->listen(QHostAddress::LocalHost, 0);
        base = QStringLiteral("http://127.0.0.1:%1").arg(service->port());
    }

    HttpResponse call(const QString &method, const QString &path, const QString &token = {}, const std::optional<Json> &body = {})
    {
        return send(method, path, token, body ? std::optional(jsonText(*body)) : std::nullopt);
    }
    HttpResponse send(const QString &method, const QString &path, const QString &token, const std::optional<QString> &body)
    {
        HttpHeaders headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
        if (!token.isEmpty())
            headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
        return awaitBlocking(HttpClient::shared().send({method, base + path, headers, body, std::nullopt}));
    }
    Json json(const HttpResponse &r) { return parseJson(r.body); }
    QString message(const HttpResponse &r) { return qs(json(r).value("message", std::string())); }

    HttpResponse login(const QString &name, const QString &password)
    {
        return call(QStringLiteral("POST"), QStringLiteral("/api/auth/login"), {}, Json{{"username", ss(name)}, {"password", ss(password)}});
    }
    HttpResponse registerWith(const QString &phone, const QString &code, const QString &password = QStringLiteral("abcdefg1"))
    {
        return call(QStringLiteral("POST"), QStringLiteral("/api/auth/register-with-sms"), {},
                    Json{{"username", ss(phone)}, {"password", ss(password)}, {"phoneNumber", ss(phone)}, {"verificationCode", ss(code)}});
    }
    HttpResponse requestCode(const QString &phone)
    {
        return call(QStringLiteral("POST"), QStringLiteral("/api/auth/send-sms"), {}, Json{{"phoneNumber", ss(phone)}, {"purpose", "REGISTER"}});
    }
    QString signUp(const QString &phone, const QString &password = QStringLiteral("abcdefg1"))
    {
        requestCode(phone);
        registerWith(phone, service->lastCodeFor(phone), password);
        return qs(json(login(phone, password))["token"].get<std::string>());
    }
    qint64 idOf(const QString &token) { return json(call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), token))["id"].get<qint64>(); }
};

// A plain socket for what the app's client never sends: half requests, huge heads, idle connections.
struct RawClient
{
    QTcpSocket socket;
    explicit RawClient(quint16 port, const QHostAddress &from = {})
    {
        if (!from.isNull())
            socket.bind(from);
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(2000);
    }
    void write(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.waitForBytesWritten(2000);
    }
    // True when the server closed the connection within the time.
    bool closedWithin(int ms)
    {
        if (socket.state() == QAbstractSocket::UnconnectedState)
            return true;
        return socket.waitForDisconnected(ms) || socket.state() == QAbstractSocket::UnconnectedState;
    }
    // One answer: its head and as much body as it announces, or what came before the close.
    QByteArray answer(int ms = 3000)
    {
        QByteArray all = socket.readAll();
        for (;;) {
            const qsizetype end = all.indexOf("\r\n\r\n");
            if (end >= 0) {
                const qsizetype at = all.toLower().indexOf("content-length:");
                const qsizetype length = at >= 0 && at < end ? all.mid(at + 15, all.indexOf("\r\n", at) - at - 15).trimmed().toLongLong() : 0;
                if (all.size() >= end + 4 + length)
                    return all;
            }
            if (!socket.waitForReadyRead(ms))
                return all + socket.readAll();
            all += socket.readAll();
        }
    }
    // Everything the server sends until it closes the connection.
    QByteArray untilClosed(int ms = 5000)
    {
        QByteArray all = socket.readAll();
        const QDeadlineTimer deadline(ms);
        while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
            all += socket.readAll();
        }
        return all + socket.readAll();
    }
};

// The backlog the kernel keeps for the socket of this process that listens on the port.
inline int listenBacklog(quint16 port)
{
    for (int fd = 0; fd < 4096; ++fd) {
        int listening = 0;
        socklen_t length = sizeof listening;
        sockaddr_storage addr{};
        socklen_t addrLength = sizeof addr;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || !listening
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &addrLength) != 0)
            continue;
        const quint16 bound = ntohs(addr.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&addr)->sin6_port
                                                                : reinterpret_cast<sockaddr_in *>(&addr)->sin_port);
        tcp_info info{};
        socklen_t infoLength = sizeof info;
        // For a listening socket the kernel reports its backlog in tcpi_sacked.
        if (bound == port && ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoLength) == 0)
            return int(info.tcpi_sacked);
    }
    return -1;
}

// Holds each key derivation while `hold` is set, until the test releases it.
struct HeldDerivations
{
    QSemaphore entered, release;
    std::atomic<bool> hold = false;
    std::function<void(DevService::Options &)> options()
    {
        return [this](DevService::Options &o) {
            o.beforeKeyDerivation = [this] {
                if (hold) {
                    entered.release();
                    release.tryAcquire(1, 10000);
                }
            };
        };
    }
};

// The status codes of the answers in what a connection received, in order.
inline QStringList statusesIn(const QByteArray &received)
{
    static const QRegularExpression status(QStringLiteral("HTTP/1\\.1 ([0-9]{3}) "));
    QStringList codes;
    for (auto it = status.globalMatch(QString::fromLatin1(received)); it.hasNext();)
        codes << it.next().captured(1);
    return codes;
}

inline QByteArray loginRequest(const QString &name, const QString &password)
{
    const QByteArray body = jsonText(Json{{"username", ss(name)}, {"password", ss(password)}}).toUtf8();
    return "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n" + body;
}

inline Json eventBody(const QString &title, int category = 1)
{
    return Json{{"title", ss(title)}, {"description", nullptr}, {"category", category}, {"solarYear", 2026}, {"solarMonth", 3},
                {"solarDay", 8}, {"lunarYear", nullptr}, {"lunarMonth", nullptr}, {"lunarDay", nullptr}, {"repeatType", "YEARLY"},
                {"repeatInterval", 0}, {"status", "ACTIVE"}, {"reminderConfigs", Json::array()}, {"customDataList", Json::array()}};
}

inline qint64 at(const QString &localTime) { return QDateTime::fromString(localTime, Qt::ISODate).toSecsSinceEpoch(); }

// The app's session service on the service's clock and address, signed up as a new user of the number.
inline LoginResponse signUpInTheApp(Dev &dev, TestEnv &env, const QString &phone)
{
    env.clock.set(DateTime::fromMicros(dev.clock * 1000000));
    env.useApiBase(dev.base);
    awaitBlocking(env.auth->sendSmsCode(phone));
    return awaitBlocking(env.auth->registerUser(phone, QStringLiteral("abcdefg1"), phone, dev.service->lastCodeFor(phone)));
}

// A one-off event on the day with one reminder rule.
inline Json oneOffEvent(const QString &title, const QDate &day, const Json &rule)
{
    Json body = eventBody(title);
    body["solarYear"] = day.year();
    body["solarMonth"] = day.month();
    body["solarDay"] = day.day();
    body["repeatType"] = "NONE";
    body["reminderConfigs"] = Json::array({rule});
    return body;
}

// The reminder dates of an event's records, oldest first.
inline QStringList reminderDates(Dev &dev, const QString &token, qint64 eventId, QStringList *types = nullptr)
{
    const Json list = dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/event/%1/reminder-records").arg(eventId), token));
    QStringList dates;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        dates << qs((*it)["reminderDate"].get<std::string>());
        if (types)
            *types << qs((*it)["reminderType"].get<std::string>());
    }
    return dates;
}

inline QString nested(int depth, const QString &inner = QStringLiteral("1"))
{
    return QString(depth, QLatin1Char('[')) + inner + QString(depth, QLatin1Char(']'));
}

inline Json JwtUtilsPayload(const QString &token)
{
    return parseJson(QString::fromUtf8(QByteArray::fromBase64(token.split(QLatin1Char('.'))[1].toLatin1(), QByteArray::Base64UrlEncoding)));
}
