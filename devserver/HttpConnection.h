#pragma once

#include "HttpBasics.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace devhttp {

enum class Phase { Idle, Reading, Working, Writing, Lingering };

// One client connection. Everything but work() runs on its strand.
class Connection : public std::enable_shared_from_this<Connection>
{
public:
    Connection(HttpServer::Engine &engine, quint64 id, tcp::socket socket, const std::string &address);

    const net::any_io_executor &strand() const { return m_strand; }
    bool gone() const { return m_gone.load(); }

    void start();
    void close();
    // The handler's answer, from the worker or the reply that carried it.
    void answer(DevResponse response);
    // On a worker: the handler, then the answer back on the strand.
    void work(DevRequest request);

private:
    void setPhase(Phase phase, bool progressed = false);
    void nextRequest();
    void beginRequest();
    void readSome();
    void onRead(beast::error_code ec, size_t n);
    void parse();
    void parseBody();
    void refuseBody(size_t headBytes);
    void drain();
    void refuse(int status);
    void dispatch();
    void watchForLeaving();
    void write();
    void onWritten(beast::error_code ec);
    void linger();
    void lingerRead();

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

} // namespace devhttp
