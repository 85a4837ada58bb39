#include "HttpConnection.h"

#include "HttpEngine.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/string.hpp>

#include <sys/socket.h>

#include <QDebug>

#include <cerrno>
#include <string>

namespace devhttp {
namespace {
constexpr size_t kMaxDrain = 4 << 20;   // what a refused client may still send before the connection goes
constexpr size_t kIdleRead = 1024;      // what a connection waiting for a request may receive at once
constexpr size_t kBusyRead = 16 * 1024; // the same while a request arrives
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
} // namespace

Connection::Connection(HttpServer::Engine &engine, quint64 id, tcp::socket socket, const std::string &address)
    : m_engine(engine)
    , m_limits(engine.limits)
    , m_id(id)
    , m_strand(socket.get_executor())
    , m_stream(std::move(socket))
    , m_timer(m_strand)
    , m_peer(QString::fromStdString(address))
{
}

void Connection::start()
{
    m_opened = Clock::now();
    beast::error_code ec;
    // Answers go out in one write; without this a second one waits for a delayed ACK.
    m_stream.socket().set_option(tcp::no_delay(true), ec);
    nextRequest();
}

void Connection::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_gone = true;
    m_timer.cancel();
    beast::error_code ec;
    m_stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    m_stream.close();
    m_engine.leave(m_id);
}

void Connection::answer(DevResponse response)
{
    if (m_closed)
        return;
    beast::error_code ec;
    m_stream.socket().cancel(ec); // the watch for the client's leaving
    m_answer = answerOf(response.status, response.body, m_last);
    ++m_served;
    write();
}

void Connection::setPhase(Phase phase, bool progressed)
{
    m_phase = phase;
    m_engine.note(m_id, phase, m_requestBytes, progressed);
}

void Connection::nextRequest()
{
    m_parser.emplace();
    m_parser->header_limit(std::uint32_t(m_limits.maxHeadBytes));
    m_parser->body_limit(std::uint64_t(m_limits.maxBodyBytes));
    m_requestBytes = 0;
    m_headDone = false;
    m_scanned = 0;
    m_drain = 0;
    m_drainExpired = false;
    setPhase(Phase::Idle, true);
    if (m_buffer.size() > 0) { // the next request came with the last one
        beginRequest();
        parse();
        return;
    }
    m_buffer.shrink_to_fit(); // a connection waiting for nothing keeps no buffer
    auto deadline = Clock::now() + milliseconds(m_limits.idleTimeoutMs);
    if (m_served > 0) // a new connection has the idle time for its first request
        deadline = std::min(deadline, m_opened + milliseconds(m_limits.connectionLifetimeMs));
    m_stream.expires_at(deadline);
    readSome();
}

void Connection::beginRequest()
{
    m_firstByte = Clock::now();
    m_stream.expires_at(m_firstByte + milliseconds(m_limits.headTimeoutMs));
    setPhase(Phase::Reading, true);
}

void Connection::readSome()
{
    const auto space = m_buffer.prepare(m_phase == Phase::Idle ? kIdleRead : kBusyRead);
    m_stream.async_read_some(space, [self = shared_from_this()](beast::error_code ec, size_t n) { self->onRead(ec, n); });
}

void Connection::onRead(beast::error_code ec, size_t n)
{
    if (m_closed)
        return;
    if (ec) {
        if (m_drainExpired)
            refuse(413); // the refused body did not come in time: the refusal goes out anyway
        else
            close(); // the client closed or broke the connection, or its time ran out
        return;
    }
    m_buffer.commit(n);
    if (m_phase == Phase::Idle)
        beginRequest();
    m_requestBytes += n;
    m_engine.note(m_id, m_phase, m_requestBytes, true);
    if (m_drain > 0) {
        drain();
        return;
    }
    parse();
}

