#pragma once

#include "EventChanges.h"
#include "ReminderPlan.h"
#include "ReminderStore.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KeyValueStore;
class NotificationScheduler;
class QFileSystemWatcher;
class QLocalServer;
class ReminderRunner;
class WakeTimer;

// The device's own reminders, as the app runs them: the switch (per user and
// per device, in the session's settings), the schedule kept fresh from every
// event the API client reads or writes, and on the desktop the agent that
// reminds while the app is closed (`vantelo --reminder-agent`, started at
// once and at each login through an XDG autostart entry).
//
// Nothing here runs before the app's first frame: start() is called after
// it. Reading the switch touches only the settings file.
class DeviceReminders : public QObject, private EventChanges::Listener
{
    Q_OBJECT
public:
    struct Options
    {
        QString dataDir; // empty: the folder of the session's settings file
        // The platform's notification service (the snack-bar stands in where
        // it does not answer); made at its first use.
        std::function<NotificationScheduler *(QObject *parent)> makeScheduler;
        std::function<std::unique_ptr<WakeTimer>(QObject *parent)> makeTimer;
        // Desktop: starts the agent unless one runs; none where there is no agent (phones).
        std::function<void()> startAgent;
        // Desktop: the command of the autostart entry; empty: no entry.
        QString agentProgram;
    };

    static inline const QString kSettingKey = QStringLiteral("device_reminders");
    static inline const QString kAutostartName = QStringLiteral("vantelo-reminders");
    // How often the events are read again from the service.
    static constexpr qint64 kRefreshSeconds = 6 * 3600;

    explicit DeviceReminders(Options options, QObject *parent = nullptr);
    ~DeviceReminders() override;

    // The platform's service and timer, and no agent: the app's main gives
    // it the agent (appOptions(true)), tests their own.
    static DeviceReminders &instance();
    static Options appOptions(const QString &dataDir, bool withAgent);
    // For tests: nullptr returns to the app's.
    static void setInstance(DeviceReminders *reminders);

    QString dataDir() const;
    // The switch of the signed-in user on this device (the settings file only).
    bool isEnabled() const;
    static bool isEnabledFor(const KeyValueStore &store, qint64 userId);
    // After the app's first frame: follows the session and, when the switch
    // is on, runs the schedule; `showEvent` opens an event's detail (a
    // notification's "查看" while the app was closed).
    void start(std::optional<qint64> showEvent = std::nullopt);
    // Turns the switch on or off; on: asks the platform's permission, reads
    // every event, installs the autostart entry and starts the agent; off:
    // removes the schedule, the fired record and the entry (the agent stops).
    // Completes with the switch's new state.
    QCoro::Task<bool> setEnabled(bool on);
    // Reads every event from the service again (offline: what the read cache kept).
    QCoro::Task<> syncNow();

    bool isSyncing() const { return m_syncing; }
    std::vector<ReminderPlan::Due> upcoming(std::size_t count) const;
    ReminderStore::SyncState syncState() const { return m_syncState; }
    // Whether the platform's notification service answers (on the desktop a D-Bus round trip).
    bool notificationServiceAvailable();
    bool hasAgent() const { return !m_options.agentProgram.isEmpty(); }
    // The line saying where the reminders work.
    QString placeText() const;

    // Opens the event's detail (and brings the window up).
    void openEvent(qint64 eventId);

    // Everything of a user's device reminders: the switch, the autostart
    // entry, the schedule and the fired record (logout, account deletion, the
    // session refused).
    static void forget(const QString &dataDir, KeyValueStore &store, qint64 userId);
    // The app's socket where the agent passes on a notification's "查看".
    static QString appSocketPath(const QString &dataDir);
    // The agent's lock: one agent per data folder.
    static QString agentLockPath(const QString &dataDir);
    static bool agentRunning(const QString &dataDir);

signals:
    void changed();

private:
    void eventsRead(const std::vector<Event> &events, bool whole) override;
    void eventSaved(const Event &event) override;
    void eventDeleted(qint64 id) override;

    NotificationScheduler &scheduler();
    void onSessionChanged();
    void activate(qint64 userId);
    void deactivate();
    void onStoreFolderChanged();
    void afterChange(bool changed);
    void handAhead();
    void listenForAgent();
    void installAgent();
    qint64 now() const;

    Options m_options;
    bool m_started = false;
    qint64 m_activeUser = 0;
    bool m_syncing = false;
    ReminderStore::SyncState m_syncState;
    NotificationScheduler *m_platform = nullptr;
    NotificationScheduler *m_scheduler = nullptr; // the platform's, then the snack-bar
    std::unique_ptr<ReminderStore> m_store;
    std::unique_ptr<WakeTimer> m_timer;
    std::unique_ptr<ReminderRunner> m_runner;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    QPointer<QLocalServer> m_agentSocket;
};
