/*
 * Polls one Alipay order until the server reports it paid or closed, or the time budget runs out.
 * start() launches the static run() coroutine once; it holds only a QPointer, so a destroyed
 * poller ends the loop. finish() records the first outcome and emits finished(), which
 * completion() awaits when no outcome is stored yet. stop() only sets a flag, checked before and
 * after each query.
 */
#include "AlipayOrderPoller.h"

#include "ApiService.h"
#include "Clock.h"
#include "Error.h"
#include "Logging.h"

#include <QCoroSignal>
#include <QPointer>

AlipayOrderPoller::AlipayOrderPoller(std::chrono::milliseconds timeout, std::chrono::milliseconds interval, QObject *parent)
    : QObject(parent)
    , m_timeout(timeout)
    , m_interval(interval)
{
}

void AlipayOrderPoller::start(const QString &orderNo)
{
    // A poller runs at most once; later calls are ignored.
    if (m_started)
        return;
    m_started = true;
    run(this, orderNo);
}

void AlipayOrderPoller::stop() { m_stopped = true; }

void AlipayOrderPoller::finish(Outcome outcome)
{
    // Stops the loop even when an outcome already exists; only the first outcome is kept and
    // emitted.
    m_stopped = true;
    if (m_outcome)
        return;
    m_outcome = outcome;
    emit finished(outcome);
}

QCoro::Task<AlipayOrderPoller::Outcome> AlipayOrderPoller::completion()
{
    if (m_outcome)
        co_return *m_outcome;
    // Waits on the finished signal; returns at once above when the outcome is already known.
    const Outcome outcome = co_await qCoro(this, &AlipayOrderPoller::finished);
    co_return outcome;
}

QCoro::Task<> AlipayOrderPoller::run(QPointer<AlipayOrderPoller> self, QString orderNo)
{
    while (self && !self->m_stopped && !self->m_outcome) {
        try {
            const Json answer = co_await ApiService::queryAlipayOrder(orderNo);
            // A stop during the query discards its answer.
            if (!self || self->m_stopped)
                co_return;
            const auto paid = answer.find("paid");
            if (paid != answer.end() && paid->is_boolean() && paid->get<bool>()) {
                self->finish(Outcome::Paid);
                co_return;
            }
            const auto status = answer.find("status");
            if (status != answer.end() && status->is_string() && status->get<std::string>() == "TRADE_CLOSED") {
                self->finish(Outcome::Closed);
                co_return;
            }
        } catch (...) {
            // An error never ends polling early.
            qCDebug(lcAlipay).noquote() << "[Alipay] 订单轮询失败，继续重试：" + toError(std::current_exception()).textForm();
            if (!self || self->m_stopped)
                co_return;
        }
        // The budget counts intervals, not wall time: with timeout 120000 ms and interval 2000 ms,
        // the 60th query brings elapsed to 120000 and ends with Open, with no delay after it.
        self->m_elapsed += self->m_interval;
        if (self->m_elapsed >= self->m_timeout) {
            self->finish(Outcome::Open);
            co_return;
        }
        co_await Clock::instance().delay(self->m_interval);
    }
}
