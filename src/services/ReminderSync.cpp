#include "ReminderSync.h"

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

} // namespace ReminderSync
