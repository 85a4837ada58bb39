/*
 * Keeps the state of the app's own file chooser: the folder shown, its entries in a
 * FileEntryModel, the typed name, a message and a path waiting for a replace answer. start or
 * openFolder must set a folder first; until then readFolder does nothing and canGoUp is false.
 * Each change of folder, mode or suffix reads the folder again, keeps only files of the suffix and
 * sorts folders first, then by name. accept runs the typed text through resolve and problemWith
 * and ends in chosen, in replaceRequested followed by confirmReplace, or in a message.
 */
#include "FileSheetState.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>

int FileEntryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant FileEntryModel::data(const QModelIndex &index, int role) const
{
    // at returns null for a row outside the list, so a stale index yields an empty value instead
    // of reading past the vector.
    const Entry *entry = at(index.row());
    if (!entry || index.parent().isValid())
        return {};
    switch (role) {
    case NameRole: return entry->name;
    case IsFolderRole: return entry->isFolder;
    case DetailRole: return detailText(*entry);
    case AccessibleNameRole:
        // A folder gets only its name; a file's name is followed by its date and size, so a screen
        // reader reads what the detail line shows.
        return entry->isFolder ? QStringLiteral("文件夹：%1").arg(entry->name)
                               : QStringLiteral("文件：%1，%2").arg(entry->name, detailText(*entry));
    }
    return {};
}

QHash<int, QByteArray> FileEntryModel::roleNames() const
{
    return {{NameRole, "name"}, {IsFolderRole, "isFolder"}, {DetailRole, "detail"},
            {AccessibleNameRole, "accessibleName"}};
}

void FileEntryModel::reset(std::vector<Entry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

const FileEntryModel::Entry *FileEntryModel::at(int row) const
{
    return row >= 0 && row < int(m_entries.size()) ? &m_entries[size_t(row)] : nullptr;
}

QString FileEntryModel::sizeText(qint64 bytes)
{
    // Below 1024 bytes the count stays whole, so 1023 gives "1023 B"; 1536 gives "1.5 KB"; from
    // 1048576 up it is MB with one decimal, so 3 GB reads "3072.0 MB".
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

QString FileEntryModel::detailText(const Entry &entry)
{
    if (entry.isFolder)
        return {};
    return entry.modified.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(" · ") + sizeText(entry.size);
}

FileSheetState::FileSheetState(QObject *parent) : QObject(parent), m_entries(this) {}

void FileSheetState::setMode(Mode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged();
    readFolder();
}

void FileSheetState::setSuffix(const QString &suffix)
{
    if (m_suffix == suffix)
        return;
    m_suffix = suffix;
    emit modeChanged();
    readFolder();
}

QString FileSheetState::folderName() const
{
    // The home folder is named in words; the root has an empty file name, so its full path, such
    // as "/", is shown instead.
    if (m_folder == QDir::homePath())
        return QStringLiteral("主目录");
    const QString name = QFileInfo(m_folder).fileName();
    return name.isEmpty() ? m_folder : name;
}

bool FileSheetState::canGoUp() const
{
    return !m_folder.isEmpty() && !QDir(m_folder).isRoot();
}

void FileSheetState::setFileName(const QString &name)
{
    if (m_fileName == name)
        return;
    m_fileName = name;
    // A new name drops any replace question still open, so confirmReplace cannot write to a path
    // the user has since typed over.
    m_pendingReplace.clear();
    emit fileNameChanged();
    setMessage({});
}

void FileSheetState::setMessage(const QString &text)
{
    if (m_message == text)
        return;
    m_message = text;
    emit messageChanged();
}

void FileSheetState::start(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        openFolder(path);
        return;
    }
    // When opening, a file given to start is not put in the name field; in both modes its folder
    // is shown, even when the file does not exist.
    setFileName(m_mode == Save ? info.fileName() : QString());
    openFolder(info.absolutePath());
}

void FileSheetState::openFolder(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isDir()) {
        setMessage(QStringLiteral("文件夹不存在：%1").arg(path));
        return;
    }
    if (!info.isReadable()) {
        setMessage(QStringLiteral("无法打开文件夹 %1：没有读取权限").arg(path));
        return;
    }
    m_folder = QDir::cleanPath(info.absoluteFilePath());
    setMessage({});
    // Entries are read before folderChanged, so empty, which shares that signal, already reflects
    // the new folder.
    readFolder();
    emit folderChanged();
}

void FileSheetState::goUp()
{
    if (!canGoUp())
        return;
    QDir dir(m_folder);
    dir.cdUp();
    openFolder(dir.absolutePath());
}

void FileSheetState::readFolder()
{
    if (m_folder.isEmpty())
        return;
    QDir dir(m_folder);
    // Hidden and system entries are left out because their flags are not given; Readable drops
    // entries the user cannot read.
    dir.setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Readable);
    std::vector<FileEntryModel::Entry> entries;
    // With suffix "ics" this is ".ics", matched without case, so "Cal.ICS" is listed; an empty
    // suffix lists every file, and folders are listed whatever the suffix.
    const QString wanted = QLatin1Char('.') + m_suffix;
    for (const QFileInfo &info : dir.entryInfoList()) {
        if (info.isDir())
            entries.push_back({info.fileName(), true, 0, {}});
        else if (m_suffix.isEmpty() || info.fileName().endsWith(wanted, Qt::CaseInsensitive))
            entries.push_back({info.fileName(), false, info.size(), info.lastModified()});
    }
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    collator.setNumericMode(true);
    std::stable_sort(entries.begin(), entries.end(), [&](const auto &a, const auto &b) {
        if (a.isFolder != b.isFolder)
            return a.isFolder;
        return collator.compare(a.name, b.name) < 0;
    });
    m_entries.reset(std::move(entries));
}