void Connection::parse()
{
    if (!m_headDone) {
        beast::error_code ec;
        const auto data = m_buffer.data();
        const size_t used = m_parser->put(data, ec);
        const std::string_view bytes(static_cast<const char *>(data.data()), data.size());
        if (ec == http::error::need_more) {
            // Nothing here has been delimited yet: it is all head.
            if (badHeadBytes(bytes, m_scanned))
                refuse(400);
            else
                readSome();
            return;
        }
        if (ec == http::error::body_limit) {
            refuseBody(used);
            return;
        }
        if (ec) {
            refuse(statusOf(ec));
            return;
        }
        // The parser has delimited the head: it is the first `used` bytes.
        if (foldedLine(bytes.substr(0, used))) {
            refuse(400);
            return;
        }
        m_buffer.consume(used);
        m_headDone = true;
        if (const int status = codingRefusal(m_parser->get())) {
            refuse(status);
            return;
        }
        m_stream.expires_at(m_firstByte + milliseconds(m_limits.requestTimeoutMs));
        if (!m_parser->is_done() && beast::iequals(m_parser->get()[http::field::expect], "100-continue")
            && m_buffer.size() < m_parser->content_length_remaining().value_or(0)) {
            net::async_write(m_stream, net::buffer(kContinue.data(), kContinue.size()),
                             [self = shared_from_this()](beast::error_code ec, size_t) {
                                 if (ec)
                                     self->close();
                                 else if (!self->m_closed)
                                     self->parseBody();
                             });
            return;
        }
    }
    parseBody();
}

void Connection::parseBody()
{
    while (!m_parser->is_done()) {
        if (m_buffer.size() == 0) {
            readSome();
            return;
        }
        beast::error_code ec;
        m_buffer.consume(m_parser->put(m_buffer.data(), ec));
        if (ec == http::error::need_more) {
            readSome();
            return;
        }
        if (ec) {
            refuse(statusOf(ec));
            return;
        }
    }
    dispatch();
}

// A body over the limit. A client that sends it before reading gets its 413
// after it, instead of a reset; one that waits for a go-ahead, or announces
// megabytes, gets it at once.
void Connection::refuseBody(size_t headBytes)
{
    const auto &request = m_parser->get();
    const bool expect = beast::iequals(request[http::field::expect], "100-continue");
    // The parser has checked the length: digits, and one value however often it is given.
    const std::string_view text = request[http::field::content_length];
    const unsigned long long length = std::strtoull(std::string(text.substr(0, text.find(','))).c_str(), nullptr, 10);
    const size_t arrived = m_buffer.size() - std::min(m_buffer.size(), headBytes);
    m_buffer.consume(m_buffer.size());
    if (expect || length > kMaxDrain || arrived >= length) {
        refuse(413);
        return;
    }
    m_drain = size_t(length) - arrived;
    // The stream's own deadline would close the connection; this one lets the refusal out.
    m_stream.expires_never();
    m_timer.expires_at(m_firstByte + milliseconds(m_limits.requestTimeoutMs));
    m_timer.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec || self->m_closed || self->m_drain == 0)
            return;
        self->m_drainExpired = true;
        beast::error_code ignored;
        self->m_stream.socket().cancel(ignored);
    });
    readSome();
}

void Connection::drain()
{
    const size_t n = std::min(m_drain, m_buffer.size());
    m_drain -= n;
    m_buffer.consume(m_buffer.size());
    if (m_drain > 0) {
        readSome();
        return;
    }
    m_timer.cancel();
    refuse(413);
}

void Connection::refuse(int status)
{
    m_last = true;
    m_answer = refusal(status);
    m_headOnly = false;
    write();
}

// While a handler works, a client that leaves is seen at once, so work
// queued for it can be dropped.
void Connection::watchForLeaving()
{
    m_stream.socket().async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
        if (ec || self->m_closed || self->m_phase != Phase::Working)
            return;
        char c;
        const ssize_t n = ::recv(self->m_stream.socket().native_handle(), &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            self->close();
        else if (n < 0)
            self->watchForLeaving();
        // Otherwise its next request is there: it is still with us.
    });
}

void Connection::write()
{
    setPhase(Phase::Writing);
    m_stream.expires_after(milliseconds(m_limits.writeTimeoutMs));
    auto done = [self = shared_from_this()](beast::error_code ec, size_t) { self->onWritten(ec); };
    if (m_headOnly) {
        m_headSerializer.emplace(m_answer);
        http::async_write_header(m_stream, *m_headSerializer, std::move(done));
    } else {
        http::async_write(m_stream, m_answer, std::move(done));
    }
}

