/*
 * Opens the service's SQLite file with one connection per thread and builds or upgrades its
 * schema. Each connection's name joins a prefix unique to this store with the thread's id, and the
 * thread-local list closes that thread's connections when the thread ends. FairLock lets waiters
 * in by ticket, in the order they asked, and lets its holder enter again. The constructor creates
 * the file with owner-only permissions, then runs every schema statement in one transaction. run()
 * is the one path for statements: any prepare or exec failure becomes std::runtime_error, which
 * makes transaction() roll back.
 */
#include "DevStore.h"

#include <QFile>
#include <QSqlError>
#include <QUuid>

#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {
// The connections a thread opened, closed when it ends.
struct ThreadConnections
{
    // Names of connections this thread opened, from any DevStore in the process; the destructor
    // closes and removes each one.
    std::vector<QString> names;
    // Runs when the owning thread exits, because t_connections is thread_local.
    ~ThreadConnections()
    {
        for (const QString &name : names) {
            {
                // Fetched with open=false and dropped in its own scope before removeDatabase,
                // since Qt keeps a connection and warns while a QSqlDatabase handle to it is still
                // alive.
                QSqlDatabase db = QSqlDatabase::database(name, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
    }
};
// One list per thread, so a worker's connections are released by that worker and by no other
// thread.
thread_local ThreadConnections t_connections;

// Text form of the current thread's id; appended to the store prefix, it gives each thread its own
// connection name.
QString threadTag()
{
    std::ostringstream out;
    out << std::this_thread::get_id();
    return QString::fromStdString(out.str());
}

// Every table uses IF NOT EXISTS, so running this on an existing file changes nothing. Columns
// that older files lack are added separately in createSchema.
const char *const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS users (id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT UNIQUE NOT NULL,"
    " phone TEXT UNIQUE, email TEXT, password TEXT NOT NULL, is_vip INTEGER NOT NULL DEFAULT 0, vip_expire INTEGER,"
    " sms INTEGER NOT NULL DEFAULT 0, minutes INTEGER NOT NULL DEFAULT 0, created_at INTEGER, updated_at INTEGER)",
    // A signed-in device: tokens name their session, so a password change can end the others.
    "CREATE TABLE IF NOT EXISTS sessions (id TEXT PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " created_at INTEGER NOT NULL, revoked INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS sms_codes (phone TEXT NOT NULL, code TEXT NOT NULL, sent_at INTEGER NOT NULL,"
    " used INTEGER NOT NULL DEFAULT 0, failures INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS events (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL"
    " REFERENCES users(id) ON DELETE CASCADE, data TEXT NOT NULL, created_at INTEGER, updated_at INTEGER)",
    "CREATE TABLE IF NOT EXISTS reminder_records (id INTEGER PRIMARY KEY AUTOINCREMENT, event_id INTEGER NOT NULL"
    " REFERENCES events(id) ON DELETE CASCADE, data TEXT NOT NULL, rule_order INTEGER, channel TEXT, due_at INTEGER)",
    "CREATE TABLE IF NOT EXISTS usage (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL"
    " REFERENCES users(id) ON DELETE CASCADE, type TEXT NOT NULL, data TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS recharge (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL"
    " REFERENCES users(id) ON DELETE CASCADE, type TEXT NOT NULL, data TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS feedback (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL"
    " REFERENCES users(id) ON DELETE CASCADE, type TEXT, content TEXT, contact TEXT, created_at INTEGER)",
    "CREATE TABLE IF NOT EXISTS orders (order_no TEXT PRIMARY KEY, user_id INTEGER NOT NULL"
    " REFERENCES users(id) ON DELETE CASCADE, product_id TEXT NOT NULL, status TEXT NOT NULL, created_at INTEGER,"
    " trade_no TEXT, paid_at INTEGER, opened_at INTEGER)",
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT)",
};
} // namespace

// Ticket lock. Each new caller takes the next ticket and waits until m_serving reaches it. With
// tickets 4, 5 and 6 waiting, 5 always enters before 6, whatever order the wakeups arrive in. A
// thread that already owns the lock only raises the depth and takes no ticket.
void FairLock::lock()
{
    std::unique_lock lock(m_mutex);
    const auto self = std::this_thread::get_id();
    if (m_owner == self) {
        ++m_depth;
        return;
    }
    const quint64 ticket = m_next++;
    // Every waiter wakes on notify_all and checks its own ticket; only the one whose ticket is
    // being served proceeds.
    m_turn.wait(lock, [&] { return m_serving == ticket; });
    m_owner = self;
    m_depth = 1;
}

// Only the holder's last unlock passes the lock on. After two lock() calls the depth is 2, and the
// first unlock leaves the thread still owning it.
void FairLock::unlock()
{
    std::lock_guard lock(m_mutex);
    if (--m_depth > 0)
        return;
    // The owner is cleared so that this thread's next lock() takes a fresh ticket instead of
    // counting as re-entry.
    m_owner = {};
    ++m_serving;
    m_turn.notify_all();
}

// Values are bound in order to the positional ? placeholders. The returned query sits before its
// first row, so callers step it with next().
QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw std::runtime_error(q.lastError().text().toStdString());
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
    return q;
}

// The random UUID in the prefix keeps two stores in one process from sharing a connection name,
// even on the same thread.
DevStore::DevStore(const QString &path)
    : m_path(path)
    , m_prefix(QStringLiteral("devstore-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('-'))
{
    // Password hashes live here: the file is the owner's alone from its first byte
    // (SQLite gives its journal the same mode).
    QFile file(m_path);
    // The empty file is created only when it is absent. An existing file keeps its content and
    // only has its permissions narrowed.
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot create " + m_path.toStdString());
        file.close();
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    createSchema();
}

// Holding the lock makes sure no transaction is running. Only the calling thread's connection can
// be removed here; the other threads' connections are closed when those threads exit.
DevStore::~DevStore()
{
    std::lock_guard lock(m_mutex);
    const QString name = m_prefix + threadTag();
    auto &names = t_connections.names;
    const auto it = std::find(names.begin(), names.end(), name);
    if (it != names.end()) {
        names.erase(it);
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

QSqlDatabase DevStore::connection()
{
    const QString name = m_prefix + threadTag();
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(m_path);
    if (!db.open())
        throw std::runtime_error(db.lastError().text().toStdString());
    // Recorded so that the thread's exit closes and removes it.
    t_connections.names.push_back(name);
    run(db, QStringLiteral("PRAGMA foreign_keys = ON"));
    // A commit survives the service being killed (the log is written before the answer);
    // only a crash of the machine itself may lose the last ones.
    run(db, QStringLiteral("PRAGMA journal_mode = WAL"));
    run(db, QStringLiteral("PRAGMA synchronous = NORMAL"));
    return db;
}

// Failures become exceptions, so transaction() reaches its rollback path instead of running fn
// outside a transaction.
void DevStore::begin(QSqlDatabase &db)
{
    if (!db.transaction())
        throw std::runtime_error(db.lastError().text().toStdString());
}

void DevStore::commit(QSqlDatabase &db)
{
    if (!db.commit())
        throw std::runtime_error(db.lastError().text().toStdString());
}

// All tables, columns and indexes are created in one transaction, so an error in a CREATE
// statement leaves the file as it was and the constructor throws.
void DevStore::createSchema()
{
    transaction([](QSqlDatabase &db) {
        for (const char *sql : kSchema)
            run(db, QString::fromLatin1(sql));
        // Files made before these columns existed.
        const QStringList upgrades = {
            QStringLiteral("ALTER TABLE sms_codes ADD COLUMN failures INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE reminder_records ADD COLUMN rule_order INTEGER"),
            QStringLiteral("ALTER TABLE reminder_records ADD COLUMN channel TEXT"),
            QStringLiteral("ALTER TABLE reminder_records ADD COLUMN due_at INTEGER"),
            QStringLiteral("ALTER TABLE orders ADD COLUMN trade_no TEXT"),
            QStringLiteral("ALTER TABLE orders ADD COLUMN paid_at INTEGER"),
            QStringLiteral("ALTER TABLE orders ADD COLUMN opened_at INTEGER"),
        };
        // Each ALTER runs on a bare QSqlQuery instead of run(), so an expected failure neither
        // throws nor rolls back the schema transaction.
        for (const QString &sql : upgrades) {
            QSqlQuery q(db);
            q.exec(sql); // "duplicate column" on files that have it
        }
        // What the lists, the calendar and the reminder sender look up without reading
        // an event's JSON (EventIndex.h); added here to new files and old ones alike.
        for (const char *column : {"status TEXT", "category INTEGER", "title_key TEXT", "solar_year INTEGER", "solar_month INTEGER",
                                   "solar_day INTEGER", "lunar_year INTEGER", "lunar_month INTEGER", "lunar_day INTEGER", "repeat_type TEXT",
                                   "repeat_interval INTEGER", "next_day INTEGER", "next_from INTEGER", "remind_at INTEGER"}) {
            QSqlQuery q(db);
            // The events table in kSchema has none of these columns, so new files get them here
            // too; files that already have them fail quietly.
            q.exec(QStringLiteral("ALTER TABLE events ADD COLUMN ") + QLatin1String(column));
        }
        const char *const indexes[] = {
            // One record per rule, channel and moment, however often the sender looks.
            "CREATE UNIQUE INDEX IF NOT EXISTS reminder_once ON reminder_records (event_id, rule_order, channel, due_at)",
            // A page of the list in its order, and the account's count.
            "CREATE INDEX IF NOT EXISTS events_by_day ON events (user_id, status, next_day, id DESC)",
            "CREATE INDEX IF NOT EXISTS events_by_reminder ON events (remind_at)",
            "CREATE INDEX IF NOT EXISTS usage_by_user ON usage (user_id, type, id)",
            "CREATE INDEX IF NOT EXISTS recharge_by_user ON recharge (user_id, type, id)",
            "CREATE INDEX IF NOT EXISTS sms_codes_by_phone ON sms_codes (phone, sent_at)",
            "CREATE INDEX IF NOT EXISTS sessions_by_user ON sessions (user_id)",
        };
        // These go through run(): a failure throws and undoes the whole schema transaction.
        for (const char *sql : indexes)
            run(db, QString::fromLatin1(sql));
    });
}
