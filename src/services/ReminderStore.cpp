/*
 * Keeps reminder events, the fired record and a few meta values in one SQLite file, reached
 * through a Qt SQL connection named per object. open tries openFile, which makes the private
 * folder and file, runs an integrity check and rebuilds the tables when user_version differs from
 * kLayout. If that fails, startAfresh moves the file aside and openFile is tried once more. The
 * methods that touch the file return early unless it is open. Events are kept as JSON text by id,
 * and writes compare that text with what is kept so unchanged input writes nothing; claim wraps
 * the fired insert and the caller's show in one transaction.
 */
#include "ReminderStore.h"

#include "Error.h"
#include "Json.h"
#include "ReminderPlan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <map>

#include <sys/stat.h>

namespace {
// The layout of the file; a file of another layout is started afresh.
constexpr int kLayout = 1;

// The fired key (event, rule order, occurrence day) lets the INSERT OR IGNORE in claim add at most
// one row per reminder; occurrence_day holds a Julian day number.
const char *const kCreate[] = {
    "CREATE TABLE IF NOT EXISTS events (id INTEGER PRIMARY KEY, data TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS fired (event_id INTEGER NOT NULL, rule_order INTEGER NOT NULL, occurrence_day INTEGER NOT NULL,"
    " due_at INTEGER NOT NULL, fired_at INTEGER NOT NULL, PRIMARY KEY (event_id, rule_order, occurrence_day))",
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
};

const QString kCheckedUntil = QStringLiteral("checked_until");
const QString kSyncedAt = QStringLiteral("synced_at");
const QString kSource = QStringLiteral("source");
const QString kOffline = QStringLiteral("offline");

bool isCorruption(const QSqlError &error)
{
    const int code = error.nativeErrorCode().toInt() & 0xFF;
    return code == 11 /* SQLITE_CORRUPT */ || code == 26 /* SQLITE_NOTADB */;
}

// What the schedule and the event's detail need of an event, in the event's own JSON shape.
QString storedText(const Event &e)
{
    // Absent optional fields are written as null. upsert and replaceAll compare this text with the
    // stored text, so the same event must give the same text for nothing to be written.
    Json j = e.toJson();
    j["category"] = e.category ? Json(*e.category) : Json(nullptr);
    j["description"] = ss(e.description);
    j["tag"] = ss(e.tag);
    j["createdAt"] = e.createdAt ? Json(ss(e.createdAt->toIso8601())) : Json(nullptr);
    return jsonText(j);
}

std::optional<std::pair<quint64, quint64>> identityOf(const QString &path)
{
    // Device and inode together tell one file from another that replaced it at the same path,
    // which isSameFile checks.
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return std::pair<quint64, quint64>(quint64(info.st_dev), quint64(info.st_ino));
}
} // namespace

ReminderStore::ReminderStore(QString path)
    : m_path(std::move(path))
    , m_connection(QStringLiteral("vantelo-reminders-%1").arg(quintptr(this), 0, 16))
{
}

ReminderStore::~ReminderStore() { close(); }

QString ReminderStore::directoryOf(const QString &dataDir) { return QDir(dataDir).filePath(QStringLiteral("reminders")); }

QString ReminderStore::pathOf(const QString &dataDir, qint64 userId)
{
    // For example, user 42 gives DATA/reminders/user-42.sqlite.
    return QDir(directoryOf(dataDir)).filePath(QStringLiteral("user-%1.sqlite").arg(userId));
}

