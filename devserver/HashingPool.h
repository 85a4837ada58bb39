#pragma once

#include "HttpServer.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct HashingLimits
{
    int threads = 2;    // key derivations at once
    int queue = 8;      // sign-ins waiting beyond those; more are told to come back later
    int perAddress = 2; // running or waiting for one client address
};

// The key derivations of sign-ins, on threads of their own: a flood of
// sign-ins waits here, bounded, and never in front of requests that need no
// hash. Work for a client that has gone is dropped, not computed.
class HashingPool
{
public:
    // job(true) does the work and returns the answer, which the pool sends;
    // job(false) only tidies up after a client that has gone (or a pool that
    // stops), and returns none.
    using Job = std::function<std::optional<DevResponse>(bool live)>;

    // `onThread` runs on a pool thread before each job (tests hold it there).
    HashingPool(HashingLimits limits, std::function<void()> onThread);
    ~HashingPool();
    HashingPool(const HashingPool &) = delete;
    HashingPool &operator=(const HashingPool &) = delete;

    // False, and nothing queued, when the pool or the address's share is full.
    bool submit(const QString &address, std::shared_ptr<DevReply> reply, Job job);
    // Ends the threads after the jobs under way; what still waits is dropped.
    void stop();

private:
    struct Task
    {
        QString address;
        std::shared_ptr<DevReply> reply;
        Job job;
    };
    void run();
    void finished(const QString &address);

    const HashingLimits m_limits;
    const std::function<void()> m_onThread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_waiting;
    std::map<QString, int> m_perAddress;
    int m_running = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
