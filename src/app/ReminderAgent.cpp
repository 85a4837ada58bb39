#include "ReminderAgent.h"

#include "CommandLine.h"
#include "Await.h"
#include "AuthService.h"
#include "DeviceReminders.h"
#include "FreedesktopNotifications.h"
#include "KeyValueStore.h"
#include "ReadCache.h"
#include "ReminderRunner.h"
#include "ReminderStore.h"
#include "ReminderSync.h"
#include "Startup.h"
#include "WakeTimer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>

#include <cstdio>
#include <utility>

namespace ReminderAgent {
namespace {
const char kOption[] = "--reminder-agent";
const char kShowEvent[] = "--show-event";
const QString kExpired = QStringLiteral("登录已过期，请重新登录以继续接收提醒");
// After a read that found no network or failed, the next try.
constexpr qint64 kRetrySeconds = 30 * 60;
// The first read of a schedule that was never read: the login's network may need a moment.
constexpr qint64 kFirstReadSeconds = 60;

using CommandLine::print;

qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

class Agent : public QObject
{
public:
    Agent(QString dataDir, qint64 userId)
        : m_dataDir(std::move(dataDir))
        , m_iniPath(KeyValueStore::shared().filePath())
        , m_user(userId)
        , m_store(ReminderStore::pathOf(m_dataDir, userId))
        , m_notifications(QDir(ReminderStore::directoryOf(m_dataDir)).filePath(QStringLiteral("vantelo.png")))
        , m_timer(WakeTimer::system())
        , m_runner(m_store, m_notifications, *m_timer)
    {
    }

    bool start()
    {
        if (!m_store.open()) {
            print(stderr, QStringLiteral("提醒文件无法打开: ") + m_store.path());
            return false;
        }
        // The switch and the session live in the settings file; the schedule
        // beside it. inotify wakes the agent only when they change.
        m_watcher.addPaths({m_dataDir, m_iniPath, ReminderStore::directoryOf(m_dataDir)});
        connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &Agent::onChanged);
        connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &Agent::onChanged);
        connect(&m_runner, &ReminderRunner::refreshDue, this, [this] { refresh(); });
        connect(&m_runner, &ReminderRunner::shown, this, [](int count) { print(stdout, QStringLiteral("已显示 %1 条提醒").arg(count)); });
        connect(&m_notifications, &NotificationScheduler::opened, this, &Agent::showInApp);
        m_runner.start();
        planRefresh();
        return true;
    }

private:
    void onChanged(const QString &path)
    {
        if (m_ending)
            return;
        if (path == ReminderStore::directoryOf(m_dataDir)) {
            onStoreChanged();
            return;
        }
        // A settings file written whole replaces the file the watch was on.
        if (!m_watcher.files().contains(m_iniPath) && QFile::exists(m_iniPath))
            m_watcher.addPath(m_iniPath);
        // Its own read of the events may end the session (a refused refresh):
        // looked at once that read has said why.
        if (m_refreshing) {
            m_settingsChanged = true;
            return;
        }
        checkSettings();
    }

    void checkSettings()
    {
        const KeyValueStore settings(m_iniPath); // read afresh: another process wrote it
        // "user" is the session's saved user (AuthService).
        if (!settings.read(QStringLiteral("user")) || !DeviceReminders::isEnabledFor(settings, m_user))
            end(QStringLiteral("本机提醒已关闭或已退出登录，提醒程序结束"));
    }

    void onStoreChanged()
    {
        if (!m_store.isSameFile()) {
            // Turned off and on again: a new file. Gone: the switch check ends the agent.
            if (!QFileInfo::exists(m_store.path()))
                return;
            m_store.close();
            if (!m_store.open())
                return;
        } else if (!m_store.changedElsewhere()) {
            return; // its own writes
        }
        m_runner.reload();
        planRefresh();
    }

    void planRefresh()
    {
        const ReminderStore::SyncState state = m_store.syncState();
        qint64 at = 0;
        if (state.syncedAt && !state.offline)
            at = *state.syncedAt + DeviceReminders::kRefreshSeconds;
        else
            at = m_lastTry ? *m_lastTry + kRetrySeconds : nowSeconds() + kFirstReadSeconds;
        m_runner.setRefreshAt(at);
    }

    QCoro::Task<> refresh()
    {
        if (m_refreshing || m_ending)
            co_return;
        m_refreshing = true;
        const QPointer<Agent> self(this);
        const ReminderSync::Result result = co_await ReminderSync::fetchAll();
        if (!self || m_ending)
            co_return;
        m_refreshing = false;
        m_lastTry = nowSeconds();
        if (result.outcome != ReminderSync::Outcome::Refused && std::exchange(m_settingsChanged, false)) {
            checkSettings();
            if (m_ending)
                co_return;
        }
        if (result.outcome == ReminderSync::Outcome::Refused) {
            co_await sessionRefused();
            co_return;
        }
        if (result.outcome == ReminderSync::Outcome::Failed)
            print(stderr, QStringLiteral("读取事件失败: ") + result.reason);
        ReminderSync::keep(result, m_store, nowSeconds());
        m_runner.reload();
        planRefresh();
    }

