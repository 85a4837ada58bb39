#include "InAppNotifications.h"

#include "SnackBarCenter.h"

#include <QTimer>

bool SnackBarNotifications::show(const DeviceNotification &notification)
{
    if (m_pending.isEmpty())
        QTimer::singleShot(0, this, &SnackBarNotifications::flush);
    m_pending << notification.body;
    return true;
}

void SnackBarNotifications::flush()
{
    // A new snack-bar message replaces the one showing: a catch-up of
    // several is one message, the first three and how many more.
    constexpr int kShown = 3;
    QStringList lines = m_pending.mid(0, kShown);
    if (m_pending.size() > kShown)
        lines << QStringLiteral("另有 %1 条提醒").arg(m_pending.size() - kShown);
    m_pending.clear();
    SnackBarCenter::instance().show(lines.join(QLatin1Char('\n')), 0, kDurationMs, false, QStringLiteral("notifications"));
}

FallbackNotifications::FallbackNotifications(NotificationScheduler *primary, NotificationScheduler *fallback, QObject *parent)
    : NotificationScheduler(parent)
    , m_primary(primary)
    , m_fallback(fallback)
{
    connect(primary, &NotificationScheduler::opened, this, &NotificationScheduler::opened);
    connect(fallback, &NotificationScheduler::opened, this, &NotificationScheduler::opened);
}
