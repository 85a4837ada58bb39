#pragma once

#include <QtGlobal>

#include <vector>

struct Event;

// Where the API client reports what it learnt of the user's events: every
// successful read of a list or an event, and every successful create, update
// and delete. Answers kept by the read cache are not reported. One listener
// (the device reminders, once their switch is on); none costs nothing.
namespace EventChanges {
class Listener
{
public:
    virtual ~Listener() = default;
    // `whole`: the answer was every active event (an unfiltered list of one page).
    virtual void eventsRead(const std::vector<Event> &events, bool whole) = 0;
    virtual void eventSaved(const Event &event) = 0;
    virtual void eventDeleted(qint64 id) = 0;
};

// nullptr: no listener.
void setListener(Listener *listener);
Listener *listener();

void read(const std::vector<Event> &events, bool whole = false);
void saved(const Event &event);
void deleted(qint64 id);
} // namespace EventChanges
