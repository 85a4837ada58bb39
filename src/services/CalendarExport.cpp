#include "CalendarExport.h"

#include "ApiService.h"
#include "CalendarPlan.h"
#include "Clock.h"
#include "Error.h"
#include "IcsWriter.h"
#include "Logging.h"

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <set>

namespace CalendarExport {

QCoro::Task<std::vector<Event>> fetchAllEvents(PageListener onPage)
{
    std::vector<Event> events;
    std::set<qint64> seen;
    Progress progress;
    for (int page = 0;; ++page) {
        Fetched<EventPage> fetched = co_await ApiService::getActiveEventsWithPagination(std::nullopt, page, std::nullopt);
        // A kept page is what the list showed some time ago, not every event now:
        // a file made from it would look whole and be stale.
        if (fetched.storedAt)
            throw appError(QStringLiteral("网络不可用，请稍后重试"));
        EventPage &answer = fetched.value;
        bool anyNew = false;
        for (Event &event : answer.events) {
            // An event added while paging shifts the pages: the same event may come twice.
            if (seen.insert(event.id).second) {
                events.push_back(std::move(event));
                anyNew = true;
            }
        }
        progress.pagesFetched = page + 1;
        const qint64 announced = answer.totalElements / 10 + (answer.totalElements % 10 > 0 ? 1 : 0);
        progress.pagesTotal = int(std::clamp<qint64>(announced, progress.pagesFetched, std::numeric_limits<int>::max()));
        qCDebug(lcApi).noquote() << QStringLiteral("导出日历: 已获取第 %1 页，共 %2 个事件").arg(page + 1).arg(events.size());
        if (onPage && !onPage(progress))
            throw appError(QStringLiteral("已取消导出"));
        // A page without a new event ends the list even when it claims more
        // (a service that ignores the page number would otherwise never end).
        if (!answer.hasNext || !anyNew)
            break;
    }
    co_return events;
}

QCoro::Task<Calendar> makeCalendar(PageListener onPage)
{
    const std::vector<Event> events = co_await fetchAllEvents(std::move(onPage));
    const IcsCalendar calendar = CalendarPlan::calendarOf(events, Clock::instance().now());
    co_return Calendar{IcsWriter::write(calendar),
                       Result{int(calendar.events.size()), int(events.size() - calendar.events.size())}};
}

void writeTo(const QString &path, const QByteArray &text)
{
    // A pipe to another program or a device (a terminal, /dev/stdout) is
    // written into; replacing it would put a file where the reader waits.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        QFile target(path);
        if (!target.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || target.write(text) != text.size())
            throw appError(QStringLiteral("无法写入文件 %1: %2").arg(path, target.errorString()));
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw appError(QStringLiteral("无法写入文件 %1: %2").arg(path, file.errorString()));
}

QCoro::Task<Result> exportTo(QString path, PageListener onPage)
{
    const Calendar calendar = co_await makeCalendar(std::move(onPage));
    writeTo(path, calendar.text);
    co_return calendar.result;
}

} // namespace CalendarExport
