#pragma once

#include <QStringList>

class QObject;

// "vantelo --reminder-agent": the device reminders while the app is closed.
// A headless process (QCoreApplication, no QML, no window) that the switch
// "在本机通知我的提醒" starts at once and at every login (XDG autostart).
// One per user (a lock). It sleeps until the next reminder's moment on one
// timer, reads the events again every 6 hours (offline: keeps what it has),
// follows the app's changes to the schedule, and ends when the switch is
// turned off or the user signs out. With no saved session it says so and
// exits 0; a session the service refuses ends it with one notification.
namespace ReminderAgent {
bool requested(int argc, char *argv[]);
int run(int argc, char *argv[]);

// The app's side, once its first frame is up: the schedule and the agent
// when the switch is on, and "--show-event ID" (a notification's "查看"
// while the app was closed) opens that event.
void startInApp(QObject *owner, const QStringList &arguments);
} // namespace ReminderAgent
