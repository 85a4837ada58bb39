/*
 * Runs sign-in jobs on a bounded set of threads that all share one mutex-guarded queue. submit
 * admits a task only while the running-plus-waiting total and the address's share are under their
 * limits, then wakes a thread. Each thread takes tasks in order, runs the job with whether its
 * client is still there, frees the share, then sends any answer. stop drops waiting tasks and
 * calls each with false once the threads have joined.
 */
#include "HashingPool.h"

#include <QDebug>

HashingPool::HashingPool(HashingLimits limits, std::function<void()> onThread)
    : m_limits(limits)
    , m_onThread(std::move(onThread))
{
    // At least one thread, even when the limit is zero or negative.
    for (int i = 0; i < std::max(1, m_limits.threads); ++i)
        m_threads.emplace_back([this] { run(); });
}

HashingPool::~HashingPool() { stop(); }

bool HashingPool::submit(const QString &address, std::shared_ptr<DevReply> reply, Job job)
{
    std::lock_guard lock(m_mutex);
    // operator[] inserts a zero share, so a refusal erases it again to keep refused addresses out
    // of the map.
    int &share = m_perAddress[address];
    if (m_stopping || share >= m_limits.perAddress
        || m_running + qsizetype(m_waiting.size()) >= std::max(1, m_limits.threads) + std::max(0, m_limits.queue)) {
        if (share == 0)
            m_perAddress.erase(address);
        return false;
    }
    ++share;
    m_waiting.push_back({address, std::move(reply), std::move(job)});
    m_wake.notify_one();
    return true;
}

void HashingPool::stop()
{
    std::deque<Task> dropped;
    {
        std::lock_guard lock(m_mutex);
        // A second call, such as the destructor's after an explicit stop, does nothing.
        if (m_stopping && m_threads.empty())
            return;
        m_stopping = true;
        dropped.swap(m_waiting);
        m_wake.notify_all();
    }
    for (std::thread &t : m_threads)
        t.join();
    m_threads.clear();
    // Dropped jobs run outside the lock, on the stopping thread, only after every worker has
    // ended.
    for (Task &task : dropped)
        task.job(false);
}

void HashingPool::run()
{
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
            // Stopping wins over waiting work, which stop hands back through job(false).
            if (m_stopping)
                return;
            task = std::move(m_waiting.front());
            m_waiting.pop_front();
            ++m_running;
        }
        if (m_onThread)
            m_onThread();
        std::optional<DevResponse> answer;
        try {
            answer = task.job(task.reply->open());
        } catch (const std::exception &e) {
            qWarning("devserver: sign-in failed: %s", e.what());
            answer = DevResponse::error(500, QStringLiteral("服务器内部错误"));
        }
        // Its place is free before the client hears back, so a client that
        // signs in again at once finds it free.
        finished(task.address);
        if (answer)
            task.reply->send(std::move(*answer));
        task.reply.reset(); // unanswered, its connection ends now, not with the next task
    }
}

void HashingPool::finished(const QString &address)
{
    std::lock_guard lock(m_mutex);
    --m_running;
    const auto it = m_perAddress.find(address);
    if (it != m_perAddress.end() && --it->second <= 0)
        m_perAddress.erase(it);
}
