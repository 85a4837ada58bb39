#include "CacheStore.h"

#include "LogMask.h"
#include "Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// The layout of the file; a file of another layout is started afresh.
constexpr int kLayout = 1;

const char *const kCreate[] = {
    "CREATE TABLE answers (key TEXT PRIMARY KEY, kind TEXT NOT NULL, body TEXT NOT NULL, stored_at INTEGER NOT NULL)",
    "CREATE INDEX answers_by_kind ON answers (kind, stored_at)",
};

// SQLite's primary result codes for a file that is damaged or is no database.
bool isCorruption(const QSqlError &error)
{
    const int code = error.nativeErrorCode().toInt() & 0xFF;
    return code == 11 /* SQLITE_CORRUPT */ || code == 26 /* SQLITE_NOTADB */;
}
} // namespace

// Everything the store's thread knows. Queries live only inside one call, so
// that the connection can be closed between calls.
struct CacheStore::Db
{
    QString path;
    QString connection;
    bool open = false;
    bool unusable = false;  // could not even be started afresh: every request finds nothing
    QString brokenBecause;  // a statement found the file damaged: start afresh after the call

    QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }

    bool ensureOpen()
    {
        if (open)
            return true;
        if (unusable)
            return false;
        QString why;
        if (openFile(&why))
            return true;
        startAfresh(why);
        if (openFile(&why))
            return true;
        qCWarning(lcStore).noquote() << QStringLiteral("读缓存无法打开，本次运行不再使用: %1 (%2)").arg(path, why);
        unusable = true;
        return false;
    }

    bool openFile(QString *why)
    {
        const QFileInfo info(path);
        const QString dir = info.absolutePath();
        if (!QDir().mkpath(dir)) {
            *why = QStringLiteral("cannot create ") + dir;
            return false;
        }
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Private before SQLite writes a byte; the journal files take this mode.
        if (!info.exists()) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly)) {
                *why = file.errorString();
                return false;
            }
        }
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(path);
            if (!db.open()) {
                *why = db.lastError().text();
                db = QSqlDatabase();
                close();
                return false;
            }
        }
        open = true;
        if (!prepare(why)) {
            close();
            return false;
        }
        return true;
    }

    // Checks the file and brings its layout up to date.
    bool prepare(QString *why)
    {
        QSqlDatabase d = db();
        QSqlQuery q(d);
        // A damaged page is found here, before any answer is read from it.
        if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next() || q.value(0).toString() != QLatin1String("ok")) {
            *why = q.lastError().isValid() ? q.lastError().text() : QStringLiteral("quick_check: ") + q.value(0).toString();
            return false;
        }
        if (!q.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !q.exec(QStringLiteral("PRAGMA synchronous = NORMAL"))
            || !q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
            *why = q.lastError().text();
            return false;
        }
        if (q.value(0).toInt() == kLayout)
            return true;
        d.transaction();
        bool ok = q.exec(QStringLiteral("DROP TABLE IF EXISTS answers"));
        for (const char *statement : kCreate)
            ok = ok && q.exec(QLatin1String(statement));
        ok = ok && q.exec(QStringLiteral("PRAGMA user_version = %1").arg(kLayout));
        if (!ok) {
            *why = q.lastError().text();
            d.rollback();
            return false;
        }
        d.commit();
        return true;
    }

    void close()
    {
        if (QSqlDatabase::contains(connection)) {
            db().close();
            QSqlDatabase::removeDatabase(connection);
        }
        open = false;
    }

    void startAfresh(const QString &why)
    {
        close();
        const QString aside = path + QStringLiteral(".corrupt");
        QFile::remove(aside);
        if (QFile::exists(path) && !QFile::rename(path, aside))
            QFile::remove(path);
        for (const char *suffix : {"-wal", "-shm", "-journal"})
            QFile::remove(path + QLatin1String(suffix));
        qCInfo(lcStore).noquote() << QStringLiteral("读缓存文件无法读取，已移到 %1 并重新开始: %2").arg(aside, why);
    }

    bool run(QSqlQuery &q)
    {
        if (q.exec())
            return true;
        const QSqlError error = q.lastError();
        qCDebug(lcStore).noquote() << "读缓存语句失败: " + error.text();
        if (isCorruption(error))
            brokenBecause = error.text();
        return false;
    }

    // After a call, once its queries are gone.
    void settle()
    {
        if (brokenBecause.isEmpty())
            return;
        startAfresh(brokenBecause);
        brokenBecause.clear();
    }

    std::optional<Entry> get(const QString &key)
    {
        if (!ensureOpen())
            return std::nullopt;
        std::optional<Entry> entry;
        {
            QSqlQuery q(db());
            q.prepare(QStringLiteral("SELECT body, stored_at FROM answers WHERE key = ?"));
            q.addBindValue(key);
            if (run(q) && q.next())
                entry = Entry{q.value(0).toString(), q.value(1).toLongLong()};
        }
        settle();
        return entry;
    }

    void put(const QString &key, const QString &kind, const QString &body, qint64 storedAt, int keep)
    {
        if (!ensureOpen())
            return;
        const QString masked = maskSecrets(body);
        {
            QSqlDatabase d = db();
            d.transaction();
            QSqlQuery q(d);
            q.prepare(QStringLiteral("INSERT OR REPLACE INTO answers (key, kind, body, stored_at) VALUES (?, ?, ?, ?)"));
            q.addBindValue(key);
            q.addBindValue(kind);
            q.addBindValue(masked);
            q.addBindValue(storedAt);
            bool ok = run(q);
            if (ok) {
                // The newest `keep` of the kind stay; a replaced answer counts as new.
                q.prepare(QStringLiteral("DELETE FROM answers WHERE kind = ? AND key NOT IN "
                                         "(SELECT key FROM answers WHERE kind = ? ORDER BY stored_at DESC, rowid DESC LIMIT ?)"));
                q.addBindValue(kind);
                q.addBindValue(kind);
                q.addBindValue(keep);
                ok = run(q);
            }
            if (ok)
                d.commit();
            else
                d.rollback();
        }
        settle();
    }

    void remove(const QStringList &keys, const QStringList &kinds)
    {
        if (!ensureOpen())
            return;
        {
            QSqlDatabase d = db();
            d.transaction();
            QSqlQuery q(d);
            bool ok = true;
            for (const QString &key : keys) {
                q.prepare(QStringLiteral("DELETE FROM answers WHERE key = ?"));
                q.addBindValue(key);
                ok = ok && run(q);
            }
            for (const QString &kind : kinds) {
                q.prepare(QStringLiteral("DELETE FROM answers WHERE kind = ?"));
                q.addBindValue(kind);
                ok = ok && run(q);
            }
            if (ok)
                d.commit();
            else
                d.rollback();
        }
        settle();
    }
};

