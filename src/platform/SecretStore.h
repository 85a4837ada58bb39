#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// The platform's store for secrets: text values under text keys, kept out of
// the app's files. A call that cannot reach the store raises Error(Other)
// with the store's own reason.
class SecretStore
{
public:
    virtual ~SecretStore() = default;
    // The value, or nothing when there is no entry.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing an entry that does not exist succeeds.
    virtual QCoro::Task<> remove(QString key) = 0;

    // The app's store (QtKeychain); replaceable in tests.
    static SecretStore &shared();
    static void setShared(SecretStore *store);
};

// QtKeychain: Secret Service on Linux (gnome-keyring, KWallet), Keystore on
// Android, Keychain on iOS and macOS. Entries live under the service "Vantelo".
class KeychainSecretStore : public SecretStore
{
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("Vantelo"));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};
