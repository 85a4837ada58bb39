// The desktop's side of the device reminders, on a session bus of the
// test's own (dbus-run-session with tests/reminders/private-bus.conf): a
// fake notification service receives the exact Notify calls; without one
// the snack-bar shows the reminders; and the agent process itself catches up,
// stops with the switch, and says once that the session has expired.
#include "FreedesktopNotifications.h"
#include "InAppNotifications.h"
#include "KeyValueStore.h"
#include "ReminderFakes.h"
#include "ReminderRunner.h"
#include "ReminderStore.h"
#include "SnackBarCenter.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <unistd.h>

namespace {
const qint64 kUser = 7;

// org.freedesktop.Notifications as a desktop provides it, recording each call.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call
    {
        QString appName;
        uint replacesId;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };

    QList<Call> calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    void setCapabilities(const QStringList &caps)
    {
        QMutexLocker lock(&m_mutex);
        m_capabilities = caps;
    }

public slots:
    QStringList GetCapabilities()
    {
        QMutexLocker lock(&m_mutex);
        return m_capabilities;
    }
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        QMutexLocker lock(&m_mutex);
        m_calls << Call{appName, replacesId, appIcon, summary, body, actions, hints, timeout};
        return uint(100 + m_calls.size());
    }
    void CloseNotification(uint id) { Q_UNUSED(id); }
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }

signals:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    mutable QMutex m_mutex;
    QList<Call> m_calls;
    QStringList m_capabilities{QStringLiteral("body"), QStringLiteral("actions")};
};

// The fake on a connection and a thread of its own: the client's blocking
// call is answered while the test's thread waits in it.
class FakeService
{
public:
    FakeService()
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notifications")))
    {
        m_thread.start();
        fake = new FakeNotifications;
        fake->moveToThread(&m_thread);
        // Made and torn down on its own thread, as an object living there must be.
        QMetaObject::invokeMethod(
            fake,
            [this] {
                m_connection.registerObject(FreedesktopNotifications::kPath, fake,
                                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
                registered = m_connection.registerService(FreedesktopNotifications::kService);
            },
            Qt::BlockingQueuedConnection);
    }
    ~FakeService()
    {
        QMetaObject::invokeMethod(
            fake,
            [this] {
                m_connection.unregisterService(FreedesktopNotifications::kService);
                m_connection.unregisterObject(FreedesktopNotifications::kPath);
                delete fake;
            },
            Qt::BlockingQueuedConnection);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
        m_thread.quit();
        m_thread.wait();
    }
    void invoke(uint id, const QString &action)
    {
        QMetaObject::invokeMethod(fake, [f = fake, id, action] { emit f->ActionInvoked(id, action); });
    }

    FakeNotifications *fake = nullptr;
    bool registered = false;

private:
    QDBusConnection m_connection;
    QThread m_thread;
};

// A data folder as the app leaves it, for the agent process.
struct AgentHome
{
    QTemporaryDir dir;
    QString data() const { return QDir(dir.path()).filePath(QStringLiteral("data")); }
    QString ini() const { return QDir(data()).filePath(QStringLiteral("vantelo.ini")); }
    QString autostart() const { return QDir(dir.path()).filePath(QStringLiteral("config/autostart/vantelo-reminders.desktop")); }

    void signIn(qint64 expiresIn, const DateTime &tokenTime)
    {
        KeyValueStore store(ini());
        store.write(QStringLiteral("user"), jsonText(makeUser(kUser, QStringLiteral("ann")).toJson()));
        store.write(QStringLiteral("token"), jsonText(Json{{"accessToken", "tok"}, {"refreshToken", "tok"}, {"tokenType", "Bearer"},
                                                           {"expiresIn", expiresIn}, {"createdAt", ss(tokenTime.toIso8601())}}));
    }
    void setSwitch(bool on)
    {
        KeyValueStore store(ini());
        if (on)
            store.write(QStringLiteral("device_reminders"), QString::number(kUser));
        else
            store.remove(QStringLiteral("device_reminders"));
    }
    // The schedule as the app left it: read from the service `syncedAgo`
    // seconds ago, looked at until `checkedAgo` seconds ago.
    void schedule(const std::vector<Event> &events, qint64 syncedAgo, qint64 checkedAgo)
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        ReminderStore store(ReminderStore::pathOf(data(), kUser));
        QVERIFY(store.open());
        store.replaceAll(events, now - syncedAgo, QStringLiteral("server"));
        store.setCheckedUntil(now - checkedAgo);
    }
    void start(QProcess &agent, const QString &apiBase)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VANTELO_DATA_DIR"), data());
        env.insert(QStringLiteral("VANTELO_API_BASE_URL"), apiBase);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(dir.path()).filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("HOME"), dir.path());
        agent.setProcessEnvironment(env);
        agent.start(QStringLiteral(VANTELO_BINARY), {QStringLiteral("--reminder-agent")});
    }
};

