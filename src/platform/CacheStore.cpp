#include "CacheStore.h"

#include "Error.h"
#include "LogMask.h"
#include "Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The layout of the file; a file of another layout is started afresh.
constexpr int kLayout = 1;

const char *const kCreate[] = {
    "CREATE TABLE answers (key TEXT PRIMARY KEY, kind TEXT NOT NULL, body TEXT NOT NULL, stored_at INTEGER NOT NULL)",
    "CREATE INDEX answers_by_kind ON answers (kind, stored_at)",
};

QByteArray native(const QString &path) { return QFile::encodeName(path); }

QString reasonOfErrno() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Ours and writable by no one else.
bool isOwnAndPrivate(const struct stat &st)
{
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Moves the entry at `path` aside as PATH.unsafe (PATH.unsafe-2 … when that
// is taken): the entry itself, never what a link there points at. Empty when
// it could not be moved.
QString moveAside(const QString &path)
{
    for (int n = 1; n <= 20; ++n) {
        const QString to = path + (n == 1 ? QStringLiteral(".unsafe") : QStringLiteral(".unsafe-%1").arg(n));
        struct stat taken {};
        if (::lstat(native(to).constData(), &taken) == 0)
            continue;
        if (::rename(native(path).constData(), native(to).constData()) == 0)
            return to;
        break;
    }
    return {};
}

// Moves aside a file SQLite keeps beside the cache (its journal, its WAL)
// unless it is a private regular file of ours: SQLite would follow a link there.
void checkCompanion(const QString &path)
{
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0 || (S_ISREG(st.st_mode) && isOwnAndPrivate(st)))
        return;
    const QString aside = moveAside(path);
    if (aside.isEmpty())
        ::unlink(native(path).constData());
    qCWarning(lcStore).noquote() << QStringLiteral("读缓存旁的文件不是本用户的普通文件，已移开: %1").arg(path);
}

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
        if (!CacheStore::makePrivateFolder(QFileInfo(path).absolutePath(), why))
            return false;
        for (const char *suffix : {"-wal", "-shm", "-journal"})
            checkCompanion(path + QLatin1String(suffix));
        // The file as SQLite will find it, opened without following a link
        // and private before SQLite writes a byte (the journal files take its
        // mode). Held open until SQLite has opened the path, so that what it
        // opened can be compared with what was checked.
        const int fd = openOwnFile(why);
        if (fd < 0)
            return false;
        struct stat checked {};
        ::fstat(fd, &checked);
        const auto closeFd = qScopeGuard([fd] { ::close(fd); });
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
        struct stat now {};
        if (::lstat(native(path).constData(), &now) != 0 || now.st_dev != checked.st_dev || now.st_ino != checked.st_ino) {
            *why = QStringLiteral("the file changed while it was opened");
            close();
            return false;
        }
        if (!prepare(why)) {
            close();
            return false;
        }
        return true;
    }

    // Opens (or creates) the cache file itself. A link there, or anything
    // that is not a regular file of ours that no one else may write, is
    // moved aside first.
    int openOwnFile(QString *why)
    {
        for (int tries = 0; tries < 2; ++tries) {
            const int fd = ::open(native(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
            struct stat st {};
            if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && isOwnAndPrivate(st)) {
                if (::fchmod(fd, 0600) != 0) {
                    *why = reasonOfErrno();
                    ::close(fd);
                    return -1;
                }
                return fd;
            }
            const int openError = fd < 0 ? errno : 0;
            if (fd >= 0)
                ::close(fd);
            // ELOOP: a link; EISDIR, ENXIO: a folder, a socket. Anything else
            // (no space, no permission) is no reason to move the file.
            if (fd < 0 && openError != ELOOP && openError != EISDIR && openError != ENXIO) {
                *why = QString::fromLocal8Bit(std::strerror(openError));
                return -1;
            }
            const QString aside = moveAside(path);
            qCWarning(lcStore).noquote() << QStringLiteral("读缓存文件不是本用户的普通文件，已移到 %1，重新开始: %2")
                                                .arg(aside.isEmpty() ? QStringLiteral("（无法移开）") : aside, path);
            if (aside.isEmpty()) {
                *why = QStringLiteral("cannot move aside ") + path;
                return -1;
            }
            // Its journals go with it: SQLite would play them into the new file.
            for (const char *suffix : {"-wal", "-shm", "-journal"}) {
                const QString companion = path + QLatin1String(suffix);
                struct stat there {};
                if (::lstat(native(companion).constData(), &there) == 0 && moveAside(companion).isEmpty())
                    ::unlink(native(companion).constData());
            }
        }
        *why = QStringLiteral("cannot create ") + path;
        return -1;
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
        // Only JSON is kept, and only its secret fields are masked: the user's
        // own texts must read offline as they were written.
        QString masked;
        try {
            masked = jsonText(maskSecretFields(parseJson(body)));
        } catch (const Error &e) {
            qCDebug(lcStore).noquote() << QStringLiteral("答复不是 JSON，不保存: %1: ").arg(key) + e.textForm();
            return;
        }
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

bool CacheStore::isPrivateFolder(const QString &dir)
{
    struct stat st {};
    return ::lstat(native(dir).constData(), &st) == 0 && S_ISDIR(st.st_mode) && isOwnAndPrivate(st);
}

bool CacheStore::makePrivateFolder(const QString &dir, QString *why)
{
    QString reason;
    if (!why)
        why = &reason;
    const QString parent = QFileInfo(dir).absolutePath();
    if (!QDir().mkpath(parent)) {
        *why = QStringLiteral("cannot create ") + parent;
        return false;
    }
    struct stat st {};
    if (::lstat(native(dir).constData(), &st) == 0 && !(S_ISDIR(st.st_mode) && isOwnAndPrivate(st))) {
        // Someone else's folder, one others may write into, or a link: what
        // it holds may have been planted. Never read; moved aside whole.
        const QString aside = moveAside(dir);
        qCWarning(lcStore).noquote() << QStringLiteral("读缓存文件夹不是本用户私有的，已移到 %1，不再读取: %2")
                                            .arg(aside.isEmpty() ? QStringLiteral("（无法移开）") : aside, dir);
        if (aside.isEmpty()) {
            *why = QStringLiteral("cannot move aside ") + dir;
            return false;
        }
    }
    if (::mkdir(native(dir).constData(), 0700) != 0 && errno != EEXIST) {
        *why = reasonOfErrno();
        return false;
    }
    // What is there now, without following a link, is the folder to use.
    const int fd = ::open(native(dir).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *why = reasonOfErrno();
        return false;
    }
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || ::fchmod(fd, 0700) != 0) {
        *why = QStringLiteral("not a private folder: ") + dir;
        return false;
    }
    return true;
}
