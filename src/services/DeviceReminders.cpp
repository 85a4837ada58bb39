/*
 * Runs the device's reminders for whichever user is signed in, following the session through
 * AuthService's changed signal. When that user's switch is on, activate() builds the chain store →
 * timer → runner and registers this object as the EventChanges listener, so every event the API
 * client reads or writes updates the store. A folder watcher picks up the agent's writes, and a
 * local socket takes event ids the agent passes on. deactivate() tears the chain down in reverse,
 * and forget() also removes the switch, the autostart entry and the files. All state hangs on
 * m_activeUser: zero means nothing is active.
 */
#include "DeviceReminders.h"

#include "AuthService.h"
#include "Autostart.h"
#include "Clock.h"
#include "Error.h"
#include "FreedesktopNotifications.h"
#include "InAppNotifications.h"
#include "KeyValueStore.h"
#include "Navigator.h"
#include "ReminderRunner.h"
#include "ReminderSync.h"
#include "WakeTimer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QWindow>

namespace {
// When set through setInstance(), instance() returns this instead of the app's own object.
DeviceReminders *g_installed = nullptr;

// Fired reminders older than this can no longer come round (the catch-up
// reaches back a week); a clock set back further may show one again.
// How many of the next reminders a phone's system is handed ahead.
constexpr std::size_t kMostAhead = 60;

// The reminder data lives beside the session's settings file unless Options names another folder.
QString defaultDataDir() { return QFileInfo(KeyValueStore::shared().filePath()).absolutePath(); }

// Zero stands for "no usable user": signed out, or an account whose id is not positive.
qint64 signedInUser()
{
    const AuthService &auth = AuthService::instance();
    return auth.isSignedIn() && auth.currentUser()->id > 0 ? auth.currentUser()->id : 0;
}
} // namespace

