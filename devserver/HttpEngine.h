#pragma once

#include "HttpConnection.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The listener and the table of open connections: which are admitted, and
// which one makes room when the table is full.
class HttpServer::Engine
{
public:
    Engine(HttpServer &owner);
    ~Engine();

    bool open(const QHostAddress &address, quint16 port, quint16 &bound);
    void start();
    size_t connections();

    // For the connections: what each is doing, for the choice of which one
    // makes room; and its end.
    void note(quint64 id, devhttp::Phase phase, size_t bytes, bool progressed);
    void leave(quint64 id);

    HttpServer &owner;
    const HttpLimits &limits;

private:
    struct Slot
    {
        std::weak_ptr<devhttp::Connection> connection;
        std::string address;
        devhttp::Clock::time_point admitted, since; // since: its last progress
        devhttp::Phase phase = devhttp::Phase::Idle;
        size_t bytes = 0;                  // of the request it is sending
    };
    using Slots = std::map<quint64, Slot>;

    void waitForClients();
    void acceptWaiting();
    void retryIn(std::chrono::milliseconds wait);
    void admit(tcp::socket socket);
    Slots::iterator victim(devhttp::Clock::time_point now);
    void eraseSlot(Slots::iterator it);

    const size_t m_maxConnections;
    std::mutex m_mutex; // guards the slots and the counts per address
    Slots m_slots;
    std::map<std::string, int> m_perAddress;
    quint64 m_nextId = 1;
    std::atomic<bool> m_stopping{false};

    net::io_context m_ioc; // after the slots: a connection destroyed with it finds them still there
    net::strand<net::io_context::executor_type> m_acceptStrand;
    tcp::acceptor m_acceptor;
    net::steady_timer m_retry;
    std::vector<std::thread> m_threads;

public:
    net::thread_pool workers; // after the context: work it abandons is destroyed while the sockets' context lives
};
