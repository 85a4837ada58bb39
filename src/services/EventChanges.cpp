/*
 * Holds one global listener and forwards every report to it. With none set, reports are dropped,
 * and setting another replaces the previous one.
 */
#include "EventChanges.h"

namespace EventChanges {
namespace {
Listener *g_listener = nullptr;
}

void setListener(Listener *listener) { g_listener = listener; }
Listener *listener() { return g_listener; }

void read(const std::vector<Event> &events, bool whole)
{
    if (g_listener)
        g_listener->eventsRead(events, whole);
}

void saved(const Event &event)
{
    if (g_listener)
        g_listener->eventSaved(event);
}

void deleted(qint64 id)
{
    if (g_listener)
        g_listener->eventDeleted(id);
}
} // namespace EventChanges