    // The service no longer takes the session: the user must sign in again,
    // and until then nothing is reminded. Said once: the session, the switch
    // and the autostart entry go, so the agent does not come back.
    QCoro::Task<> sessionRefused()
    {
        m_ending = true;
        m_runner.stop();
        AuthService &auth = AuthService::instance();
        if (auth.isSignedIn()) {
            const QPointer<Agent> self(this);
            co_await auth.logout();
            if (!self)
                co_return;
        }
        DeviceReminders::forget(m_dataDir, KeyValueStore::shared(), m_user);
        m_notifications.show(DeviceNotification{0, QStringLiteral("Vantelo"), kExpired, nowSeconds(), QStringLiteral("session")});
        print(stderr, kExpired);
        QCoreApplication::exit(0);
    }

    void end(const QString &message)
    {
        m_ending = true;
        m_runner.stop();
        print(stdout, message);
        QCoreApplication::exit(0);
    }

    // "查看": the running app opens the event, else the app is started on it.
    void showInApp(qint64 eventId)
    {
        QLocalSocket socket;
        socket.connectToServer(DeviceReminders::appSocketPath(m_dataDir));
        if (socket.waitForConnected(500)) {
            socket.write(QByteArray::number(eventId) + '\n');
            socket.waitForBytesWritten(500);
            socket.disconnectFromServer();
            return;
        }
        QProcess::startDetached(QCoreApplication::applicationFilePath(), {QLatin1String(kShowEvent), QString::number(eventId)});
    }

    QString m_dataDir;
    QString m_iniPath;
    qint64 m_user;
    ReminderStore m_store;
    FreedesktopNotifications m_notifications;
    std::unique_ptr<WakeTimer> m_timer;
    ReminderRunner m_runner;
    QFileSystemWatcher m_watcher;
    std::optional<qint64> m_lastTry;
    bool m_refreshing = false;
    bool m_settingsChanged = false;
    bool m_ending = false;
};
} // namespace

bool requested(int argc, char *argv[]) { return CommandLine::has(argc, argv, kOption); }

int run(int argc, char *argv[])
{
    // No QGuiApplication: nothing here draws, and the agent stays small.
    QCoreApplication app(argc, argv);
    Startup::identifyApplication();
    // The read cache's thread must end before the application goes.
    const auto closeCache = qScopeGuard([] { ReadCache::instance().close(); });

    const QString dataDir = QFileInfo(KeyValueStore::shared().filePath()).absolutePath();
    const QString folder = ReminderStore::directoryOf(dataDir);
    ReminderStore::makeDirectory(folder);
    QLockFile lock(DeviceReminders::agentLockPath(dataDir));
    lock.setStaleLockTime(0); // held for the agent's whole run; a dead holder's lock is taken over
    if (!lock.tryLock(0)) {
        print(stdout, QStringLiteral("提醒程序已在运行"));
        return 0;
    }

    AuthService &auth = AuthService::instance();
    awaitBlocking(auth.initialize());
    if (!auth.isSignedIn()) {
        print(stdout, QStringLiteral("没有已保存的登录会话，提醒程序不运行"));
        return 0;
    }
    const qint64 user = auth.currentUser()->id;
    if (!DeviceReminders::isEnabledFor(KeyValueStore::shared(), user)) {
        print(stdout, QStringLiteral("本机提醒未开启，提醒程序不运行"));
        return 0;
    }
    Agent agent(dataDir, user);
    if (!agent.start())
        return 1;
    print(stdout, QStringLiteral("提醒程序已启动"));
    return app.exec();
}

void startInApp(QObject *owner, const QStringList &arguments)
{
    const QString dataDir = QFileInfo(KeyValueStore::shared().filePath()).absolutePath();
    auto *reminders = new DeviceReminders(DeviceReminders::appOptions(dataDir, true), owner);
    DeviceReminders::setInstance(reminders);
    std::optional<qint64> showEvent;
    const qsizetype at = arguments.indexOf(QLatin1String(kShowEvent));
    if (at >= 0 && at + 1 < arguments.size()) {
        bool ok = false;
        const qint64 id = arguments[at + 1].toLongLong(&ok);
        if (ok && id > 0)
            showEvent = id;
    }
    reminders->start(showEvent);
}

} // namespace ReminderAgent
