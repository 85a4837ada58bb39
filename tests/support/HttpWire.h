#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Reading one HTTP/1.1 request off a connection, for the tests' scripted server.
struct HttpWireRequest
{
    QString method;
    QString target; // path and query as sent
    QString path;   // without the query, still percent-encoded
    QString query;  // raw
    QMap<QString, QString> headers; // names lower-cased
    QByteArray body;
};

enum class HttpWireStatus { Incomplete, Complete, TooLarge };

// Parses what has arrived so far; Complete once the head and the whole body are there.
HttpWireStatus parseHttpRequest(const QByteArray &buffer, HttpWireRequest &out, qsizetype maxSize = 1 << 20);
