#pragma once

#include "Json.h"

#include <QHostAddress>
#include <QObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QUrlQuery>

#include <functional>
#include <vector>

class QTcpSocket;

// A small HTTP/1.1 server: one request per connection, JSON answers.
struct DevRequest
{
    QString method;
    QString path;
    QUrlQuery query;
    QMap<QString, QString> headers; // lower-cased names
    QByteArray body;
    QHostAddress peer;
    QStringList args; // captures of the route pattern

    QString header(const QString &name) const { return headers.value(name.toLower()); }
    QString param(const QString &key) const { return query.queryItemValue(key, QUrl::FullyDecoded); }
    bool hasParam(const QString &key) const { return query.hasQueryItem(key); }
};

struct DevResponse
{
    int status = 200;
    Json body;
    static DevResponse ok(Json body) { return {200, std::move(body)}; }
    static DevResponse error(int status, const QString &message) { return {status, Json{{"message", ss(message)}}}; }
};

class HttpServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<DevResponse(const DevRequest &)>;

    explicit HttpServer(QObject *parent = nullptr);
    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return m_server.serverPort(); }

    // The pattern is matched against the whole path; its groups become DevRequest::args.
    void route(const QString &method, const QString &pattern, Handler handler);

private:
    void onConnection();
    DevResponse dispatch(DevRequest &request) const;

    struct Route
    {
        QString method;
        QRegularExpression pattern;
        Handler handler;
    };
    QTcpServer m_server;
    std::vector<Route> m_routes;
};
