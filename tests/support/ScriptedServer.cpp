/*
 * A loopback HTTP server for tests that answers each request from a script keyed by "METHOD path".
 * onConnection gathers each socket's bytes until parseHttpRequest reports a whole request, then
 * records the request and hands it to answer. answer picks a reply: the next queued one first,
 * then the route's handler, else a 404. A held reply waits in m_held until release. Any other
 * reply goes to send, at once or after its delay. Every answer asks for the connection to be
 * closed, so each connection serves exactly one request.
 */
#include "ScriptedServer.h"

#include "HttpWire.h"

#include <QTimer>

#include <algorithm>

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
    // Port 0 lets the system pick a free port; port() and baseUrl() read the chosen port back from
    // the server.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedServer::onConnection);
}

QString ScriptedServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

void ScriptedServer::enqueue(const QString &method, const QString &path, ScriptedReply reply)
{
    // Each enqueued reply is used once, in the order it was added; once a route's queue runs out,
    // later requests fall through to its handler.
    m_queues[method + QLatin1Char(' ') + path].push_back(std::move(reply));
}

void ScriptedServer::on(const QString &method, const QString &path, Handler handler)
{
    // A second handler for the same route replaces the first. Unlike queued replies, a handler
    // answers every request it gets.
    m_handlers[method + QLatin1Char(' ') + path] = std::move(handler);
}

QList<RecordedRequest> ScriptedServer::requestsTo(const QString &path) const
{
    QList<RecordedRequest> out;
    for (const auto &r : m_requests) {
        // Matches the path without its query, so "/a?x=1" and "/a" count alike.
        if (r.path == path)
            out << r;
    }
    return out;
}

void ScriptedServer::onConnection()
{
    // Drains every pending connection, because one newConnection signal can stand for several
    // sockets.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Each socket gets its own buffer, shared with its readyRead lambda, so partial requests
        // from different sockets never mix.
        auto buffer = std::make_shared<QByteArray>();
        // The socket deletes itself when the peer or send closes it; QPointer guards elsewhere see
        // the deletion.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            HttpWireRequest wire;
            // The limit is 64 MiB (64 << 20 = 67,108,864 bytes). Any result other than Complete
            // leaves the lambda waiting for the next readyRead.
            if (parseHttpRequest(*buffer, wire, qsizetype(64) << 20) != HttpWireStatus::Complete)
                return;
            RecordedRequest request{wire.method, wire.path, wire.query, wire.target, wire.headers, wire.body};
            buffer->clear();
            // After one request the lambda stops listening, so further bytes on this connection
            // are ignored.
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
    // Queue first, then handler, then 404; an empty queue left behind by earlier pops counts as no
    // queue.
    if (queue != m_queues.end() && !queue->empty()) {
        reply = std::move(queue->front());
        queue->pop_front();
    } else if (m_handlers.contains(key)) {
        reply = m_handlers[key](request);
    } else {
        reply = ScriptedReply::json(404, Json{{"message", "no script for " + key.toStdString()}});
    }

    if (reply.held) {
        // Held keeps a QPointer, so a socket closed before release becomes null and send does
        // nothing with it.
        m_held.push_back(Held{key, socket, std::move(reply)});
        return;
    }
    QPointer<QTcpSocket> guard(socket);
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, this, [guard, reply] { send(guard, reply); });
    else
        send(socket, reply);
}

void ScriptedServer::send(QTcpSocket *socket, const ScriptedReply &reply)
{
    if (!socket)
        return;
    // A hang-up aborts the socket, resetting it without sending a single byte.
    if (reply.hangUp) {
        socket->abort();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    for (const auto &[name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    // Content-Length is always the full body size, even when cutMidBody sends less, so the client
    // sees a body shorter than declared.
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    if (reply.cutMidBody) {
        // Half the body, rounded down: a 10-byte body sends 5 bytes, and a 1-byte body sends none.
        socket->write(out + reply.body.left(reply.body.size() / 2));
        socket->flush();
        socket->waitForBytesWritten(1000);
        // abort comes after waiting up to 1 s for the write, so the partial bytes leave before the
        // reset.
        socket->abort();
        return;
    }
    socket->write(out + reply.body);
    // disconnectFromHost closes only after the pending write has gone out.
    socket->disconnectFromHost();
}

int ScriptedServer::heldCount(const QString &method, const QString &path) const
{
    const QString key = method + QLatin1Char(' ') + path;
    return int(std::count_if(m_held.begin(), m_held.end(), [&](const Held &h) { return h.key == key; }));
}

bool ScriptedServer::release(const QString &method, const QString &path, int position)
{
    const QString key = method + QLatin1Char(' ') + path;
    auto it = m_held.begin();
    // Counts the matching entries: the entry whose count equals position is taken. A position at
    // or past the count, or a negative one, reaches the end and returns false.
    for (int skipped = 0;; ++it) {
        it = std::find_if(it, m_held.end(), [&](const Held &h) { return h.key == key; });
        if (it == m_held.end())
            return false;
        if (skipped++ == position)
            break;
    }
    // The entry is copied before erase invalidates the iterator.
    const Held held = *it;
    m_held.erase(it);
    send(held.socket, held.reply);
    return true;
}
