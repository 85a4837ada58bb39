// Usage and purchase histories of the API client.
#include "ApiService.h"

#include "Error.h"
#include "Logging.h"

#include <QUrl>

namespace {
// Page must offer a static fromJson taking the parsed body. Each failure is logged with failureLog
// and raised again behind prefix, so the three history calls differ only in URL and texts.
template<typename Page>
QCoro::Task<Page> loadPage(QString url, QString failureLog, QString prefix)
{
    try {
        const HttpResponse response =
            co_await ApiService::makeRequest({QStringLiteral("GET"), url, {}, std::nullopt, std::nullopt});
        co_return Page::fromJson(ApiService::handleResponse(response));
    } catch (...) {
        const Error e = toError(std::current_exception());
        qCDebug(lcApi).noquote() << failureLog + e.textForm();
        throw wrapError(prefix, e);
    }
}
} // namespace

QCoro::Task<UsageResponse> ApiService::getSmsRecords(int page)
{
    return loadPage<UsageResponse>(baseUrl() + QStringLiteral("/api/usage/sms?page=%1&size=10").arg(page),
                                   QStringLiteral("Error loading SMS records: "), QStringLiteral("获取短信记录失败: "));
}

QCoro::Task<UsageResponse> ApiService::getVoiceRecords(int page)
{
    return loadPage<UsageResponse>(baseUrl() + QStringLiteral("/api/usage/voice?page=%1&size=10").arg(page),
                                   QStringLiteral("Error loading voice records: "), QStringLiteral("获取电话记录失败: "));
}

QCoro::Task<RechargeResponse> ApiService::getRechargeRecords(int page, std::optional<QString> type)
{
    // The type filter is added only when present and non-empty, and percent-encoded. Otherwise the
    // query has no type parameter.
    QString url = baseUrl() + QStringLiteral("/api/iap/records?page=%1&size=10").arg(page);
    if (type && !type->isEmpty())
        url += QStringLiteral("&type=") + QString::fromLatin1(QUrl::toPercentEncoding(*type));
    return loadPage<RechargeResponse>(url, QStringLiteral("Error loading recharge records: "),
                                      QStringLiteral("获取充值记录失败: "));
}
