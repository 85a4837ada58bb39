#include "SecretStore.h"

#include "Error.h"
#include "Logging.h"
#include "SecretServiceRead.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {
SecretStore *g_shared = nullptr;

using JobPtr = std::unique_ptr<QKeychain::Job, void (*)(QKeychain::Job *)>;

template<typename T>
std::unique_ptr<T, void (*)(QKeychain::Job *)> makeJob(const QString &service, const QString &key)
{
    auto *job = new T(service);
    job->setAutoDelete(false);
    // Never the plain-text fallback of the library: the app decides where a
    // secret goes when no store is reachable.
    job->setInsecureFallback(false);
    job->setKey(key);
    return {job, [](QKeychain::Job *j) { j->deleteLater(); }};
}

// Starts the job and waits for it; the job may finish before the first wait.
QCoro::Task<> run(QKeychain::Job *job)
{
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, job, [&finished] { finished = true; });
    job->start();
    if (!finished)
        co_await qCoro(job, &QKeychain::Job::finished);
}

[[noreturn]] void fail(const QKeychain::Job &job)
{
    QString reason = job.errorString();
    if (reason.isEmpty())
        reason = QStringLiteral("secret store error %1").arg(int(job.error()));
    throw Error(Error::Kind::Other, reason);
}
} // namespace

SecretStore &SecretStore::shared()
{
    if (g_shared)
        return *g_shared;
    static KeychainSecretStore store;
    return store;
}

void SecretStore::setShared(SecretStore *store) { g_shared = store; }

KeychainSecretStore::KeychainSecretStore(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key)
{
#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
    // The usual case, an unlocked keyring, without loading libsecret and GLib;
    // anything else (none there, locked, no answer) goes through QtKeychain.
    if (SecretServiceRead::usedByKeychain()) {
        if (std::optional<QString> text = co_await SecretServiceRead::readText(m_service, key))
            co_return text;
    }
#endif
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        fail(*job);
    co_return job->textData();
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        fail(*job);
}

QCoro::Task<> KeychainSecretStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail(*job);
}
