/*
 * Holds the request core that every area file builds on: host URLs, header assembly, the two ways
 * of sending, and the mapping of answers to JSON or errors. getHeaders asks the session service
 * for a valid token on each call, so headers are never reused across requests. makeRequest adds
 * one token refresh and a single resend after a 401, while sendOnce sends exactly once. Both leave
 * the status untouched, and callers pass the response to handleResponse, which returns parsed JSON
 * for a 2xx and raises for everything else.
 */
#include "ApiService.h"

#include "AppConfig.h"
#include "AuthService.h"
#include "Error.h"
#include "JsonRead.h"
#include "Logging.h"

QString ApiService::baseUrl() { return AuthService::instance().baseUrl(); }
QString ApiService::contentBaseUrl() { return AppConfig::contentBaseUrl(); }

QCoro::Task<HttpHeaders> ApiService::getHeaders()
{
    HttpHeaders headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    // With no authorization value the header is simply left out, and the request goes
    // unauthenticated.
    const auto authorization = co_await AuthService::instance().ensureValidToken();
    if (authorization)
        headers.set(QStringLiteral("Authorization"), *authorization);
    co_return headers;
}

QCoro::Task<HttpResponse> ApiService::makeRequest(HttpRequest request)
{
    request.headers = co_await getHeaders();
    qCDebug(lcApi).noquote() << "请求头: " + request.headers.toLogString();
    HttpResponse response = co_await HttpClient::shared().send(request);
    qCDebug(lcApi).noquote() << QStringLiteral("响应状态码: %1").arg(response.statusCode);
    if (response.statusCode != 401)
        co_return response;

    qCDebug(lcApi).noquote() << "收到401错误，尝试刷新token";
    try {
        // Requests rejected together (the list and the user on resume) share one refresh.
        co_await AuthService::instance().refreshRejectedToken(request.headers.value(QStringLiteral("Authorization")).value_or(QString()));
        request.headers = co_await getHeaders();
        qCDebug(lcApi).noquote() << "使用新token重试，新请求头: " + request.headers.toLogString();
        HttpResponse retried = co_await HttpClient::shared().send(request);
        qCDebug(lcApi).noquote() << QStringLiteral("重试后的响应状态码: %1").arg(retried.statusCode);
        // A second 401 is still returned as a response; the caller's handleResponse then raises
        // the token-expired text.
        if (retried.statusCode == 401)
            qCDebug(lcApi).noquote() << "重试后仍然是401，token刷新失败，需要重新登录";
        co_return retried;
    } catch (...) {
        qCDebug(lcApi).noquote() << "刷新token失败: " + toError(std::current_exception()).textForm();
    }
    // Reached only when the refresh or resend raised. The first 401 is returned, so the caller
    // sees the same token-expired error as without a retry.
    co_return response;
}

QCoro::Task<HttpResponse> ApiService::sendOnce(HttpRequest request)
{
    request.headers = co_await getHeaders();
    co_return co_await HttpClient::shared().send(request);
}

// Examples: 201 maps to 200 and its body is parsed. A 401 or 403 raises a fixed text. A 404 with
// {"message": "x"} raises "x", and a 404 with {} raises "请求失败: 404". A 404 with a plain-text body
// raises that text after the prefix, and an empty 404 body falls back to the status number.
Json ApiService::handleResponse(const HttpResponse &response)
{
    // Every 2xx is a success answer (a server may well say 201 for a creation).
    const int status = response.statusCode / 100 == 2 ? 200 : response.statusCode;
    switch (status) {
    case 200:
        try {
            // A 2xx body that is not valid JSON is logged, cut to its first 1000 characters, and
            // raised as a single format error.
            return parseJson(response.body);
        } catch (const Error &e) {
            qCDebug(lcApi).noquote() << "JSON解析错误: " + e.textForm();
            qCDebug(lcApi).noquote() << "响应体: " + response.body.left(1000);
            throw appError(QStringLiteral("服务器返回的数据格式错误"));
        }
    case 401:
        throw appError(QStringLiteral("Token已过期，请重新登录"));
    case 403:
        throw appError(QStringLiteral("没有权限执行此操作"));
    default:
        break;
    }
    std::optional<Json> data;
    try {
        data = parseJson(response.body);
    } catch (const Error &) {
    }
    if (data && data->is_object()) {
        const Json *message = jsonread::field(*data, "message");
        if (message)
            throw appError(jsonread::display(*message));
        throw appError(QStringLiteral("请求失败: %1").arg(response.statusCode));
    }
    if (!response.body.isEmpty())
        throw appError(QStringLiteral("请求失败: ") + response.body);
    throw appError(QStringLiteral("请求失败: %1").arg(response.statusCode));
}
