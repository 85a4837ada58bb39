// The session service: the token's lifetime and its refresh.

#include "AuthService.h"

#include "Await.h"
#include "AuthShared.h"
#include "Clock.h"
#include "Error.h"
#include "JsonRead.h"
#include "Logging.h"

#include <limits>

using namespace std::chrono_literals;

// A token with no issue time counts as expiring, so ensureValidToken refreshes it and
// saveAuthState then records a time. Example: lifetime 86400 s with 86200 s elapsed leaves 200,
// under the 300 s margin, so true.
bool AuthService::isTokenExpiringSoon() const
{
    if (!m_token)
        return false;
    if (!m_tokenTime)
        return true;
    // Both instants lie in the range a DateTime holds; the lifetime may be any
    // 64-bit number an answer or the stored session carried.
    const qint64 elapsed = (Clock::instance().now().microsSinceEpoch() - m_tokenTime->microsSinceEpoch()) / 1000000;
    // elapsed is truncated toward zero. A clock set back before the token time makes it negative
    // and so adds to the remaining time.
    qint64 remaining = 0;
    // Overflow needs opposite signs. A negative lifetime minus a positive elapsed clamps to the
    // minimum (expiring); a positive lifetime minus a negative elapsed clamps to the maximum.
    if (__builtin_sub_overflow(m_token->expiresIn, elapsed, &remaining))
        remaining = elapsed > 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    qCDebug(lcAuth).noquote() << QStringLiteral("Token状态: 已使用 %1秒, 总有效期 %2秒, 剩余 %3秒")
                                     .arg(elapsed).arg(m_token->expiresIn).arg(remaining);
    return remaining < 300;
}

// Loads the stored session if memory has none, refreshes near expiry, then returns the
// type-and-token value. A refresh that fails for the network keeps the old token, and any other
// failure signs out. When waitForRunningRefresh gives up, refreshToken returns without error and
// the current token is returned.
QCoro::Task<std::optional<QString>> AuthService::ensureValidToken()
{
    if (!m_token) {
        co_await loadAuthState();
        if (!m_token)
            co_return std::nullopt;
    }
    if (isTokenExpiringSoon()) {
        qCDebug(lcAuth).noquote() << "Token即将过期或已过期，尝试刷新...";
        if (const Outcome<void> refreshed = co_await attempt(refreshToken()); refreshed.error) {
            qCDebug(lcAuth).noquote() << "Token刷新失败: " + refreshed.error->textForm();
            if (refreshed.error->isConnectionFailure()) {
                qCDebug(lcAuth).noquote() << "网络问题，继续使用当前token";
                // The token is checked again because it may have been cleared while the refresh
                // was awaited.
                if (!m_token)
                    co_return std::nullopt;
                co_return m_token->authorizationValue();
            }
            qCDebug(lcAuth).noquote() << "token真正过期，需要重新登录";
            co_await logout();
            co_return std::nullopt;
        }
    }
    if (!m_token)
        co_return std::nullopt;
    co_return m_token->authorizationValue();
}

QCoro::Task<bool> AuthService::waitForRunningRefresh()
{
    if (!m_refreshing)
        co_return true;
    qCDebug(lcAuth).noquote() << "刷新正在进行中，等待完成...";
    for (int i = 0; i < 50 && m_refreshing; ++i)
        co_await Clock::instance().delay(100ms);
    if (m_refreshing) {
        qCDebug(lcAuth).noquote() << "等待刷新超时，直接返回";
        co_return false;
    }
    co_return true;
}

QCoro::Task<> AuthService::refreshToken()
{
    // Gives up without an error when the other refresh is still running after the wait.
    if (!co_await waitForRunningRefresh())
        co_return;
    // The flag is cleared on success and on failure alike, so a failed refresh does not make later
    // callers wait.
    m_refreshing = true;
    try {
        co_await refreshTokenWithRetry();
    } catch (...) {
        m_refreshing = false;
        throw;
    }
    m_refreshing = false;
}

QCoro::Task<> AuthService::refreshRejectedToken(QString rejected)
{
    if (!co_await waitForRunningRefresh())
        co_return;
    // The token in memory already differs from the rejected one, so another refresh replaced it
    // and a retry can use it. With no token at all, refreshToken runs and each attempt fails for
    // want of one.
    if (m_token && m_token->authorizationValue() != rejected) {
        qCDebug(lcAuth).noquote() << "token已由另一次刷新更新，直接重试";
        co_return;
    }
    co_await refreshToken();
}

QCoro::Task<> AuthService::refreshTokenWithRetry()
{
    // Three attempts in all, waiting 1 s after the first failure and 2 s after the second; the
    // third failure's error is thrown.
    for (int attempt = 1;; ++attempt) {
        const Outcome<void> refreshed = co_await ::attempt(refreshTokenOnce());
        if (!refreshed.error) {
            qCDebug(lcAuth).noquote() << QStringLiteral("Token刷新成功（第%1次尝试）").arg(attempt);
            co_return;
        }
        qCDebug(lcAuth).noquote() << QStringLiteral("Token刷新失败（第%1次尝试）: ").arg(attempt) + refreshed.error->textForm();
        if (attempt >= 3)
            throw *refreshed.error;
        const int seconds = 1 << (attempt - 1);
        qCDebug(lcAuth).noquote() << QStringLiteral("等待%1秒后重试...").arg(seconds);
        co_await Clock::instance().delay(std::chrono::seconds(seconds));
    }
}

// Succeeds only on status 200 with a string "token". A body that is not JSON raises in parseJson
// and is wrapped like the other errors in the try.
QCoro::Task<> AuthService::refreshTokenOnce()
{
    if (!m_token || m_token->accessToken.isEmpty())
        throw appError(QStringLiteral("没有可用的token"));
    try {
        qCDebug(lcAuth).noquote() << "开始刷新token...";
        const HttpHeaders headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")},
                                  {QStringLiteral("Authorization"), m_token->authorizationValue()}};
        const HttpResponse response = co_await m_http.send(
            {QStringLiteral("POST"), m_baseUrl + QStringLiteral("/api/auth/refresh"), headers, std::nullopt, m_timeout});
        qCDebug(lcAuth).noquote() << QStringLiteral("Token刷新接口响应状态码: %1").arg(response.statusCode);
        const Json data = parseJson(response.body);
        if (response.statusCode != 200)
            throw appError(auth::messageOr(data, QStringLiteral("Token刷新失败")));
        const auto newToken = jsonread::optString(data, "token");
        if (!newToken)
            throw appError(auth::messageOr(data, QStringLiteral("Token刷新失败")));
        AuthToken token;
        token.accessToken = *newToken;
        token.refreshToken = *newToken;
        // As at sign-in: an answer without a lifetime must not leave 0, which
        // would refresh before every request.
        token.expiresIn = auth::tokenLifetime(*newToken, data);
        token.tokenType = QStringLiteral("Bearer");
        token.createdAt = Clock::instance().now();
        // saveAuthState is what puts the new token into m_token, m_tokenTime and storage; with no
        // current user none of that happens.
        if (m_user)
            co_await saveAuthState(*m_user, token);
        const Json *message = jsonread::field(data, "message");
        qCDebug(lcAuth).noquote() << "Token刷新成功: " + (message ? jsonread::display(*message) : QStringLiteral("null"));
    } catch (...) {
        const Error e = toError(std::current_exception());
        qCDebug(lcAuth).noquote() << "Token刷新错误: " + e.textForm();
        // Errors inside the try leave with the refresh prefix; the no-token error thrown before it
        // does not.
        throw wrapError(QStringLiteral("Token刷新失败: "), e);
    }
}
