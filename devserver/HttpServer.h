#pragma once

#include "Json.h"

#include <QHostAddress>
#include <QMultiMap>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Guards of the HTTP layer. Every wait is bounded, every buffer has a cap, and
// no client holds a worker while it sends or reads slowly: connections wait on
// a few I/O threads at the cost of a small buffer each, and the workers see
// whole requests only.
struct HttpLimits
{
    int ioThreads = 2;               // threads that read and write every connection
    int workers = 8;                 // handlers run at once
    int maxConnections = 0;          // open at once; 0: as many as the descriptor limit allows
    int maxConnectionsPerAddress = 6;
    int listenBacklog = 128;
    int headTimeoutMs = 10'000;      // request line and headers, in total, from the request's first byte
    int requestTimeoutMs = 30'000;   // the whole request, body included
    int idleTimeoutMs = 5'000;       // waiting for a request on an open connection
    int writeTimeoutMs = 10'000;     // the whole answer
    int keepAliveRequests = 100;
    int connectionLifetimeMs = 120'000; // a connection starts no request after this
    int lingerMs = 2'000;            // reading what a refused client still sends before closing
    int admissionGraceMs = 1'000;    // a connection this young is never closed to make room
    qsizetype maxHeadBytes = 16 * 1024;
    qsizetype maxBodyBytes = 256 * 1024;
};

// One request as the handlers see it.
struct DevRequest
{
    QString method;
    QString path;                         // percent-decoded
    QMultiMap<QString, QString> query;    // decoded; '+' is a blank
    QMap<QString, QString> headers;       // lower-cased names
    QByteArray body;
    QHostAddress peer;
    QStringList args;                     // captures of the route pattern

    QString header(const QString &name) const { return headers.value(name.toLower()); }
    QString param(const QString &key) const { return query.value(key); }
    bool hasParam(const QString &key) const { return query.contains(key); }
};

struct DevResponse;

// The way back to a client whose answer is worked out elsewhere (a sign-in on
// the hashing pool). Any thread may answer, once; dropping the last reference
// without answering closes the connection.
class DevReply
{
public:
    virtual ~DevReply() = default;
    // False once the client has closed the connection: its work can be dropped.
    virtual bool open() const = 0;
    virtual void send(DevResponse response) = 0;
};

struct DevResponse
{
    int status = 200;
    Json body;
    // Set when the answer comes later: the HTTP layer calls it, on the worker,
    // with the reply that carries the answer to the client.
    std::function<void(std::shared_ptr<DevReply>)> later;

    static DevResponse ok(Json body) { return {200, std::move(body), {}}; }
    static DevResponse error(int status, const QString &message) { return {status, Json{{"message", ss(message)}}, {}}; }
    static DevResponse handOff(std::function<void(std::shared_ptr<DevReply>)> work) { return {200, nullptr, std::move(work)}; }
};

// HTTP/1.1 on Boost.Beast over Boost.Asio: a few I/O threads read each request
// whole with Beast's parser and write each answer; handlers run on a fixed pool
// of workers, never on the I/O threads or the Qt event loop.
class HttpServer
{
public:
    using Handler = std::function<DevResponse(const DevRequest &)>;

    explicit HttpServer(HttpLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // The pattern is matched against the whole path; its groups become DevRequest::args.
    // Routes are fixed before listen().
    void route(const QString &method, const QString &pattern, Handler handler);
    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return m_port; }
    const HttpLimits &limits() const { return m_limits; }
    // Connections open now (tests).
    size_t connections() const;
    void stop();

    DevResponse dispatch(DevRequest &request) const;

    class Engine; // the connections, in HttpEngine.h

private:
    struct Route
    {
        QString method;
        QRegularExpression pattern;
        Handler handler;
    };
    HttpLimits m_limits;
    std::vector<Route> m_routes;
    std::unique_ptr<Engine> m_engine;
    quint16 m_port = 0;
};
