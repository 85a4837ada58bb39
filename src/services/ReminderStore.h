#pragma once

#include "Event.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The device reminders' own file, DATA/reminders/user-ID.sqlite (Qt SQL over
// SQLite), shared by the app and the reminder agent:
// - the events the schedule is made from (as last read from the service,
//   or, before the first read, from what the read cache kept);
// - the fired record: one row per reminder shown (event, rule order,
//   occurrence day), so that a restart, a second process or a clock change
//   never shows it twice;
// - how far reminders have been looked at ("checked until"), for the
//   catch-up of what fell due while nothing ran.
//
// Two processes may use it at once: every write is one transaction, SQLite's
// locks order them, and a process waits up to 10 s for the other's. The
// file is made 0600 in a 0700 folder; a damaged one is moved aside and
// started afresh with a warning. Calls run on the caller's thread: they are
// few and small (a page of events, one claimed reminder).
class ReminderStore
{
public:
    explicit ReminderStore(QString path);
    ~ReminderStore();
    ReminderStore(const ReminderStore &) = delete;
    ReminderStore &operator=(const ReminderStore &) = delete;

    static QString directoryOf(const QString &dataDir);
    // Makes the folder, private to the user (0700): the app, the agent and
    // its lock all start from it.
    static bool makeDirectory(const QString &dir, QString *why = nullptr);
    static QString pathOf(const QString &dataDir, qint64 userId);
    // The file and what SQLite keeps beside it, once closed everywhere.
    static void removeFiles(const QString &path);

    const QString &path() const { return m_path; }
    // Opens (creating) the file; false when even a fresh one cannot be made.
    bool open();
    bool isOpen() const { return m_open; }
    void close();
    // False once the file was removed or replaced since it was opened.
    bool isSameFile() const;
    // True when another connection (the other process) has written since the last call.
    bool changedElsewhere();

    // Events
    std::vector<Event> events();
    std::optional<Event> event(qint64 id);
    // True when anything changed (an event the same as kept writes nothing).
    bool upsert(const std::vector<Event> &events);
    bool remove(qint64 eventId);
    // The whole list from the service ("server"), or the read cache's events
    // ("cache"); true when the events changed.
    bool replaceAll(const std::vector<Event> &events, qint64 syncedAt, const QString &source);

    // What the last read of the whole list found.
    struct SyncState
    {
        std::optional<qint64> syncedAt; // the last whole list, or the time the cache's answer came
        QString source;                 // "server", "cache" or empty (never)
        bool offline = false;           // the last try found no network
    };
    SyncState syncState();
    void noteOffline(bool offline);

    std::optional<qint64> checkedUntil();
    // Moves it forward only (two processes each move it to their own "now").
    void advanceCheckedUntil(qint64 moment);
    void setCheckedUntil(qint64 moment);

    enum class Claim { Shown, AlreadyShown, NotShown, Failed };
    // Inserts the fired record first, then calls `show` inside the same
    // transaction: only the process that inserted it shows it, and a reminder
    // that could not be shown is not recorded (someone else may show it).
    Claim claim(qint64 eventId, int ruleOrder, const QDate &occurrence, qint64 moment, const std::function<bool()> &show);
    bool wasFired(qint64 eventId, int ruleOrder, const QDate &occurrence);
    // Forgets fired reminders due before `moment`: only recent ones can come round again.
    void pruneFired(qint64 moment);

private:
    bool openFile(QString *why);
    void startAfresh(const QString &why);
    std::optional<QString> meta(const QString &key);
    void setMeta(const QString &key, const std::optional<QString> &value);

    QString m_path;
    QString m_connection;
    bool m_open = false;
    qint64 m_dataVersion = -1;
    quint64 m_inode = 0;
    quint64 m_device = 0;
};
