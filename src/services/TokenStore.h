#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <coroutine>
#include <deque>
#include <optional>

class Error;
class KeyValueStore;
class SecretStore;

// Where the session's token lives: the platform's secret store, or the
// private file (the key-value store) when no secret store can be reached. A
// token found in the file (a session saved by an older version, or while the
// store was unreachable) is the newest one: moveToSecretStore() moves it once
// the store answers.
//
// Calls to the secret store run one at a time, in the order asked: a write
// still under way must never land after a later removal (a logout).
class TokenStore : public QObject
{
    Q_OBJECT
public:
    TokenStore(KeyValueStore &file, SecretStore &secrets, QObject *parent = nullptr);

    // The stored token's text; none when neither place holds one.
    QCoro::Task<std::optional<QString>> read();
    // Into the secret store, else into the file.
    QCoro::Task<> write(QString text);
    // From both places.
    QCoro::Task<> remove();
    // Moves a token kept in the file into the secret store. Never raises.
    QCoro::Task<> moveToSecretStore();

private:
    // `const HeldTurn turn = co_await nextTurn();` holds the secret store's
    // turn until `turn` goes out of scope.
    class Turn;
    class HeldTurn;
    Turn nextTurn();
    void passTurn();
    void warnNoSecretStore(const Error &reason);

    KeyValueStore &m_file;
    SecretStore &m_secrets;
    bool m_warned = false;
    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};
