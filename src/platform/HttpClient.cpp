/*
 * Asynchronous HTTP on QNetworkAccessManager. HttpHeaders is an ordered header list that matches
 * names without regard to case. send() waits while requests are held, then builds a request
 * without cookies or redirects. It sends any body through a device that cannot be rewound, arms a
 * time-out and a size cap, and turns the finished reply into an HttpResponse or an Error of kind
 * Transport, Timeout, Other or App. get, post, put and del only fill in an HttpRequest. m_inFlight
 * counts requests that are held as well as those on the wire.
 */
#include "HttpClient.h"

#include "Error.h"
#include "Logging.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <cstring>

// The header list (see HttpClient.h).

void HttpHeaders::set(const QString &name, const QString &value)
{
    for (auto &item : m_items) {
        // The first match keeps its spelling and place: setting "content-type" after
        // "Content-Type" changes only the value.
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
{
    // TLS verification stays at Qt's default (on). The service never
    // redirects: send() refuses every redirect instead of following it.
}

QNetworkAccessManager *HttpClient::manager()
{
    // Made at the first request: the sign-in screen's start needs none.
    if (!m_nam)
        m_nam = new QNetworkAccessManager(this);
    return m_nam;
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
        // "application/json; charset=\"utf-8\"" gives mime "application/json" and charset "utf-8":
        // mid(8) skips "charset=", and the quotes are removed only when there are two of them.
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
        // With no charset, JSON types are read as UTF-8 and everything else, including a missing
        // Content-Type, as Latin-1.
        const bool json = mime == QLatin1String("application/json") || mime.endsWith(QLatin1String("+json"));
        return json ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    }
    QStringDecoder decoder(charset.toLatin1().constData());
    // A charset name the decoder does not know also falls back to Latin-1.
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

namespace {
// The body of a request that changes something on the server. When a
// connection closes before any answer, Qt rewinds the body and sends the
// request once more by itself; this body refuses to be rewound, so the
// request fails with ContentReSendError instead of reaching the server twice.
class OnceBody : public QIODevice
{
public:
    explicit OnceBody(QByteArray data, QObject *parent)
        : QIODevice(parent)
        , m_data(std::move(data))
    {
        // Opened at construction so Qt can read at once; Unbuffered sends every read straight to
        // readData, so m_offset is exactly what Qt has consumed.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; } // a known size: Qt streams it as is
    qint64 size() const override { return m_data.size(); }
    // A failed reset is what makes Qt's resend fail.
    bool reset() override { return false; }
    // Seeking succeeds only to the current position, never backwards.
    bool seek(qint64 pos) override { return pos == m_offset && QIODevice::seek(pos); }
    bool atEnd() const override { return m_offset >= m_data.size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // With 10 bytes, offset 8 and maxSize 4, n is 2; at the end n is 0 and the read returns 0.
        const qint64 n = std::min(maxSize, qint64(m_data.size()) - m_offset);
        if (n <= 0)
            return 0;
        std::memcpy(data, m_data.constData() + m_offset, size_t(n));
        m_offset += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_offset = 0;
};
} // namespace

void HttpClient::releaseRequests()
{
    // Does nothing when not holding; otherwise the signal resumes every request waiting in send().
    if (!m_holding)
        return;
    m_holding = false;
    emit requestsReleased();
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    if (m_holding) {
        // A held request counts as in flight while it waits for requestsReleased.
        ++m_inFlight;
        co_await qCoro(this, &HttpClient::requestsReleased);
        --m_inFlight;
    }
    // Strict parsing: a malformed URL fails here as a Transport error carrying the URL, before
    // anything is sent.
    QNetworkRequest req{QUrl(request.url, QUrl::StrictMode)};
    if (!req.url().isValid())
        throw Error(Error::Kind::Transport, QStringLiteral("Invalid URL"), request.url);
    // No cookies of any kind: the app adds nothing but the caller's headers.
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Qt would follow a redirect to any host, the Authorization header and the
    // body with it: none is followed.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : request.headers.items())
        req.setRawHeader(name.toUtf8(), value.toUtf8());

    // The method is uppercased, so "get" is sent as GET.
    const QByteArray verb = request.method.toUpper().toLatin1();
    QNetworkReply *reply = nullptr;
    if (verb == "GET" || verb == "HEAD") {
        reply = verb == "GET" ? manager()->get(req) : manager()->head(req);
    } else {
        // Every verb other than GET and HEAD, DELETE included, gets a OnceBody, empty when there
        // is no body; reparenting ties its lifetime to the reply.
        auto *body = new OnceBody(request.body ? request.body->toUtf8() : QByteArray(), nullptr);
        reply = manager()->sendCustomRequest(req, verb, body);
        body->setParent(reply);
    }

    const std::chrono::milliseconds limit = request.timeout.value_or(m_defaultTimeout);
    bool timedOut = false;
    bool tooLarge = false;
    QPointer<QNetworkReply> guard(reply);
    QTimer timer;
    timer.setSingleShot(true);
    // Captures the flag by reference: the timer and flags live in the coroutine frame until the
    // reply finishes. Using the reply as context drops the connection if the reply is gone.
    QObject::connect(&timer, &QTimer::timeout, reply, [&timedOut, guard] {
        timedOut = true;
        if (guard)
            guard->abort();
    });
    timer.start(limit);
    const qint64 cap = m_maxBodySize;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&tooLarge, guard, cap](qint64 received, qint64 total) {
        // Aborts as soon as the bytes received or the announced total exceed the cap, so a large
        // Content-Length stops the download before the body arrives.
        if (!tooLarge && (received > cap || total > cap)) {
            tooLarge = true;
            if (guard)
                guard->abort();
        }
    });

    ++m_inFlight;
    // Resumes when the reply finishes, including after abort().
    co_await reply;
    --m_inFlight;
    timer.stop();
    QObject::disconnect(reply, &QNetworkReply::downloadProgress, reply, nullptr);
    // deleteLater runs when this scope ends, on every throw below as well.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(reply, [](QNetworkReply *r) { r->deleteLater(); });

    if (timedOut) {
        // A caller-given time-out is Kind::Timeout, the default one Kind::Transport;
        // isNetworkFailure counts both.
        if (request.timeout) {
            throw Error(Error::Kind::Timeout, QStringLiteral("Future not completed after %1 ms").arg(limit.count()),
                        request.url);
        }
        throw Error(Error::Kind::Transport, QStringLiteral("No answer within %1 ms").arg(limit.count()), request.url);
    }
    // bytesAvailable also catches a body above the cap that arrived without a progress report.
    if (tooLarge || reply->bytesAvailable() > cap) {
        qCDebug(lcHttp) << "answer larger than" << cap << "bytes:" << request.url;
        throw appError(QStringLiteral("服务器返回的数据过大"));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid()) {
        // Shown like a failed connection: nothing the service would send.
        // Checked first: after a 307 or 308 Qt also reports the body it could
        // not send again.
        qCDebug(lcHttp) << "redirect refused, status" << status.toInt();
        throw Error(Error::Kind::Transport, QStringLiteral("Redirect refused (HTTP %1)").arg(status.toInt()), request.url);
    }
    const auto err = reply->error();
    if (err == QNetworkReply::ContentReSendError) {
        // The connection closed before any answer and the request was not sent again.
        qCDebug(lcHttp) << "connection closed before an answer; not sent again";
        throw Error(Error::Kind::Transport, QStringLiteral("Connection closed before an answer"), request.url);
    }
    // Error codes below ContentAccessDenied (the network and proxy range) and ProtocolFailure are
    // transport failures. HTTP errors such as 404 still have a status and return as responses, not
    // throws.
    const bool transportLevel = (err > QNetworkReply::NoError && err < QNetworkReply::ContentAccessDenied)
        || err == QNetworkReply::ProtocolFailure;
    if (transportLevel || !status.isValid()) {
        if (err == QNetworkReply::NoError || transportLevel) {
            qCDebug(lcHttp) << "transport failure" << reply->errorString();
            throw Error(Error::Kind::Transport, reply->errorString(), request.url);
        }
        // Other errors without an HTTP status become Kind::Other.
        throw Error(Error::Kind::Other, reply->errorString(), request.url);
    }

    HttpResponse response;
    response.statusCode = status.toInt();
    const QByteArray bytes = reply->readAll();
    // Under load Qt can finish a reply whose connection closed mid-body without
    // an error; a cut answer is a broken connection, not an answer.
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    // HEAD, 1xx, 204 and 304 carry no body, so a short body cannot be checked there.
    const bool bodyExpected = verb != "HEAD" && response.statusCode >= 200 && response.statusCode != 204
        && response.statusCode != 304;
    // Skipped when Content-Encoding is present, since the declared length then need not match the
    // bytes read; e.g. declared 1000 and read 600 throws.
    if (bodyExpected && declared.isValid() && !reply->hasRawHeader("Content-Encoding")
        && bytes.size() < declared.toLongLong()) {
        qCDebug(lcHttp) << "answer cut after" << bytes.size() << "of" << declared.toLongLong() << "bytes";
        throw Error(Error::Kind::Transport, QStringLiteral("Connection closed mid-answer"), request.url);
    }
    for (const auto &[name, value] : reply->rawHeaderPairs())
        response.headers.set(QString::fromLatin1(name), QString::fromLatin1(value));
    response.body = decodeBody(bytes, response.headers.value(QStringLiteral("Content-Type")));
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
    // DELETE still reaches sendCustomRequest with an empty OnceBody.
    co_return co_await send({QStringLiteral("DELETE"), url, headers, std::nullopt, timeout});
}
