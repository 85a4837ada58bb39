#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

// Header list that keeps the order given and looks names up without regard to case.
// Qt 6.4 has no such type; Qt 6.7's QHttpHeaders does both, and with it this
// class can go, all but the masked log text (toLogString).
class HttpHeaders
{
public:
    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<QPair<QString, QString>> init) : m_items(init) {}

    void set(const QString &name, const QString &value);
    std::optional<QString> value(const QString &name) const;
    bool contains(const QString &name) const { return value(name).has_value(); }
    const QList<QPair<QString, QString>> &items() const { return m_items; }

    // "{Content-Type: application/json, Authorization: ***}": the Authorization value is never written.
    QString toLogString() const;

private:
    QList<QPair<QString, QString>> m_items;
};

struct HttpRequest
{
    QString method; // GET, POST, PUT, DELETE
    QString url;    // absolute, already percent-encoded where the caller says so
    HttpHeaders headers;
    std::optional<QString> body; // sent as UTF-8 bytes
    std::optional<std::chrono::milliseconds> timeout; // bounds the whole request
};

struct HttpResponse
{
    int statusCode = 0;
    HttpHeaders headers;
    QString body; // decoded by the Content-Type charset
};

// The platform HTTP client: one QNetworkAccessManager for the app.
// Failures raise Error of kind Transport (with the client's message and the
// address), Timeout, or Other. Status codes are answers, never failures.
//
// - POST, PUT and DELETE go out at most once: a connection that closes before
//   any answer is a transport failure, never a silent second request.
// - A request without a time-out of its own is bounded by the default one;
//   running out of it is a transport failure (the server stopped answering).
//   A caller's own time-out ends in Error(Timeout) as before.
// - An answer body larger than the cap ends the request with an app error.
// - A redirect is never followed (nothing goes to another origin, the
//   Authorization header least of all): it is a transport failure.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};
    static constexpr qint64 kDefaultMaxBodySize = qint64(16) << 20;

    explicit HttpClient(QObject *parent = nullptr);

    void setDefaultTimeout(std::chrono::milliseconds timeout) { m_defaultTimeout = timeout; }
    void setMaxBodySize(qint64 bytes) { m_maxBodySize = bytes; }

    QCoro::Task<HttpResponse> send(HttpRequest request);
    // Requests sent and not yet answered or failed. The count goes down in the
    // turn of the event loop that resumes the awaiting code, so a zero seen from
    // the event loop means every reply was handled up to its caller's next wait.
    int requestsInFlight() const { return m_inFlight; }
    // Requests asked while held wait (counted in flight) until released, then
    // go out in the order asked: the start holds them until its first frame,
    // so that building the first screens neither makes the network manager
    // and its thread nor maps Qt's network code. Releasing what is not held
    // does nothing.
    void holdRequests() { m_holding = true; }
    void releaseRequests();

    QCoro::Task<HttpResponse> get(QString url, HttpHeaders headers = {},
                                  std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    QCoro::Task<HttpResponse> post(QString url, HttpHeaders headers, std::optional<QString> body,
                                   std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    QCoro::Task<HttpResponse> put(QString url, HttpHeaders headers, std::optional<QString> body,
                                  std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    QCoro::Task<HttpResponse> del(QString url, HttpHeaders headers = {},
                                  std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    static HttpClient &shared();
    // Decodes a body by the charset of its Content-Type (JSON without charset: UTF-8; else Latin-1).
    static QString decodeBody(const QByteArray &bytes, const std::optional<QString> &contentType);

signals:
    void requestsReleased();

private:
    QNetworkAccessManager *manager();

    QNetworkAccessManager *m_nam = nullptr;
    std::chrono::milliseconds m_defaultTimeout = kDefaultTimeout;
    qint64 m_maxBodySize = kDefaultMaxBodySize;
    int m_inFlight = 0;
    bool m_holding = false;
};
