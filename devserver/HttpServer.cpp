#include "HttpServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDebug>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr size_t kMaxDrain = 4 << 20; // what a refused client may still send before the connection goes
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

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
    case 431: return QStringLiteral("请求头过大");
    case 503: return QStringLiteral("服务繁忙，请稍后再试");
    default: return status >= 500 ? QStringLiteral("服务器内部错误") : QStringLiteral("请求格式错误");
    }
}

const char *reasonPhrase(int status)
{
    switch (status) {
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Bad Request";
    }
}

// An answer of the connection layer itself; it always ends the connection.
std::string refusal(int status)
{
    const std::string body = jsonBody(Json{{"message", ss(plainMessage(status))}});
    return "HTTP/1.1 " + std::to_string(status) + ' ' + reasonPhrase(status) + "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

QHostAddress peerAddress(const std::string &text)
{
    QHostAddress address(QString::fromStdString(text));
    bool v4 = false;
    const quint32 mapped = address.toIPv4Address(&v4); // ::ffff:a.b.c.d is an IPv4 client
    return v4 ? QHostAddress(mapped) : address;
}

std::string addressText(const sockaddr_storage &addr, int &port)
{
    char text[INET6_ADDRSTRLEN] = {};
    port = -1;
    if (addr.ss_family == AF_INET) {
        const auto *a = reinterpret_cast<const sockaddr_in *>(&addr);
        ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto *a = reinterpret_cast<const sockaddr_in6 *>(&addr);
        ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        port = ntohs(a->sin6_port);
    }
    return peerAddress(text).toString().toStdString();
}

// A listening socket: address reuse only (sharing the port would let a second
// instance take half the connections), dual-stack for the unspecified IPv6 address.
int openListener(const QHostAddress &address, quint16 port, int backlog, quint16 &bound)
{
    sockaddr_storage addr{};
    socklen_t length = 0;
    bool v4 = false;
    const quint32 ip4 = address.protocol() == QAbstractSocket::AnyIPProtocol ? 0 : address.toIPv4Address(&v4);
    if (v4) {
        auto *a = reinterpret_cast<sockaddr_in *>(&addr);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        a->sin_addr.s_addr = htonl(ip4);
        length = sizeof *a;
    } else {
        const QHostAddress any6(QHostAddress::AnyIPv6);
        const Q_IPV6ADDR ip6 = (address.protocol() == QAbstractSocket::AnyIPProtocol ? any6 : address).toIPv6Address();
        auto *a = reinterpret_cast<sockaddr_in6 *>(&addr);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        std::memcpy(&a->sin6_addr, &ip6, sizeof ip6);
        length = sizeof *a;
    }
    const int fd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int yes = 1, no = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (addr.ss_family == AF_INET6)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), length) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    int ignored = 0;
    socklen_t size = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &size);
    addressText(addr, ignored);
    bound = quint16(ignored);
    return fd;
}

