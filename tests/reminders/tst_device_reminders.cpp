// The device reminders as they run: each reminder once (across a restart,
// two processes and clock changes), the catch-up of what fell due while
// nothing ran, the schedule following the API client, the switch with its
// autostart entry, and what a logout leaves behind (nothing).
#include "ApiService.h"
#include "Autostart.h"
#include "DeviceReminders.h"
#include "DeviceRemindersScreenState.h"
#include "ReminderFakes.h"
#include "ReminderRunner.h"
#include "ReminderStore.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QUrlQuery>

#include <sys/stat.h>

namespace {
const QString kGet = QStringLiteral("GET");
const QString kMe = QStringLiteral("/api/auth/me");
const QString kPage = QStringLiteral("/api/event/getActive/page");
const qint64 kUser = 7;

DateTime local(const QString &iso) { return *DateTime::parse(iso); }
qint64 secs(const QString &iso) { return local(iso).microsSinceEpoch() / 1'000'000; }
QString localText(qint64 moment) { return QDateTime::fromSecsSinceEpoch(moment).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }
QString utcText(qint64 moment) { return QDateTime::fromSecsSinceEpoch(moment, Qt::UTC).toString(Qt::ISODate); }
QString isoOf(std::optional<qint64> moment) { return moment ? localText(*moment) : QStringLiteral("none"); }

// "days@HH:mm" rules.
Json eventJson(qint64 id, const QString &title, const QString &date, const QString &repeat, const QStringList &rules)
{
    Json list = Json::array();
    for (const QString &rule : rules) {
        list.push_back(Json{{"reminderDays", rule.section(QLatin1Char('@'), 0, 0).toLongLong()},
                            {"reminderTime", ss(rule.section(QLatin1Char('@'), 1, 1))}, {"reminderOrder", list.size() + 1}});
    }
    const QDate day = QDate::fromString(date, Qt::ISODate);
    return Json{{"id", id}, {"title", ss(title)}, {"solarYear", day.year()}, {"solarMonth", day.month()}, {"solarDay", day.day()},
                {"repeatType", ss(repeat)}, {"repeatInterval", 0}, {"status", "ACTIVE"}, {"reminderConfigs", list},
                {"createdAt", "2020-01-01T00:00:00"}};
}
Event eventOf(qint64 id, const QString &title, const QString &date, const QString &repeat, const QStringList &rules)
{
    return Event::fromJson(eventJson(id, title, date, repeat, rules));
}

int modeOf(const QString &path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// A store, a service and a timer of the test's own around one runner: one
// process of the app or the agent.
struct Rig
{
    explicit Rig(const QString &path)
        : store(path)
        , runner((store.open(), store), shows, timer)
    {
    }
    ReminderStore store;
    RecordingNotifications shows;
    ManualWakeTimer timer;
    ReminderRunner runner;
};

// Two processes claiming the same reminders: the child's side.
int claimChild(const QString &path, int count)
{
    ReminderStore store(path);
    if (!store.open())
        return 2;
    int shown = 0;
    for (int i = 1; i <= count; ++i) {
        const auto claim = store.claim(i, 1, QDate(2026, 3, 1), 1000 + i, [] { return true; });
        shown += claim == ReminderStore::Claim::Shown ? 1 : 0;
    }
    std::printf("%d\n", shown);
    return 0;
}
} // namespace

class DeviceRemindersTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    QString path() const { return ReminderStore::pathOf(env->dir.path(), kUser); }

    void answerEvents(const Json &events)
    {
        env->server.on(kGet, kMe, [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"id", kUser}, {"username", "ann"}, {"phone", "13800138000"}});
        });
        env->server.on(kGet, kPage, [events](const RecordedRequest &r) {
            // Two events a page: the sync reads every page.
            const int page = QUrlQuery(r.query).queryItemValue(QStringLiteral("page")).toInt();
            Json content = Json::array();
            for (std::size_t i = std::size_t(page) * 2; i < events.size() && i < std::size_t(page) * 2 + 2; ++i)
                content.push_back(events[i]);
            return ScriptedReply::json(200, Json{{"content", content}, {"hasNext", std::size_t(page) * 2 + 2 < events.size()},
                                                 {"totalElements", events.size()}});
        });
    }

