#pragma once

#include "Event.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <vector>

// Export of the signed-in user's events to an iCalendar file: every page of
// the active-event list through the API client (with the user's session),
// then one file written whole or not at all. The screen and the command line
// both come here.
namespace CalendarExport {

inline const QString kDefaultFileName = QStringLiteral("vantelo-events.ics");
inline const QString kMimeType = QStringLiteral("text/calendar");

struct Progress
{
    int pagesFetched = 0;
    int pagesTotal = 0; // as the first page announces; 0 while unknown
};
// Called after every page; returning false stops the export (the user cancelled).
using PageListener = std::function<bool(const Progress &)>;

struct Result
{
    int exported = 0;    // events written
    int withoutDate = 0; // events that name no day a calendar can hold
};

struct Calendar
{
    QByteArray text; // iCalendar, UTF-8
    Result result;
};

// Every active event, page after page, each once.
QCoro::Task<std::vector<Event>> fetchAllEvents(PageListener onPage);
// Fetches every event and makes the calendar of them.
QCoro::Task<Calendar> makeCalendar(PageListener onPage);
// Writes the calendar text to `path`. A regular file (or a new one) is
// replaced through a temporary file only when complete: a failure leaves
// whatever was there before. A pipe or a device is written into as it is.
void writeTo(const QString &path, const QByteArray &text);
// makeCalendar, then writeTo: a failure or a cancel writes nothing.
QCoro::Task<Result> exportTo(QString path, PageListener onPage);

} // namespace CalendarExport
