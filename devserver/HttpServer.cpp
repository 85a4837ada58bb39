/*
 * Keeps the route table and the engine's lifetime. listen() builds an engine and keeps and starts
 * it only if open() binds, stop() destroys it, and dispatch() picks the handler for each request.
 */
#include "HttpServer.h"

#include "HttpEngine.h"

#include <QDebug>

using devhttp::plainMessage;

HttpServer::HttpServer(HttpLimits limits)
    : m_limits(limits)
{
}

HttpServer::~HttpServer() { stop(); }

void HttpServer::route(const QString &method, const QString &pattern, Handler handler)
{
    m_routes.push_back({method, QRegularExpression(QRegularExpression::anchoredPattern(pattern)), std::move(handler)});
}

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    // A second listen() while an engine exists is refused; a failed open drops the new engine, so
    // listen() may be tried again.
    if (m_engine)
        return false;
    auto engine = std::make_unique<Engine>(*this);
    if (!engine->open(address, port, m_port))
        return false;
    m_engine = std::move(engine);
    m_engine->start();
    return true;
}

size_t HttpServer::connections() const { return m_engine ? m_engine->connections() : 0; }

void HttpServer::stop() { m_engine.reset(); }

DevResponse HttpServer::dispatch(DevRequest &request) const
{
    bool pathKnown = false;
    // Routes are tried in the order they were added, and the first whose pattern and method both
    // match answers.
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
            return DevResponse::error(500, plainMessage(500));
        }
    }
    // A path some route matched, but only under other methods, gets 405; a path no route matched
    // gets 404.
    return DevResponse::error(pathKnown ? 405 : 404, pathKnown ? QStringLiteral("不支持的请求方法") : plainMessage(404));
}
