/*
 * Keeps string values in an INI file through one QSettings, flushing each change to disk at once.
 * The constructor makes the directory and an empty file and narrows its permissions to owner read
 * and write before QSettings opens it. write and remove both flush through sync, which turns a
 * failed flush into an Error. shared() returns a test-installed store when one is set, else one
 * built on first use in the data directory.
 */
#include "KeyValueStore.h"

#include "AppConfig.h"
#include "Error.h"
#include "Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {
KeyValueStore *g_shared = nullptr;
}

KeyValueStore::KeyValueStore(const QString &filePath)
    : m_path(filePath)
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    // The file holds the session token: create it private before QSettings touches it.
    QFile file(filePath);
    // Created only when missing, so an existing file is never truncated.
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.close();
    // Only when they differ: a change of mode wakes whoever watches the file
    // (the reminder agent reads it afresh on each change).
    const QFileDevice::Permissions privateMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The current-user bits are masked off so only owner, group and other bits are compared: a
    // file at 0644 differs from owner read and write and is narrowed.
    const QFileDevice::Permissions mode = QFile::permissions(filePath)
                                          & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    if (mode != privateMode && !QFile::setPermissions(filePath, privateMode))
        qCWarning(lcStore) << "could not restrict the permissions of" << filePath;
    m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
}

KeyValueStore::~KeyValueStore() = default;

std::optional<QString> KeyValueStore::read(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    // A key never written gives an invalid variant, so absent and stored values stay apart.
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

void KeyValueStore::write(const QString &key, const QString &value)
{
    m_settings->setValue(key, value);
    sync();
}

void KeyValueStore::remove(const QString &key)
{
    m_settings->remove(key);
    sync();
}

void KeyValueStore::sync()
{
    // The throw comes after setValue or remove, so this QSettings already holds the change in
    // memory even when the flush failed.
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        throw Error(Error::Kind::Other, QStringLiteral("无法写入本地存储: ") + m_path);
}

KeyValueStore &KeyValueStore::shared()
{
    if (g_shared)
        return *g_shared;
    // Built on first call when nothing is installed; setShared(nullptr) goes back to it.
    static KeyValueStore store(QDir(AppConfig::dataDir()).filePath(QStringLiteral("vantelo.ini")));
    return store;
}

void KeyValueStore::setShared(KeyValueStore *store) { g_shared = store; }
