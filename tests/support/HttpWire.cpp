/*
 * Parses one HTTP/1.1 request from the bytes received so far. It answers Incomplete until the
 * blank line ending the head and all Content-Length body bytes are present. It answers TooLarge
 * when the buffer or the declared body exceeds maxSize.
 */
#include "HttpWire.h"

#include <QList>

HttpWireStatus parseHttpRequest(const QByteArray &buffer, HttpWireRequest &out, qsizetype maxSize)
{
    // The size check comes before the header search, so an oversized buffer is refused even when
    // its head is not yet complete.
    if (buffer.size() > maxSize)
        return HttpWireStatus::TooLarge;
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return HttpWireStatus::Incomplete;
    HttpWireRequest request;
    // Lines are split on '\n' only; the trim below removes each line's trailing '\r'.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = QString::fromLatin1(first.value(0));
    request.target = QString::fromLatin1(first.value(1));
    const qsizetype q = request.target.indexOf(QLatin1Char('?'));
    request.path = q < 0 ? request.target : request.target.left(q);
    request.query = q < 0 ? QString() : request.target.mid(q + 1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines with no colon, or with one at position 0, carry no header name and are skipped.
        if (colon <= 0)
            continue;
        const QString name = QString::fromLatin1(line.left(colon)).toLower();
        const QString value = QString::fromUtf8(line.mid(colon + 1).trimmed());
        request.headers.insert(name, value);
        // A repeated Content-Length overwrites both the map entry and length, so the last one
        // wins; text that is not a number gives 0.
        if (name == QLatin1String("content-length"))
            length = value.toLongLong();
    }
    if (length < 0 || length > maxSize)
        return HttpWireStatus::TooLarge;
    // For example, a head whose "\r\n\r\n" starts at byte 100 with length 10 needs 114 bytes: 100
    // + 4 + 10.
    if (buffer.size() < headerEnd + 4 + length)
        return HttpWireStatus::Incomplete;
    request.body = buffer.mid(headerEnd + 4, length);
    // out is written only on Complete, so callers keep their previous value on every other status.
    out = std::move(request);
    return HttpWireStatus::Complete;
}