std::string lowered(std::string_view s)
{
    std::string out(s);
    for (char &ch : out)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Where the request at the start of the buffer ends, by its head alone: the
// head, then exactly Content-Length bytes whatever the method. Anything whose
// length two readers could see differently is refused.
struct Framing
{
    enum Kind { Incomplete, Complete, Refused } kind = Incomplete;
    size_t length = 0;     // head and body
    int status = 0;        // of the refusal
    size_t skip = 0;       // bytes of a refused body to read before the refusal is sent
    bool headDone = false;
    bool expectsContinue = false;
};

Framing frame(const std::string &in, const HttpLimits &limits)
{
    Framing f;
    auto refuse = [&f](int status) {
        f.kind = Framing::Refused;
        f.status = status;
        return f;
    };
    const size_t end = in.find("\r\n\r\n");
    if (qsizetype(end == std::string::npos ? in.size() : end + 4) > limits.maxHeadBytes)
        return refuse(431);
    if (end == std::string::npos)
        return f;
    f.headDone = true;
    std::optional<unsigned long long> length;
    bool expect = false;
    for (size_t pos = in.find("\r\n"); pos < end;) {
        const size_t next = in.find("\r\n", pos + 2);
        const std::string_view line(in.data() + pos + 2, next - pos - 2);
        pos = next;
        const size_t colon = line.find(':');
        // No folded lines, no blank before the colon: readers disagree on both.
        if (colon == std::string_view::npos || colon == 0 || line.substr(0, colon).find_first_of(" \t") != std::string_view::npos)
            return refuse(400);
        const std::string name = lowered(line.substr(0, colon));
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (name == "transfer-encoding")
            return refuse(411); // a chunked body could grow past the limit as it is read
        if (name == "content-encoding" && lowered(value) != "identity")
            return refuse(415);
        if (name == "content-length") {
            if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string_view::npos)
                return refuse(400);
            const unsigned long long n = std::stoull(std::string(value));
            if (length && *length != n)
                return refuse(400);
            length = n;
        }
        if (name == "expect" && lowered(value) == "100-continue")
            expect = true;
    }
    f.length = end + 4 + length.value_or(0);
    if (length.value_or(0) > static_cast<unsigned long long>(limits.maxBodyBytes)) {
        // A client that sends its body before reading gets its 413 after it, instead of
        // a reset; one that waits for a go-ahead, or sends megabytes, gets it at once.
        if (!expect && *length <= kMaxDrain)
            f.skip = f.length - std::min(f.length, in.size());
        return refuse(413);
    }
    if (in.size() >= f.length)
        f.kind = Framing::Complete;
    else
        f.expectsContinue = expect;
    return f;
}

struct Peer
{
    std::string ip, localIp;
    int port = 0, localPort = 0;
};

// One whole request in memory for the parser; the answer goes to memory too,
// and the polling thread writes it out.
class MemoryStream final : public httplib::Stream
{
public:
    MemoryStream(const std::string &in, std::string &out, const Peer &peer)
        : m_in(in)
        , m_out(out)
        , m_peer(peer)
    {
    }
    bool is_readable() const override { return m_pos < m_in.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char *ptr, size_t size) override
    {
        const size_t n = std::min(size, m_in.size() - m_pos);
        std::memcpy(ptr, m_in.data() + m_pos, n);
        m_pos += n;
        return ssize_t(n);
    }
    ssize_t write(const char *ptr, size_t size) override
    {
        m_out.append(ptr, size);
        return ssize_t(size);
    }
    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        ip = m_peer.ip;
        port = m_peer.port;
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        ip = m_peer.localIp;
        port = m_peer.localPort;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

private:
    const std::string &m_in;
    std::string &m_out;
    const Peer &m_peer;
    size_t m_pos = 0;
};

struct Connection
{
    enum class Phase { Idle, Reading, Working, Writing, Lingering };
    int fd = -1;
    Peer peer;
    Phase phase = Phase::Idle;
    std::string in, out;
    size_t sent = 0, drained = 0;
    Clock::time_point opened, since; // since: the phase's start (for Reading, the request's first byte)
    int served = 0;
    int refusing = 0;   // a refusal waiting for the body it refuses to be read
    size_t skip = 0;    // what is left of that body
    bool headDone = false, continued = false, closeAfter = false;
};

thread_local bool t_routed = false; // the request on this worker reached a route
} // namespace

class HttpServer::Engine final : public httplib::Server
{
public:
    // Takes over both descriptors: the listening socket and an eventfd that wakes the polling thread.
    Engine(HttpServer &owner, int listener, int wake)
        : m_owner(owner)
        , m_limits(owner.m_limits)
        , m_listener(listener)
        , m_wake(wake)
        , m_pool(size_t(std::max(1, m_limits.workers)))
    {
        set_payload_max_length(size_t(m_limits.maxBodyBytes));
        set_keep_alive_max_count(size_t(m_limits.keepAliveRequests));
        set_keep_alive_timeout(std::max(1, m_limits.idleTimeoutMs / 1000));
        auto handler = [this](const httplib::Request &req, httplib::Response &res) { serve(req, res); };
        Get(".*", handler);
        Post(".*", handler);
        Put(".*", handler);
        Delete(".*", handler);
        Patch(".*", handler);
        Options(".*", handler);
        set_error_handler([](const httplib::Request &, httplib::Response &res) {
            if (res.body.empty())
                res.set_content(jsonBody(Json{{"message", ss(plainMessage(res.status))}}), "application/json; charset=utf-8");
        });
        set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
            res.status = 500;
            res.set_content(jsonBody(Json{{"message", ss(plainMessage(500))}}), "application/json; charset=utf-8");
        });
        m_thread = std::thread([this] { loop(); });
    }

    ~Engine() override
    {
        m_stopping = true;
        wake();
        m_thread.join();
        m_pool.shutdown(); // handlers under way finish; their answers go nowhere
        ::close(m_listener);
        ::close(m_wake);
    }

