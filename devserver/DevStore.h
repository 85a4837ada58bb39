#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <condition_variable>
#include <mutex>
#include <thread>

// A lock taken in the order it was asked for (and again by its holder): a
// long series of short transactions, such as the reminder sender's, cannot
// keep a request waiting behind it.
class FairLock
{
public:
    void lock();
    void unlock();

private:
    std::mutex m_mutex;
    std::condition_variable m_turn;
    quint64 m_next = 0, m_serving = 0;
    std::thread::id m_owner;
    int m_depth = 0;
};

// The service's SQLite file. Handlers run on several worker threads and a Qt
// connection belongs to the thread that opened it, so each thread gets its own
// connection; one lock serialises the work so transactions never collide.
class DevStore
{
public:
    explicit DevStore(const QString &path);
    ~DevStore();
    DevStore(const DevStore &) = delete;
    DevStore &operator=(const DevStore &) = delete;

    // Runs fn(db) alone, inside one transaction: committed when fn returns,
    // rolled back when it throws.
    template <typename F>
    auto transaction(F &&fn) -> decltype(fn(std::declval<QSqlDatabase &>()))
    {
        std::lock_guard lock(m_mutex);
        QSqlDatabase db = connection();
        begin(db);
        try {
            if constexpr (std::is_void_v<decltype(fn(db))>) {
                fn(db);
                commit(db);
            } else {
                auto result = fn(db);
                commit(db);
                return result;
            }
        } catch (...) {
            db.rollback();
            throw;
        }
    }

private:
    QSqlDatabase connection();
    static void begin(QSqlDatabase &db);
    static void commit(QSqlDatabase &db);
    void createSchema();

    QString m_path;
    QString m_prefix;
    FairLock m_mutex;
};

// One statement with bound values only; throws on failure.
QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {});
