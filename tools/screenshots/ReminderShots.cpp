// Screenshots of the device reminders' setting screen.
#include "ReminderShots.h"

#include "Await.h"
#include "ReminderFakes.h"
#include "TestSupport.h"

#include <QTest>

// Registers its own list route on env.server before opening the screen. It turns reminders on,
// then cuts the network and the notification service, and reopens the screen after a sync.
void shootReminderScreens(TestEnv &env, QQuickWindow *window, const std::function<void(const QString &)> &shoot)
{
    Q_UNUSED(window);
    TestReminders reminders(env.dir.path());
    bool offline = false;
    // offline is read at each request, so a flip below makes the next list request hang up.
    env.server.on(QStringLiteral("GET"), QStringLiteral("/api/event/getActive/page"), [&](const RecordedRequest &) {
        if (!offline)
            return ScriptedReply::json(200, reminderEventsPage());
        ScriptedReply cut;
        cut.hangUp = true;
        return cut;
    });
    env.navigator.open(QStringLiteral("DeviceReminders"));
    shoot(QStringLiteral("device-reminders-off"));
    awaitBlocking(reminders.reminders->setEnabled(true));
    shoot(QStringLiteral("device-reminders-on"));
    // No notification service, and the events read again without a network.
    reminders.notifications->answering = false;
    offline = true;
    // Moves the test clock on by seven hours before the manual sync below.
    env.clock.advance(std::chrono::hours(7));
    awaitBlocking(reminders.reminders->syncNow());
    // The screen is closed and opened again so it is rebuilt with the state left by the sync.
    env.navigator.pop();
    QTest::qWait(300);
    env.navigator.open(QStringLiteral("DeviceReminders"));
    shoot(QStringLiteral("device-reminders-notes"));
    env.navigator.pop();
    // Reminders are turned off again so the later shots are not affected.
    awaitBlocking(reminders.reminders->setEnabled(false));
    QTest::qWait(300);
}