bool ReminderStore::makeDirectory(const QString &dir, QString *why)
{
    if (!QDir().mkpath(dir)) {
        if (why)
            *why = QStringLiteral("cannot create ") + dir;
        return false;
    }
    // The mode is applied whether or not the folder already existed; the result is not checked.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

void ReminderStore::removeFiles(const QString &path)
{
    // The database, its rollback journal, the WAL and shared-memory files, and the aside copy made
    // by startAfresh; a failed removal is only logged.
    for (const QString &file : {path, path + QStringLiteral("-journal"), path + QStringLiteral("-wal"), path + QStringLiteral("-shm"),
                                path + QStringLiteral(".corrupt")}) {
        if (QFile::exists(file) && !QFile::remove(file))
            qCWarning(lcReminders).noquote() << "无法删除提醒文件: " + file;
    }
}

bool ReminderStore::open()
{
    // An open store is not checked again.
    if (m_open)
        return true;
    QString why;
    if (openFile(&why))
        return true;
    // Any failure, not only damage, moves the file aside, so the second attempt starts from an
    // empty file.
    startAfresh(why);
    if (openFile(&why))
        return true;
    qCWarning(lcReminders).noquote() << QStringLiteral("提醒文件无法打开: %1 (%2)").arg(m_path, why);
    return false;
}

bool ReminderStore::openFile(QString *why)
{
    // why must not be null; the branches below write through it unchecked.
    if (!makeDirectory(QFileInfo(m_path).absolutePath(), why))
        return false;
    // Private before SQLite writes a byte; its journal takes the file's mode.
    if (!QFile::exists(m_path)) {
        // Opening a missing file WriteOnly creates it empty, which SQLite takes as a new database.
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly)) {
            *why = file.errorString();
            return false;
        }
    }
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        // The handle lives in this block so that it is gone before later lookups by name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(m_path);
        // The other process may hold the file for the length of one notification.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open()) {
            *why = db.lastError().text();
            // The handle is dropped before removeDatabase, because Qt warns when a connection is
            // removed while a handle to it still exists.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connection);
            return false;
        }
    }
    m_open = true;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    // quick_check gives one row "ok" when the file is sound; otherwise the first row describes a
    // problem. close lets startAfresh rename the file.
    bool ok = q.exec(QStringLiteral("PRAGMA quick_check")) && q.next() && q.value(0).toString() == QLatin1String("ok");
    if (!ok) {
        *why = q.lastError().isValid() ? q.lastError().text() : QStringLiteral("quick_check: ") + q.value(0).toString();
        close();
        return false;
    }
    // A rollback journal: each write makes and removes FILE-journal beside the
    // file, which is how the other process notices a change without polling.
    ok = q.exec(QStringLiteral("PRAGMA journal_mode = DELETE")) && q.exec(QStringLiteral("BEGIN IMMEDIATE"));
    // A new file has user_version 0, so it takes the same drop-and-create path as a file of
    // another layout. The preceding BEGIN IMMEDIATE takes the write lock before the version is
    // read, so a second process waits and then sees the new layout.
    if (ok && q.exec(QStringLiteral("PRAGMA user_version")) && q.next() && q.value(0).toInt() != kLayout) {
        ok = q.exec(QStringLiteral("DROP TABLE IF EXISTS events")) && q.exec(QStringLiteral("DROP TABLE IF EXISTS fired"))
            && q.exec(QStringLiteral("DROP TABLE IF EXISTS meta"));
        for (const char *statement : kCreate)
            ok = ok && q.exec(QLatin1String(statement));
        ok = ok && q.exec(QStringLiteral("PRAGMA user_version = %1").arg(kLayout));
    }
    // Any failed step rolls back, closes and reports, and open then starts afresh.
    if (!ok || !q.exec(QStringLiteral("COMMIT"))) {
        *why = q.lastError().text();
        q.exec(QStringLiteral("ROLLBACK"));
        close();
        return false;
    }
    // If stat fails, the earlier identity (zero at first) is kept.
    if (const auto id = identityOf(m_path)) {
        m_device = id->first;
        m_inode = id->second;
    }
    // The -1 makes this call record a baseline only, so changedElsewhere reports changes made
    // after the open.
    m_dataVersion = -1;
    changedElsewhere();
    return true;
}

