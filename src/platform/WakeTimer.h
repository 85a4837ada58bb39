#pragma once

#include <QObject>

#include <memory>
#include <optional>

// One timer for a moment on the wall clock, that says when the wall clock
// itself moved. An ordinary timer counts elapsed time: it fires late after a
// sleep of the machine and never hears of a clock set by hand or a new time
// zone. The device reminders sleep on this one until their next moment.
class WakeTimer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Wakes once at the moment (seconds since the epoch; at once when it has
    // passed), replacing an earlier one; none disarms.
    virtual void wakeAt(std::optional<qint64> moment) = 0;
    virtual std::optional<qint64> armedAt() const = 0;

    // On Linux a timerfd on the real-time clock, armed with an absolute time
    // and cancelled when the clock is set (by hand, by NTP stepping it, on
    // resume from sleep), and a watch on /etc for a new /etc/localtime.
    static std::unique_ptr<WakeTimer> system(QObject *parent = nullptr);

signals:
    void woke();
    // The wall clock was set or the time zone changed: moments must be worked out again.
    void clockChanged();
};
