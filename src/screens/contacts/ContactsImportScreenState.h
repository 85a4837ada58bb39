#pragma once

#include "ContactsImport.h"

#include <QAbstractListModel>
#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

#include <vector>

// The dates a contacts file gives, one row each, with its check box and,
// once the import has reached it, its outcome.
class ContactsImportModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the contacts import screen")
public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        DateTextRole,   // as the list shows dates: "农历 · 八月十五 "
        DetailTextRole, // "每年重复 · 重要日子"
        StatusTextRole, // "已存在", "重复", "已导入", "失败：…", or empty
        NoteRole,       // "闰四月，按四月提醒"
        TickedRole,
        FailedRole,
        DescriptionRole, // what the row shows after its title, as one text for a screen reader
        ImportedRole,    // created by this import
    };

    struct Row
    {
        ContactsImport::Candidate candidate;
        bool ticked = false;
        QString outcome; // after the import reached it
        bool failed = false;
        bool imported() const { return !outcome.isEmpty() && !failed; }
    };

    using QAbstractListModel::QAbstractListModel;

    void reset(std::vector<ContactsImport::Candidate> candidates);
    const std::vector<Row> &rows() const { return m_rows; }
    void setTicked(int row, bool ticked);
    void setOutcome(int row, const QString &outcome, bool failed);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<Row> m_rows;
};

// "从通讯录导入": a contacts file (on phones, the contacts picked) read into
// the dates it gives, those the user already has marked and unticked, one
// reminder rule for all, then the ticked ones created one after another with
// progress and cancel, and the outcome.
class ContactsImportScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
public:
    enum Phase { Choosing, Reading, Previewing, Importing, Finished, Failed };
    Q_ENUM(Phase)

    Q_PROPERTY(Phase phase READ phase NOTIFY changed)
    // Phones offer the system's contact picker instead of a file.
    Q_PROPERTY(bool picksContacts READ picksContacts CONSTANT)
    Q_PROPERTY(QString chooseText READ chooseText CONSTANT)
    Q_PROPERTY(QString fileName READ fileName NOTIFY changed)
    Q_PROPERTY(QString headerText READ headerText NOTIFY changed)
    Q_PROPERTY(ContactsImportModel *candidates READ candidates CONSTANT)
    Q_PROPERTY(int candidateCount READ candidateCount NOTIFY changed)
    // What was left out of the file: "第 3 张名片（张伟）：…"
    Q_PROPERTY(QStringList problemLines READ problemLines NOTIFY changed)
    Q_PROPERTY(QString problemsHeading READ problemsHeading NOTIFY changed)
    // {label}, in the order of ContactsImport::reminderChoices()
    Q_PROPERTY(QVariantList reminderOptions READ reminderOptions CONSTANT)
    Q_PROPERTY(int reminderIndex READ reminderIndex NOTIFY changed)
    Q_PROPERTY(int tickedCount READ tickedCount NOTIFY changed)
    Q_PROPERTY(QString toggleAllText READ toggleAllText NOTIFY changed)
    Q_PROPERTY(QString limitText READ limitText NOTIFY changed)
    Q_PROPERTY(bool canImport READ canImport NOTIFY changed)
    Q_PROPERTY(QString importName READ importName NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool cancelling READ cancelling NOTIFY changed)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed)
    Q_PROPERTY(bool summaryIsFailure READ summaryIsFailure NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // Where the file sheet opens: downloads, where a file sent from a phone lands, else home.
    Q_PROPERTY(QString suggestedFolder READ suggestedFolder CONSTANT)

    explicit ContactsImportScreenState(QObject *parent = nullptr);
    ~ContactsImportScreenState() override;

    Phase phase() const { return m_phase; }
    bool picksContacts() const;
    QString chooseText() const;
    QString fileName() const { return m_fileName; }
    QString headerText() const;
    ContactsImportModel *candidates() { return &m_model; }
    int candidateCount() const { return m_model.rowCount(); }
    QStringList problemLines() const { return m_problemLines; }
    QString problemsHeading() const;
    QVariantList reminderOptions() const;
    int reminderIndex() const;
    ContactsImport::ReminderChoice reminder() const { return m_reminder; }
    int tickedCount() const;
    QString toggleAllText() const;
    QString limitText() const;
    bool canImport() const;
    QString importName() const;
    QString progressText() const;
    double progress() const;
    bool cancelling() const { return m_cancelRequested && m_phase == Importing; }
    QString summaryText() const { return m_summary; }
    bool summaryIsFailure() const { return m_summaryIsFailure; }
    QString errorText() const { return m_error; }
    QString suggestedFolder() const;

    // The button of the first step: the phone's contact picker, or asks the view for a file.
    Q_INVOKABLE void chooseSource();
    // The file the view's file sheet chose.
    Q_INVOKABLE void openFile(const QString &path);
    Q_INVOKABLE void setTicked(int row, bool ticked);
    // 全选 ticks every date the user does not have yet; 全不选 unticks all.
    Q_INVOKABLE void toggleAll();
    Q_INVOKABLE void chooseReminder(int index);
    Q_INVOKABLE void startImport();
    // Stops after the request in flight; what was created stays.
    Q_INVOKABLE void cancelImport();
    // The back arrow and "完成"; closing while importing cancels as 取消 does.
    Q_INVOKABLE void goBack();

signals:
    void changed();
    void fileRequested();

private:
    void read(QCoro::Task<VCard::Contents> reading, const QString &name);
    void fail(const QString &message);

    ContactsImportModel m_model;
    Phase m_phase = Choosing;
    QString m_fileName;
    QStringList m_problemLines;
    int m_problemCards = 0;
    int m_problemValues = 0;
    int m_existing = 0;
    int m_accountEvents = 0;
    ContactsImport::ReminderChoice m_reminder = ContactsImport::kDefaultReminder;
    int m_done = 0;
    int m_total = 0;
    bool m_cancelRequested = false;
    QString m_summary;
    bool m_summaryIsFailure = false;
    QString m_error;
    // A reading the user has replaced by another is dropped.
    int m_generation = 0;
};