void ReminderStore::close()
{
    // Closing a store that was never opened only clears m_open; the destructor relies on this.
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
    m_open = false;
}

void ReminderStore::startAfresh(const QString &why)
{
    close();
    const QString aside = m_path + QStringLiteral(".corrupt");
    // The earlier aside copy is removed first, because QFile::rename does not overwrite an
    // existing file; if the rename still fails, the file is deleted.
    QFile::remove(aside);
    if (QFile::exists(m_path) && !QFile::rename(m_path, aside))
        QFile::remove(m_path);
    // This leaves no old journal beside the fresh file.
    QFile::remove(m_path + QStringLiteral("-journal"));
    qCWarning(lcReminders).noquote() << QStringLiteral("提醒文件无法读取，已移到 %1 并重新开始: %2").arg(aside, why);
}

bool ReminderStore::isSameFile() const
{
    const auto id = identityOf(m_path);
    // A missing file gives false.
    return id && id->first == m_device && id->second == m_inode;
}

bool ReminderStore::changedElsewhere()
{
    if (!m_open)
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // SQLite changes data_version only for commits made by other connections. A failed query
    // returns false and keeps the last version.
    if (!q.exec(QStringLiteral("PRAGMA data_version")) || !q.next())
        return false;
    const qint64 version = q.value(0).toLongLong();
    const bool changed = m_dataVersion >= 0 && version != m_dataVersion;
    m_dataVersion = version;
    return changed;
}

std::vector<Event> ReminderStore::events()
{
    std::vector<Event> events;
    if (!m_open)
        return events;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // A failed query returns an empty list, the same as having no events. A row that fails to
    // parse is skipped with a warning, and the other rows are still returned.
    if (!q.exec(QStringLiteral("SELECT id, data FROM events ORDER BY id"))) {
        qCWarning(lcReminders).noquote() << "提醒文件读取失败: " + q.lastError().text();
        return events;
    }
    while (q.next()) {
        try {
            events.push_back(Event::fromJson(parseJson(q.value(1).toString())));
        } catch (const Error &e) {
            qCWarning(lcReminders).noquote() << QStringLiteral("事件 %1 无法读取，不在本机提醒: %2").arg(q.value(0).toLongLong()).arg(e.textForm());
        }
    }
    return events;
}

std::optional<Event> ReminderStore::event(qint64 id)
{
    if (!m_open)
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT data FROM events WHERE id = ?"));
    q.addBindValue(id);
    // A missing row and unreadable JSON both give nullopt.
    if (!q.exec() || !q.next())
        return std::nullopt;
    try {
        return Event::fromJson(parseJson(q.value(0).toString()));
    } catch (const Error &) {
        return std::nullopt;
    }
}

bool ReminderStore::upsert(const std::vector<Event> &events)
{
    // Empty input returns false without touching the file.
    if (!m_open || events.empty())
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    // Read first: the usual page of events is the same as kept and writes nothing.
    std::vector<std::pair<qint64, QString>> changed;
    for (const Event &e : events) {
        const QString text = storedText(e);
        q.prepare(QStringLiteral("SELECT data FROM events WHERE id = ?"));
        q.addBindValue(e.id);
        // A failed read counts as a change.
        if (q.exec() && q.next() && q.value(0).toString() == text)
            continue;
        changed.emplace_back(e.id, text);
    }
    // finish releases the read statement before the write transaction begins.
    q.finish();
    if (changed.empty())
        return false;
    // All changed rows go in one transaction, and any failure rolls every one back. The result is
    // true only when something was written.
    bool ok = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
    for (const auto &[id, text] : changed) {
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO events (id, data) VALUES (?, ?)"));
        q.addBindValue(id);
        q.addBindValue(text);
        ok = ok && q.exec();
    }
    if (ok && q.exec(QStringLiteral("COMMIT")))
        return true;
    qCWarning(lcReminders).noquote() << "提醒文件写入失败: " + q.lastError().text();
    q.exec(QStringLiteral("ROLLBACK"));
    return false;
}