private:
    struct Done
    {
        quint64 id;
        std::string answer;
        bool close;
    };

    void wake()
    {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
    }

    // ------------------------------------------------------------ the polling thread

    void loop()
    {
        std::vector<pollfd> fds;
        std::vector<quint64> ids;
        while (!m_stopping) {
            takeDone();
            const int timeout = expire();
            fds.clear();
            ids.clear();
            fds.push_back({m_wake, POLLIN, 0});
            const bool listening = Clock::now() >= m_acceptPausedUntil
                && (int(m_connections.size()) < m_limits.maxConnections || evictable() != m_connections.end());
            if (listening)
                fds.push_back({m_listener, POLLIN, 0});
            const size_t first = fds.size();
            for (const auto &[id, c] : m_connections) {
                if (c.phase == Connection::Phase::Working)
                    continue;
                fds.push_back({c.fd, short(c.phase == Connection::Phase::Writing ? POLLOUT : POLLIN), 0});
                ids.push_back(id);
            }
            if (::poll(fds.data(), nfds_t(fds.size()), timeout) < 0) {
                if (errno == EINTR)
                    continue;
                qWarning("devserver: poll failed: %s", std::strerror(errno));
                break;
            }
            if (fds[0].revents) {
                quint64 count = 0;
                [[maybe_unused]] const ssize_t n = ::read(m_wake, &count, sizeof count);
            }
            if (listening && fds[1].revents)
                acceptAll();
            for (size_t i = first; i < fds.size(); ++i) {
                if (fds[i].revents)
                    handle(ids[i - first]);
            }
        }
        for (auto &[id, c] : m_connections)
            ::close(c.fd);
        m_connections.clear();
    }

    // Closes or refuses what is past its time; the milliseconds to the next deadline, or -1.
    int expire()
    {
        const auto now = Clock::now();
        auto next = Clock::time_point::max();
        std::vector<quint64> late, slow;
        for (auto &[id, c] : m_connections) {
            Clock::time_point deadline = Clock::time_point::max();
            switch (c.phase) {
            case Connection::Phase::Idle:
                deadline = c.since + milliseconds(m_limits.idleTimeoutMs);
                if (c.served > 0) // a new connection has the idle time for its first request
                    deadline = std::min(deadline, c.opened + milliseconds(m_limits.connectionLifetimeMs));
                break;
            case Connection::Phase::Reading:
                deadline = c.since + milliseconds(c.headDone ? m_limits.requestTimeoutMs : m_limits.headTimeoutMs);
                break;
            case Connection::Phase::Writing: deadline = c.since + milliseconds(m_limits.writeTimeoutMs); break;
            case Connection::Phase::Lingering: deadline = c.since + milliseconds(m_limits.lingerMs); break;
            case Connection::Phase::Working: break;
            }
            if (deadline <= now)
                (c.phase == Connection::Phase::Reading ? slow : late).push_back(id);
            else
                next = std::min(next, deadline);
        }
        for (quint64 id : late)
            closeNow(id);
        for (quint64 id : slow) {
            const int refusing = m_connections.at(id).refusing;
            refuse(id, refusing ? refusing : 408);
        }
        if (!slow.empty())
            return 0; // a refusal may be under way: look again at once
        if (m_acceptPausedUntil > now)
            next = std::min(next, m_acceptPausedUntil);
        if (next == Clock::time_point::max())
            return -1;
        return int(std::chrono::ceil<milliseconds>(next - now).count());
    }

    // The connection that waits longest for nothing: an idle one between
    // requests, or one closing after a refusal.
    std::map<quint64, Connection>::iterator evictable()
    {
        auto best = m_connections.end();
        for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
            const auto phase = it->second.phase;
            if ((phase == Connection::Phase::Idle || phase == Connection::Phase::Lingering)
                && (best == m_connections.end() || it->second.since < best->second.since))
                best = it;
        }
        return best;
    }

    void acceptAll()
    {
        for (;;) {
            sockaddr_storage addr{};
            socklen_t length = sizeof addr;
            const int fd = ::accept4(m_listener, reinterpret_cast<sockaddr *>(&addr), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    m_acceptPausedUntil = Clock::now() + milliseconds(100);
                return;
            }
            if (int(m_connections.size()) >= m_limits.maxConnections) {
                // Every place is taken: the connection that waits longest for nothing makes room.
                const auto victim = evictable();
                if (victim == m_connections.end()) {
                    ::close(fd); // cannot happen: the listener is polled only when there is room
                    return;
                }
                closeNow(victim->first);
            }
            admit(fd, addr);
            if (int(m_connections.size()) >= m_limits.maxConnections && evictable() == m_connections.end())
                return;
        }
    }

    void admit(int fd, const sockaddr_storage &addr)
    {
        Connection c;
        c.fd = fd;
        c.peer.ip = addressText(addr, c.peer.port);
        int &count = m_perAddress[c.peer.ip];
        if (count >= m_limits.maxConnectionsPerAddress) {
            const std::string out = refusal(503);
            [[maybe_unused]] const ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            return;
        }
        ++count;
        int yes = 1;
        // Answers go out in one write; without this a second one waits for a delayed ACK.
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length);
        c.peer.localIp = addressText(local, c.peer.localPort);
        c.opened = c.since = Clock::now();
        m_connections.emplace(m_nextId++, std::move(c));
    }

    void handle(quint64 id)
    {
        const auto it = m_connections.find(id);
        if (it == m_connections.end())
            return;
        Connection &c = it->second;
        switch (c.phase) {
        case Connection::Phase::Writing: writeTo(id, c); return;
        case Connection::Phase::Lingering: drain(id, c); return;
        case Connection::Phase::Working: return;
        case Connection::Phase::Idle:
        case Connection::Phase::Reading: break;
        }
        char buf[16384];
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            closeNow(id); // the client closed or broke the connection
            return;
        }
        if (c.phase == Connection::Phase::Idle)
            startRequest(c);
        if (c.refusing) {
            c.skip -= std::min(c.skip, size_t(n));
            if (c.skip == 0)
                refuse(id, c.refusing);
            return;
        }
        c.in.append(buf, size_t(n));
        advance(id, c);
    }

    static void startRequest(Connection &c)
    {
        c.phase = Connection::Phase::Reading;
        c.since = Clock::now();
        c.headDone = c.continued = false;
        c.refusing = 0;
        c.skip = 0;
    }

    // Dispatches the request once it is whole, refuses one that cannot be.
    void advance(quint64 id, Connection &c)
    {
        const Framing f = frame(c.in, m_limits);
        c.headDone = f.headDone;
        if (f.kind == Framing::Refused && f.skip > 0) {
            c.refusing = f.status;
            c.skip = f.skip;
            c.in.clear();
        } else if (f.kind == Framing::Refused) {
            refuse(id, f.status);
        } else if (f.kind == Framing::Incomplete) {
            if (f.expectsContinue && !c.continued) {
                c.continued = true;
                [[maybe_unused]] const ssize_t n = ::send(c.fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            }
        } else {
            std::string request = c.in.substr(0, f.length);
            c.in.erase(0, f.length);
            const bool last = c.served + 1 >= m_limits.keepAliveRequests
                || Clock::now() - c.opened >= milliseconds(m_limits.connectionLifetimeMs);
            c.phase = Connection::Phase::Working;
            m_pool.enqueue([this, id, request = std::move(request), peer = c.peer, last] { work(id, request, peer, last); });
        }
    }

    void refuse(quint64 id, int status)
    {
        const auto it = m_connections.find(id);
        if (it == m_connections.end())
            return;
        Connection &c = it->second;
        c.in.clear();
        c.out = refusal(status);
        c.sent = 0;
        c.closeAfter = true;
        c.phase = Connection::Phase::Writing;
        c.since = Clock::now();
        writeTo(id, c);
    }

    void takeDone()
    {
        std::vector<Done> done;
        {
            std::lock_guard lock(m_doneMutex);
            done.swap(m_done);
        }
        for (Done &d : done) {
            const auto it = m_connections.find(d.id);
            if (it == m_connections.end())
                continue;
            Connection &c = it->second;
            // The parser sends its own go-ahead for an Expect head; the client had ours.
            if (c.continued && std::string_view(d.answer).substr(0, kContinue.size()) == kContinue)
                d.answer.erase(0, kContinue.size());
            c.out = std::move(d.answer);
            c.sent = 0;
            c.closeAfter = d.close;
            c.phase = Connection::Phase::Writing;
            c.since = Clock::now();
            ++c.served;
            writeTo(d.id, c);
        }
    }

    void writeTo(quint64 id, Connection &c)
    {
        while (c.sent < c.out.size()) {
            const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return; // the rest when the socket takes it
            if (n <= 0) {
                closeNow(id);
                return;
            }
            c.sent += size_t(n);
        }
        c.out.clear();
        c.sent = 0;
        if (c.closeAfter) {
            // Read what the client still sends until it closes: closing with unread
            // bytes would reset the connection and could lose the answer.
            ::shutdown(c.fd, SHUT_WR);
            c.in.clear();
            c.drained = 0;
            c.phase = Connection::Phase::Lingering;
            c.since = Clock::now();
            return;
        }
        c.phase = Connection::Phase::Idle;
        c.since = Clock::now();
        if (!c.in.empty()) { // the next request came with this one
            startRequest(c);
            advance(id, c);
        }
    }

    void drain(quint64 id, Connection &c)
    {
        char buf[16384];
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        c.drained += n > 0 ? size_t(n) : 0;
        if (n <= 0 || c.drained > kMaxDrain)
            closeNow(id);
    }

    void closeNow(quint64 id)
    {
        const auto it = m_connections.find(id);
        if (it == m_connections.end())
            return;
        ::close(it->second.fd);
        const auto count = m_perAddress.find(it->second.peer.ip);
        if (count != m_perAddress.end() && --count->second <= 0)
            m_perAddress.erase(count);
        m_connections.erase(it);
    }

    // ------------------------------------------------------------ the workers

    void work(quint64 id, const std::string &request, const Peer &peer, bool last)
    {
        std::string answer;
        MemoryStream stream(request, answer, peer);
        bool closed = false;
        t_routed = false;
        process_request(stream, last, closed, nullptr);
        // An answer the parser gave by itself (a head it refused) ends the connection.
        const bool close = last || closed || !t_routed;
        {
            std::lock_guard lock(m_doneMutex);
            m_done.push_back({id, std::move(answer), close});
        }
        wake();
    }

    void serve(const httplib::Request &req, httplib::Response &res)
    {
        t_routed = true;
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
    const HttpLimits &m_limits;
    const int m_listener;
    const int m_wake;
    std::atomic<bool> m_stopping{false};
    httplib::ThreadPool m_pool;
    std::mutex m_doneMutex;
    std::vector<Done> m_done;
    // Only the polling thread touches these.
    std::map<quint64, Connection> m_connections;
    std::map<std::string, int> m_perAddress;
    quint64 m_nextId = 1;
    Clock::time_point m_acceptPausedUntil;
    std::thread m_thread; // last: it starts once everything above exists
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
    const int listener = openListener(address, port, m_limits.listenBacklog, m_port);
    if (listener < 0)
        return false;
    const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
        ::close(listener);
        return false;
    }
    m_engine = std::make_unique<Engine>(*this, listener, wake);
    return true;
}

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
