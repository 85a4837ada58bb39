#pragma once

#include "Event.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class ReminderStore;

// The events the device reminders are made from: every page of the user's
// active events, read with the session like the calendar export; without a
// network, what the read cache kept of the list.
namespace ReminderSync {

enum class Outcome {
    Synced,  // every active event, from the service
    Offline, // no network: the list answer the read cache kept, if any
    Refused, // the session is no longer accepted (signed out, or refused after a refresh)
    Failed,  // any other failure; the reason says which
};

struct Result
{
    Outcome outcome = Outcome::Failed;
    std::vector<Event> events; // Synced: every event; Offline: what the read cache kept
    std::optional<qint64> keptAt; // Offline: when the kept answer arrived (seconds since the epoch)
    QString reason;
};

QCoro::Task<Result> fetchAll();

// Keeps what a read brought in the store (the app's and the agent's alike):
// the service's list replaces the events and old fired records go; offline,
// the read cache's list only where no list of the service is held. True when
// the events changed.
bool keep(const Result &result, ReminderStore &store, qint64 now);

} // namespace ReminderSync
