/*
 * Sends desktop notifications through org.freedesktop.Notifications on D-Bus. isAvailable checks
 * that the bus is connected and that the service is running or can be activated. show escapes the
 * body for services that read markup, sends Notify, and records which event each returned id
 * belongs to. The first notification tied to an event connects the service's ActionInvoked and
 * NotificationClosed signals: actionInvoked emits opened for recorded ids, and closed forgets
 * them. The capability list is cached until a Notify call fails.
 */
#include "FreedesktopNotifications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <utility>

namespace {
Q_LOGGING_CATEGORY(lcNotify, "vantelo.notifications", QtInfoMsg)

// A service that does not answer in this time is taken as absent; the
// first call may start the service (D-Bus activation).
constexpr int kCallTimeoutMs = 5000;
const QString kIconResource = QStringLiteral(":/Vantelo/assets/logo.png");
} // namespace

FreedesktopNotifications::FreedesktopNotifications(QString iconPath, QObject *parent, QDBusConnection bus)
    : NotificationScheduler(parent)
    , m_bus(std::move(bus))
    , m_iconPath(std::move(iconPath))
{
}

bool FreedesktopNotifications::isAvailable()
{
    if (!m_bus.isConnected())
        return false;
    QDBusConnectionInterface *bus = m_bus.interface();
    if (!bus)
        return false;
    // A running service answers at once, without the second bus call.
    if (bus->isServiceRegistered(kService))
        return true;
    // Not running yet but started on the first call.
    const QDBusReply<QStringList> activatable = bus->call(QStringLiteral("ListActivatableNames"));
    // If the call itself fails, the reply is invalid and the service counts as unavailable.
    return activatable.isValid() && activatable.value().contains(kService);
}

QStringList FreedesktopNotifications::capabilities()
{
    // Only a successful answer is cached: after a failed call the next request asks the service
    // again.
    if (m_capabilities)
        return *m_capabilities;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities"));
    const QDBusReply<QStringList> reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
    // This call may block for up to kCallTimeoutMs, so the first show() can wait that long.
    if (!reply.isValid())
        return {};
    m_capabilities = reply.value();
    return *m_capabilities;
}

QString FreedesktopNotifications::iconPath()
{
    if (m_iconPath.isEmpty())
        return {};
    if (!QFileInfo::exists(m_iconPath)) {
        QDir().mkpath(QFileInfo(m_iconPath).absolutePath());
        // If the copy fails, the icon path is empty and Notify is sent without an icon.
        if (!QFile::copy(kIconResource, m_iconPath))
            return {};
        // Sets the mode explicitly: owner read-write, group and others read.
        QFile::setPermissions(m_iconPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    return QFileInfo(m_iconPath).absoluteFilePath();
}

bool FreedesktopNotifications::show(const DeviceNotification &notification)
{
    if (!m_bus.isConnected()) {
        qCDebug(lcNotify) << "no session bus:" << m_bus.lastError().message();
        return false;
    }
    QString body = notification.body;
    // A service that reads markup would take a "<" of a title for a tag.
    if (capabilities().contains(QLatin1String("body-markup")))
        body = body.toHtmlEscaped();
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // Notify's arguments in order: app name, replaces-id 0 (a new notification), icon, summary,
    // body, actions, hints, expire time -1 (the server's default). Only notifications tied to an
    // event carry actions, since only those can be opened.
    call << kAppName << uint(0) << iconPath() << notification.title << body
         << (notification.eventId != 0 ? kActions : QStringList()) << QVariantMap() << int(-1);
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // Once until it answers again: without a service every reminder would say it.
        if (!std::exchange(m_failing, true))
            qCWarning(lcNotify).noquote() << "桌面通知服务没有应答: " + reply.errorName() + QLatin1Char(' ') + reply.errorMessage();
        // Dropping the cache makes a restarted service be asked for its capabilities again.
        m_capabilities.reset();
        return false;
    }
    // Resets the flag so the next failure is logged again.
    m_failing = false;
    // The reply's first argument is the id the service gave the notification, the key later
    // signals use.
    const uint id = reply.arguments().constFirst().toUInt();
    if (notification.eventId != 0) {
        m_events.insert(id, notification.eventId);
        if (!m_listening) {
            // m_listening takes the first connect's result, so if it fails the next show() tries
            // again; the second connect's result is not kept.
            m_listening = m_bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                                        SLOT(actionInvoked(uint, QString)));
            m_bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this, SLOT(closed(uint, uint)));
        }
    }
    return true;
}

void FreedesktopNotifications::actionInvoked(uint id, const QString &action)
{
    const auto it = m_events.constFind(id);
    if (it == m_events.constEnd())
        return; // another program's notification
    // "default" is a click on the notification, "view" the 查看 button; other action keys are
    // ignored.
    if (action == QLatin1String("default") || action == QLatin1String("view"))
        emit opened(*it);
}

void FreedesktopNotifications::closed(uint id, uint reason)
{
    Q_UNUSED(reason);
    // Removing closed ids keeps m_events from growing with every notification.
    m_events.remove(id);
}
