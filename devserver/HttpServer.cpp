#include "HttpServer.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <sys/resource.h>
#include <sys/socket.h>

#include <QDebug>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>
#include <tuple>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Strand = net::strand<net::io_context::executor_type>;
using Answer = http::response<http::string_body>;

constexpr size_t kMaxDrain = 4 << 20;   // what a refused client may still send before the connection goes
constexpr size_t kIdleRead = 1024;      // what a connection waiting for a request may receive at once
constexpr size_t kBusyRead = 16 * 1024; // the same while a request arrives
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

std::string jsonBody(const Json &body) { return body.dump(-1, ' ', false, Json::error_handler_t::replace); }

QString plainMessage(int status)
{
    switch (status) {
    case 404: return QStringLiteral("接口不存在");
    case 408: return QStringLiteral("请求超时");
    case 413: return QStringLiteral("请求过大");
    case 411: return QStringLiteral("请求须带 Content-Length");
    case 415: return QStringLiteral("不支持压缩的请求体");
    case 431: return QStringLiteral("请求头过大");
    case 503: return QStringLiteral("服务繁忙，请稍后再试");
    default: return status >= 500 ? QStringLiteral("服务器内部错误") : QStringLiteral("请求格式错误");
    }
}

Answer answerOf(int status, const Json &body, bool close)
{
    Answer a;
    a.version(11);
    a.result(unsigned(status));
    a.set(http::field::content_type, "application/json; charset=utf-8");
    a.keep_alive(!close);
    a.body() = jsonBody(body);
    a.prepare_payload();
    return a;
}

// An answer of the connection layer itself; it always ends the connection.
Answer refusal(int status) { return answerOf(status, Json{{"message", ss(plainMessage(status))}}, true); }

int statusOf(const beast::error_code &ec)
{
    if (ec == http::error::header_limit)
        return 431;
    if (ec == http::error::body_limit)
        return 413;
    return 400;
}

// ::ffff:a.b.c.d is an IPv4 client.
std::string addressText(const net::ip::address &a)
{
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()).to_string();
    return a.to_string();
}

// Beast's parser reads a head only once its blank line has arrived, and then
// refuses a bare CR or LF or a NUL in it; a head whose end is still to come is
// checked here, so such a client is refused at once instead of holding the
// connection. `from` is where the last look stopped; a CR at the end waits.
bool badHeadBytes(std::string_view head, size_t &from)
{
    for (; from < head.size(); ++from) {
        const char c = head[from];
        if (c == '\0' || (c == '\n' && (from == 0 || head[from - 1] != '\r')))
            return true;
        if (c == '\r') {
            if (from + 1 == head.size())
                return false;
            if (head[from + 1] != '\n')
                return true;
        }
    }
    return false;
}

// Beast joins folded header lines (obs-fold); another reader might not, so a
// head that has one is refused.
bool foldedLine(std::string_view head)
{
    for (size_t at = head.find("\r\n"); at != std::string_view::npos && at + 2 < head.size(); at = head.find("\r\n", at + 2)) {
        if (head[at + 2] == ' ' || head[at + 2] == '\t')
            return true;
    }
    return false;
}

// A refusal for what the head asks of the body: a transfer coding (a chunked
// body could grow past the limit as it is read) or any content coding but
// identity, wherever it appears (the service never inflates a body).
int codingRefusal(const http::request_parser<http::string_body>::value_type &request)
{
    for (const auto &field : request) {
        if (field.name() == http::field::transfer_encoding)
            return 411;
        if (field.name() != http::field::content_encoding)
            continue;
        std::string_view list = field.value();
        bool identity = false;
        while (!list.empty()) {
            const size_t comma = list.find(',');
            std::string_view coding = list.substr(0, comma);
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t'))
                coding.remove_prefix(1);
            while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t'))
                coding.remove_suffix(1);
            if (coding.empty())
                continue;
            if (!beast::iequals(coding, "identity"))
                return 415;
            identity = true;
        }
        if (!identity)
            return 415;
    }
    return 0;
}

QString decoded(std::string_view text, bool plusIsBlank)
{
    QByteArray bytes(text.data(), qsizetype(text.size()));
    if (plusIsBlank)
        bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

QMultiMap<QString, QString> queryOf(std::string_view query)
{
    QMultiMap<QString, QString> out;
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty())
            continue;
        const size_t eq = pair.find('=');
        out.insert(decoded(pair.substr(0, eq), true), eq == std::string_view::npos ? QString() : decoded(pair.substr(eq + 1), true));
    }
    return out;
}