void Connection::onWritten(beast::error_code ec)
{
    m_headSerializer.reset();
    if (ec || m_closed) {
        close();
        return;
    }
    if (m_last)
        linger();
    else
        nextRequest();
}

// Reads what the client still sends until it closes: closing with unread
// bytes would reset the connection and could lose the answer.
void Connection::linger()
{
    setPhase(Phase::Lingering, true);
    beast::error_code ec;
    m_stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    m_buffer.consume(m_buffer.size());
    m_buffer.shrink_to_fit();
    m_drained = 0;
    m_stream.expires_after(milliseconds(m_limits.lingerMs));
    lingerRead();
}

void Connection::lingerRead()
{
    m_stream.async_read_some(m_buffer.prepare(kBusyRead), [self = shared_from_this()](beast::error_code ec, size_t n) {
        self->m_drained += n;
        if (ec || self->m_closed || self->m_drained > kMaxDrain) {
            self->close();
            return;
        }
        self->lingerRead();
    });
}

namespace {
// The reply of a handler that handed its work on: answers on the connection's
// strand; unanswered, it ends the connection.
class ConnectionReply final : public DevReply
{
public:
    explicit ConnectionReply(std::shared_ptr<Connection> connection)
        : m_connection(std::move(connection))
    {
    }
    ~ConnectionReply() override
    {
        if (!m_sent.exchange(true))
            net::post(m_connection->strand(), [c = m_connection] { c->close(); });
    }
    bool open() const override { return !m_connection->gone(); }
    void send(DevResponse response) override
    {
        if (m_sent.exchange(true))
            return;
        net::post(m_connection->strand(), [c = m_connection, r = std::move(response)]() mutable { c->answer(std::move(r)); });
    }

private:
    std::shared_ptr<Connection> m_connection;
    std::atomic<bool> m_sent{false};
};
} // namespace

void Connection::dispatch()
{
    const auto &message = m_parser->get();
    const std::string_view target = message.target();
    if (target.empty() || target.front() != '/') {
        refuse(400);
        return;
    }
    DevRequest request;
    const std::string_view method = message.method_string();
    m_headOnly = method == "HEAD";
    request.method = m_headOnly ? QStringLiteral("GET") : QString::fromLatin1(method.data(), qsizetype(method.size()));
    const size_t question = target.find('?');
    request.path = decoded(target.substr(0, question), false);
    if (question != std::string_view::npos)
        request.query = queryOf(target.substr(question + 1));
    for (const auto &field : message) {
        const std::string_view name = field.name_string(), value = field.value();
        request.headers.insert(QString::fromLatin1(name.data(), qsizetype(name.size())).toLower(),
                               QString::fromUtf8(value.data(), qsizetype(value.size())));
    }
    request.body = QByteArray(message.body().data(), qsizetype(message.body().size()));
    request.peer = m_peer;
    m_last = m_served + 1 >= m_limits.keepAliveRequests || Clock::now() - m_opened >= milliseconds(m_limits.connectionLifetimeMs)
        || !message.keep_alive();
    m_parser.reset();
    setPhase(Phase::Working);
    m_stream.expires_never();
    watchForLeaving();
    net::post(m_engine.workers, [self = shared_from_this(), request = std::move(request)]() mutable { self->work(std::move(request)); });
}

void Connection::work(DevRequest request)
{
    DevResponse response = m_engine.owner.dispatch(request);
    if (response.later) {
        const auto reply = std::make_shared<ConnectionReply>(shared_from_this());
        try {
            response.later(reply);
        } catch (const std::exception &e) {
            qWarning("devserver: handler failed: %s", e.what());
            reply->send(DevResponse::error(500, plainMessage(500)));
        }
        return;
    }
    net::post(m_strand, [self = shared_from_this(), r = std::move(response)]() mutable { self->answer(std::move(r)); });
}

} // namespace devhttp
