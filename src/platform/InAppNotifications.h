#pragma once

#include "NotificationScheduler.h"

#include <QPointer>
#include <QStringList>

// Where no notification service answers: the app's snack-bar shows the
// reminders while the app runs. Those of one moment share one message.
class SnackBarNotifications : public NotificationScheduler
{
    Q_OBJECT
public:
    using NotificationScheduler::NotificationScheduler;
    static constexpr int kDurationMs = 8000;

    bool isAvailable() override { return true; }
    bool show(const DeviceNotification &notification) override;

private:
    void flush();

    QStringList m_pending;
};

// The platform's service first, the snack-bar when it does not answer.
class FallbackNotifications : public NotificationScheduler
{
    Q_OBJECT
public:
    FallbackNotifications(NotificationScheduler *primary, NotificationScheduler *fallback, QObject *parent = nullptr);

    bool isAvailable() override { return m_primary->isAvailable() || m_fallback->isAvailable(); }
    bool show(const DeviceNotification &notification) override
    {
        return m_primary->show(notification) || m_fallback->show(notification);
    }
    QCoro::Task<bool> requestPermission() override { return m_primary->requestPermission(); }

private:
    NotificationScheduler *m_primary;
    NotificationScheduler *m_fallback;
};
