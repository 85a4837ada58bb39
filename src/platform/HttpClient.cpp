#include "HttpClient.h"

#include "Error.h"
#include "Logging.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

void HttpHeaders::set(const QString &name, const QString &value)
{
    for (auto &item : m_items) {
        if (item.first.compare(name, Qt::CaseInsensitive) == 0) {
            item.second = value;
            return;
        }
    }
    m_items.append({name, value});
}

std::optional<QString> HttpHeaders::value(const QString &name) const
{
    for (const auto &item : m_items) {
        if (item.first.compare(name, Qt::CaseInsensitive) == 0)
            return item.second;
    }
    return std::nullopt;
}

QString HttpHeaders::toLogString() const
{
    QStringList parts;
    for (const auto &[name, value] : m_items) {
        const bool secret = name.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0;
        parts << name + QStringLiteral(": ") + (secret ? QStringLiteral("***") : value);
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

HttpClient::HttpClient(QObject *parent)
    : QObject(parent)
    , m_nam(new QNetworkAccessManager(this))
{
    // TLS verification stays at Qt's default (on); redirects are followed as Qt does by default.
}

HttpClient &HttpClient::shared()
{
    static HttpClient *client = new HttpClient(); // lives for the whole run
    return *client;
}

QString HttpClient::decodeBody(const QByteArray &bytes, const std::optional<QString> &contentType)
{
    QString mime;
    QString charset;
    if (contentType) {
        const auto parts = contentType->split(QLatin1Char(';'));
        mime = parts.value(0).trimmed().toLower();
        for (int i = 1; i < parts.size(); ++i) {
            const QString p = parts[i].trimmed();
            if (p.startsWith(QLatin1String("charset="), Qt::CaseInsensitive)) {
                charset = p.mid(8).trimmed();
                if (charset.size() >= 2 && charset.startsWith(QLatin1Char('"')) && charset.endsWith(QLatin1Char('"')))
                    charset = charset.mid(1, charset.size() - 2);
            }
        }
    }
    if (charset.isEmpty()) {
        const bool json = mime == QLatin1String("application/json") || mime.endsWith(QLatin1String("+json"));
        return json ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    }
    QStringDecoder decoder(charset.toLatin1().constData());
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    QNetworkRequest req{QUrl(request.url, QUrl::StrictMode)};
    if (!req.url().isValid())
        throw Error(Error::Kind::Transport, QStringLiteral("Invalid URL"), request.url);
    // No cookies of any kind: the app adds nothing but the caller's headers.
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto &[name, value] : request.headers.items())
        req.setRawHeader(name.toUtf8(), value.toUtf8());

    const QByteArray body = request.body ? request.body->toUtf8() : QByteArray();
    const QByteArray verb = request.method.toUpper().toLatin1();
    QNetworkReply *reply = nullptr;
    if (verb == "GET")
        reply = m_nam->get(req);
    else if (verb == "DELETE")
        reply = m_nam->deleteResource(req);
    else
        reply = m_nam->sendCustomRequest(req, verb, body);

    bool timedOut = false;
    QTimer timer;
    if (request.timeout) {
        timer.setSingleShot(true);
        QPointer<QNetworkReply> guard(reply);
        QObject::connect(&timer, &QTimer::timeout, reply, [&timedOut, guard] {
            timedOut = true;
            if (guard)
                guard->abort();
        });
        timer.start(*request.timeout);
    }

    co_await reply;
    timer.stop();
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(reply, [](QNetworkReply *r) { r->deleteLater(); });

    if (timedOut) {
        throw Error(Error::Kind::Timeout,
                    QStringLiteral("Future not completed after %1 ms").arg(request.timeout->count()),
                    request.url);
    }
    const auto err = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool transportLevel = (err > QNetworkReply::NoError && err < QNetworkReply::ContentAccessDenied)
        || err == QNetworkReply::ProtocolFailure;
    if (transportLevel || !status.isValid()) {
        if (err == QNetworkReply::NoError || transportLevel) {
            qCDebug(lcHttp) << "transport failure" << reply->errorString();
            throw Error(Error::Kind::Transport, reply->errorString(), request.url);
        }
        throw Error(Error::Kind::Other, reply->errorString(), request.url);
    }

    HttpResponse response;
    response.statusCode = status.toInt();
    for (const auto &[name, value] : reply->rawHeaderPairs())
        response.headers.set(QString::fromLatin1(name), QString::fromLatin1(value));
    response.body = decodeBody(reply->readAll(), response.headers.value(QStringLiteral("Content-Type")));
    co_return response;
}

QCoro::Task<HttpResponse> HttpClient::get(QString url, HttpHeaders headers, std::optional<std::chrono::milliseconds> timeout)
{
    co_return co_await send({QStringLiteral("GET"), url, headers, std::nullopt, timeout});
}

QCoro::Task<HttpResponse> HttpClient::post(QString url, HttpHeaders headers, std::optional<QString> body,
                                           std::optional<std::chrono::milliseconds> timeout)
{
    co_return co_await send({QStringLiteral("POST"), url, headers, body, timeout});
}

QCoro::Task<HttpResponse> HttpClient::put(QString url, HttpHeaders headers, std::optional<QString> body,
                                          std::optional<std::chrono::milliseconds> timeout)
{
    co_return co_await send({QStringLiteral("PUT"), url, headers, body, timeout});
}

QCoro::Task<HttpResponse> HttpClient::del(QString url, HttpHeaders headers, std::optional<std::chrono::milliseconds> timeout)
{
    co_return co_await send({QStringLiteral("DELETE"), url, headers, std::nullopt, timeout});
}
