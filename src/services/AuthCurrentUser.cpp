// The session service: who the signed-in user is.

#include "AuthService.h"

#include "AuthShared.h"
#include "Error.h"
#include "JwtUtils.h"
#include "LogMask.h"
#include "Logging.h"
#include "ReadCache.h"

#include <QUrl>

namespace {
// A larger number is taken to be a mobile number.
bool validUserId(qint64 id) { return id != 0 && id <= 999'999'999; }
} // namespace

// Static and reading no member, so the cache's parse step can run it away from the service with a
// token captured beforehand. A token without a readable id leaves the id at 0.
User AuthService::readUserAnswer(const HttpResponse &response, const std::optional<QString> &accessToken)
{
    User u = User::fromUserAnswer(parseJson(response.body));
    if (u.id == 0 && accessToken) {
        u.id = JwtUtils::getUserIdFromToken(*accessToken).value_or(0);
        qCDebug(lcAuth).noquote() << QStringLiteral("从JWT token获取到的用户ID: %1").arg(u.id);
    }
    return u;
}

// The first of these wins: a non-zero id from the me answer, fresh or kept by the cache (storedAt
// then tells when); a by-name lookup; the answer's user itself. Otherwise buildUserFromToken
// decides. That last step is also reached with no token, an empty read, or an error, which is
// logged after a timeout is reworded.
QCoro::Task<Fetched<User>> AuthService::getCurrentUserInfo()
{
    try {
        qCDebug(lcAuth).noquote() << "开始调用 GET /api/auth/me 接口";
        const auto authorization = co_await ensureValidToken();
        qCDebug(lcAuth).noquote() << "请求头: Authorization: ***";
        if (authorization) {
            // Without a network the user kept from the last answer stands in.
            const Fetched<std::optional<User>> me = co_await ReadCache::instance().read<std::optional<User>>(
                CacheKey::currentUser(), [this, authorization = *authorization] { return getMe(authorization); },
                // No `this`: a big answer is read on a pool thread.
                [accessToken = accessTokenNow()](const HttpResponse &response) -> std::optional<User> {
                    qCDebug(lcAuth).noquote() << QStringLiteral("GET /api/auth/me 接口响应状态码: %1").arg(response.statusCode);
                    qCDebug(lcAuth).noquote() << "GET /api/auth/me 接口响应内容: " + maskSecrets(response.body);
                    // Yields no user; when the read hands that back, the caller falls through to
                    // buildUserFromToken.
                    if (response.statusCode != 200) {
                        qCDebug(lcAuth).noquote() << QStringLiteral("获取用户信息失败，状态码: %1").arg(response.statusCode);
                        qCDebug(lcAuth).noquote() << "响应内容: " + maskSecrets(response.body);
                        return std::nullopt;
                    }
                    const User user = readUserAnswer(response, accessToken);
                    qCDebug(lcAuth).noquote() << "获取用户信息成功: " + maskSecrets(response.body);
                    qCDebug(lcAuth).noquote() << QStringLiteral("用户ID: %1").arg(user.id);
                    return user;
                });
            if (me.value) {
                if (me.value->id != 0)
                    co_return Fetched<User>{*me.value, me.storedAt};
                // Neither the answer nor the token gave an id: look the account up
                // by name as for a failed answer; keep this answer if that finds nothing.
                const User found = co_await buildUserFromToken();
                // storedAt stays empty on this path, so the session never marks this user as one
                // kept from an earlier time.
                co_return Fetched<User>{found.id != 0 ? found : *me.value, std::nullopt};
            }
        }
    } catch (...) {
        Error e = toError(std::current_exception());
        if (e.kind() == Error::Kind::Timeout)
            e = appError(QStringLiteral("获取用户信息超时"));
        qCDebug(lcAuth).noquote() << "获取用户信息失败: " + e.textForm();
    }
    // Outside the try; getUserByUsername catches its own errors, so the by-name lookup in here
    // does not raise them.
    co_return Fetched<User>{co_await buildUserFromToken(), std::nullopt};
}

QCoro::Task<HttpResponse> AuthService::getMe(QString authorization)
{
    // Headers are built per send so the retry can carry another authorization value than the
    // first.
    const auto send = [this](const QString &auth) {
        const HttpHeaders headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")},
                                  {QStringLiteral("Authorization"), auth}};
        return m_http.get(m_baseUrl + QStringLiteral("/api/auth/me"), headers, m_timeout);
    };
    HttpResponse response = co_await send(authorization);
    if (response.statusCode == 401) {
        // Expired on the server (a user back after a day): one refresh,
        // shared with the other requests rejected with this token, then once more.
        qCDebug(lcAuth).noquote() << "GET /api/auth/me 收到401，刷新token后重试";
        co_await refreshRejectedToken(authorization);
        // Resends only when a different token came back. If no new one came, for instance because
        // the wait for a running refresh ran out, the 401 answer itself is returned. An error from
        // the refresh is thrown out of this coroutine instead.
        if (const auto renewed = co_await ensureValidToken(); renewed && *renewed != authorization)
            response = co_await send(*renewed);
    }
    co_return response;
}

