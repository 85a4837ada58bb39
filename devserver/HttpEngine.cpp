#include "HttpEngine.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>

#include <sys/resource.h>

#include <cerrno>
#include <sstream>
#include <tuple>

using namespace devhttp;

namespace {
// ::ffff:a.b.c.d is an IPv4 client.
std::string addressText(const net::ip::address &a)
{
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()).to_string();
    return a.to_string();
}

size_t descriptorRoom()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1024;
    // The store, the logs and the threads keep some descriptors of their own.
    return size_t(std::max<rlim_t>(16, std::min<rlim_t>(limit.rlim_cur, 1 << 20) - 64));
}
} // namespace

HttpServer::Engine::Engine(HttpServer &owner)
    : owner(owner)
    , limits(owner.m_limits)
    , m_maxConnections(limits.maxConnections > 0 ? size_t(limits.maxConnections) : descriptorRoom())
    , m_acceptStrand(net::make_strand(m_ioc))
    , m_acceptor(m_acceptStrand)
    , m_retry(m_acceptStrand)
    , workers(size_t(std::max(1, limits.workers)))
{
}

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