void FileSheetState::activate(int row)
{
    const FileEntryModel::Entry *entry = m_entries.at(row);
    if (!entry)
        return;
    const QString path = QDir(m_folder).filePath(entry->name);
    if (entry->isFolder) {
        openFolder(path);
        return;
    }
    setFileName(entry->name);
    if (m_mode == Open)
        accept();
}

QString FileSheetState::resolve(const QString &folder, const QString &typed, Mode mode, const QString &suffix)
{
    QString text = typed.trimmed();
    if (text.isEmpty())
        return {};
    if (text == QLatin1String("~"))
        text = QDir::homePath();
    else if (text.startsWith(QLatin1String("~/")))
        text = QDir::homePath() + text.mid(1);
    // An absolute path is kept, a relative one is joined to folder: folder "/home/a", typed
    // "docs/cal", Save, suffix "ics" gives "/home/a/docs/cal.ics".
    QString path = QDir::cleanPath(QDir(folder).absoluteFilePath(text));
    // cleanPath has already dropped any trailing slash, so the typed text is checked for it; a
    // name ending in a slash or naming an existing folder gets no suffix.
    const bool namesFolder = typed.trimmed().endsWith(QLatin1Char('/')) || QFileInfo(path).isDir();
    if (mode == Save && !namesFolder && !suffix.isEmpty()
        && !path.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
        path += QLatin1Char('.') + suffix;
    return path;
}

QString FileSheetState::problemWith(const QString &path) const
{
    const QFileInfo info(path);
    if (m_mode == Open) {
        if (!info.exists())
            return QStringLiteral("找不到文件 %1").arg(path);
        if (!info.isFile() || !info.isReadable())
            return QStringLiteral("无法读取文件 %1").arg(path);
        return {};
    }
    const QFileInfo folder(info.absolutePath());
    if (!folder.exists())
        return QStringLiteral("文件夹不存在：%1").arg(folder.absoluteFilePath());
    if (!folder.isDir())
        return QStringLiteral("%1 不是文件夹").arg(folder.absoluteFilePath());
    // Trying is the only sure test: permissions say nothing of a read-only
    // file system, and nothing at all to root.
    QTemporaryFile probe(QDir(folder.absoluteFilePath()).filePath(QStringLiteral(".vantelo-write-XXXXXX")));
    // The probe creates a uniquely named file in the folder; as a QTemporaryFile it is removed
    // again when it goes out of scope.
    if (!folder.isWritable() || !probe.open())
        return QStringLiteral("无法写入文件夹 %1，请选择其他位置").arg(folder.absoluteFilePath());
    if (info.exists() && (!info.isFile() || !info.isWritable()))
        return QStringLiteral("无法写入 %1，请换一个文件名").arg(path);
    return {};
}

void FileSheetState::accept()
{
    const QString typed = m_fileName.trimmed();
    if (typed.isEmpty())
        return;
    const QString path = resolve(m_folder, typed, m_mode, m_suffix);
    if (QFileInfo(path).isDir()) {
        // A folder's name typed in the field opens it, as in a file dialog.
        openFolder(path);
        // The field is cleared only when the folder opened; on failure the name stays, with the
        // message beside it.
        if (m_message.isEmpty())
            setFileName({});
        return;
    }
    if (const QString problem = problemWith(path); !problem.isEmpty()) {
        setMessage(problem);
        return;
    }
    setMessage({});
    // The full path is kept for confirmReplace; the signal carries only the file name, for the
    // question.
    if (m_mode == Save && QFileInfo::exists(path)) {
        m_pendingReplace = path;
        emit replaceRequested(QFileInfo(path).fileName());
        return;
    }
    emit chosen(path);
}

void FileSheetState::confirmReplace()
{
    if (m_pendingReplace.isEmpty())
        return;
    // The path is taken and cleared at once, so a second confirmation emits nothing; the checks of
    // accept are not run again.
    const QString path = std::exchange(m_pendingReplace, {});
    emit chosen(path);
}

QVariantList FileSheetState::places() const
{
    QVariantList places;
    auto add = [&](const QString &name, const QString &path) {
        if (!path.isEmpty() && QFileInfo(path).isDir())
            places << QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("path"), path}};
    };
    const QString home = QDir::homePath();
    for (const auto &[name, location] : {std::pair{QStringLiteral("文档"), QStandardPaths::DocumentsLocation},
                                         std::pair{QStringLiteral("下载"), QStandardPaths::DownloadLocation}}) {
        const QString path = QStandardPaths::writableLocation(location);
        // Where documents or downloads resolve to home itself they are skipped, so home is listed
        // once, and last.
        if (path != home)
            add(name, path);
    }
    add(QStringLiteral("主目录"), home);
    return places;
}