bool ReminderStore::remove(qint64 eventId)
{
    if (!m_open)
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM events WHERE id = ?"));
    q.addBindValue(eventId);
    // True only when a row was removed; an unknown id gives false.
    return q.exec() && q.numRowsAffected() > 0;
}

bool ReminderStore::replaceAll(const std::vector<Event> &events, qint64 syncedAt, const QString &source)
{
    if (!m_open)
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    std::map<qint64, QString> wanted;
    // With duplicate ids in the input, the last event wins.
    for (const Event &e : events)
        wanted[e.id] = storedText(e);
    std::map<qint64, QString> kept;
    // A failed read leaves kept empty, which counts as different unless no events are wanted.
    if (q.exec(QStringLiteral("SELECT id, data FROM events"))) {
        while (q.next())
            kept[q.value(0).toLongLong()] = q.value(1).toString();
    }
    q.finish();
    const bool same = kept == wanted;
    const SyncState state = syncState();
    // The same list again (the first page of a small account, read at every
    // visit of the list) writes nothing unless the last note is getting old.
    if (same && state.source == source && !state.offline && state.syncedAt && syncedAt - *state.syncedAt < 600)
        return false;
    // With the same events from the same source, not offline, 300 s after the last note, nothing
    // is written. At 700 s, or after a change of source or offline flag, only the meta rows are
    // rewritten.
    bool ok = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
    if (!same) {
        ok = ok && q.exec(QStringLiteral("DELETE FROM events"));
        for (const auto &[id, text] : wanted) {
            q.prepare(QStringLiteral("INSERT INTO events (id, data) VALUES (?, ?)"));
            q.addBindValue(id);
            q.addBindValue(text);
            ok = ok && q.exec();
        }
    }
    // Only the "server" source clears the offline flag; a cache write marks the store offline.
    const QString offline = source == QLatin1String("server") ? QStringLiteral("0") : QStringLiteral("1");
    for (const auto &[key, value] : {std::pair(kSyncedAt, QString::number(syncedAt)), std::pair(kSource, source), std::pair(kOffline, offline)}) {
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"));
        q.addBindValue(key);
        q.addBindValue(value);
        ok = ok && q.exec();
    }
    // The result tells whether the events changed, not whether meta was written.
    if (ok && q.exec(QStringLiteral("COMMIT")))
        return !same;
    qCWarning(lcReminders).noquote() << "提醒文件写入失败: " + q.lastError().text();
    q.exec(QStringLiteral("ROLLBACK"));
    return false;
}

std::optional<QString> ReminderStore::meta(const QString &key)
{
    if (!m_open)
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    q.addBindValue(key);
    if (q.exec() && q.next())
        return q.value(0).toString();
    return std::nullopt;
}

void ReminderStore::setMeta(const QString &key, const std::optional<QString> &value)
{
    if (!m_open)
        return;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // A nullopt value deletes the key.
    if (value) {
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"));
        q.addBindValue(key);
        q.addBindValue(*value);
    } else {
        q.prepare(QStringLiteral("DELETE FROM meta WHERE key = ?"));
        q.addBindValue(key);
    }
    if (!q.exec())
        qCWarning(lcReminders).noquote() << "提醒文件写入失败: " + q.lastError().text();
}

ReminderStore::SyncState ReminderStore::syncState()
{
    SyncState state;
    // A missing synced_at stays nullopt, a missing source is empty, and offline is true only for
    // "1".
    if (const auto at = meta(kSyncedAt))
        state.syncedAt = at->toLongLong();
    state.source = meta(kSource).value_or(QString());
    state.offline = meta(kOffline) == QStringLiteral("1");
    return state;
}

