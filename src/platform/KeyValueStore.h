#pragma once

#include <QString>

#include <memory>
#include <optional>

class QSettings;

// Persistent text values under text keys (QSettings, INI file "vantelo.ini"
// in the data directory, created with mode 0600). A failed write or removal
// raises Error(Other) to the caller.
class KeyValueStore
{
public:
    explicit KeyValueStore(const QString &filePath);
    ~KeyValueStore();

    std::optional<QString> read(const QString &key) const;
    void write(const QString &key, const QString &value);
    void remove(const QString &key);

    QString filePath() const { return m_path; }

    // The app's store in AppConfig::dataDir(); replaceable in tests.
    static KeyValueStore &shared();
    static void setShared(KeyValueStore *store);

private:
    void sync();

    QString m_path;
    std::unique_ptr<QSettings> m_settings;
};