enum class Phase { Idle, Reading, Working, Writing, Lingering };

size_t descriptorRoom()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1024;
    // The store, the logs and the threads keep some descriptors of their own.
    return size_t(std::max<rlim_t>(16, std::min<rlim_t>(limit.rlim_cur, 1 << 20) - 64));
}
} // namespace

class Connection;

class HttpServer::Engine
{
public:
    Engine(HttpServer &owner)
        : owner(owner)
        , limits(owner.m_limits)
        , m_maxConnections(limits.maxConnections > 0 ? size_t(limits.maxConnections) : descriptorRoom())
        , m_acceptStrand(net::make_strand(m_ioc))
        , m_acceptor(m_acceptStrand)
        , m_retry(m_acceptStrand)
        , workers(size_t(std::max(1, limits.workers)))
    {
    }
    ~Engine();

    bool open(const QHostAddress &address, quint16 port, quint16 &bound);
    void start();
    size_t connections();

    // For the connections: what each is doing, for the choice of which one
    // makes room; and its end.
    void note(quint64 id, Phase phase, size_t bytes, bool progressed);
    void leave(quint64 id);

    HttpServer &owner;
    const HttpLimits &limits;

private:
    struct Slot
    {
        std::weak_ptr<Connection> connection;
        std::string address;
        Clock::time_point admitted, since; // since: its last progress
        Phase phase = Phase::Idle;
        size_t bytes = 0;                  // of the request it is sending
    };
    using Slots = std::map<quint64, Slot>;

    void waitForClients();
    void acceptWaiting();
    void retryIn(milliseconds wait);
    void admit(tcp::socket socket);
    Slots::iterator victim(Clock::time_point now);
    void eraseSlot(Slots::iterator it);

    const size_t m_maxConnections;
    std::mutex m_mutex; // guards the slots and the counts per address
    Slots m_slots;
    std::map<std::string, int> m_perAddress;
    quint64 m_nextId = 1;
    std::atomic<bool> m_stopping{false};

    net::io_context m_ioc; // after the slots: a connection destroyed with it finds them still there
    Strand m_acceptStrand;
    tcp::acceptor m_acceptor;
    net::steady_timer m_retry;
    std::vector<std::thread> m_threads;

public:
    net::thread_pool workers; // after the context: work it abandons is destroyed while the sockets' context lives
};

// One client connection. Everything but work() runs on its strand.
class Connection : public std::enable_shared_from_this<Connection>
{
public:
    Connection(HttpServer::Engine &engine, quint64 id, tcp::socket socket, const std::string &address)
        : m_engine(engine)
        , m_limits(engine.limits)
        , m_id(id)
        , m_strand(socket.get_executor())
        , m_stream(std::move(socket))
        , m_timer(m_strand)
        , m_peer(QString::fromStdString(address))
    {
    }

    const net::any_io_executor &strand() const { return m_strand; }
    bool gone() const { return m_gone.load(); }

    void start()
    {
        m_opened = Clock::now();
        beast::error_code ec;
        // Answers go out in one write; without this a second one waits for a delayed ACK.
        m_stream.socket().set_option(tcp::no_delay(true), ec);
        nextRequest();
    }

    void close()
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

    // The handler's answer, from the worker or the reply that carried it.
    void answer(DevResponse response)
    {
        if (m_closed)
            return;
        beast::error_code ec;
        m_stream.socket().cancel(ec); // the watch for the client's leaving
        m_answer = answerOf(response.status, response.body, m_last);
        ++m_served;
        write();
    }

    // On a worker: the handler, then the answer back on the strand.
    void work(DevRequest request);

private:
    void setPhase(Phase phase, bool progressed = false)
    {
        m_phase = phase;
        m_engine.note(m_id, phase, m_requestBytes, progressed);
    }

    void nextRequest()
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

    void beginRequest()
    {
        m_firstByte = Clock::now();
        m_stream.expires_at(m_firstByte + milliseconds(m_limits.headTimeoutMs));
        setPhase(Phase::Reading, true);
    }

    void readSome()
    {
        const auto space = m_buffer.prepare(m_phase == Phase::Idle ? kIdleRead : kBusyRead);
        m_stream.async_read_some(space, [self = shared_from_this()](beast::error_code ec, size_t n) { self->onRead(ec, n); });
    }

