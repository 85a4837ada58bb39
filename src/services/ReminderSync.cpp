#include "ReminderSync.h"

#include "ReminderStore.h"

#include "ApiService.h"
#include "AuthService.h"
#include "Error.h"
#include "ReminderPlan.h"

#include <set>

namespace ReminderSync {
namespace {
// The API client's text for a 401 that a refresh did not cure (ApiService::handleResponse).
bool sessionRefused(const Error &e)
{
    return !AuthService::instance().isSignedIn() || e.textForm().contains(QStringLiteral("Token已过期，请重新登录"));
}
} // namespace

QCoro::Task<Result> fetchAll()
{
    Result result;
    std::set<qint64> seen;
    try {
        for (int page = 0;; ++page) {
            Fetched<EventPage> fetched = co_await ApiService::getActiveEventsWithPagination(std::nullopt, page, std::nullopt);
            if (fetched.storedAt) {
                // No network: the read cache answered with the list's first page it kept.
                result.outcome = Outcome::Offline;
                result.events = std::move(fetched.value.events);
                result.keptAt = fetched.storedAt->microsSinceEpoch() / 1'000'000;
                co_return result;
            }
            bool anyNew = false;
            for (Event &event : fetched.value.events) {
                // An event added while paging shifts the pages: the same event may come twice.
                if (seen.insert(event.id).second) {
                    result.events.push_back(std::move(event));
                    anyNew = true;
                }
            }
            // A page without a new event ends the list even when it claims more.
            if (!fetched.value.hasNext || !anyNew)
                break;
        }
        result.outcome = Outcome::Synced;
    } catch (const Error &e) {
        result.events.clear();
        result.reason = e.textForm();
        if (e.isNetworkFailure())
            result.outcome = Outcome::Offline;
        else if (sessionRefused(e))
            result.outcome = Outcome::Refused;
        else
            result.outcome = Outcome::Failed;
        qCDebug(lcReminders).noquote() << "读取事件失败: " + result.reason;
    }
    co_return result;
}

bool keep(const Result &result, ReminderStore &store, qint64 now)
{
    // Fired records older than any catch-up or rule can reach again.
    constexpr qint64 kFiredKeptSeconds = 31 * 86400;
    switch (result.outcome) {
    case Outcome::Synced: {
        const bool changed = store.replaceAll(result.events, now, QStringLiteral("server"));
        store.pruneFired(now - kFiredKeptSeconds);
        return changed;
    }
    case Outcome::Offline:
        // The service's whole list of an earlier time beats the first page the read cache kept.
        if (store.syncState().source != QLatin1String("server") && !result.events.empty())
            return store.replaceAll(result.events, result.keptAt.value_or(now), QStringLiteral("cache"));
        store.noteOffline(true);
        return false;
    case Outcome::Refused:
    case Outcome::Failed:
        break;
    }
    return false;
}

} // namespace ReminderSync