template<typename Job>
void CacheStore::post(Job job)
{
    QMetaObject::invokeMethod(m_context, [db = m_db, job = std::move(job)]() mutable { job(*db); }, Qt::QueuedConnection);
}

CacheStore::CacheStore(QString path)
    : m_path(std::move(path))
    , m_db(std::make_shared<Db>())
{
    m_db->path = m_path;
    m_db->connection = QStringLiteral("vantelo-cache-%1").arg(quintptr(m_db.get()), 0, 16);
    m_thread.setObjectName(QStringLiteral("vantelo-cache"));
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start(QThread::LowPriority);
}

CacheStore::~CacheStore()
{
    // The last job: everything asked before it has run when the thread ends.
    post([](Db &db) {
        db.close();
        QThread::currentThread()->quit();
    });
    m_thread.wait();
    delete m_context;
}

QFuture<std::optional<CacheStore::Entry>> CacheStore::get(QString key)
{
    auto promise = std::make_shared<QPromise<std::optional<Entry>>>();
    promise->start();
    QFuture<std::optional<Entry>> future = promise->future();
    post([promise, key](Db &db) {
        promise->addResult(db.get(key));
        promise->finish();
    });
    return future;
}

void CacheStore::put(QString key, QString kind, QString body, qint64 storedAtMicros, int keep)
{
    post([key, kind, body, storedAtMicros, keep](Db &db) { db.put(key, kind, body, storedAtMicros, keep); });
}

void CacheStore::remove(QStringList keys, QStringList kinds)
{
    post([keys, kinds](Db &db) { db.remove(keys, kinds); });
}

QFuture<void> CacheStore::flush()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    post([promise](Db &) { promise->finish(); });
    return future;
}

QStringList CacheStore::filesOf(const QString &path)
{
    return {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm"), path + QStringLiteral("-journal"),
            path + QStringLiteral(".corrupt")};
}
