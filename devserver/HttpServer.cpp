#include "HttpServer.h"

#include "HttpWire.h"

#include <QTcpSocket>

namespace {
constexpr qsizetype kMaxRequest = 1 << 20;

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    default: return status >= 500 ? "Internal Server Error" : "Status";
    }
}
} // namespace

HttpServer::HttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::onConnection);
}

bool HttpServer::listen(const QHostAddress &address, quint16 port) { return m_server.listen(address, port); }

void HttpServer::route(const QString &method, const QString &pattern, Handler handler)
{
    m_routes.push_back({method, QRegularExpression(QRegularExpression::anchoredPattern(pattern)), std::move(handler)});
}

DevResponse HttpServer::dispatch(DevRequest &request) const
{
    bool pathKnown = false;
    for (const Route &r : m_routes) {
        const auto m = r.pattern.match(request.path);
        if (!m.hasMatch())
            continue;
        pathKnown = true;
        if (r.method != request.method)
            continue;
        request.args = m.capturedTexts().mid(1);
        try {
            return r.handler(request);
        } catch (const std::exception &e) {
            qWarning("devserver: handler failed: %s", e.what());
            return DevResponse::error(500, QStringLiteral("服务器内部错误"));
        }
    }
    return DevResponse::error(pathKnown ? 405 : 404, pathKnown ? QStringLiteral("不支持的请求方法") : QStringLiteral("接口不存在"));
}

void HttpServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            auto reply = [socket](const DevResponse &response) {
                const QByteArray body = QByteArray::fromStdString(response.body.dump());
                QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
                out += "Content-Type: application/json; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size())
                    + "\r\nConnection: close\r\n\r\n" + body;
                socket->write(out);
                socket->disconnectFromHost();
            };
            HttpWireRequest wire;
            const HttpWireStatus status = parseHttpRequest(*buffer, wire, kMaxRequest);
            if (status == HttpWireStatus::Incomplete)
                return;
            disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
            if (status == HttpWireStatus::TooLarge) {
                reply(DevResponse::error(413, QStringLiteral("请求过大")));
                return;
            }
            DevRequest request;
            request.method = wire.method;
            request.path = QUrl::fromPercentEncoding(wire.path.toLatin1());
            // '+' in a query is a blank, as forms and many clients send it.
            request.query = QUrlQuery(QString(wire.query).replace(QLatin1Char('+'), QStringLiteral("%20")));
            request.headers = wire.headers;
            request.body = wire.body;
            request.peer = socket->peerAddress();
            reply(dispatch(request));
        });
    }
}
