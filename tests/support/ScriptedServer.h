#pragma once

#include "Json.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <deque>
#include <functional>

// One answer of the scripted server.
struct ScriptedReply
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;       // wait before answering
    bool cutMidBody = false; // send the headers and half the body, then drop the connection
    bool hangUp = false;   // drop the connection without answering
    bool held = false;     // wait until the test calls release(): the interleaving is the test's choice

    static ScriptedReply json(int status, const Json &body);
    static ScriptedReply text(int status, const QByteArray &body, const QByteArray &contentType = "text/plain");
};

struct RecordedRequest
{
    QString method;
    QString path;   // without the query
    QString query;  // raw, still percent-encoded
    QString target; // path and query as sent
    QMap<QString, QString> headers; // names lower-cased
    QByteArray body;

    QString header(const QString &name) const { return headers.value(name.toLower()); }
    bool hasHeader(const QString &name) const { return headers.contains(name.toLower()); }
};

// An HTTP/1.1 server on 127.0.0.1, port 0, that answers what a test scripted
// and records every request. Connections are closed after each answer.
class ScriptedServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<ScriptedReply(const RecordedRequest &)>;

    explicit ScriptedServer(QObject *parent = nullptr);

    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl() const;

    // Answers in order for "METHOD /path" (the path without its query); when
    // the queue is empty the route's handler answers, else 404.
    void enqueue(const QString &method, const QString &path, ScriptedReply reply);
    void on(const QString &method, const QString &path, Handler handler);

    // Held answers of "METHOD /path" not yet released, in the order their requests came.
    int heldCount(const QString &method, const QString &path) const;
    // Sends a held answer of "METHOD /path": the oldest, or the one at that
    // position in arrival order; false when there is none.
    bool release(const QString &method, const QString &path, int position = 0);

    const QList<RecordedRequest> &requests() const { return m_requests; }
    QList<RecordedRequest> requestsTo(const QString &path) const;
    int countTo(const QString &path) const { return int(requestsTo(path).size()); }
    void clearRequests() { m_requests.clear(); }

private:
    void onConnection();
    void answer(class QTcpSocket *socket, const RecordedRequest &request);
    static void send(class QTcpSocket *socket, const ScriptedReply &reply);

    struct Held
    {
        QString key;
        QPointer<QTcpSocket> socket;
        ScriptedReply reply;
    };

    QTcpServer m_server;
    QMap<QString, std::deque<ScriptedReply>> m_queues;
    QMap<QString, Handler> m_handlers;
    QList<RecordedRequest> m_requests;
    std::deque<Held> m_held;
};
