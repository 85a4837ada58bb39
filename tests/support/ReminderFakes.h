#pragma once

#include "DeviceReminders.h"
#include "Json.h"
#include "NotificationScheduler.h"
#include "WakeTimer.h"

#include <QDir>
#include <QStringList>

#include <vector>

// The wall-clock timer of the device reminders, driven by the test: it
// records where it was armed; fire() and clockSet() stand for the kernel's
// expiry and a clock set by hand.
class ManualWakeTimer : public WakeTimer
{
public:
    using WakeTimer::WakeTimer;
    void wakeAt(std::optional<qint64> moment) override
    {
        m_armed = moment;
        ++arms;
    }
    std::optional<qint64> armedAt() const override { return m_armed; }
    void fire()
    {
        m_armed.reset();
        emit woke();
    }
    void clockSet() { emit clockChanged(); }
    int arms = 0;

private:
    std::optional<qint64> m_armed;
};

// A notification service that keeps what it was asked to show; with
// `answering` false it shows nothing, as an absent service.
class RecordingNotifications : public NotificationScheduler
{
public:
    using NotificationScheduler::NotificationScheduler;
    bool isAvailable() override { return answering; }
    bool show(const DeviceNotification &notification) override
    {
        if (!answering)
            return false;
        shown.push_back(notification);
        return true;
    }
    int schedulesAhead() const override { return ahead; }
    void schedule(const std::vector<DeviceNotification> &next) override { scheduled = next; }
    QStringList bodies() const
    {
        QStringList list;
        for (const DeviceNotification &n : shown)
            list << n.body;
        return list;
    }
    void open(qint64 eventId) { emit opened(eventId); }

    bool answering = true;
    int ahead = 0;
    std::vector<DeviceNotification> shown;
    std::vector<DeviceNotification> scheduled;
};

// A list page of events with reminder rules (a lunar birthday, an
// anniversary, a monthly chore), for the screens that show the next reminders.
inline Json reminderEventsPage()
{
    auto rule = [](int days, const char *at) { return Json{{"reminderDays", days}, {"reminderTime", at}, {"sendSms", 1}}; };
    const Json events = Json::array({
        Json{{"id", 31}, {"title", "妈妈的生日"}, {"lunarYear", 1965}, {"lunarMonth", 2}, {"lunarDay", 2}, {"repeatType", "YEARLY"},
             {"status", "ACTIVE"}, {"reminderConfigs", Json::array({rule(3, "09:00"), rule(0, "08:00")})}},
        Json{{"id", 32}, {"title", "结婚纪念日"}, {"solarYear", 2016}, {"solarMonth", 3}, {"solarDay", 12}, {"repeatType", "YEARLY"},
             {"status", "ACTIVE"}, {"reminderConfigs", Json::array({rule(0, "09:00"), rule(1, "20:00")})}},
        Json{{"id", 33}, {"title", "交房租"}, {"solarYear", 2026}, {"solarMonth", 1}, {"solarDay", 15}, {"repeatType", "MONTHLY"},
             {"status", "ACTIVE"}, {"reminderConfigs", Json::array({rule(1, "19:30")})}},
    });
    return Json{{"content", events}, {"hasNext", false}, {"totalElements", events.size()}};
}

// Device reminders with the test's service, timer and agent launcher,
// installed as the app's while they live.
struct TestReminders
{
    explicit TestReminders(const QString &dataDir, bool withAgent = true)
    {
        // The autostart entry goes beside the test's data, never into the user's own folder.
        m_configHome = qgetenv("XDG_CONFIG_HOME");
        m_hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QDir(dataDir).filePath(QStringLiteral("config")).toUtf8());
        DeviceReminders::Options o;
        o.dataDir = dataDir;
        o.makeScheduler = [this](QObject *parent) -> NotificationScheduler * {
            notifications = new RecordingNotifications(parent);
            return notifications;
        };
        o.makeTimer = [this](QObject *parent) {
            auto t = std::make_unique<ManualWakeTimer>(parent);
            timer = t.get();
            return std::unique_ptr<WakeTimer>(std::move(t));
        };
        if (withAgent) {
            o.agentProgram = QStringLiteral("/opt/vantelo app/bin/vantelo");
            o.startAgent = [this] { ++agentStarts; };
        }
        reminders = std::make_unique<DeviceReminders>(o);
        DeviceReminders::setInstance(reminders.get());
    }
    ~TestReminders()
    {
        DeviceReminders::setInstance(nullptr);
        reminders.reset();
        if (m_hadConfigHome)
            qputenv("XDG_CONFIG_HOME", m_configHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

    RecordingNotifications *notifications = nullptr;
    ManualWakeTimer *timer = nullptr;
    int agentStarts = 0;
    std::unique_ptr<DeviceReminders> reminders;

private:
    QByteArray m_configHome;
    bool m_hadConfigHome = false;
};