// The token's id counts only when non-zero and at most 999,999,999. An id of 13812345678 fails
// that test, so the session user's name is looked up instead.
QCoro::Task<User> AuthService::buildUserFromToken()
{
    qint64 id = 0;
    if (m_token) {
        id = JwtUtils::getUserIdFromToken(m_token->accessToken).value_or(0);
        qCDebug(lcAuth).noquote() << QStringLiteral("从JWT token获取到的用户ID: %1").arg(id);
    }
    if (!validUserId(id)) {
        if (m_user && !m_user->username.isEmpty()) {
            try {
                qCDebug(lcAuth).noquote() << "尝试通过用户名查询用户信息，用户名: " + m_user->username;
                const User found = co_await getUserByUsername(m_user->username);
                if (found.id != 0) {
                    qCDebug(lcAuth).noquote() << QStringLiteral("通过用户名查询到用户ID: %1").arg(found.id);
                    // Stored in the session only; listeners are not notified and nothing is
                    // written to the store.
                    m_user = found;
                    co_return found;
                }
            } catch (...) {
                qCDebug(lcAuth).noquote() << "通过用户名查询失败: " + toError(std::current_exception()).textForm();
            }
        }
        qCDebug(lcAuth).noquote() << "无法获取有效用户ID";
        id = 0;
    }
    // A valid id gives a user with that id and an empty name; no valid id gives id 0.
    co_return auth::blankUser(id);
}

// Needs a token. Without one, and on a timeout, transport error or non-200 answer, the error is
// logged and a user with id 0 and the given name is returned.
QCoro::Task<User> AuthService::getUserByUsername(QString name)
{
    if (name.isEmpty())
        co_return auth::blankUser(0);
    try {
        const auto authorization = co_await ensureValidToken();
        if (!authorization)
            throw appError(QStringLiteral("没有可用的token"));
        const HttpHeaders headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")},
                                  {QStringLiteral("Authorization"), *authorization}};
        // Percent-encoding keeps the name one query value: "a b&c" is sent as a%20b%26c.
        const QString url = m_baseUrl + QStringLiteral("/api/user/findByUsername?username=")
            + QString::fromLatin1(QUrl::toPercentEncoding(name));
        HttpResponse response;
        try {
            response = co_await m_http.get(url, headers, m_timeout);
        } catch (const Error &e) {
            if (e.kind() == Error::Kind::Timeout)
                throw appError(QStringLiteral("查询用户信息超时"));
            throw;
        }
        if (response.statusCode == 200) {
            // An answer without an id takes the signed-in token's id, as the me call does.
            const User user = readUserAnswer(response, accessTokenNow());
            qCDebug(lcAuth).noquote() << "根据用户名查询用户信息成功: " + maskSecrets(response.body);
            co_return user;
        }
        qCDebug(lcAuth).noquote() << QStringLiteral("根据用户名查询用户信息失败，状态码: %1").arg(response.statusCode);
        qCDebug(lcAuth).noquote() << "响应内容: " + maskSecrets(response.body);
    } catch (...) {
        qCDebug(lcAuth).noquote() << "根据用户名查询用户信息失败: " + toError(std::current_exception()).textForm();
    }
    User u;
    u.id = 0;
    u.username = name;
    co_return u;
}

// Adopts the fetched user and its storedAt only for a non-zero id; otherwise the session keeps
// what it had, which may be empty. Listeners are not notified.
QCoro::Task<std::optional<User>> AuthService::refreshUserInfo()
{
    try {
        const Fetched<User> user = co_await getCurrentUserInfo();
        if (user.value.id != 0) {
            m_user = user.value;
            m_userStoredAt = user.storedAt;
            // A copy: QCoro moves from an lvalue given to co_return, which would empty the session's user.
            co_return std::optional<User>(m_user);
        }
        qCDebug(lcAuth).noquote() << "API返回的用户ID无效，保留现有用户信息";
    } catch (...) {
        qCDebug(lcAuth).noquote() << "刷新用户信息失败: " + toError(std::current_exception()).textForm();
    }
    // m_user may have been replaced during the fetch by buildUserFromToken's by-name lookup.
    co_return std::optional<User>(m_user);
}
