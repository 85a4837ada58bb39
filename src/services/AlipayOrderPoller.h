#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

// Asks the server about one order until it is paid or closed or the budget
// is used up. The next query is scheduled only after the previous answer,
// so queries never overlap; every query uses one interval of the budget.
// One object per polling run.
class AlipayOrderPoller : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { Paid, Closed, Open };
    Q_ENUM(Outcome)

    explicit AlipayOrderPoller(std::chrono::milliseconds timeout,
                               std::chrono::milliseconds interval = std::chrono::seconds(2),
                               QObject *parent = nullptr);

    // Queries at once; finished() follows unless stop() comes first.
    void start(const QString &orderNo);
    // Ends polling without an outcome: finished() never comes.
    void stop();

    bool isStopped() const { return m_stopped; }
    std::optional<Outcome> outcome() const { return m_outcome; }
    std::chrono::milliseconds elapsed() const { return m_elapsed; }

    // Waits for the outcome; only for callers that never stop the poller.
    QCoro::Task<Outcome> completion();

signals:
    void finished(AlipayOrderPoller::Outcome outcome);

private:
    static QCoro::Task<> run(QPointer<AlipayOrderPoller> self, QString orderNo);
    void finish(Outcome outcome);

    std::chrono::milliseconds m_timeout;
    std::chrono::milliseconds m_interval;
    std::chrono::milliseconds m_elapsed{0};
    bool m_started = false;
    bool m_stopped = false;
    std::optional<Outcome> m_outcome;
};
