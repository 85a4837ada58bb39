/*
 * Shows each reminder once by running passes: start loads the events into m_sources and runs a
 * pass, which claims every reminder due since the store's checked-until moment, moves that moment
 * forward and calls arm. Timer wakes and clock changes come back into pass, while reload and
 * setRefreshAt arm again. Passes, reloads and clock handling do nothing before start or after
 * stop. Apart from stop clearing it, only arm sets the wake, to the sooner of the next reminder
 * and the refresh moment.
 */
#include "ReminderRunner.h"

#include "Clock.h"
#include "NotificationScheduler.h"
#include "ReminderStore.h"
#include "WakeTimer.h"

ReminderRunner::ReminderRunner(ReminderStore &store, NotificationScheduler &scheduler, WakeTimer &timer, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_scheduler(scheduler)
    , m_timer(timer)
{
    connect(&m_timer, &WakeTimer::woke, this, [this] {
        // Decided before the pass runs: if m_refreshAt were left set, the past refresh moment
        // would stay the earliest wake that arm picks.
        const bool refresh = m_running && m_refreshAt && now() >= *m_refreshAt;
        if (refresh)
            m_refreshAt.reset(); // before the pass arms the timer again
        pass();
        // Emitted after the pass, so the owner's handler runs with the timer already armed for the
        // next reminder.
        if (refresh)
            emit refreshDue();
    });
    connect(&m_timer, &WakeTimer::clockChanged, this, &ReminderRunner::onClockChanged);
}

ReminderRunner::~ReminderRunner() = default;

qint64 ReminderRunner::now() const
{
    const qint64 us = Clock::instance().now().microsSinceEpoch();
    // Rounds down rather than toward zero: -1 500 000 µs gives -1 - 1 = -2 s, while 2 500 000 µs
    // gives 2 s.
    return us / 1'000'000 - (us % 1'000'000 < 0 ? 1 : 0);
}

void ReminderRunner::start()
{
    m_running = true;
    // The events are read first because pass and arm work only from m_sources.
    readEvents();
    pass();
}

void ReminderRunner::stop()
{
    m_running = false;
    m_timer.wakeAt(std::nullopt);
}

void ReminderRunner::reload()
{
    if (!m_running)
        return;
    // This pass still uses the old list; arm runs again afterwards because the pass armed the
    // timer from that old list.
    pass();
    readEvents();
    arm(now());
}

void ReminderRunner::setRefreshAt(std::optional<qint64> moment)
{
    m_refreshAt = moment;
    // While stopped, the moment is only kept, for the first arm after start.
    if (m_running)
        arm(now());
}

std::vector<ReminderPlan::Due> ReminderRunner::upcoming(std::size_t count) const
{
    return ReminderPlan::upcoming(m_sources, now(), count);
}

void ReminderRunner::readEvents()
{
    const auto sources = ReminderPlan::sourcesOf(m_store.events(), ReminderPlan::localDate(now()).year());
    for (const QString &warning : sources.warnings) {
        // m_warned is never cleared, so each warning text is logged once for the life of the
        // runner.
        if (!m_warned.contains(warning)) {
            m_warned.insert(warning);
            qCWarning(lcReminders).noquote() << warning;
        }
    }
    m_sources = sources.events;
}

void ReminderRunner::pass()
{
    if (!m_running)
        return;
    const qint64 at = now();
    const auto last = m_store.checkedUntil();
    // No stored moment yet, as with a new file or one that was started afresh.
    if (!last) {
        // The first run: nothing of the past.
        m_store.setCheckedUntil(at);
        arm(at);
        return;
    }
    const QDate today = ReminderPlan::localDate(at);
    std::optional<qint64> heldBack;
    int count = 0;
    // The window starts at the later of the checked moment and seven days back: with the last
    // check a month ago, only the last 7 days are looked at.
    for (const ReminderPlan::Due &due : ReminderPlan::dueBetween(m_sources, std::max(*last, at - kCatchUpSeconds), at)) {
        // A reminder due 100 s before now counts as missed; one due 30 s before does not.
        const bool missed = due.moment < at - kMissedAfterSeconds;
        const DeviceNotification notification{due.eventId, due.title, ReminderPlan::bodyOf(due, today, missed), due.moment,
                                              ReminderPlan::keyOf(due)};
        // The store calls show only when its fired row was newly inserted, inside the same
        // transaction.
        const auto claim = m_store.claim(due.eventId, due.ruleOrder, due.occurrence, due.moment,
                                         [&] { return m_scheduler.show(notification); });
        if (claim == ReminderStore::Claim::Shown) {
            ++count;
            qCDebug(lcReminders).noquote()
                << QStringLiteral("已提醒: 事件 %1 第 %2 条 (%3)").arg(due.eventId).arg(due.ruleOrder).arg(due.occurrence.toString(Qt::ISODate));
        } else if (claim != ReminderStore::Claim::AlreadyShown) {
            // Not shown or failed: checked-until is held one second before the earliest such
            // reminder so the next window includes it again; failures at 900 and 1000 leave 899.
            heldBack = std::min(heldBack.value_or(due.moment - 1), due.moment - 1);
        }
    }
    // The max keeps a held-back value from moving the moment behind the stored one.
    m_store.advanceCheckedUntil(heldBack ? std::max(*last, *heldBack) : at);
    if (count > 0)
        emit shown(count);
    arm(at);
}

void ReminderRunner::onClockChanged()
{
    if (!m_running)
        return;
    const qint64 at = now();
    // Set back: what comes round again is let through; the fired record keeps
    // each reminder once.
    if (const auto last = m_store.checkedUntil(); last && *last > at)
        m_store.setCheckedUntil(at);
    qCDebug(lcReminders) << "时钟或时区已改变，重新安排提醒";
    pass();
}

void ReminderRunner::arm(qint64 at)
{
    const auto next = ReminderPlan::upcoming(m_sources, at, 1);
    std::optional<qint64> moment;
    if (!next.empty())
        moment = next.front().moment;
    if (m_refreshAt)
        moment = std::min(moment.value_or(*m_refreshAt), *m_refreshAt);
    m_timer.wakeAt(moment);
    emit planned();
}
