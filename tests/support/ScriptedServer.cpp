#include "ScriptedServer.h"

#include "HttpWire.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

ScriptedReply ScriptedReply::json(int status, const Json &body)
{
    ScriptedReply r;
    r.status = status;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = QByteArray::fromStdString(body.dump());
    return r;
}

ScriptedReply ScriptedReply::text(int status, const QByteArray &body, const QByteArray &contentType)
{
    ScriptedReply r;
    r.status = status;
    r.headers = {{"Content-Type", contentType}};
    r.body = body;
    return r;
}

ScriptedServer::ScriptedServer(QObject *parent)
    : QObject(parent)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedServer::onConnection);
}

QString ScriptedServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

void ScriptedServer::enqueue(const QString &method, const QString &path, ScriptedReply reply)
{
    m_queues[method + QLatin1Char(' ') + path].push_back(std::move(reply));
}

void ScriptedServer::on(const QString &method, const QString &path, Handler handler)
{
    m_handlers[method + QLatin1Char(' ') + path] = std::move(handler);
}

QList<RecordedRequest> ScriptedServer::requestsTo(const QString &path) const
{
    QList<RecordedRequest> out;
    for (const auto &r : m_requests) {
        if (r.path == path)
            out << r;
    }
    return out;
}

void ScriptedServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            HttpWireRequest wire;
            if (parseHttpRequest(*buffer, wire, qsizetype(64) << 20) != HttpWireStatus::Complete)
                return;
            RecordedRequest request{wire.method, wire.path, wire.query, wire.target, wire.headers, wire.body};
            buffer->clear();
            disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
            m_requests << request;
            answer(socket, request);
        });
    }
}

void ScriptedServer::answer(QTcpSocket *socket, const RecordedRequest &request)
{
    const QString key = request.method + QLatin1Char(' ') + request.path;
    ScriptedReply reply;
    auto queue = m_queues.find(key);
    if (queue != m_queues.end() && !queue->empty()) {
        reply = std::move(queue->front());
        queue->pop_front();
    } else if (m_handlers.contains(key)) {
        reply = m_handlers[key](request);
    } else {
        reply = ScriptedReply::json(404, Json{{"message", "no script for " + key.toStdString()}});
    }

    QPointer<QTcpSocket> guard(socket);
    auto send = [guard, reply] {
        if (!guard)
            return;
        if (reply.hangUp) {
            guard->abort();
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
        for (const auto &[name, value] : reply.headers)
            out += name + ": " + value + "\r\n";
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        if (reply.cutMidBody) {
            guard->write(out + reply.body.left(reply.body.size() / 2));
            guard->flush();
            guard->waitForBytesWritten(1000);
            guard->abort();
            return;
        }
        guard->write(out + reply.body);
        guard->disconnectFromHost();
    };
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, this, send);
    else
        send();
}
