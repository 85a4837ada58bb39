/*
 * Reads one QtKeychain text straight from the Secret Service over D-Bus. ask() sends each call
 * asynchronously to the service object. readText() chains OpenSession, SearchItems and GetSecrets,
 * passing the session path from the first call into the last one. pathsOf() and secretOf() unpack
 * the replies' D-Bus arguments. Any failed step yields nothing, which sends the caller back to
 * QtKeychain. usedByKeychain() decides from the desktop environment variables whether this path
 * applies at all.
 */
#include "SecretServiceRead.h"

#include <QCoroSignal>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <memory>

namespace {
const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");

// One call; an error or no answer in time gives an empty list.
QCoro::Task<QList<QVariant>> ask(QDBusConnection bus, QString method, QList<QVariant> arguments, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kServicePath, kServiceInterface, method);
    call.setArguments(arguments);
    // The unique_ptr owns the watcher, so it is deleted when the coroutine ends, whether or not it
    // had to wait.
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(call, timeoutMs));
    if (!watcher->isFinished())
        co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher->reply();
    // An error reply and a timeout both give a message type other than ReplyMessage, so both
    // collapse into the empty list.
    co_return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments() : QList<QVariant>{};
}

QList<QDBusObjectPath> pathsOf(const QVariant &value)
{
    QList<QDBusObjectPath> paths;
    // A value that is not a D-Bus argument leaves the list empty, which readText treats as having
    // no unlocked item.
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> paths;
    return paths;
}

// GetSecrets' a{o(oayays)}: the value of `item`.
std::optional<QByteArray> secretOf(const QVariant &value, const QDBusObjectPath &item)
{
    if (!value.canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument map = value.value<QDBusArgument>();
    std::optional<QByteArray> found;
    map.beginMap();
    // Every entry is walked, not only up to the first match; if the same path appears twice, the
    // last entry's secret wins.
    while (!map.atEnd()) {
        QDBusObjectPath path, session;
        QByteArray parameters, secret;
        QString contentType;
        map.beginMapEntry();
        map >> path;
        map.beginStructure();
        // All four struct fields are read, the unused ones too, so the argument advances to the
        // next map entry.
        map >> session >> parameters >> secret >> contentType;
        map.endStructure();
        map.endMapEntry();
        if (path == item)
            found = secret;
    }
    map.endMap();
    return found;
}
} // namespace

namespace SecretServiceRead {

// Returns false when either variable contains KDE (in any case) or when KDE_FULL_SESSION holds any
// value. For example, XDG_CURRENT_DESKTOP=GNOME with no KDE_FULL_SESSION gives true.
bool usedByKeychain()
{
    // QtKeychain's own choice: KWallet wherever the session says KDE.
    for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"}) {
        if (qEnvironmentVariable(name).contains(QLatin1String("KDE"), Qt::CaseInsensitive))
            return false;
    }
    return qEnvironmentVariableIsEmpty("KDE_FULL_SESSION");
}

QCoro::Task<std::optional<QString>> readText(QString service, QString key, QDBusConnection bus, int timeoutMs)
{
    if (!bus.isConnected())
        co_return std::nullopt;
    // OpenSession takes the algorithm and an empty input variant. It answers with an output
    // variant and the session path, hence the check for exactly two values.
    const QList<QVariant> opened =
        co_await ask(bus, QStringLiteral("OpenSession"), {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))}, timeoutMs);
    if (opened.size() != 2)
        co_return std::nullopt;
    const QDBusObjectPath session = opened.at(1).value<QDBusObjectPath>();
    std::optional<QString> text;
    // QtKeychain's lookup: its schema's name is not matched, only these.
    static const QMetaType dictionary = qDBusRegisterMetaType<QMap<QString, QString>>(); // a{ss}
    Q_UNUSED(dictionary);
    const QMap<QString, QString> attributes{{QStringLiteral("user"), key}, {QStringLiteral("server"), service}};
    const QList<QVariant> found = co_await ask(bus, QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)}, timeoutMs);
    // Only the unlocked ones: the locked list is left to QtKeychain.
    const QList<QDBusObjectPath> unlocked = found.size() == 2 ? pathsOf(found.at(0)) : QList<QDBusObjectPath>{};
    if (!unlocked.isEmpty()) {
        // Only the first unlocked item is read; any further matches are ignored.
        const QList<QVariant> secrets = co_await ask(
            bus, QStringLiteral("GetSecrets"), {QVariant::fromValue(QList<QDBusObjectPath>{unlocked.first()}), QVariant::fromValue(session)},
            timeoutMs);
        if (!secrets.isEmpty()) {
            // If the reply lacks that item, text stays empty; the secret's bytes are decoded as
            // UTF-8.
            if (const auto secret = secretOf(secrets.first(), unlocked.first()))
                text = QString::fromUtf8(*secret);
        }
    }
    // The service would close it with the connection; no answer is needed.
    bus.send(QDBusMessage::createMethodCall(kService, session.path(), QStringLiteral("org.freedesktop.Secret.Session"),
                                           QStringLiteral("Close")));
    co_return text;
}

} // namespace SecretServiceRead
