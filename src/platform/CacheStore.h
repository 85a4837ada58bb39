#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>
#include <optional>

class QObject;

// Answers kept on the device: one SQLite file through Qt SQL, worked on by a
// thread of its own, so that opening, checking and writing the file never
// hold up the interface thread. Requests run one after another, in the order
// they were made; nothing is opened before the first one.
//
// - The file is created 0600 in a 0700 directory; SQLite gives its journal
//   files the same mode.
// - Nothing is read that another user could have written: a folder that is
//   not the user's own or that others may write into, and a link, or anything
//   else that is not a regular file of the user, at the file's place or its
//   journals', is moved aside (the entry itself, never a link's target) and
//   the cache starts afresh.
// - A file that cannot be opened or read (not a database, corrupt, another
//   layout) is moved aside as FILE.corrupt and started afresh, with a log
//   line; a request meanwhile finds nothing, and nothing raises.
// - Bodies are JSON, written with their secret fields masked
//   (maskSecretFields): the file never holds a token or a password, and the
//   user's own texts stay as they were. A body that is not JSON is not kept.
class CacheStore
{
public:
    struct Entry
    {
        QString body;
        qint64 storedAtMicros = 0; // since the epoch
    };

    explicit CacheStore(QString path);
    // Runs what was asked before, closes the file and ends the thread.
    ~CacheStore();
    CacheStore(const CacheStore &) = delete;
    CacheStore &operator=(const CacheStore &) = delete;

    const QString &path() const { return m_path; }

    QFuture<std::optional<Entry>> get(QString key);
    // Keeps body under key in place of an older one, then drops the oldest
    // entries of the key's kind beyond `keep`.
    void put(QString key, QString kind, QString body, qint64 storedAtMicros, int keep);
    // Drops the entries of these keys and every entry of these kinds.
    void remove(QStringList keys, QStringList kinds);
    // Completes once every request made before it has run.
    QFuture<void> flush();

    // The file and what SQLite and this store keep beside it.
    static QStringList filesOf(const QString &path);

    // Whether `dir` is a folder (not a link) of this user that no one else may write into.
    static bool isPrivateFolder(const QString &dir);
    // Makes `dir` such a folder, mode 0700, moving aside whatever else is
    // there. False, with the reason, when it cannot.
    static bool makePrivateFolder(const QString &dir, QString *why = nullptr);

private:
    struct Db;
    template<typename Job>
    void post(Job job);

    QString m_path;
    std::shared_ptr<Db> m_db; // touched on the store's thread only
    QThread m_thread;
    QObject *m_context = nullptr; // lives on m_thread; jobs run in its queue
};