void ReminderStore::noteOffline(bool offline)
{
    // The flag is read first so an unchanged value writes nothing; a missing key counts as
    // different and is written.
    if (meta(kOffline) != (offline ? QStringLiteral("1") : QStringLiteral("0")))
        setMeta(kOffline, offline ? QStringLiteral("1") : QStringLiteral("0"));
}

std::optional<qint64> ReminderStore::checkedUntil()
{
    const auto value = meta(kCheckedUntil);
    // Text that is not a number reads as 0.
    return value ? std::optional(value->toLongLong()) : std::nullopt;
}

void ReminderStore::advanceCheckedUntil(qint64 moment)
{
    if (!m_open)
        return;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // One statement: the other process's later value is never moved back.
    q.prepare(QStringLiteral("INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value"
                             " WHERE CAST(meta.value AS INTEGER) < CAST(excluded.value AS INTEGER)"));
    q.addBindValue(kCheckedUntil);
    q.addBindValue(QString::number(moment));
    if (!q.exec())
        qCWarning(lcReminders).noquote() << "提醒文件写入失败: " + q.lastError().text();
}

// This write is unconditional and can move the moment back; the runner uses it on the first run
// and when the clock is set back.
void ReminderStore::setCheckedUntil(qint64 moment) { setMeta(kCheckedUntil, QString::number(moment)); }

ReminderStore::Claim ReminderStore::claim(qint64 eventId, int ruleOrder, const QDate &occurrence, qint64 moment,
                                          const std::function<bool()> &show)
{
    if (!m_open)
        return Claim::Failed;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // The write lock is taken before the insert, so a second process's claim waits up to the busy
    // timeout and then finds the row.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        qCWarning(lcReminders).noquote() << "提醒记录无法写入: " + q.lastError().text();
        return Claim::Failed;
    }
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO fired (event_id, rule_order, occurrence_day, due_at, fired_at)"
                             " VALUES (?, ?, ?, ?, strftime('%s', 'now'))"));
    q.addBindValue(eventId);
    q.addBindValue(ruleOrder);
    q.addBindValue(occurrence.toJulianDay());
    q.addBindValue(moment);
    if (!q.exec()) {
        qCWarning(lcReminders).noquote() << "提醒记录无法写入: " + q.lastError().text();
        q.exec(QStringLiteral("ROLLBACK"));
        return Claim::Failed;
    }
    // No row inserted means the key already exists: another pass or process has shown this
    // reminder.
    if (q.numRowsAffected() != 1) {
        q.exec(QStringLiteral("ROLLBACK"));
        return Claim::AlreadyShown;
    }
    // show runs while the write lock is held, so the other process's writes wait for it.
    if (!show()) {
        q.exec(QStringLiteral("ROLLBACK"));
        return Claim::NotShown;
    }
    // The notification is already out, so the result stays Shown even when the record is lost.
    if (!q.exec(QStringLiteral("COMMIT"))) {
        // Shown but not recorded: the one case that could show it twice; say so.
        qCWarning(lcReminders).noquote() << "提醒已显示但记录失败: " + q.lastError().text();
        q.exec(QStringLiteral("ROLLBACK"));
    }
    return Claim::Shown;
}

bool ReminderStore::wasFired(qint64 eventId, int ruleOrder, const QDate &occurrence)
{
    if (!m_open)
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT 1 FROM fired WHERE event_id = ? AND rule_order = ? AND occurrence_day = ?"));
    q.addBindValue(eventId);
    q.addBindValue(ruleOrder);
    // This is the same key that claim inserts.
    q.addBindValue(occurrence.toJulianDay());
    return q.exec() && q.next();
}

void ReminderStore::pruneFired(qint64 moment)
{
    if (!m_open)
        return;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // Rows due exactly at moment are kept.
    q.prepare(QStringLiteral("DELETE FROM fired WHERE due_at < ?"));
    q.addBindValue(moment);
    if (!q.exec())
        qCWarning(lcReminders).noquote() << "提醒文件写入失败: " + q.lastError().text();
}
