/*
 * Drives the calendar export dialog. start either asks the view for a save location (where the
 * platform saves to a chosen file) or exports into the cache folder and then hands the file to the
 * share sheet; saveTo exports to the path the view picked. run starts a coroutine that writes page
 * progress into the state and ends through finish in Done or Failed. A generation counter shared
 * by run and close is how cancelling works: once it has moved on, the progress callback returns
 * false and a late result or error no longer touches the state.
 */
#include "CalendarExportState.h"

#include "CalendarExport.h"
#include "Error.h"
#include "Logging.h"
#include "PlatformShare.h"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>

CalendarExportState::CalendarExportState(QObject *parent) : QObject(parent) {}

QString CalendarExportState::heading() const
{
    switch (m_phase) {
    case Idle:
    case Exporting: return QStringLiteral("正在导出到日历");
    case Done: return QStringLiteral("已导出 %1 个事件").arg(m_exported);
    case Failed: return QStringLiteral("导出失败");
    }
    return {};
}

QString CalendarExportState::progressText() const
{
    if (m_phase != Exporting)
        return {};
    if (m_pagesFetched == 0)
        return QStringLiteral("正在获取事件…");
    return QStringLiteral("已获取 %1 / %2 页").arg(m_pagesFetched).arg(m_pagesTotal);
}

double CalendarExportState::progress() const
{
    // Before the first progress report the total is 0, so this gives -1 and the bar has no known
    // length; 3 of 12 pages gives 0.25.
    return m_pagesTotal > 0 ? double(m_pagesFetched) / m_pagesTotal : -1;
}

QString CalendarExportState::suggestedFile() const
{
    // Documents where the user has that folder, else the home folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(QDir(documents).exists() ? documents : QDir::homePath()).filePath(CalendarExport::kDefaultFileName);
}

void CalendarExportState::start()
{
    // Only a running export blocks a new one; from Done or Failed a new start runs at once.
    if (m_phase == Exporting)
        return;
    // Nothing runs here: the view shows its save dialog and comes back through saveTo.
    if (PlatformShare::shared().savesToChosenFile()) {
        emit saveLocationRequested();
        return;
    }
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // The cache folder is created first so the export has somewhere to write.
    QDir().mkpath(cache);
    run(QDir(cache).filePath(CalendarExport::kDefaultFileName), true);
}

void CalendarExportState::saveTo(const QString &path)
{
    if (m_phase == Exporting || path.isEmpty())
        return;
    run(path, false);
}

void CalendarExportState::close()
{
    if (m_phase == Idle)
        return;
    // Bumping the generation makes the running coroutine's current() false, which is what cancels
    // it.
    ++m_generation;
    m_phase = Idle;
    emit changed();
}

void CalendarExportState::finish(Phase phase, const QString &detail)
{
    m_phase = phase;
    m_detail = detail;
    emit changed();
}

void CalendarExportState::run(const QString &path, bool thenShare)
{
    // Each run takes a new generation, so an older export still running goes stale the same way it
    // would after close.
    const int generation = ++m_generation;
    m_phase = Exporting;
    m_pagesFetched = 0;
    m_pagesTotal = 0;
    m_detail.clear();
    emit changed();
    // QPointer lets the coroutine see whether the object is gone; path and flag are copied because
    // the coroutine outlives this call.
    [](QPointer<CalendarExportState> self, int generation, QString path, bool thenShare) -> QCoro::Task<> {
        auto current = [&] { return self && self->m_generation == generation; };
        try {
            // Returning false once the export is stale is how a cancel reaches the exporter.
            const auto result = co_await CalendarExport::exportTo(path, [&](const CalendarExport::Progress &p) {
                if (!current())
                    return false;
                self->m_pagesFetched = p.pagesFetched;
                self->m_pagesTotal = p.pagesTotal;
                emit self->changed();
                return true;
            });
            // The share is awaited before the staleness check, so a close during sharing only
            // drops the outcome.
            if (thenShare)
                co_await PlatformShare::shared().share(path, CalendarExport::kMimeType);
            if (!current())
                co_return;
            self->m_exported = result.exported;
            QString detail = thenShare ? QStringLiteral("已交给系统分享") : path;
            // With withoutDate 2, a second line says 2 events had no usable date and were not
            // exported.
            if (result.withoutDate > 0)
                detail += QStringLiteral("\n%1 个事件没有可用的日期，未导出").arg(result.withoutDate);
            self->finish(Done, detail);
        } catch (...) {
            // The full error goes to the log; the dialog gets only the display text, and only if
            // this run is still current.
            const Error e = toError(std::current_exception());
            qCDebug(lcScreen).noquote() << "导出日历失败: " + e.textForm();
            if (current())
                self->finish(Failed, displayText(e));
        }
    }(this, generation, path, thenShare);
}
