#pragma once

#include "ReminderPlan.h"

#include <QObject>
#include <QSet>

#include <optional>
#include <vector>

class NotificationScheduler;
class ReminderStore;
class WakeTimer;

// Shows the device reminders of the store's events at their moments, each
// once, with one timer and no polling: it sleeps until the next moment (or
// the next refresh the owner asked for), and works the moments out again
// when the events change or the wall clock or the time zone does.
//
// What fell due while nothing ran is shown at the start, the newest first,
// each rule once at its latest moment and none older than 7 days; the very
// first start shows nothing of the past. "Checked until" in the store
// records how far reminders have been looked at, by the app and the agent
// alike; a reminder no one could show keeps it back, so the next start
// (or the app's snack-bar) shows it.
class ReminderRunner : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kCatchUpSeconds = 7 * 86400;
    // Later than this after its moment, a reminder says it was missed.
    static constexpr qint64 kMissedAfterSeconds = 60;

    ReminderRunner(ReminderStore &store, NotificationScheduler &scheduler, WakeTimer &timer, QObject *parent = nullptr);
    ~ReminderRunner() override;

    // Reads the events, shows what is due (the catch-up) and sleeps until the next moment.
    void start();
    void stop();
    bool isRunning() const { return m_running; }
    // The store's events changed: what was due under the old ones is shown
    // first (an event added now never counts as missed), then the new ones are read.
    void reload();
    // An extra wake for the owner (the agent's refresh of the events); none: no extra wake.
    void setRefreshAt(std::optional<qint64> moment);

    // The next reminders after now, soonest first.
    std::vector<ReminderPlan::Due> upcoming(std::size_t count) const;
    int eventCount() const { return int(m_sources.size()); }

signals:
    // The upcoming reminders may have changed.
    void planned();
    void refreshDue();
    // How many were shown in one pass (for the log and tests).
    void shown(int count);

private:
    void readEvents();
    // Shows what fell due in (checked until, now] and arms the timer.
    void pass();
    void onClockChanged();
    void arm(qint64 now);
    qint64 now() const;

    ReminderStore &m_store;
    NotificationScheduler &m_scheduler;
    WakeTimer &m_timer;
    std::vector<ReminderPlan::Source> m_sources;
    std::optional<qint64> m_refreshAt;
    QSet<QString> m_warned; // one warning line per bad event and reason, not per pass
    bool m_running = false;
};
