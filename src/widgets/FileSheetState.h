#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <vector>

// The entries of one folder as the file sheet lists them: folders first, then
// the files of the sheet's kind, each by name; hidden entries left out.
class FileEntryModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by FileSheetState")
public:
    enum Role { NameRole = Qt::UserRole + 1, IsFolderRole, DetailRole, AccessibleNameRole };
    struct Entry
    {
        QString name;
        bool isFolder = false;
        qint64 size = 0;
        QDateTime modified;
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void reset(std::vector<Entry> entries);
    const Entry *at(int row) const;

    // "2026-12-17 09:30 · 2.1 KB"; a folder's is empty.
    static QString detailText(const Entry &entry);
    static QString sizeText(qint64 bytes);

private:
    std::vector<Entry> m_entries;
};

// A file chooser of the app's own, in its style and its language, for saving
// (the calendar export) and opening (the contacts import): the folder shown,
// its entries, the typed name and the checks before anything is written.
//
// What the user types is read the way a file dialog reads it: a name in the
// folder shown, a relative path below it, an absolute path or one from "~".
// Saving adds the kind's extension when the name lacks it and asks before
// replacing a file; a name that ends up naming a folder opens that folder.
class FileSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
public:
    enum Mode { Save, Open };
    Q_ENUM(Mode)

    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged)
    // Without the dot: "ics", "vcf".
    Q_PROPERTY(QString suffix READ suffix WRITE setSuffix NOTIFY modeChanged)
    Q_PROPERTY(QString folder READ folder NOTIFY folderChanged)
    Q_PROPERTY(QString folderName READ folderName NOTIFY folderChanged)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY folderChanged)
    Q_PROPERTY(FileEntryModel *entries READ entries CONSTANT)
    Q_PROPERTY(bool empty READ isEmpty NOTIFY folderChanged)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY fileNameChanged)
    Q_PROPERTY(bool canAccept READ canAccept NOTIFY fileNameChanged)
    // Quick places for the chips: [{name: "文档", path: …}], documents,
    // downloads and home where the user has them.
    Q_PROPERTY(QVariantList places READ places CONSTANT)
    // Why the last accept did not go ahead; empty otherwise.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

    explicit FileSheetState(QObject *parent = nullptr);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    QString suffix() const { return m_suffix; }
    void setSuffix(const QString &suffix);
    QString folder() const { return m_folder; }
    QString folderName() const;
    bool canGoUp() const;
    FileEntryModel *entries() { return &m_entries; }
    bool isEmpty() const { return m_entries.rowCount() == 0; }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &name);
    bool canAccept() const { return !m_fileName.trimmed().isEmpty(); }
    QString message() const { return m_message; }
    QVariantList places() const;

    // Shows `path` (a folder; a file's folder when it names a file, with the
    // name put in the name field) and reads its entries.
    Q_INVOKABLE void start(const QString &path);
    Q_INVOKABLE void openFolder(const QString &path);
    Q_INVOKABLE void goUp();
    // A row tapped: a folder opens; a file is put in the name field (saving)
    // or chosen (opening).
    Q_INVOKABLE void activate(int row);
    // The sheet's 保存/打开 button and Enter in the name field.
    Q_INVOKABLE void accept();
    // "替换" in the question whether to replace an existing file.
    Q_INVOKABLE void confirmReplace();

    // The path `typed` names, seen from `folder`; saving adds ".suffix" when missing.
    static QString resolve(const QString &folder, const QString &typed, Mode mode, const QString &suffix);

signals:
    void modeChanged();
    void folderChanged();
    void fileNameChanged();
    void messageChanged();
    // The file chosen: the sheet closes and its owner goes on with it.
    void chosen(const QString &path);
    // Saving over an existing file waits for confirmReplace().
    void replaceRequested(const QString &name);

private:
    void setMessage(const QString &text);
    void readFolder();
    // Why `path` cannot be written or read; empty when it can.
    QString problemWith(const QString &path) const;

    Mode m_mode = Save;
    QString m_suffix;
    QString m_folder;
    QString m_fileName;
    QString m_message;
    QString m_pendingReplace;
    FileEntryModel m_entries;
};
