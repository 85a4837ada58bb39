#pragma once

#include <QString>

#include <functional>

class QQuickWindow;
class TestEnv;

// "本机提醒": off, on with the next reminders, and with its notes (no
// notification service, kept events without a network). Answers the event
// list with events that have reminder rules from then on.
void shootReminderScreens(TestEnv &env, QQuickWindow *window, const std::function<void(const QString &)> &shoot);