private slots:
    void init()
    {
        env = std::make_unique<TestEnv>();
        env->clock.set(local(QStringLiteral("2026-03-10T12:00:00")));
        env->signIn(makeUser(kUser, QStringLiteral("ann")), QStringLiteral("tok"));
        // The autostart entry goes to the test's folder.
        qputenv("XDG_CONFIG_HOME", QDir(env->dir.path()).filePath(QStringLiteral("config")).toUtf8());
    }
    void cleanup() { env.reset(); }

    // The very first start shows nothing of the past and sleeps until the
    // next moment; at that moment the reminder shows once.
    void firesAtItsMomentOnce()
    {
        Rig rig(path());
        rig.store.upsert({eventOf(1, QStringLiteral("结婚纪念日"), QStringLiteral("2016-03-11"), QStringLiteral("YEARLY"), {"0@09:00", "1@08:00"})});
        rig.runner.start();
        QVERIFY(rig.shows.shown.empty());
        // 08:00 the day before has passed today: the next is the day's own 09:00 tomorrow.
        QCOMPARE(isoOf(rig.timer.armedAt()), QStringLiteral("2026-03-11T09:00:00"));
        env->clock.set(local(QStringLiteral("2026-03-11T09:00:00")));
        rig.timer.fire();
        QCOMPARE(rig.shows.bodies(), QStringList{QStringLiteral("就是今天：结婚纪念日")});
        QCOMPARE(rig.shows.shown.front().title, QStringLiteral("结婚纪念日"));
        QCOMPARE(rig.shows.shown.front().eventId, qint64(1));
        QCOMPARE(isoOf(rig.timer.armedAt()), QStringLiteral("2027-03-10T08:00:00"));
        // A timer that fires again at the same moment shows nothing new.
        rig.timer.fire();
        QCOMPARE(rig.shows.shown.size(), std::size_t(1));
    }

    // A restart (a new process on the same file) shows nothing twice.
    void exactlyOnceAcrossRestart()
    {
        {
            Rig rig(path());
            rig.store.upsert({eventOf(1, QStringLiteral("交房租"), QStringLiteral("2026-01-15"), QStringLiteral("DAILY"), {"0@12:30"})});
            rig.runner.start();
            env->clock.set(local(QStringLiteral("2026-03-10T12:30:00")));
            rig.timer.fire();
            QCOMPARE(rig.shows.shown.size(), std::size_t(1));
        }
        // Killed right after; started again within the minute.
        env->clock.set(local(QStringLiteral("2026-03-10T12:30:40")));
        {
            Rig rig(path());
            rig.runner.start();
            QVERIFY(rig.shows.shown.empty());
        }
        // Even when the record of how far it got was lost, the fired record holds.
        {
            Rig rig(path());
            rig.store.setCheckedUntil(secs(QStringLiteral("2026-03-10T12:00:00")));
            rig.runner.start();
            QVERIFY(rig.shows.shown.empty());
        }
    }

    // Two processes claiming the same reminders at once: each is shown by
    // exactly one of them.
    void exactlyOnceAcrossTwoProcesses()
    {
        constexpr int kCount = 40;
        ReminderStore made(path());
        QVERIFY(made.open()); // the layout is made once, before both start
        made.close();
        QProcess a, b;
        for (QProcess *p : {&a, &b})
            p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--claim-child"), path(), QString::number(kCount)});
        for (QProcess *p : {&a, &b}) {
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitCode(), 0);
        }
        const int first = a.readAllStandardOutput().trimmed().toInt();
        const int second = b.readAllStandardOutput().trimmed().toInt();
        QCOMPARE(first + second, kCount);
        ReminderStore store(path());
        QVERIFY(store.open());
        for (int i = 1; i <= kCount; ++i)
            QVERIFY(store.wasFired(i, 1, QDate(2026, 3, 1)));
    }

    // Down for ten days: each rule once, at its latest moment, the newest
    // first, none older than 7 days, each marked as missed.
    void catchUpAfterTenDaysDown()
    {
        env->clock.set(local(QStringLiteral("2026-03-20T12:00:00")));
        {
            Rig rig(path());
            rig.store.upsert({
                eventOf(1, QStringLiteral("吃药"), QStringLiteral("2026-01-01"), QStringLiteral("DAILY"), {"0@08:00", "0@20:00"}),
                eventOf(2, QStringLiteral("老王生日"), QStringLiteral("1980-03-11"), QStringLiteral("YEARLY"), {"0@09:00"}),
                eventOf(3, QStringLiteral("交材料"), QStringLiteral("2026-03-17"), QStringLiteral("NONE"), {"0@09:00", "1@09:00"}),
            });
            rig.store.setCheckedUntil(secs(QStringLiteral("2026-03-10T12:00:00")));
            rig.runner.start();
            QStringList seen;
            for (const DeviceNotification &n : rig.shows.shown)
                seen << QStringLiteral("%1 %2").arg(localText(n.moment), n.body);
            QCOMPARE(seen, (QStringList{
                               "2026-03-20T08:00:00 错过的提醒 · 就是今天：吃药",
                               "2026-03-19T20:00:00 错过的提醒 · 已过去 1 天：吃药",
                               "2026-03-17T09:00:00 错过的提醒 · 已过去 3 天：交材料",
                               "2026-03-16T09:00:00 错过的提醒 · 已过去 3 天：交材料",
                           }));
            QCOMPARE(rig.store.checkedUntil().value_or(0), secs(QStringLiteral("2026-03-20T12:00:00")));
        }
        Rig again(path());
        again.runner.start();
        QVERIFY(again.shows.shown.empty());
    }

    // The wall clock set forward shows what it skipped (as missed) and set
    // back re-arms without showing anything twice; a new time zone moves the
    // moment to the same wall-clock time there.
    void clockAndZoneChangesReplan()
    {
        Rig rig(path());
        rig.store.upsert({eventOf(1, QStringLiteral("体检"), QStringLiteral("2026-03-12"), QStringLiteral("YEARLY"), {"0@09:00"})});
        rig.runner.start();
        QCOMPARE(isoOf(rig.timer.armedAt()), QStringLiteral("2026-03-12T09:00:00"));

        env->clock.set(local(QStringLiteral("2026-03-15T10:00:00")));
        rig.timer.clockSet();
        QCOMPARE(rig.shows.bodies(), QStringList{QStringLiteral("错过的提醒 · 已过去 3 天：体检")});
        QCOMPARE(isoOf(rig.timer.armedAt()), QStringLiteral("2027-03-12T09:00:00"));

        env->clock.set(local(QStringLiteral("2026-03-11T09:00:00")));
        rig.timer.clockSet();
        QCOMPARE(isoOf(rig.timer.armedAt()), QStringLiteral("2026-03-12T09:00:00"));
        env->clock.set(local(QStringLiteral("2026-03-12T09:00:00")));
        rig.timer.fire();
        QCOMPARE(rig.shows.shown.size(), std::size_t(1));

        const QByteArray zone = qgetenv("TZ");
        // In London it is still early on the 12th: its 09:00 comes (and finds the reminder shown).
        qputenv("TZ", "Europe/London");
        rig.timer.clockSet();
        QCOMPARE(utcText(*rig.timer.armedAt()), QStringLiteral("2026-03-12T09:00:00Z"));
        qputenv("TZ", zone);
        rig.timer.clockSet();
        QCOMPARE(utcText(*rig.timer.armedAt()), QStringLiteral("2027-03-12T01:00:00Z"));
    }

    // A reminder no one could show is not recorded: the next start shows it.
    void unshownWaitsForTheNextStart()
    {
        {
            Rig rig(path());
            rig.store.upsert({eventOf(1, QStringLiteral("体检"), QStringLiteral("2026-03-10"), QStringLiteral("YEARLY"), {"0@13:00"})});
            rig.runner.start();
            rig.shows.answering = false;
            env->clock.set(local(QStringLiteral("2026-03-10T13:00:00")));
            rig.timer.fire();
            QVERIFY(rig.shows.shown.empty());
            QVERIFY(!rig.store.wasFired(1, 1, QDate(2026, 3, 10)));
        }
        env->clock.set(local(QStringLiteral("2026-03-10T18:00:00")));
        Rig rig(path());
        rig.runner.start();
        QCOMPARE(rig.shows.bodies(), QStringList{QStringLiteral("错过的提醒 · 就是今天：体检")});
    }

    // An event added now never counts as missed for a moment that passed before it came.
    void newEventsAreNotMissed()
    {
        Rig rig(path());
        rig.runner.start();
        env->clock.set(local(QStringLiteral("2026-03-10T15:00:00")));
        rig.store.upsert({eventOf(1, QStringLiteral("开会"), QStringLiteral("2026-03-10"), QStringLiteral("DAILY"), {"0@14:00"})});
        rig.runner.reload();
        QVERIFY(rig.shows.shown.empty());
        QCOMPARE(isoOf(rig.timer.armedAt()), QStringLiteral("2026-03-11T14:00:00"));
    }

    // The file: private, written only when something changed, and a change
    // by the other process is seen; a damaged file starts afresh.
    void storeFile()
    {
        ReminderStore a(path());
        QVERIFY(a.open());
        QCOMPARE(modeOf(path()), 0600);
        QCOMPARE(modeOf(ReminderStore::directoryOf(env->dir.path())), 0700);
        ReminderStore b(path());
        QVERIFY(b.open());
        const Event e = eventOf(1, QStringLiteral("体检"), QStringLiteral("2026-03-10"), QStringLiteral("YEARLY"), {"0@13:00"});
        QVERIFY(a.upsert({e}));
        QVERIFY(b.changedElsewhere());
        QVERIFY(!a.upsert({e}));
        QVERIFY(!b.changedElsewhere());
        QCOMPARE(b.event(1)->title, QStringLiteral("体检"));
        a.close();
        b.close();

        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(4096, 'x'));
        file.close();
        LogCapture log;
        ReminderStore afresh(path());
        QVERIFY(afresh.open());
        QVERIFY(afresh.events().empty());
        QVERIFY(QFile::exists(path() + QStringLiteral(".corrupt")));
        QVERIFY(log.contains(QStringLiteral("提醒文件无法读取")));
    }

    // The switch: on reads every event, installs the autostart entry and
    // starts the agent; off takes all of it away again.
    void switchOnAndOff()
    {
        answerEvents(Json::array({eventJson(1, QStringLiteral("妈妈的生日"), QStringLiteral("1960-03-15"), QStringLiteral("YEARLY"), {"3@09:00"}),
                                  eventJson(2, QStringLiteral("体检"), QStringLiteral("2026-03-20"), QStringLiteral("NONE"), {"0@08:30"}),
                                  eventJson(3, QStringLiteral("交房租"), QStringLiteral("2026-01-25"), QStringLiteral("MONTHLY"), {"1@20:00"})}));
        TestReminders t(env->dir.path());
        t.reminders->start();
        QVERIFY(!t.reminders->isEnabled());
        QVERIFY(awaitBlocking(t.reminders->setEnabled(true)));
        QVERIFY(t.reminders->isEnabled());
        QCOMPARE(env->store.read(DeviceReminders::kSettingKey).value_or(QString()), QString::number(kUser));
        QCOMPARE(env->server.countTo(kPage), 2);
        QCOMPARE(t.agentStarts, 1);
        const QString entry = Autostart::entryPath(DeviceReminders::kAutostartName);
        QCOMPARE(entry, QDir(env->dir.path()).filePath(QStringLiteral("config/autostart/vantelo-reminders.desktop")));
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY2(text.contains(QStringLiteral("\nExec=env VANTELO_DATA_DIR=") + QDir(env->dir.path()).absolutePath()
                               + QStringLiteral(" \"/opt/vantelo app/bin/vantelo\" --reminder-agent\n")),
                 qPrintable(text));
        QStringList next;
        for (const auto &due : t.reminders->upcoming(3))
            next << QStringLiteral("%1 %2").arg(due.title, localText(due.moment));
        QCOMPARE(next, (QStringList{"妈妈的生日 2026-03-12T09:00:00", "体检 2026-03-20T08:30:00", "交房租 2026-03-24T20:00:00"}));

        QVERIFY(!awaitBlocking(t.reminders->setEnabled(false)));
        QVERIFY(!env->store.read(DeviceReminders::kSettingKey));
        QVERIFY(!QFile::exists(entry));
        QVERIFY(!QFile::exists(path()));
        QVERIFY(t.reminders->upcoming(3).empty());
    }

    // The autostart entry's command: every part quoted so that nothing in a
    // path or a value can become another argument.
    void autostartQuoting_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("exec"); // empty: no entry can hold it
        QTest::newRow("plain") << "/usr/bin/vantelo" << "/home/ann/data" << "env VANTELO_DATA_DIR=/home/ann/data /usr/bin/vantelo --reminder-agent";
        QTest::newRow("spaces") << "/opt/my apps/vantelo" << "/home/ann/my data"
                                << "env \"VANTELO_DATA_DIR=/home/ann/my data\" \"/opt/my apps/vantelo\" --reminder-agent";
        QTest::newRow("quote, dollar, backquote") << "/opt/a\"b/vantelo" << "/d/$HOME/`id`"
                                                  << "env \"VANTELO_DATA_DIR=/d/\\\\$HOME/\\\\`id\\\\`\" \"/opt/a\\\\\"b/vantelo\" --reminder-agent";
        QTest::newRow("backslash and percent") << "/opt/v%f/vantelo" << "C:\\d"
                                               << "env \"VANTELO_DATA_DIR=C:\\\\\\\\d\" /opt/v%%f/vantelo --reminder-agent";
        QTest::newRow("a line break") << "/usr/bin/vantelo" << "/a\nExec=rm" << "";
    }
    void autostartQuoting()
    {
        QFETCH(QString, program);
        QFETCH(QString, value);
        QFETCH(QString, exec);
        const QString text = Autostart::entryText(QStringLiteral("Vantelo 提醒"), QStringLiteral("在本机通知我的提醒"), program,
                                                  {QStringLiteral("--reminder-agent")}, {QStringLiteral("VANTELO_DATA_DIR=") + value});
        if (exec.isEmpty()) {
            QVERIFY(text.isEmpty());
            return;
        }
        QVERIFY2(text.contains(QStringLiteral("\nExec=") + exec + QLatin1Char('\n')), qPrintable(text));
    }

    // Every successful read and write of the API client updates the schedule;
    // what the read cache stood in with does not.
    void scheduleFollowsTheApiClient()
    {
        answerEvents(Json::array({eventJson(1, QStringLiteral("体检"), QStringLiteral("2026-04-01"), QStringLiteral("NONE"), {"0@09:00"})}));
        TestReminders t(env->dir.path());
        t.reminders->start();
        QVERIFY(awaitBlocking(t.reminders->setEnabled(true)));
        auto titles = [&] {
            QStringList list;
            for (const auto &due : t.reminders->upcoming(5))
                list << due.title;
            return list;
        };
        QCOMPARE(titles(), QStringList{QStringLiteral("体检")});

        env->server.on(QStringLiteral("POST"), QStringLiteral("/api/event/create"), [](const RecordedRequest &) {
            return ScriptedReply::json(200, eventJson(2, QStringLiteral("面试"), QStringLiteral("2026-03-11"), QStringLiteral("NONE"), {"0@10:00"}));
        });
        awaitBlocking(ApiService::createEventFull(Json::object()));
        QCOMPARE(titles(), (QStringList{QStringLiteral("面试"), QStringLiteral("体检")}));
        QCOMPARE(isoOf(t.timer->armedAt()), QStringLiteral("2026-03-11T10:00:00"));

        env->server.on(QStringLiteral("PUT"), QStringLiteral("/api/event/update/2"), [](const RecordedRequest &) {
            return ScriptedReply::json(200, eventJson(2, QStringLiteral("二面"), QStringLiteral("2026-04-02"), QStringLiteral("NONE"), {"0@10:00"}));
        });
        awaitBlocking(ApiService::updateEvent(2, Json::object()));
        QCOMPARE(titles(), (QStringList{QStringLiteral("体检"), QStringLiteral("二面")}));

        env->server.on(QStringLiteral("DELETE"), QStringLiteral("/api/event/delete/1"), [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json::object());
        });
        awaitBlocking(ApiService::deleteEvent(1));
        QCOMPARE(titles(), QStringList{QStringLiteral("二面")});

        // A detail read brings the event as it is now.
        env->server.on(kGet, QStringLiteral("/api/event/get/2"), [](const RecordedRequest &) {
            return ScriptedReply::json(200, eventJson(2, QStringLiteral("终面"), QStringLiteral("2026-04-02"), QStringLiteral("NONE"), {"0@10:00"}));
        });
        awaitBlocking(ApiService::getEventById(2));
        QCOMPARE(titles(), QStringList{QStringLiteral("终面")});
        awaitBlocking(env->cache.flush());
        // Without a network the kept answer is shown but changes nothing (the
        // schedule meanwhile has the event as the agent read it later).
        ReminderStore agentSide(path());
        QVERIFY(agentSide.open());
        agentSide.upsert({eventOf(2, QStringLiteral("复试"), QStringLiteral("2026-04-02"), QStringLiteral("NONE"), {"0@10:00"})});
        env->server.on(kGet, QStringLiteral("/api/event/get/2"), [](const RecordedRequest &) {
            ScriptedReply cut;
            cut.hangUp = true;
            return cut;
        });
        const auto kept = awaitBlocking(ApiService::getEventById(2));
        QVERIFY(kept.storedAt);
        QCOMPARE(kept.value.title, QStringLiteral("终面"));
        QCOMPARE(agentSide.event(2)->title, QStringLiteral("复试"));
    }

    // Without a network the switch takes the list page the read cache kept,
    // and the screen says the reminders go by kept events.
    void offlineUsesTheReadCache()
    {
        answerEvents(Json::array({eventJson(1, QStringLiteral("体检"), QStringLiteral("2026-04-01"), QStringLiteral("NONE"), {"0@09:00"})}));
        TestReminders t(env->dir.path());
        t.reminders->start();
        awaitBlocking(ApiService::getActiveEventsWithPagination(std::nullopt, 0, std::nullopt)); // the list, seen before
        awaitBlocking(env->cache.flush());
        env->clock.set(local(QStringLiteral("2026-03-10T18:00:00")));
        for (const QString &route : {kMe, kPage}) {
            env->server.on(kGet, route, [](const RecordedRequest &) {
                ScriptedReply cut;
                cut.hangUp = true;
                return cut;
            });
        }
        QVERIFY(awaitBlocking(t.reminders->setEnabled(true)));
        QCOMPARE(t.reminders->upcoming(1).size(), std::size_t(1));
        const auto state = t.reminders->syncState();
        QCOMPARE(state.source, QStringLiteral("cache"));
        QVERIFY(state.offline);
        DeviceRemindersScreenState screen;
        QCOMPARE(screen.offlineText(), QStringLiteral("离线：按 12:00 保存的事件提醒，联网后自动更新"));
    }

    // Signing out takes the switch, the autostart entry, the schedule and the
    // fired record off the device; the agent follows the setting and ends.
    void logoutRemovesEverything()
    {
        answerEvents(Json::array({eventJson(1, QStringLiteral("体检"), QStringLiteral("2026-03-10"), QStringLiteral("NONE"), {"0@13:00"})}));
        TestReminders t(env->dir.path());
        t.reminders->start();
        QVERIFY(awaitBlocking(t.reminders->setEnabled(true)));
        env->clock.set(local(QStringLiteral("2026-03-10T13:00:00")));
        t.timer->fire();
        QCOMPARE(t.notifications->bodies(), QStringList{QStringLiteral("就是今天：体检")});
        QVERIFY(QFile::exists(path()));
        QVERIFY(Autostart::isInstalled(DeviceReminders::kAutostartName));

        awaitBlocking(env->auth->logout());
        QVERIFY(!env->store.read(DeviceReminders::kSettingKey));
        QVERIFY(!Autostart::isInstalled(DeviceReminders::kAutostartName));
        QVERIFY(!QFile::exists(path()));
        QVERIFY(!QFile::exists(path() + QStringLiteral("-journal")));
        QVERIFY(t.reminders->upcoming(1).empty());
    }

    // A notification's "查看" opens the event's detail with what the schedule knows of it.
    void viewOpensTheDetail()
    {
        answerEvents(Json::array({eventJson(4, QStringLiteral("体检"), QStringLiteral("2026-04-01"), QStringLiteral("NONE"), {"0@09:00"})}));
        TestReminders t(env->dir.path());
        t.reminders->start();
        QVERIFY(awaitBlocking(t.reminders->setEnabled(true)));
        t.notifications->open(4);
        QCOMPARE(env->navigator.routes().last(), QStringLiteral("EventDetail"));
        const Event shown = env->navigator.topProps().value(QStringLiteral("event")).value<Event>();
        QCOMPARE(shown.id, qint64(4));
        QCOMPARE(shown.title, QStringLiteral("体检"));
    }

    // A phone's system is handed the next reminders ahead, each with its key.
    void phonesGetTheNextOnesAhead()
    {
        answerEvents(Json::array({eventJson(1, QStringLiteral("吃药"), QStringLiteral("2026-01-01"), QStringLiteral("DAILY"), {"0@08:00"})}));
        TestReminders t(env->dir.path(), false);
        t.reminders->start();
        t.reminders->notificationServiceAvailable(); // makes the service
        t.notifications->ahead = 3;
        QVERIFY(awaitBlocking(t.reminders->setEnabled(true)));
        QCOMPARE(t.agentStarts, 0);
        QVERIFY(!Autostart::isInstalled(DeviceReminders::kAutostartName));
        QStringList keys;
        for (const DeviceNotification &n : t.notifications->scheduled)
            keys << n.key + QLatin1Char(' ') + n.body;
        QCOMPARE(keys, (QStringList{"1-1-2026-03-11 就是今天：吃药", "1-1-2026-03-12 就是今天：吃药", "1-1-2026-03-13 就是今天：吃药"}));
    }

    // The screen's texts for the next reminders.
    void screenTexts_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QString>("when");
        QTest::newRow("today") << "2026-03-10T18:05:00" << "今天 18:05";
        QTest::newRow("tomorrow") << "2026-03-11T09:00:00" << "明天 09:00";
        QTest::newRow("this year") << "2026-03-12T09:00:00" << "3月12日 周四 09:00";
        QTest::newRow("next year") << "2027-01-03T07:30:00" << "2027年1月3日 周日 07:30";
    }
    void screenTexts()
    {
        QFETCH(QString, moment);
        QFETCH(QString, when);
        QCOMPARE(DeviceRemindersScreenState::whenText(local(moment).toQDateTime(), QDate(2026, 3, 10)), when);
    }
};

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--claim-child") == 0) {
        QCoreApplication app(argc, argv);
        return claimChild(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    }
    QCoreApplication app(argc, argv);
    DeviceRemindersTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_device_reminders.moc"