    void onRead(beast::error_code ec, size_t n)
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

    void parse()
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

    void parseBody()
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
    void refuseBody(size_t headBytes)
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

    void drain()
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

    void refuse(int status)
    {
        m_last = true;
        m_answer = refusal(status);
        m_headOnly = false;
        write();
    }

    void dispatch();

    // While a handler works, a client that leaves is seen at once, so work
    // queued for it can be dropped.
    void watchForLeaving()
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

    void write()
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

    void onWritten(beast::error_code ec)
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
    void linger()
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

    void lingerRead()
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

    HttpServer::Engine &m_engine;
    const HttpLimits &m_limits;
    const quint64 m_id;
    const net::any_io_executor m_strand;
    beast::tcp_stream m_stream;
    net::steady_timer m_timer;
    const QHostAddress m_peer;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    Answer m_answer;
    std::optional<http::response_serializer<http::string_body>> m_headSerializer;
    std::atomic<bool> m_gone{false};
    bool m_closed = false;
    Phase m_phase = Phase::Idle;
    Clock::time_point m_opened, m_firstByte;
    size_t m_requestBytes = 0;
    size_t m_scanned = 0;   // how far the unfinished head has been checked
    size_t m_drain = 0;     // what is left of a refused body
    size_t m_drained = 0;   // what a closing client sent after its answer
    bool m_drainExpired = false;
    bool m_headDone = false;
    bool m_last = false;    // the answer under way ends the connection
    bool m_headOnly = false; // a HEAD request: the answer's head only
    int m_served = 0;
};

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

// ---------------------------------------------------------------- the engine

HttpServer::Engine::~Engine()
{
    m_stopping = true;
    workers.stop(); // handlers under way finish; their answers go nowhere
    workers.join();
    net::post(m_acceptStrand, [this] {
        beast::error_code ec;
        m_retry.cancel();
        m_acceptor.close(ec);
    });
    {
        std::lock_guard lock(m_mutex);
        for (auto &[id, slot] : m_slots) {
            if (auto c = slot.connection.lock())
                net::post(c->strand(), [c] { c->close(); });
        }
    }
    m_ioc.stop();
    for (std::thread &t : m_threads)
        t.join();
}

bool HttpServer::Engine::open(const QHostAddress &address, quint16 port, quint16 &bound)
{
    beast::error_code ec;
    net::ip::address ip;
    if (address == QHostAddress::Any || address == QHostAddress::AnyIPv6)
        ip = net::ip::address_v6::any(); // both families
    else if (address == QHostAddress::AnyIPv4)
        ip = net::ip::address_v4::any();
    else
        ip = net::ip::make_address(address.toString().toStdString(), ec);
    if (ec)
        return false;
    const tcp::endpoint endpoint(ip, port);
    // Address reuse only: sharing the port would let a second instance take half the connections.
    m_acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        m_acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec && ip.is_v6() && ip.is_unspecified())
        m_acceptor.set_option(net::ip::v6_only(false), ec);
    if (!ec)
        m_acceptor.bind(endpoint, ec);
    if (!ec)
        m_acceptor.listen(std::max(1, limits.listenBacklog), ec);
    if (!ec)
        m_acceptor.non_blocking(true, ec);
    if (ec) {
        m_acceptor.close(ec);
        return false;
    }
    bound = m_acceptor.local_endpoint(ec).port();
    return !ec;
}

void HttpServer::Engine::start()
{
    net::post(m_acceptStrand, [this] { waitForClients(); });
    for (int i = 0; i < std::max(1, limits.ioThreads); ++i)
        m_threads.emplace_back([this] {
            auto guard = net::make_work_guard(m_ioc);
            m_ioc.run();
        });
}

size_t HttpServer::Engine::connections()
{
    std::lock_guard lock(m_mutex);
    return m_slots.size();
}

void HttpServer::Engine::waitForClients()
{
    m_acceptor.async_wait(tcp::acceptor::wait_read, net::bind_executor(m_acceptStrand, [this](beast::error_code ec) {
        if (ec == net::error::operation_aborted || m_stopping)
            return;
        if (ec)
            retryIn(milliseconds(100));
        else
            acceptWaiting();
    }));
}