DeviceReminders::DeviceReminders(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

// An empty dataDir in the options falls back to the settings file's folder.
QString DeviceReminders::dataDir() const { return m_options.dataDir.isEmpty() ? defaultDataDir() : m_options.dataDir; }

// Unregisters the listener and frees the store, runner, timer and socket before QObject's children
// go.
DeviceReminders::~DeviceReminders() { deactivate(); }

DeviceReminders::Options DeviceReminders::appOptions(const QString &dataDir, bool withAgent)
{
    Options o;
    o.dataDir = dataDir;
    // The factory captures dataDir by value, so an empty one is resolved to the default folder
    // only when the scheduler is first made. The notification icon is looked for in the reminder
    // folder.
    o.makeScheduler = [dataDir](QObject *parent) -> NotificationScheduler * {
        const QString folder = ReminderStore::directoryOf(dataDir.isEmpty() ? defaultDataDir() : dataDir);
        return new FreedesktopNotifications(QDir(folder).filePath(QStringLiteral("vantelo.png")), parent);
    };
    o.makeTimer = [](QObject *parent) { return WakeTimer::system(parent); };
#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
    if (withAgent) {
        o.agentProgram = QCoreApplication::applicationFilePath();
        // Launched detached so the agent outlives the app. The lock check keeps a second agent
        // from starting on the same folder.
        o.startAgent = [program = o.agentProgram, dataDir] {
            if (!agentRunning(dataDir))
                QProcess::startDetached(program, {QStringLiteral("--reminder-agent")});
        };
    }
#else
    Q_UNUSED(withAgent);
#endif
    return o;
}

DeviceReminders &DeviceReminders::instance()
{
    if (g_installed)
        return *g_installed;
    // Never deleted, so it outlives every QObject that may still call it at exit. These options
    // have no agent program, so this fallback never installs an autostart entry.
    static DeviceReminders *reminders = new DeviceReminders(appOptions({}, false)); // lives for the whole run
    return *reminders;
}

void DeviceReminders::setInstance(DeviceReminders *reminders) { g_installed = reminders; }

QString DeviceReminders::appSocketPath(const QString &dataDir)
{
    return QDir(ReminderStore::directoryOf(dataDir)).filePath(QStringLiteral("app.sock"));
}

QString DeviceReminders::agentLockPath(const QString &dataDir)
{
    return QDir(ReminderStore::directoryOf(dataDir)).filePath(QStringLiteral("agent.lock"));
}

bool DeviceReminders::agentRunning(const QString &dataDir)
{
    // The folder must exist before QLockFile can create the lock inside it.
    ReminderStore::makeDirectory(ReminderStore::directoryOf(dataDir));
    QLockFile lock(agentLockPath(dataDir));
    lock.setStaleLockTime(0); // held for as long as the agent runs; a dead holder is still seen
    // With a zero timeout tryLock() returns at once. Failing means another process holds the lock.
    if (!lock.tryLock(0))
        return true;
    // Released at once so this probe never keeps the agent itself from taking the lock.
    lock.unlock();
    return false;
}

qint64 DeviceReminders::now() const
{
    const qint64 us = Clock::instance().now().microsSinceEpoch();
    // Floors rather than truncates toward zero: -1'500'000 µs gives -1 - 1 = -2 s, while 1'500'000
    // µs gives 1 s.
    return us / 1'000'000 - (us % 1'000'000 < 0 ? 1 : 0);
}

bool DeviceReminders::isEnabledFor(const KeyValueStore &store, qint64 userId)
{
    // The setting holds the id of the user who turned the switch on, so another account signed in
    // on the same device reads it as off.
    return userId > 0 && store.read(kSettingKey) == QString::number(userId);
}

bool DeviceReminders::isEnabled() const
{
    const qint64 user = signedInUser();
    return user != 0 && isEnabledFor(KeyValueStore::shared(), user);
}

QString DeviceReminders::placeText() const
{
    if (hasAgent())
        return QStringLiteral("桌面：登录后自动运行提醒程序");
    return QStringLiteral("本机：应用运行时提醒");
}

NotificationScheduler &DeviceReminders::scheduler()
{
    // Made lazily on first use. The platform's scheduler is wrapped so that the in-app snack-bar
    // can take over, and a notification's "open" action from either leads to openEvent().
    if (!m_scheduler) {
        m_platform = m_options.makeScheduler(this);
        auto *inApp = new SnackBarNotifications(this);
        m_scheduler = new FallbackNotifications(m_platform, inApp, this);
        connect(m_scheduler, &NotificationScheduler::opened, this, &DeviceReminders::openEvent);
    }
    return *m_scheduler;
}

bool DeviceReminders::notificationServiceAvailable()
{
    // Called only to make sure m_platform exists before it is asked.
    scheduler();
    return m_platform->isAvailable();
}

void DeviceReminders::start(std::optional<qint64> showEvent)
{
    // The session hookup and first sync happen once. Later calls only handle showEvent.
    if (!m_started) {
        m_started = true;
        connect(&AuthService::instance(), &AuthService::changed, this, &DeviceReminders::onSessionChanged);
        onSessionChanged();
        if (m_activeUser) {
            installAgent();
            // Syncs when there has never been a sync, or when the last one is at least
            // kRefreshSeconds (21600 s) old.
            if (!m_syncState.syncedAt || now() - *m_syncState.syncedAt >= kRefreshSeconds)
                syncNow();
        }
    }
    if (showEvent && signedInUser() != 0)
        openEvent(*showEvent);
}

void DeviceReminders::onSessionChanged()
{
    const qint64 user = signedInUser();
    // Covers sign-out (user 0) and a switch to another account. The old user's id is kept before
    // deactivate() clears m_activeUser.
    if (m_activeUser != 0 && user != m_activeUser) {
        // Signed out (or the account deleted): the user's reminders leave the device.
        const qint64 gone = m_activeUser;
        deactivate();
        forget(dataDir(), KeyValueStore::shared(), gone);
        qCDebug(lcReminders) << "已退出登录，本机提醒已删除";
    }
    // Only activates from an inactive state, so repeated session signals for the same user do
    // nothing.
    if (m_activeUser == 0 && user != 0 && isEnabledFor(KeyValueStore::shared(), user))
        activate(user);
    emit changed();
}

void DeviceReminders::activate(qint64 userId)
{
    // If the store cannot be opened, nothing is assigned and m_activeUser stays 0, which
    // setEnabled() checks afterwards.
    auto store = std::make_unique<ReminderStore>(ReminderStore::pathOf(dataDir(), userId));
    if (!store->open())
        return;
    m_store = std::move(store);
    m_activeUser = userId;
    m_syncState = m_store->syncState();
    m_timer = m_options.makeTimer(this);
    // The runner holds references to the store and timer, so both must be set first and must
    // outlive it (see deactivate's reset order).
    m_runner = std::make_unique<ReminderRunner>(*m_store, scheduler(), *m_timer);
    connect(m_runner.get(), &ReminderRunner::planned, this, [this] {
        handAhead();
        emit changed();
    });
    // The agent's writes (its reads of the events every few hours).
    m_watcher = std::make_unique<QFileSystemWatcher>(QStringList{ReminderStore::directoryOf(dataDir())});
    connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, this, &DeviceReminders::onStoreFolderChanged);
    // Registered before the runner starts, so no read or write by the API client is missed once
    // the schedule runs.
    EventChanges::setListener(this);
    m_runner->start();
    listenForAgent();
}

void DeviceReminders::deactivate()
{
    if (EventChanges::listener() == this)
        EventChanges::setListener(nullptr);
    // m_agentSocket is a QPointer, so it is already null if the server was destroyed elsewhere.
    if (m_agentSocket)
        delete m_agentSocket.data();
    // Reset in reverse order of construction: the runner goes before the timer and store it refers
    // to.
    m_watcher.reset();
    m_runner.reset();
    m_timer.reset();
    m_store.reset();
    m_activeUser = 0;
    m_syncState = {};
}

