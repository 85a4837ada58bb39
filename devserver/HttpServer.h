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
// no client holds a worker while it sends or reads slowly: connections wait in
// one polling thread, and the workers see whole requests only.
struct HttpLimits
{
    int workers = 8;                 // handlers run at once
    int maxConnections = 256;        // open at once; more wait in the kernel's backlog
    int maxConnectionsPerAddress = 6;
    int listenBacklog = 128;
    int headTimeoutMs = 10'000;      // request line and headers, in total
    int requestTimeoutMs = 30'000;   // the whole request, body included
    int idleTimeoutMs = 5'000;       // waiting for a request on an open connection
    int writeTimeoutMs = 10'000;     // the whole answer
    int keepAliveRequests = 100;
    int connectionLifetimeMs = 120'000; // a connection starts no request after this
    int lingerMs = 2'000;            // reading what a refused client still sends before closing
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

struct DevResponse
{
    int status = 200;
    Json body;
    static DevResponse ok(Json body) { return {200, std::move(body)}; }
    static DevResponse error(int status, const QString &message) { return {status, Json{{"message", ss(message)}}}; }
};

// HTTP/1.1: one thread polls every connection, reads each request whole and
// writes each answer; cpp-httplib parses and answers the requests on a fixed
// pool of workers. Handlers run on the workers, never on the Qt event loop.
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
    void stop();

    DevResponse dispatch(DevRequest &request) const;

private:
    class Engine;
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
