#include "HttpServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDebug>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kPollSliceMs = 100; // how often a waiting worker looks at the stop flag

int msLeft(Clock::time_point deadline)
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
}

// A fixed number of workers and a bounded queue. When the queue is full the
// accepting thread waits, so connections beyond the cap stay in the kernel's
// backlog instead of costing descriptors and memory here.
class BoundedPool final : public httplib::TaskQueue
{
public:
    BoundedPool(int workers, int capacity)
        : m_capacity(std::max(capacity, workers))
    {
        for (int i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { work(); });
    }

    void enqueue(std::function<void()> fn) override
    {
        std::unique_lock lock(m_mutex);
        m_notFull.wait(lock, [this] { return m_shutdown || int(m_jobs.size()) + m_active < m_capacity; });
        if (m_shutdown) {
            lock.unlock();
            fn(); // the server is stopping: this only closes the socket
            return;
        }
        m_jobs.push_back(std::move(fn));
        m_notEmpty.notify_one();
    }

    void shutdown() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_shutdown = true;
        }
        m_notEmpty.notify_all();
        m_notFull.notify_all();
        for (std::thread &t : m_threads)
            t.join();
    }

private:
    void work()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_notEmpty.wait(lock, [this] { return m_shutdown || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
                ++m_active;
            }
            job();
            {
                std::lock_guard lock(m_mutex);
                --m_active;
            }
            m_notFull.notify_one();
        }
    }

    const int m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_notEmpty, m_notFull;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    int m_active = 0;
    bool m_shutdown = false;
};

// A socket stream with deadlines for the whole head and the whole request
// (not per read, so a client trickling one byte at a time is cut off too) and
// caps on the bytes of one request.
class GuardedStream final : public httplib::Stream
{
public:
    GuardedStream(int sock, const HttpLimits &limits, const std::atomic<bool> &stopping)
        : m_sock(sock)
        , m_limits(limits)
        , m_stopping(stopping)
    {
    }

    // Waits for the next request on the connection, at most the idle time-out.
    bool waitForRequest()
    {
        if (m_pos < m_len)
            return true;
        const auto deadline = Clock::now() + std::chrono::milliseconds(m_limits.idleTimeoutMs);
        return waitFor(POLLIN, deadline);
    }

    void beginRequest()
    {
        const auto now = Clock::now();
        m_headDeadline = now + std::chrono::milliseconds(m_limits.headTimeoutMs);
        m_requestDeadline = now + std::chrono::milliseconds(m_limits.requestTimeoutMs);
        m_inHead = true;
        m_hasBody = false;
        m_head.clear();
        m_tail = 0;
        m_headBytes = 0;
        m_requestBytes = 0;
    }

    bool is_readable() const override { return m_pos < m_len; }
    bool is_writable() const override
    {
        pollfd p{m_sock, POLLOUT, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & POLLOUT);
    }

