#pragma once

#include "Event.h"
#include "OfflineNotice.h"
#include "ReminderRecordModel.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariant>

// One event in full: its info lines, the timing counters, its reminder rules
// and custom information, and the history of the reminders sent for it.
// Shown at once with the event it is given, then with the service's fresh copy.
class EventDetailScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The event as loaded by the screen that opens this one (an Event in a QVariant).
    Q_PROPERTY(QVariant event READ eventVariant WRITE setEvent NOTIFY changed)
    // When the event given is a kept answer: the time it arrived (a DateTime in a QVariant).
    Q_PROPERTY(QVariant eventStoredAt READ eventStoredAt WRITE setEventStoredAt NOTIFY changed)
    Q_PROPERTY(OfflineNotice *offline READ offline CONSTANT)
    // Every text below is computed from the event and the clock when read.
    Q_PROPERTY(QVariantList infoLines READ infoLines NOTIFY changed)
    Q_PROPERTY(QVariantList timingItems READ timingItems NOTIFY changed)
    Q_PROPERTY(QVariantList reminderItems READ reminderItems NOTIFY changed)
    Q_PROPERTY(QVariantList customItems READ customItems NOTIFY changed)
    Q_PROPERTY(RecordsStatus recordsStatus READ recordsStatus NOTIFY changed)
    Q_PROPERTY(QString recordCountText READ recordCountText NOTIFY changed)
    Q_PROPERTY(ReminderRecordModel *records READ records CONSTANT)
public:
    enum RecordsStatus { RecordsLoading, RecordsFailed, RecordsEmpty, RecordsLoaded };
    Q_ENUM(RecordsStatus)

    explicit EventDetailScreenState(QObject *parent = nullptr);

    // Opens the detail screen for an event as the caller loaded it, and the
    // time of the kept answer it came from, if it did.
    static void open(const Event &event, const std::optional<DateTime> &storedAt = std::nullopt);

    QVariant eventVariant() const { return QVariant::fromValue(m_event); }
    // The first event given starts the loads; the screen shows one event for its whole life.
    void setEvent(const QVariant &event);
    void setEvent(const Event &event);
    const Event &event() const { return m_event; }
    QVariant eventStoredAt() const;
    void setEventStoredAt(const QVariant &storedAt);
    // Shown while the event or its history is a kept answer; "重试" loads both again.
    OfflineNotice *offline() { return &m_offline; }

    QVariantList infoLines() const;
    QVariantList timingItems() const;
    QVariantList reminderItems() const;
    QVariantList customItems() const;
    RecordsStatus recordsStatus() const { return m_recordsStatus; }
    QString recordCountText() const;
    ReminderRecordModel *records() { return &m_records; }

    // Reloads the history ("刷新", "重新加载"); the newest load wins.
    Q_INVOKABLE void loadRecords();
    Q_INVOKABLE void copyToClipboard(const QString &text);

signals:
    void changed();

private:
    void refreshEvent();

    Event m_event;
    qint64 m_givenId = 0;
    bool m_started = false;
    RecordsStatus m_recordsStatus = RecordsLoading;
    ReminderRecordModel m_records;
    quint64 m_recordsGeneration = 0;
    OfflineNotice m_offline;
};
