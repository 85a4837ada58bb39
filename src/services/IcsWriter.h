#pragma once

#include "IcsCalendar.h"

#include <QByteArray>

// The calendar as iCalendar text (UTF-8, CRLF line ends). The writer over
// libical is the module "vantelo_ical", loaded at the first call so that the
// app's start does not load libical: it is looked for in ../lib beside the
// program, then beside it, then where the system keeps libraries, then in
// the build tree that made the program.
namespace IcsWriter {
// Raises when the module cannot be loaded or libical refuses the calendar.
QByteArray write(const IcsCalendar &calendar);
} // namespace IcsWriter
