// Article operations of the API client, on the content host. These carry no
// header of the app, are never retried, and read the host's own envelope
// {"code": 0 for success, "data": payload, "msg": error text}.
#include "ApiService.h"

#include "Error.h"
#include "JsonRead.h"
#include "Logging.h"

namespace {
// The envelope's "data" when "code" is 0; otherwise raises "msg" or the fallback.
Json envelopeData(const HttpResponse &response, const QString &fallbackMessage)
{
    // The envelope decides, whatever the status code.
    const Json answer = parseJson(response.body);
    jsonread::requireObject(answer, "envelope");
    const auto code = answer.find("code");
    if (code == answer.end() || *code != Json(0)) {
        const Json *msg = jsonread::field(answer, "msg");
        throw appError(msg ? jsonread::display(*msg) : fallbackMessage);
    }
    return answer.contains("data") ? answer["data"] : Json();
}

std::function<QCoro::Task<HttpResponse>()> plainGet(QString url)
{
    return [url] { return HttpClient::shared().get(url); };
}
} // namespace

QCoro::Task<Fetched<Json>> ApiService::getArticleList(int category, int page)
{
    try {
        const QString url = contentBaseUrl() + QStringLiteral("/api/index/articleList/?id=%1&page=%2&limit=10").arg(category).arg(page);
        co_return co_await ReadCache::instance().read<Json>(
            page == 1 ? CacheKey::articleList(category) : QString(), plainGet(url), [](const HttpResponse &response) {
                Json data = envelopeData(response, QStringLiteral("获取教程列表失败"));
                jsonread::requireObject(data, "data");
                return data;
            });
    } catch (...) {
        const Error e = toError(std::current_exception());
        qCDebug(lcApi).noquote() << "Error getting article list: " + e.textForm();
        throw wrapError(QStringLiteral("获取教程列表失败: "), e);
    }
}

QCoro::Task<Fetched<Json>> ApiService::getArticleInfo(qint64 id)
{
    try {
        const QString url = contentBaseUrl() + QStringLiteral("/api/index/articleInfo/?id=%1").arg(id);
        co_return co_await ReadCache::instance().read<Json>(CacheKey::article(id), plainGet(url), [](const HttpResponse &response) {
            const Json data = envelopeData(response, QStringLiteral("获取教程详情失败"));
            const Json *info = data.is_null() ? nullptr : jsonread::field(data, "info");
            if (!info)
                return Json(Json::object());
            return jsonread::requireObject(*info, "info");
        });
    } catch (...) {
        const Error e = toError(std::current_exception());
        qCDebug(lcApi).noquote() << "Error getting article info: " + e.textForm();
        throw wrapError(QStringLiteral("获取教程详情失败: "), e);
    }
}
