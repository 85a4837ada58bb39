#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <vector>

// One notification of the device.
struct DeviceNotification
{
    qint64 eventId = 0; // 0: not about an event (the session expired)
    QString title;
    QString body;
    qint64 moment = 0; // seconds since the epoch: when it is due
    // The same reminder always has the same key ("event-rule-day"), so that a
    // platform holding it ahead replaces it rather than showing it twice.
    QString key;
};

// Where the device's own reminders are shown; one implementation per
// platform. The desktop shows each when it falls due, woken by the caller's
// timer (show); a phone hands the system the next ones ahead (schedule) and
// the system posts them at their moments, with the app not running
// (docs/phones.md). Either way the plan of what to show is the same C++.
class NotificationScheduler : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether something answers to show notifications. May ask the platform
    // (a D-Bus round trip on the desktop): never before the first frame.
    virtual bool isAvailable() = 0;
    // Shows it now; false when it could not be shown.
    virtual bool show(const DeviceNotification &notification) = 0;
    // Asks the user's permission where the platform has one; true when granted.
    virtual QCoro::Task<bool> requestPermission() { co_return true; }
    // How many of the next notifications the platform keeps scheduled itself
    // (iOS holds at most 64 pending); 0 when they are shown as they fall due.
    virtual int schedulesAhead() const { return 0; }
    // Replaces what the platform holds with these, soonest first.
    virtual void schedule(const std::vector<DeviceNotification> &next) { Q_UNUSED(next); }

signals:
    // The user asked to see the event of a notification ("查看").
    void opened(qint64 eventId);
};
