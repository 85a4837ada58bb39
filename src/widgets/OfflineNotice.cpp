/*
 * Tracks which parts of a screen show kept answers, each with the time it arrived, and builds the
 * banner from the oldest. retry starts a busy state that ends only once an answer has been noted,
 * or the longer limit has passed, and the shorter minimum has gone by. A generation counter makes
 * the delayed steps of an ended retry do nothing.
 */
#include "OfflineNotice.h"

#include "Clock.h"
#include "SnackBarCenter.h"

#include <QPointer>

#include <algorithm>

OfflineNotice::OfflineNotice(QObject *parent) : QObject(parent) {}

void OfflineNotice::note(const QString &part, const std::optional<DateTime> &storedAt)
{
    if (m_retrying) {
        // Any note during a retry counts as its answer, even one that changes nothing below.
        m_retryAnswered = true;
        // After the change below, so the outcome sees the banner as it is then.
        QMetaObject::invokeMethod(this, &OfflineNotice::endRetryWhenDone, Qt::QueuedConnection);
    }
    const auto it = m_kept.find(part);
    if (!storedAt) {
        if (it == m_kept.end())
            return;
        m_kept.erase(it);
    } else if (it != m_kept.end()) {
        if (it->second == *storedAt)
            return;
        it->second = *storedAt;
    } else {
        m_kept.emplace(part, *storedAt);
    }
    emit changed();
}

std::optional<DateTime> OfflineNotice::storedAt() const
{
    if (m_kept.empty())
        return std::nullopt;
    return std::min_element(m_kept.begin(), m_kept.end(), [](const auto &a, const auto &b) { return a.second < b.second; })->second;
}

std::optional<DateTime> OfflineNotice::storedAt(const QString &part) const
{
    const auto it = m_kept.find(part);
    return it == m_kept.end() ? std::nullopt : std::optional<DateTime>(it->second);
}

QString OfflineNotice::text() const
{
    const auto oldest = storedAt();
    return oldest ? textFor(*oldest, Clock::instance().now()) : QString();
}

QString OfflineNotice::textFor(const DateTime &storedAt, const DateTime &now)
{
    const QDateTime at = storedAt.toLocal().toQDateTime();
    const QDate today = now.toLocal().date();
    QString when;
    // A time today reads "09:30", one earlier this year "3月5日", an older one also names the year;
    // both dates are taken in local time.
    if (at.date() == today)
        when = at.toString(QStringLiteral("HH:mm"));
    else if (at.date().year() == today.year())
        when = QStringLiteral("%1月%2日").arg(at.date().month()).arg(at.date().day());
    else
        when = QStringLiteral("%1年%2月%3日").arg(at.date().year()).arg(at.date().month()).arg(at.date().day());
    return QStringLiteral("离线 · 显示 %1 的数据").arg(when);
}

void OfflineNotice::retry()
{
    if (m_retrying)
        return;
    m_retrying = true;
    m_retryAnswered = false;
    m_retryShownLongEnough = false;
    // A retry that has ended and a new one get different generations, so the first one's pending
    // delays return without touching the flags.
    const int generation = ++m_retryGeneration;
    emit changed();
    [](QPointer<OfflineNotice> self, int generation) -> QCoro::Task<> {
        co_await Clock::instance().delay(kMinRetryBusy);
        if (!self || self->m_retryGeneration != generation)
            co_return;
        self->m_retryShownLongEnough = true;
        self->endRetryWhenDone();
        co_await Clock::instance().delay(kMaxRetryBusy - kMinRetryBusy);
        if (!self || self->m_retryGeneration != generation || !self->m_retrying)
            co_return;
        self->m_retryAnswered = true;
        self->endRetryWhenDone();
    }(this, generation);
    // The reload runs once the coroutine waits on its first delay, so a note made at once still
    // ends the retry no sooner than kMinRetryBusy.
    if (m_retry)
        m_retry();
}

void OfflineNotice::endRetryWhenDone()
{
    if (!m_retrying || !m_retryAnswered || !m_retryShownLongEnough)
        return;
    m_retrying = false;
    ++m_retryGeneration;
    emit changed();
    // A part still kept after the retry means the reload got no fresh answer.
    if (shown())
        SnackBarCenter::instance().show(QStringLiteral("仍然无法连接"), 0, 2000);
}