    ssize_t read(char *ptr, size_t size) override
    {
        if (size == 0)
            return 0;
        // A request whose head announces no body has none (the library would read
        // until the client closes: a plain "curl -X POST" would hang).
        if (!m_inHead && !m_hasBody)
            return 0;
        if (m_pos == m_len && !fill())
            return -1;
        size_t n = std::min(size, m_len - m_pos);
        if (m_inHead) {
            size_t i = 0;
            while (i < n) {
                m_tail = (m_tail << 8) | static_cast<unsigned char>(m_buf[m_pos + i]);
                ++i;
                if ((m_tail & 0xffffffffu) == 0x0d0a0d0au) {
                    m_inHead = false;
                    break;
                }
            }
            n = i;
            m_headBytes += qsizetype(n);
            if (m_headBytes > m_limits.maxHeadBytes)
                return -1;
            m_head.append(m_buf + m_pos, qsizetype(n));
            if (!m_inHead) {
                const QByteArray head = m_head.toLower();
                m_hasBody = head.contains("\r\ncontent-length:") || head.contains("\r\ntransfer-encoding:");
            }
        }
        m_requestBytes += qsizetype(n);
        // A body over the limit is read and dropped up to a few megabytes, so the
        // client gets its 413 instead of a reset; beyond that the connection goes.
        if (m_requestBytes > m_limits.maxHeadBytes + std::max<qsizetype>(m_limits.maxBodyBytes, 4 << 20))
            return -1;
        std::memcpy(ptr, m_buf + m_pos, n);
        m_pos += n;
        return ssize_t(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(m_limits.writeTimeoutMs);
        size_t done = 0;
        while (done < size) {
            if (!waitFor(POLLOUT, deadline))
                return -1;
            const ssize_t n = ::send(m_sock, ptr + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (n <= 0)
                return -1;
            done += size_t(n);
        }
        return ssize_t(done);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { address(true, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { address(false, ip, port); }
    socket_t socket() const override { return m_sock; }

private:
    bool waitFor(short events, Clock::time_point deadline) const
    {
        for (;;) {
            if (m_stopping.load())
                return false;
            const int left = msLeft(deadline);
            if (left <= 0)
                return false;
            pollfd p{m_sock, events, 0};
            const int r = ::poll(&p, 1, std::min(left, kPollSliceMs));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                return false;
            if (r > 0)
                return true; // readable, writable, or hung up: the next call finds out
        }
    }

    bool fill()
    {
        m_pos = m_len = 0;
        for (;;) {
            if (!waitFor(POLLIN, m_inHead ? m_headDeadline : m_requestDeadline))
                return false;
            const ssize_t got = ::recv(m_sock, m_buf, sizeof m_buf, MSG_DONTWAIT);
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (got <= 0)
                return false;
            m_len = size_t(got);
            return true;
        }
    }

    void address(bool remote, std::string &ip, int &port) const
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        const int r = remote ? ::getpeername(m_sock, reinterpret_cast<sockaddr *>(&addr), &len)
                             : ::getsockname(m_sock, reinterpret_cast<sockaddr *>(&addr), &len);
        ip.clear();
        port = -1;
        if (r != 0)
            return;
        char text[INET6_ADDRSTRLEN] = {};
        if (addr.ss_family == AF_INET) {
            const auto *a = reinterpret_cast<const sockaddr_in *>(&addr);
            ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
            port = ntohs(a->sin_port);
        } else if (addr.ss_family == AF_INET6) {
            const auto *a = reinterpret_cast<const sockaddr_in6 *>(&addr);
            ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
            port = ntohs(a->sin6_port);
        }
        ip = text;
    }

    const int m_sock;
    const HttpLimits &m_limits;
    const std::atomic<bool> &m_stopping;
    char m_buf[4096];
    size_t m_pos = 0, m_len = 0;
    bool m_inHead = true;
    bool m_hasBody = false;
    QByteArray m_head;
    quint32 m_tail = 0;
    qsizetype m_headBytes = 0, m_requestBytes = 0;
    Clock::time_point m_headDeadline, m_requestDeadline;
};

std::string jsonBody(const Json &body) { return body.dump(-1, ' ', false, Json::error_handler_t::replace); }

QString plainMessage(int status)
{
    switch (status) {
    case 404: return QStringLiteral("接口不存在");
    case 408: return QStringLiteral("请求超时");
    case 413: return QStringLiteral("请求过大");
    case 411: return QStringLiteral("请求须带 Content-Length");
    case 414: return QStringLiteral("请求地址过长");
    case 415: return QStringLiteral("不支持压缩的请求体");
    case 503: return QStringLiteral("服务繁忙，请稍后再试");
    default: return status >= 500 ? QStringLiteral("服务器内部错误") : QStringLiteral("请求格式错误");
    }
}

QHostAddress peerAddress(const std::string &text)
{
    QHostAddress address(QString::fromStdString(text));
    bool v4 = false;
    const quint32 mapped = address.toIPv4Address(&v4); // ::ffff:a.b.c.d is an IPv4 client
    return v4 ? QHostAddress(mapped) : address;
}
} // namespace

class HttpServer::Engine final : public httplib::Server
{
public:
    Engine(HttpServer &owner)
        : m_owner(owner)
    {
        const HttpLimits &l = owner.m_limits;
        new_task_queue = [l] { return new BoundedPool(l.workers, l.maxConnections); };
        // Address reuse only: the library's default also shares the port, so a second
        // instance (or a stale one) would silently take half the connections.
        set_socket_options([](socket_t sock) {
            int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        // Head and body go out in separate writes; without this each answer waits for a delayed ACK.
        set_tcp_nodelay(true);
        set_payload_max_length(size_t(l.maxBodyBytes));
        set_read_timeout(std::chrono::milliseconds(l.headTimeoutMs));
        set_write_timeout(std::chrono::milliseconds(l.writeTimeoutMs));
        set_keep_alive_max_count(size_t(l.keepAliveRequests));
        set_keep_alive_timeout(std::max(1, l.idleTimeoutMs / 1000));
        auto handler = [this](const httplib::Request &req, httplib::Response &res) { serve(req, res); };
        Get(".*", handler);
        Post(".*", handler);
        Put(".*", handler);
        Delete(".*", handler);
        Patch(".*", handler);
        Options(".*", handler);
        // Runs before any body is read. Only plain bodies with a length are taken:
        // a chunked or compressed one could grow past the limit as it is read.
        set_pre_routing_handler([](const httplib::Request &req, httplib::Response &res) {
            if (req.has_header("Transfer-Encoding"))
                res.status = 411;
            else if (req.has_header("Content-Encoding") && req.get_header_value("Content-Encoding") != "identity")
                res.status = 415;
            else
                return HandlerResponse::Unhandled;
            res.set_header("Connection", "close");
            return HandlerResponse::Handled;
        });
        set_error_handler([](const httplib::Request &, httplib::Response &res) {
            if (res.body.empty())
                res.set_content(jsonBody(Json{{"message", ss(plainMessage(res.status))}}), "application/json; charset=utf-8");
        });
        set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
            res.status = 500;
            res.set_content(jsonBody(Json{{"message", ss(plainMessage(500))}}), "application/json; charset=utf-8");
        });
    }

    void halt()
    {
        m_stopping = true;
        stop();
    }

private:
    bool process_and_close_socket(socket_t sock) override
    {
        GuardedStream stream(sock, m_owner.m_limits, m_stopping);
        std::string peer;
        int port = 0;
        stream.get_remote_ip_and_port(peer, port);
        bool ret = false;
        if (admit(peer)) {
            for (int left = m_owner.m_limits.keepAliveRequests; left > 0 && svr_sock_ != INVALID_SOCKET && !m_stopping; --left) {
                if (!stream.waitForRequest())
                    break;
                stream.beginRequest();
                bool closed = false;
                ret = process_request(stream, left == 1 || m_stopping, closed, nullptr);
                if (!ret || closed)
                    break;
            }
            release(peer);
        } else {
            const std::string body = jsonBody(Json{{"message", ss(plainMessage(503))}});
            const std::string out = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: "
                + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            stream.write(out.data(), out.size());
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ret;
    }

    bool admit(const std::string &peer)
    {
        std::lock_guard lock(m_peersMutex);
        int &count = m_peers[peer];
        if (count >= m_owner.m_limits.maxConnectionsPerAddress)
            return false;
        ++count;
        return true;
    }

    void release(const std::string &peer)
    {
        std::lock_guard lock(m_peersMutex);
        if (--m_peers[peer] <= 0)
            m_peers.erase(peer);
    }

    void serve(const httplib::Request &req, httplib::Response &res)
    {
        DevRequest request;
        request.method = QString::fromStdString(req.method == "HEAD" ? std::string("GET") : req.method);
        request.path = QString::fromStdString(req.path);
        for (const auto &[key, value] : req.params)
            request.query.insert(QString::fromStdString(key), QString::fromStdString(value));
        for (const auto &[name, value] : req.headers)
            request.headers.insert(QString::fromStdString(name).toLower(), QString::fromStdString(value));
        request.body = QByteArray::fromStdString(req.body);
        request.peer = peerAddress(req.remote_addr);
        const DevResponse response = m_owner.dispatch(request);
        res.status = response.status;
        res.set_content(jsonBody(response.body), "application/json; charset=utf-8");
    }

    HttpServer &m_owner;
    std::atomic<bool> m_stopping{false};
    std::mutex m_peersMutex;
    std::map<std::string, int> m_peers;
};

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
    m_engine = std::make_unique<Engine>(*this);
    const std::string host = address.toString().toStdString();
    if (port == 0) {
        const int bound = m_engine->bind_to_any_port(host);
        if (bound <= 0) {
            m_engine.reset();
            return false;
        }
        m_port = quint16(bound);
    } else {
        if (!m_engine->bind_to_port(host, port)) {
            m_engine.reset();
            return false;
        }
        m_port = port;
    }
    auto ended = std::make_shared<std::atomic<bool>>(false);
    m_thread = std::thread([engine = m_engine.get(), ended] {
        engine->listen_after_bind();
        *ended = true;
    });
    // stop() only reaches a server whose accept loop runs.
    while (!m_engine->is_running() && !*ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !*ended;
}

void HttpServer::stop()
{
    if (!m_engine)
        return;
    m_engine->halt();
    if (m_thread.joinable())
        m_thread.join();
    m_engine.reset();
}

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
