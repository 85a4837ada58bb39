#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

// The "导出到日历" row of the profile menu: where the file goes (the desktop's
// save dialog, or the phone's share sheet through PlatformShare), the pages
// fetched so far, cancel, and the outcome.
class CalendarExportState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
public:
    enum Phase { Idle, Exporting, Done, Failed };
    Q_ENUM(Phase)

    Q_PROPERTY(Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    // 0 to 1; negative while the number of pages is unknown.
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString detailText READ detailText NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(QString suggestedFile READ suggestedFile CONSTANT)

    explicit CalendarExportState(QObject *parent = nullptr);

    Phase phase() const { return m_phase; }
    QString heading() const;
    QString progressText() const;
    double progress() const;
    // The path written (and the events left out) after a success; the reason after a failure.
    QString detailText() const { return m_detail; }
    QString buttonText() const { return m_phase == Exporting ? QStringLiteral("取消") : QStringLiteral("确定"); }
    // Documents (else home) / vantelo-events.ics.
    QString suggestedFile() const;

    // The menu row: asks the view for a file where the user chooses one,
    // otherwise exports into the cache and shares the file.
    Q_INVOKABLE void start();
    // The file the save sheet chose.
    Q_INVOKABLE void saveTo(const QString &path);
    // The dialog's button, Esc or a tap outside: cancels a running export
    // (the file is not written), closes an outcome.
    Q_INVOKABLE void close();

signals:
    void changed();
    void saveLocationRequested();

private:
    void run(const QString &path, bool thenShare);
    void finish(Phase phase, const QString &detail);

    Phase m_phase = Idle;
    int m_pagesFetched = 0;
    int m_pagesTotal = 0;
    int m_exported = 0;
    QString m_detail;
    // A reply to an export the user has cancelled is dropped.
    int m_generation = 0;
};
