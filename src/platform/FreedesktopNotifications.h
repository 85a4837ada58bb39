#pragma once

#include "NotificationScheduler.h"

#include <QDBusConnection>
#include <QHash>
#include <QStringList>

#include <optional>

// The desktop's notification service, org.freedesktop.Notifications on the
// session bus (Qt D-Bus): Notify with the app's icon and the action "查看",
// whose ActionInvoked reports the event. Made only when a reminder is due
// or the setting screen asks: connecting to the bus is never part of the
// app's start.
class FreedesktopNotifications : public NotificationScheduler
{
    Q_OBJECT
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString kAppName = QStringLiteral("Vantelo");
    // The action's key and label; "default" is a click on the notification itself.
    static inline const QStringList kActions{QStringLiteral("default"), QStringLiteral("查看"), QStringLiteral("view"),
                                             QStringLiteral("查看")};

    // `iconPath`: the app's icon as a file (written there when missing).
    explicit FreedesktopNotifications(QString iconPath, QObject *parent = nullptr,
                                      QDBusConnection bus = QDBusConnection::sessionBus());

    bool isAvailable() override;
    bool show(const DeviceNotification &notification) override;

private slots:
    // The service's signals (every notification's, this program's included).
    void actionInvoked(uint id, const QString &action);
    void closed(uint id, uint reason);

private:
    QStringList capabilities();
    QString iconPath();

    QDBusConnection m_bus;
    QString m_iconPath;
    std::optional<QStringList> m_capabilities;
    bool m_listening = false;
    bool m_failing = false;
    QHash<uint, qint64> m_events; // notification id → event
};
