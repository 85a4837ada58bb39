#include "TokenStore.h"

#include "Await.h"
#include "Error.h"
#include "KeyValueStore.h"
#include "Logging.h"
#include "SecretStore.h"

namespace {
const QString kTokenKey = QStringLiteral("token");
} // namespace

// Passes the secret store's turn on when it goes.
class TokenStore::HeldTurn
{
public:
    explicit HeldTurn(TokenStore *store) : m_store(store) {}
    HeldTurn(const HeldTurn &) = delete;
    HeldTurn &operator=(const HeldTurn &) = delete;
    ~HeldTurn() { m_store->passTurn(); }

private:
    TokenStore *m_store;
};

// Awaiting it waits for the secret store's turn and gives the held turn.
class TokenStore::Turn
{
public:
    explicit Turn(TokenStore *store) : m_store(store) {}
    bool await_ready()
    {
        if (m_store->m_busy)
            return false;
        m_store->m_busy = true;
        return true;
    }
    void await_suspend(std::coroutine_handle<> waiter) { m_store->m_waiters.push_back(waiter); }
    HeldTurn await_resume() { return HeldTurn(m_store); }

private:
    TokenStore *m_store;
};

TokenStore::TokenStore(KeyValueStore &file, SecretStore &secrets, QObject *parent)
    : QObject(parent)
    , m_file(file)
    , m_secrets(secrets)
{
}

TokenStore::Turn TokenStore::nextTurn() { return Turn(this); }

void TokenStore::passTurn()
{
    if (m_waiters.empty()) {
        m_busy = false;
        return;
    }
    // The turn stays taken and goes to the next waiter, resumed from the event
    // loop rather than inside the call that just finished.
    const std::coroutine_handle<> next = m_waiters.front();
    m_waiters.pop_front();
    QMetaObject::invokeMethod(this, [next] { next.resume(); }, Qt::QueuedConnection);
}

void TokenStore::warnNoSecretStore(const Error &reason)
{
    if (m_warned)
        return;
    m_warned = true;
    qCWarning(lcStore).noquote() << QStringLiteral("系统安全存储不可用（%1），会话令牌保存在仅本用户可读的文件 %2 中")
                                        .arg(reason.textForm(), m_file.filePath());
}

QCoro::Task<std::optional<QString>> TokenStore::read()
{
    // A token in the file is the newest one.
    if (const auto inFile = m_file.read(kTokenKey))
        co_return inFile;
    const HeldTurn turn = co_await nextTurn();
    const Outcome<std::optional<QString>> stored = co_await attempt(m_secrets.read(kTokenKey));
    if (stored.error)
        warnNoSecretStore(*stored.error);
    co_return stored.value.value_or(std::nullopt);
}

QCoro::Task<> TokenStore::moveToSecretStore()
{
    const HeldTurn turn = co_await nextTurn();
    // Read once the turn is ours: a logout or a new sign-in before it has
    // already changed the file.
    const auto inFile = m_file.read(kTokenKey);
    if (!inFile)
        co_return;
    if (const Outcome<void> moved = co_await attempt(m_secrets.write(kTokenKey, *inFile)); moved.error) {
        warnNoSecretStore(*moved.error);
        co_return;
    }
    if (m_file.read(kTokenKey) == inFile) {
        m_file.remove(kTokenKey);
        qCDebug(lcStore).noquote() << "会话令牌已移入系统安全存储";
    }
}

QCoro::Task<> TokenStore::write(QString text)
{
    const HeldTurn turn = co_await nextTurn();
    if (const Outcome<void> written = co_await attempt(m_secrets.write(kTokenKey, text)); written.error) {
        warnNoSecretStore(*written.error);
        m_file.write(kTokenKey, text);
        co_return;
    }
    if (m_file.read(kTokenKey))
        m_file.remove(kTokenKey);
}

QCoro::Task<> TokenStore::remove()
{
    m_file.remove(kTokenKey);
    const HeldTurn turn = co_await nextTurn();
    if (const Outcome<void> removed = co_await attempt(m_secrets.remove(kTokenKey)); removed.error)
        warnNoSecretStore(*removed.error);
}