void HttpServer::Engine::retryIn(milliseconds wait)
{
    m_retry.expires_after(wait);
    m_retry.async_wait(net::bind_executor(m_acceptStrand, [this](beast::error_code ec) {
        if (!ec && !m_stopping)
            acceptWaiting();
    }));
}

void HttpServer::Engine::acceptWaiting()
{
    for (int batch = 0; batch < 64; ++batch) { // then the other handlers get a turn
        {
            // A full table with no connection that may make room: the clients wait
            // in the kernel's backlog until one can.
            std::lock_guard lock(m_mutex);
            if (m_slots.size() >= m_maxConnections && victim(Clock::now()) == m_slots.end()) {
                retryIn(milliseconds(50));
                return;
            }
        }
        beast::error_code ec;
        tcp::socket socket(net::make_strand(m_ioc));
        m_acceptor.accept(socket, ec);
        if (ec == net::error::would_block || ec == net::error::try_again)
            break;
        if (ec == net::error::no_descriptors || ec == net::error::no_buffer_space || ec == net::error::no_memory
            || ec.value() == ENFILE) {
            retryIn(milliseconds(100));
            return;
        }
        if (!ec)
            admit(std::move(socket));
    }
    waitForClients();
}

void HttpServer::Engine::admit(tcp::socket socket)
{
    beast::error_code ec;
    const tcp::endpoint remote = socket.remote_endpoint(ec);
    if (ec)
        return;
    const std::string address = addressText(remote.address());
    std::shared_ptr<Connection> connection, evicted;
    {
        std::lock_guard lock(m_mutex);
        const auto count = m_perAddress.find(address);
        if (count == m_perAddress.end() || count->second < limits.maxConnectionsPerAddress) {
            const auto now = Clock::now();
            if (m_slots.size() >= m_maxConnections) {
                // Every place is taken: the connection that has sent least of its request for longest makes room.
                const auto it = victim(now);
                if (it != m_slots.end()) {
                    evicted = it->second.connection.lock();
                    eraseSlot(it);
                }
            }
            ++m_perAddress[address];
            const quint64 id = m_nextId++;
            connection = std::make_shared<Connection>(*this, id, std::move(socket), address);
            m_slots.emplace(id, Slot{connection, address, now, now, Phase::Idle, 0});
        }
    }
    if (evicted)
        net::post(evicted->strand(), [evicted] { evicted->close(); });
    if (connection) {
        net::post(connection->strand(), [connection] { connection->start(); });
        return;
    }
    // Too many from this address: told so at once, with nothing read.
    std::ostringstream text;
    text << refusal(503);
    const std::string out = text.str();
    socket.non_blocking(true, ec);
    socket.write_some(net::buffer(out), ec);
    socket.close(ec);
}

// Among the connections that wait for their client (between requests, sending
// one, or closing), the one that has sent least of its request, and of those
// the one that has made no progress for longest. One just admitted is never
// chosen: it has not had its chance to send anything yet.
HttpServer::Engine::Slots::iterator HttpServer::Engine::victim(Clock::time_point now)
{
    auto best = m_slots.end();
    auto rank = [](const Slot &s) { return std::make_tuple(s.bytes, s.since); };
    for (auto it = m_slots.begin(); it != m_slots.end(); ++it) {
        const Slot &s = it->second;
        if (s.phase == Phase::Working || s.phase == Phase::Writing || now - s.admitted < milliseconds(limits.admissionGraceMs))
            continue;
        if (best == m_slots.end() || rank(s) < rank(best->second))
            best = it;
    }
    return best;
}

void HttpServer::Engine::eraseSlot(Slots::iterator it)
{
    const auto count = m_perAddress.find(it->second.address);
    if (count != m_perAddress.end() && --count->second <= 0)
        m_perAddress.erase(count);
    m_slots.erase(it);
}

void HttpServer::Engine::note(quint64 id, Phase phase, size_t bytes, bool progressed)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_slots.find(id);
    if (it == m_slots.end())
        return;
    it->second.phase = phase;
    it->second.bytes = bytes;
    if (progressed)
        it->second.since = Clock::now();
}

void HttpServer::Engine::leave(quint64 id)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_slots.find(id);
    if (it != m_slots.end())
        eraseSlot(it);
}

// ---------------------------------------------------------------- the server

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
    return DevResponse::error(pathKnown ? 405 : 404, pathKnown ? QStringLiteral("不支持的请求方法") : plainMessage(404));
}
