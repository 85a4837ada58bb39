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

// Every active event, page after page, each once.
QCoro::Task<std::vector<Event>> fetchAllEvents(PageListener onPage);
// Fetches every event, then writes the calendar to `path` through a temporary
// file that replaces it only when complete: a failure or a cancel leaves
// whatever was there before.
QCoro::Task<Result> exportTo(QString path, PageListener onPage);

} // namespace CalendarExport