// Waits (the event loop running, so the test's server answers) until the
// process has ended; its standard output.
QString finished(QProcess &p, int timeoutMs = 20000)
{
    waitFor([&] { return p.state() == QProcess::NotRunning; }, timeoutMs);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// Whether the process printed the text before it ended; `out` holds all it
// printed so far (its errors too), for the failure's message.
bool printed(QProcess &p, QString &out, const QString &text, int timeoutMs = 20000)
{
    waitFor(
        [&] {
            const bool ended = p.state() == QProcess::NotRunning;
            out += QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
            return ended || out.contains(text);
        },
        timeoutMs);
    return out.contains(text);
}

Event dailyAt(qint64 id, const QString &title, const QTime &at)
{
    return Event::fromJson(Json{{"id", id}, {"title", ss(title)}, {"solarYear", 2020}, {"solarMonth", 1}, {"solarDay", 1},
                                {"repeatType", "DAILY"}, {"repeatInterval", 0}, {"status", "ACTIVE"},
                                {"reminderConfigs", Json::array({Json{{"reminderDays", 0}, {"reminderTime", ss(at.toString(QStringLiteral("HH:mm")))}}})}});
}
} // namespace

class DesktopNotificationsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session with private-bus.conf");
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(FreedesktopNotifications::kService));
    }

    // What the desktop's service is asked, to the letter.
    void notifyCall_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<qint64>("eventId");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sentBody");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("a reminder") << QStringList{"body", "actions"} << qint64(12) << "还有 3 天：妈妈的生日（农历八月十五）"
                                    << "还有 3 天：妈妈的生日（农历八月十五）" << QStringList{"default", "查看", "view", "查看"};
        QTest::newRow("a service that reads markup") << QStringList{"body", "body-markup"} << qint64(12) << "就是今天：<b>A&B</b>"
                                                      << "就是今天：&lt;b&gt;A&amp;B&lt;/b&gt;" << QStringList{"default", "查看", "view", "查看"};
        QTest::newRow("not about an event") << QStringList{"body"} << qint64(0) << "登录已过期，请重新登录以继续接收提醒"
                                            << "登录已过期，请重新登录以继续接收提醒" << QStringList{};
    }
    void notifyCall()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(qint64, eventId);
        QFETCH(QString, body);
        QFETCH(QString, sentBody);
        QFETCH(QStringList, actions);
        FakeService service;
        QVERIFY(service.registered);
        service.fake->setCapabilities(capabilities);
        QTemporaryDir dir;
        const QString icon = QDir(dir.path()).filePath(QStringLiteral("reminders/vantelo.png"));
        FreedesktopNotifications notifications(icon);
        QVERIFY(notifications.isAvailable());
        QVERIFY(notifications.show(DeviceNotification{eventId, QStringLiteral("妈妈的生日"), body, 0, QStringLiteral("12-1-2026-09-25")}));
        const auto calls = service.fake->calls();
        QCOMPARE(calls.size(), 1);
        const auto &call = calls.front();
        QCOMPARE(call.appName, QStringLiteral("Vantelo"));
        QCOMPARE(call.replacesId, 0u);
        QCOMPARE(call.appIcon, icon);
        QCOMPARE(call.summary, QStringLiteral("妈妈的生日"));
        QCOMPARE(call.body, sentBody);
        QCOMPARE(call.actions, actions);
        QVERIFY(call.hints.isEmpty());
        QCOMPARE(call.timeout, -1);
        QFile png(icon);
        QVERIFY(png.open(QIODevice::ReadOnly));
        QCOMPARE(png.read(4), QByteArray("\x89PNG"));
    }

    // "查看" (or a click on the notification) opens that event; another
    // program's notification is none of ours.
    void viewOpensTheEvent()
    {
        FakeService service;
        FreedesktopNotifications notifications(QString{});
        QSignalSpy opened(&notifications, &NotificationScheduler::opened);
        QVERIFY(notifications.show(DeviceNotification{12, QStringLiteral("体检"), QStringLiteral("就是今天：体检"), 0, {}}));
        QVERIFY(notifications.show(DeviceNotification{13, QStringLiteral("面试"), QStringLiteral("就是今天：面试"), 0, {}}));
        service.invoke(999, QStringLiteral("default"));
        service.invoke(102, QStringLiteral("view"));
        QVERIFY(opened.wait(5000));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.front().front().toLongLong(), qint64(13));
        service.invoke(101, QStringLiteral("default"));
        QVERIFY(opened.wait(5000));
        QCOMPARE(opened.back().front().toLongLong(), qint64(12));
    }

    // No notification service on the bus: the reminder is shown by the app's
    // snack-bar, and recorded as shown.
    void noServiceFallsBackToTheSnackBar()
    {
        TestEnv env;
        env.clock.set(*DateTime::parse(QStringLiteral("2026-03-10T12:00:00")));
        FreedesktopNotifications desktop(QString{});
        QVERIFY(!desktop.isAvailable());
        SnackBarNotifications inApp;
        FallbackNotifications notifications(&desktop, &inApp);
        ReminderStore store(ReminderStore::pathOf(env.dir.path(), kUser));
        QVERIFY(store.open());
        store.upsert({dailyAt(1, QStringLiteral("吃药"), QTime(13, 0)), dailyAt(2, QStringLiteral("散步"), QTime(13, 0))});
        ManualWakeTimer timer;
        ReminderRunner runner(store, notifications, timer);
        runner.start();
        QSignalSpy snack(&SnackBarCenter::instance(), &SnackBarCenter::requested);
        env.clock.set(*DateTime::parse(QStringLiteral("2026-03-10T13:00:00")));
        timer.fire();
        QVERIFY(snack.wait(5000));
        QCOMPARE(snack.size(), 1); // both of the moment in one message
        QCOMPARE(snack.front().at(0).toString(), QStringLiteral("就是今天：吃药\n就是今天：散步"));
        QCOMPARE(snack.front().at(4).toString(), QStringLiteral("notifications"));
        QVERIFY(store.wasFired(1, 1, QDate(2026, 3, 10)));
    }

    // The agent: none without a saved session; one at a time; with the
    // switch on it catches up what it missed (once, across a restart) and
    // ends when the switch is turned off.
    void agentWithoutSession()
    {
        AgentHome home;
        QProcess agent;
        home.start(agent, QStringLiteral("http://127.0.0.1:9"));
        const QString out = finished(agent);
        QCOMPARE(agent.exitStatus(), QProcess::NormalExit);
        QCOMPARE(agent.exitCode(), 0);
        QVERIFY2(out.contains(QStringLiteral("没有已保存的登录会话")), qPrintable(out));
    }

    void agentCatchesUpOnceAndStopsWithTheSwitch()
    {
        FakeService service;
        AgentHome home;
        home.signIn(30 * 86400, DateTime::fromMicros(QDateTime::currentMSecsSinceEpoch() * 1000));
        home.setSwitch(true);
        // Due two hours ago; nothing has run since yesterday.
        const QTime at = QTime::currentTime().addSecs(-2 * 3600);
        home.schedule({dailyAt(1, QStringLiteral("吃药"), QTime(at.hour(), at.minute()))}, 3600, 86400);

        QProcess agent;
        home.start(agent, QStringLiteral("http://127.0.0.1:9"));
        QString out;
        QVERIFY2(printed(agent, out, QStringLiteral("提醒程序已启动")), qPrintable(out));
        QVERIFY(waitFor([&] { return service.fake->calls().size() == 1; }));
        const auto call = service.fake->calls().front();
        QCOMPARE(call.summary, QStringLiteral("吃药"));
        QVERIFY2(call.body.startsWith(QStringLiteral("错过的提醒 · ")) && call.body.endsWith(QStringLiteral("：吃药")), qPrintable(call.body));
        QCOMPARE(call.actions, (QStringList{"default", "查看", "view", "查看"}));

        // One agent per user.
        QProcess second;
        home.start(second, QStringLiteral("http://127.0.0.1:9"));
        QVERIFY(finished(second).contains(QStringLiteral("提醒程序已在运行")));

        home.setSwitch(false);
        out += finished(agent);
        QCOMPARE(agent.exitCode(), 0);
        QVERIFY2(out.contains(QStringLiteral("本机提醒已关闭或已退出登录")), qPrintable(out));

        // Started again: what was shown is not shown twice.
        home.setSwitch(true);
        QProcess again;
        home.start(again, QStringLiteral("http://127.0.0.1:9"));
        QString againOut;
        QVERIFY2(printed(again, againOut, QStringLiteral("提醒程序已启动")), qPrintable(againOut));
        home.setSwitch(false);
        finished(again);
        QCOMPARE(service.fake->calls().size(), 1);
    }

    // A session the service refuses: one notification, then the session, the
    // switch and the autostart entry are gone and the agent ends.
    void agentWithARefusedSession()
    {
        FakeService service;
        ScriptedServer server;
        for (const QString &path : {QStringLiteral("/api/auth/refresh"), QStringLiteral("/api/auth/me")}) {
            for (const QString &method : {QStringLiteral("GET"), QStringLiteral("POST")})
                server.on(method, path, [](const RecordedRequest &) { return ScriptedReply::json(401, Json{{"message", "登录已失效"}}); });
        }
        server.on(QStringLiteral("GET"), QStringLiteral("/api/event/getActive/page"),
                  [](const RecordedRequest &) { return ScriptedReply::json(401, Json{{"message", "登录已失效"}}); });
        AgentHome home;
        // A token near its end: the agent must refresh it first, and is refused.
        home.signIn(3600, DateTime::fromMicros((QDateTime::currentMSecsSinceEpoch() - 3500 * 1000) * 1000));
        home.setSwitch(true);
        home.schedule({}, 7 * 3600, 60); // read 7 hours ago: the agent reads the events at once
        QDir().mkpath(QFileInfo(home.autostart()).absolutePath());
        QFile entry(home.autostart());
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.close();

        QProcess agent;
        home.start(agent, server.baseUrl());
        const QString out = finished(agent, 30000);
        QCOMPARE(agent.exitCode(), 0);
        QVERIFY2(out.contains(QStringLiteral("登录已过期，请重新登录以继续接收提醒")), qPrintable(out));
        const auto calls = service.fake->calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.front().summary, QStringLiteral("Vantelo"));
        QCOMPARE(calls.front().body, QStringLiteral("登录已过期，请重新登录以继续接收提醒"));
        QVERIFY(calls.front().actions.isEmpty());
        const KeyValueStore settings(home.ini());
        QVERIFY(!settings.read(QStringLiteral("user")));
        QVERIFY(!settings.read(QStringLiteral("device_reminders")));
        QVERIFY(!QFile::exists(home.autostart()));
        QVERIFY(!QFile::exists(ReminderStore::pathOf(home.data(), kUser)));
    }
};

int main(int argc, char *argv[])
{
    // Run again inside a bus of its own, where nothing is started on demand.
    if (qEnvironmentVariableIsEmpty("VANTELO_PRIVATE_BUS")) {
        qputenv("VANTELO_PRIVATE_BUS", "1");
        std::vector<char *> args{const_cast<char *>("dbus-run-session"), const_cast<char *>("--config-file=" VANTELO_PRIVATE_BUS_CONF),
                                 const_cast<char *>("--")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        std::perror("dbus-run-session");
        return 1;
    }
    QCoreApplication app(argc, argv);
    DesktopNotificationsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktop_notifications.moc"