void DeviceReminders::forget(const QString &dataDir, KeyValueStore &store, qint64 userId)
{
    // A failure to remove the setting is only logged. The autostart entry and files are still
    // removed.
    try {
        store.remove(kSettingKey);
    } catch (const Error &e) {
        qCWarning(lcReminders).noquote() << "本机提醒设置无法删除: " + e.textForm();
    }
    Autostart::remove(kAutostartName);
    ReminderStore::removeFiles(ReminderStore::pathOf(dataDir, userId));
}

QCoro::Task<bool> DeviceReminders::setEnabled(bool on)
{
    const qint64 user = signedInUser();
    if (user == 0)
        co_return false;
    // Turning off also removes the files of a different user who was still active, so no schedule
    // remains on the device.
    if (!on) {
        const qint64 active = m_activeUser;
        deactivate();
        forget(dataDir(), KeyValueStore::shared(), user);
        if (active != 0 && active != user)
            ReminderStore::removeFiles(ReminderStore::pathOf(dataDir(), active));
        emit changed();
        co_return false;
    }
    if (m_activeUser == user)
        co_return true;
    // The permission prompt may outlive this object or a session change. Both are checked after
    // the await.
    const QPointer<DeviceReminders> self(this);
    const bool granted = co_await scheduler().requestPermission();
    if (!self || !granted || signedInUser() != user)
        co_return false;
    try {
        KeyValueStore::shared().write(kSettingKey, QString::number(user));
    } catch (const Error &e) {
        qCWarning(lcReminders).noquote() << "本机提醒设置无法保存: " + e.textForm();
        co_return false;
    }
    // A fresh start: what fell due while the switch was off is not caught up.
    deactivate();
    ReminderStore::removeFiles(ReminderStore::pathOf(dataDir(), user));
    activate(user);
    // activate() failed to open the store. The switch just written is undone, so the setting never
    // says on without a schedule.
    if (m_activeUser != user) {
        forget(dataDir(), KeyValueStore::shared(), user);
        emit changed();
        co_return false;
    }
    emit changed();
    co_await syncNow();
    // The agent starts once the events are in: it need not read them itself.
    if (self && m_activeUser == user)
        installAgent();
    co_return true;
}

QCoro::Task<> DeviceReminders::syncNow()
{
    // m_syncing guards re-entry. A second call while a fetch is out returns at once.
    if (m_activeUser == 0 || m_syncing)
        co_return;
    const qint64 user = m_activeUser;
    const QPointer<DeviceReminders> self(this);
    m_syncing = true;
    emit changed();
    const ReminderSync::Result result = co_await ReminderSync::fetchAll();
    if (!self)
        co_return;
    m_syncing = false;
    // The session changed during the fetch. The result belongs to another user and is dropped.
    if (m_activeUser != user || !m_store) {
        emit changed();
        co_return;
    }
    // The result is kept even when refused or failed (keep() decides what to store). The runner
    // reloads only when events changed.
    const bool changedEvents = ReminderSync::keep(result, *m_store, now());
    if (result.outcome == ReminderSync::Outcome::Refused || result.outcome == ReminderSync::Outcome::Failed)
        qCWarning(lcReminders).noquote() << "本机提醒未能读取事件: " + result.reason;
    m_syncState = m_store->syncState();
    if (changedEvents)
        m_runner->reload();
    emit changed();
}

std::vector<ReminderPlan::Due> DeviceReminders::upcoming(std::size_t count) const
{
    // Empty while no user is active.
    return m_runner ? m_runner->upcoming(count) : std::vector<ReminderPlan::Due>{};
}

void DeviceReminders::eventsRead(const std::vector<Event> &events, bool whole)
{
    // Its own read of every page ends in one replacement.
    if (!m_store || m_syncing)
        return;
    // An answer without "reminderConfigs" does not carry the rules (an empty
    // list would say there are none): such an event keeps the rules it had.
    std::vector<Event> withRules;
    for (const Event &event : events) {
        if (event.reminderConfigs)
            withRules.push_back(event);
    }
    // Only a whole list where every event carries rules may replace the store. Example: a whole
    // list of 10 with one lacking reminderConfigs upserts the 9 and removes nothing.
    if (whole && withRules.size() == events.size())
        afterChange(m_store->replaceAll(withRules, now(), QStringLiteral("server")));
    else
        afterChange(m_store->upsert(withRules));
}

void DeviceReminders::eventSaved(const Event &event)
{
    if (m_store)
        afterChange(m_store->upsert({event}));
}

