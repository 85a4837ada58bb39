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
class HttpClient : public QObject
{
    Q_OBJECT
public:
    explicit HttpClient(QObject *parent = nullptr);

    QCoro::Task<HttpResponse> send(HttpRequest request);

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

private:
    QNetworkAccessManager *m_nam;
};