void DeviceReminders::eventDeleted(qint64 id)
{
    if (m_store)
        afterChange(m_store->remove(id));
}

void DeviceReminders::afterChange(bool changedEvents)
{
    // Callers check m_store. m_runner exists whenever m_store does, because activate() sets both.
    m_syncState = m_store->syncState();
    if (changedEvents)
        m_runner->reload();
}

void DeviceReminders::onStoreFolderChanged()
{
    if (!m_store)
        return;
    // The file under the path is no longer the one open: it was recreated. It is reopened only
    // once it exists again.
    if (!m_store->isSameFile()) {
        // Made afresh elsewhere (the switch turned off and on in another window).
        if (!QFileInfo::exists(m_store->path()))
            return;
        m_store->close();
        if (!m_store->open())
            return;
    } else if (!m_store->changedElsewhere()) {
        return;
    }
    m_syncState = m_store->syncState();
    m_runner->reload();
    emit changed();
}

void DeviceReminders::handAhead()
{
    // m_scheduler set implies m_platform set. Platforms that schedule nothing ahead, such as the
    // desktop, skip this.
    if (!m_scheduler || m_platform->schedulesAhead() <= 0)
        return;
    std::vector<DeviceNotification> next;
    // Hands over min(60, the platform's limit) reminders: a limit of 64 gives 60, a limit of 20
    // gives 20.
    for (const ReminderPlan::Due &due : upcoming(std::min<std::size_t>(kMostAhead, std::size_t(m_platform->schedulesAhead())))) {
        // Worded for the day it is shown on.
        next.push_back(DeviceNotification{due.eventId, due.title, ReminderPlan::bodyOf(due, ReminderPlan::localDate(due.moment), false),
                                          due.moment, ReminderPlan::keyOf(due)});
    }
    m_platform->schedule(next);
}

void DeviceReminders::installAgent()
{
    // No program means no agent, as on phones and in instance()'s own options.
    if (m_options.agentProgram.isEmpty())
        return;
    // The agent must read the same folder and ask the same service as the app.
    QStringList environment{QStringLiteral("VANTELO_DATA_DIR=") + QDir(dataDir()).absolutePath()};
    if (qEnvironmentVariableIsSet("VANTELO_API_BASE_URL"))
        environment << QStringLiteral("VANTELO_API_BASE_URL=") + qEnvironmentVariable("VANTELO_API_BASE_URL");
    const QString entry = Autostart::entryText(QStringLiteral("Vantelo 提醒"), QStringLiteral("在本机通知我的提醒"), m_options.agentProgram,
                                               {QStringLiteral("--reminder-agent")}, environment);
    // A failed entry write is logged, but the agent is still started for this session.
    if (!Autostart::install(kAutostartName, entry))
        qCWarning(lcReminders).noquote() << "无法写入自动启动项: " + Autostart::entryPath(kAutostartName);
    if (m_options.startAgent)
        m_options.startAgent();
}

void DeviceReminders::listenForAgent()
{
    if (m_options.agentProgram.isEmpty() || m_agentSocket)
        return;
    auto *server = new QLocalServer(this);
    // UserAccessOption restricts the socket to the same user's processes.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = appSocketPath(dataDir());
    if (!server->listen(path)) {
        // Left by an app that ended without closing it, unless another window of the app answers there.
        QLocalSocket probe;
        probe.connectToServer(path);
        // A connection within 100 ms means a live window owns the path, and this one does not
        // listen. Otherwise the stale socket file is removed and listening retried.
        if (probe.waitForConnected(100) || !QLocalServer::removeServer(path) || !server->listen(path)) {
            delete server;
            return;
        }
    }
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            // Each socket deletes itself once the agent disconnects.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine()) {
                    bool ok = false;
                    // Each line is one event id in decimal, trimmed. Example: "42\n" opens event
                    // 42. Lines that fail to parse or give a non-positive id are ignored.
                    const qint64 id = QString::fromLatin1(socket->readLine(32)).trimmed().toLongLong(&ok);
                    if (ok && id > 0)
                        openEvent(id);
                }
            });
        }
    });
    m_agentSocket = server;
}

void DeviceReminders::openEvent(qint64 eventId)
{
    if (signedInUser() == 0)
        return;
    // If the store does not know the event, the detail page gets an event with only its id.
    Event event;
    event.id = eventId;
    if (m_store) {
        if (auto kept = m_store->event(eventId))
            event = std::move(*kept);
    }
    // The detail reads the event afresh; until then it shows what the schedule knows.
    Navigator::instance().open(QStringLiteral("EventDetail"), {{QStringLiteral("event"), QVariant::fromValue(event)}});
    // Raising windows applies only in a GUI application, not in a QCoreApplication such as the
    // agent.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            window->show();
            window->raise();
            window->requestActivate();
        }
    }
}
