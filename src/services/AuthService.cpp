#include "AuthService.h"

#include "AppConfig.h"
#include "Clock.h"
#include "Error.h"
#include "JsonRead.h"
#include "JwtUtils.h"
#include "KeyValueStore.h"
#include "LogMask.h"
#include "Logging.h"
#include "Navigator.h"
#include "ReadCache.h"
#include "SecretStore.h"

#include <QRegularExpression>
#include <QUrl>

#include <limits>

using namespace std::chrono_literals;

namespace {
const QString kUserKey = QStringLiteral("user");
const QString kTokenKey = QStringLiteral("token");
AuthService *g_installed = nullptr;

const QRegularExpression &mobilePattern()
{
    static const QRegularExpression re(QStringLiteral("^1[3-9][0-9]{9}\\z"));
    return re;
}

bool matches(const QRegularExpression &re, const QString &text) { return re.match(text).hasMatch(); }

// Lengths count characters (code points), not UTF-16 units.
qsizetype charCount(const QString &s) { return s.toUcs4().size(); }

// "message" of an answer object as text, or the fallback.
QString messageOr(const Json &data, const QString &fallback)
{
    jsonread::requireObject(data, "response");
    const Json *m = jsonread::field(data, "message");
    return m ? jsonread::display(*m) : fallback;
}

User blankUser(qint64 id, const QString &name = {})
{
    User u;
    u.id = id;
    u.username = name;
    u.email = QString();
    u.phone = QString();
    return u;
}

bool validUserId(qint64 id) { return id != 0 && id <= 999'999'999; }

// The lifetime of a token from a sign-in or refresh answer: the token's own
// "exp" minus "iat", else the answer's "expiresIn", else "expires_in", else one day.
qint64 tokenLifetime(const QString &token, const Json &answer)
{
    if (const auto own = JwtUtils::getExpiresInFromToken(token)) {
        qCDebug(lcAuth).noquote() << QStringLiteral("从JWT token解析的有效期: %1秒").arg(*own);
        return *own;
    }
    if (const auto v = jsonread::optInt(answer, "expiresIn"))
        return *v;
    return jsonread::optInt(answer, "expires_in").value_or(86400);
}

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
} // namespace

Json AuthToken::toJson() const
{
    return Json{{"accessToken", ss(accessToken)},
                {"refreshToken", ss(refreshToken)},
                {"tokenType", ss(tokenType)},
                {"expiresIn", expiresIn},
                {"createdAt", ss(createdAt.toIso8601())}};
}

AuthService::AuthService(Options options, QObject *parent)
    : QObject(parent)
    , m_http(options.http ? *options.http : HttpClient::shared())
    , m_store(options.store ? *options.store : KeyValueStore::shared())
    , m_secrets(options.secrets ? *options.secrets : SecretStore::shared())
    , m_navigator(options.navigator)
    , m_baseUrl(options.apiBaseUrl.isEmpty() ? AppConfig::apiBaseUrl() : options.apiBaseUrl)
    , m_timeout(options.requestTimeout)
{
}

AuthService &AuthService::instance()
{
    if (g_installed)
        return *g_installed;
    static AuthService *service = new AuthService(Options{nullptr, nullptr, &Navigator::instance(), {}});
    return *service;
}

void AuthService::setInstance(AuthService *service) { g_installed = service; }

AuthService *AuthService::create(QQmlEngine *, QJSEngine *)
{
    AuthService *s = &instance();
    QJSEngine::setObjectOwnership(s, QJSEngine::CppOwnership);
    return s;
}

// ---------------------------------------------------------------- session store

QCoro::Task<> AuthService::initialize()
{
    co_await loadAuthState();
}

// ---- where the token lives: the platform's secret store, or the private
// file when no secret store can be reached. A token found in the file (a
// session saved by an older version, or while the store was unreachable) is
// the newest one: moveTokenToSecretStore() moves it once the store answers.

void AuthService::warnNoSecretStore(const Error &reason)
{
    if (m_warnedNoSecretStore)
        return;
    m_warnedNoSecretStore = true;
    qCWarning(lcStore).noquote() << QStringLiteral("系统安全存储不可用（%1），会话令牌保存在仅本用户可读的文件 %2 中")
                                        .arg(reason.textForm(), m_store.filePath());
}

// Passes the secret store's turn on when it goes.
class AuthService::HeldTurn
{
public:
    explicit HeldTurn(AuthService *auth) : m_auth(auth) {}
    HeldTurn(const HeldTurn &) = delete;
    HeldTurn &operator=(const HeldTurn &) = delete;
    ~HeldTurn() { m_auth->passSecretTurn(); }

private:
    AuthService *m_auth;
};

// Awaiting it waits for the secret store's turn and gives the held turn.
class AuthService::SecretTurn
{
public:
    explicit SecretTurn(AuthService *auth) : m_auth(auth) {}
    bool await_ready()
    {
        if (m_auth->m_secretBusy)
            return false;
        m_auth->m_secretBusy = true;
        return true;
    }
    void await_suspend(std::coroutine_handle<> waiter) { m_auth->m_secretWaiters.push_back(waiter); }
    HeldTurn await_resume() { return HeldTurn(m_auth); }

private:
    AuthService *m_auth;
};

AuthService::SecretTurn AuthService::secretTurn()
{
    return SecretTurn(this);
}

void AuthService::passSecretTurn()
{
    if (m_secretWaiters.empty()) {
        m_secretBusy = false;
        return;
    }
    // The turn stays taken and goes to the next waiter, resumed from the event
    // loop rather than inside the call that just finished.
    const std::coroutine_handle<> next = m_secretWaiters.front();
    m_secretWaiters.pop_front();
    QMetaObject::invokeMethod(this, [next] { next.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<std::optional<QString>> AuthService::readStoredToken()
{
    // A token in the file is the newest one (see moveTokenToSecretStore).
    if (const auto inFile = m_store.read(kTokenKey))
        co_return inFile;
    const HeldTurn turn = co_await secretTurn();
    try {
        co_return co_await m_secrets.read(kTokenKey);
    } catch (...) {
        warnNoSecretStore(toError(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<> AuthService::moveTokenToSecretStore()
{
    const HeldTurn turn = co_await secretTurn();
    // Read once the turn is ours: a logout or a new sign-in before it has
    // already changed the file.
    const auto inFile = m_store.read(kTokenKey);
    if (!inFile)
        co_return;
    try {
        co_await m_secrets.write(kTokenKey, *inFile);
    } catch (...) {
        warnNoSecretStore(toError(std::current_exception()));
        co_return;
    }
    if (m_store.read(kTokenKey) == inFile) {
        m_store.remove(kTokenKey);
        qCDebug(lcStore).noquote() << "会话令牌已移入系统安全存储";
    }
}

QCoro::Task<> AuthService::writeStoredToken(QString text)
{
    const HeldTurn turn = co_await secretTurn();
    try {
        co_await m_secrets.write(kTokenKey, text);
    } catch (...) {
        warnNoSecretStore(toError(std::current_exception()));
        m_store.write(kTokenKey, text);
        co_return;
    }
    if (m_store.read(kTokenKey))
        m_store.remove(kTokenKey);
}

QCoro::Task<> AuthService::removeStoredToken()
{
    m_store.remove(kTokenKey);
    const HeldTurn turn = co_await secretTurn();
    try {
        co_await m_secrets.remove(kTokenKey);
    } catch (...) {
        warnNoSecretStore(toError(std::current_exception()));
    }
}

QCoro::Task<> AuthService::loadAuthState()
{
    const auto userText = m_store.read(kUserKey);
    if (!userText)
        co_return;
    const auto tokenText = co_await readStoredToken();
    if (!tokenText)
        co_return;
    try {
        m_user = User::fromJson(parseJson(*userText));
        const Json data = parseJson(*tokenText);
        jsonread::requireObject(data, "token");
        auto requireText = [&](const char *key) {
            const auto v = jsonread::optString(data, key);
            if (!v)
                throw typeError(QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
            return *v;
        };
        AuthToken token;
        token.accessToken = requireText("accessToken");
        token.refreshToken = requireText("refreshToken");
        token.tokenType = requireText("tokenType");
        const auto expiresIn = jsonread::optInt(data, "expiresIn");
        if (!expiresIn)
            throw typeError(QStringLiteral("\"expiresIn\" is missing"));
        token.expiresIn = *expiresIn;
        token.createdAt = Clock::instance().now();
        m_token = token;
        if (data.contains("createdAt")) {
            const Json &created = data["createdAt"];
            if (!created.is_string())
                throw typeError(QStringLiteral("\"createdAt\" must be text"));
            m_tokenTime = DateTime::parse(qs(created.get<std::string>()));
        }
        co_return;
    } catch (...) {
        qCDebug(lcAuth).noquote() << "Failed to load auth state: " + toError(std::current_exception()).textForm();
    }
    m_store.remove(kUserKey);
    co_await removeStoredToken();
}

QCoro::Task<> AuthService::saveAuthState(User user, AuthToken token)
{
    m_user = user;
    m_token = token;
    m_tokenTime = Clock::instance().now();
    m_store.write(kUserKey, jsonText(user.toJson()));
    Json stored = token.toJson();
    stored["createdAt"] = ss(m_tokenTime->toIso8601());
    co_await writeStoredToken(jsonText(stored));
    notifyListeners();
}

QCoro::Task<> AuthService::logout()
{
    m_store.remove(kUserKey);
    co_await removeStoredToken();
    m_user.reset();
    m_userStoredAt.reset();
    m_token.reset();
    m_tokenTime.reset();
    // What this user has seen leaves the device with the session.
    ReadCache::instance().removeAll();
    notifyListeners();
    if (m_navigator && m_navigator->hasStack())
        m_navigator->pushNamedAndRemoveAll(QStringLiteral("/login"));
}

void AuthService::updateCurrentUser(const std::optional<QString> &email, const QString &username)
{
    if (!m_user)
        return;
    m_user = m_user->copyWith(email, username);
    // The kept user must not bring the old name back when the network is gone.
    ReadCache::instance().keep(ReadCache::signedInUser(), CacheKey::currentUser(), jsonText(m_user->toJson()));
    notifyListeners();
}

int AuthService::addListener(std::function<void()> listener)
{
    const int id = m_nextListenerId++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void AuthService::removeListener(int id) { m_listeners.erase(id); }

void AuthService::notifyListeners()
{
    const auto listeners = m_listeners; // a listener may remove itself
    for (const auto &[id, listener] : listeners) {
        try {
            listener();
        } catch (...) {
            qCDebug(lcAuth).noquote() << "状态监听器执行错误: " + toError(std::current_exception()).textForm();
        }
    }
    emit changed();
}

// ---------------------------------------------------------------- token lifetime

bool AuthService::isTokenExpiringSoon() const
{
    if (!m_token)
        return false;
    if (!m_tokenTime)
        return true;
    // Both instants lie in the range a DateTime holds; the lifetime may be any
    // 64-bit number an answer or the stored session carried.
    const qint64 elapsed = (Clock::instance().now().microsSinceEpoch() - m_tokenTime->microsSinceEpoch()) / 1000000;
    qint64 remaining = 0;
    if (__builtin_sub_overflow(m_token->expiresIn, elapsed, &remaining))
        remaining = elapsed > 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    qCDebug(lcAuth).noquote() << QStringLiteral("Token状态: 已使用 %1秒, 总有效期 %2秒, 剩余 %3秒")
                                     .arg(elapsed).arg(m_token->expiresIn).arg(remaining);
    return remaining < 300;
}

QCoro::Task<std::optional<QString>> AuthService::ensureValidToken()
{
    if (!m_token) {
        co_await loadAuthState();
        if (!m_token)
            co_return std::nullopt;
    }
    if (isTokenExpiringSoon()) {
        qCDebug(lcAuth).noquote() << "Token即将过期或已过期，尝试刷新...";
        std::optional<Error> failure;
        try {
            co_await refreshToken();
        } catch (...) {
            failure = toError(std::current_exception());
        }
        if (failure) {
            qCDebug(lcAuth).noquote() << "Token刷新失败: " + failure->textForm();
            if (failure->isConnectionFailure()) {
                qCDebug(lcAuth).noquote() << "网络问题，继续使用当前token";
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
    if (!co_await waitForRunningRefresh())
        co_return;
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
    if (m_token && m_token->authorizationValue() != rejected) {
        qCDebug(lcAuth).noquote() << "token已由另一次刷新更新，直接重试";
        co_return;
    }
    co_await refreshToken();
}

QCoro::Task<> AuthService::refreshTokenWithRetry()
{
    for (int attempt = 1;; ++attempt) {
        std::optional<Error> failure;
        try {
            co_await refreshTokenOnce();
        } catch (...) {
            failure = toError(std::current_exception());
        }
        if (!failure) {
            qCDebug(lcAuth).noquote() << QStringLiteral("Token刷新成功（第%1次尝试）").arg(attempt);
            co_return;
        }
        qCDebug(lcAuth).noquote() << QStringLiteral("Token刷新失败（第%1次尝试）: ").arg(attempt) + failure->textForm();
        if (attempt >= 3)
            throw *failure;
        const int seconds = 1 << (attempt - 1);
        qCDebug(lcAuth).noquote() << QStringLiteral("等待%1秒后重试...").arg(seconds);
        co_await Clock::instance().delay(std::chrono::seconds(seconds));
    }
}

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
            throw appError(messageOr(data, QStringLiteral("Token刷新失败")));
        const auto newToken = jsonread::optString(data, "token");
        if (!newToken)
            throw appError(messageOr(data, QStringLiteral("Token刷新失败")));
        AuthToken token;
        token.accessToken = *newToken;
        token.refreshToken = *newToken;
        // As at sign-in: an answer without a lifetime must not leave 0, which
        // would refresh before every request.
        token.expiresIn = tokenLifetime(*newToken, data);
        token.tokenType = QStringLiteral("Bearer");
        token.createdAt = Clock::instance().now();
        if (m_user)
            co_await saveAuthState(*m_user, token);
        const Json *message = jsonread::field(data, "message");
        qCDebug(lcAuth).noquote() << "Token刷新成功: " + (message ? jsonread::display(*message) : QStringLiteral("null"));
    } catch (...) {
        const Error e = toError(std::current_exception());
        qCDebug(lcAuth).noquote() << "Token刷新错误: " + e.textForm();
        throw wrapError(QStringLiteral("Token刷新失败: "), e);
    }
}

// ---------------------------------------------------------------- sign-in calls

QCoro::Task<HttpResponse> AuthService::sendJson(QString path, Json body, QString timeoutMessage)
{
    const HttpHeaders headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    try {
        co_return co_await m_http.send({QStringLiteral("POST"), m_baseUrl + path, headers, jsonText(body), m_timeout});
    } catch (const Error &e) {
        if (e.kind() == Error::Kind::Timeout)
            throw appError(timeoutMessage);
        throw;
    }
}

QCoro::Task<LoginResponse> AuthService::login(QString username, QString password)
{
    try {
        const QString name = username.trimmed();
        if (charCount(name) > 50)
            throw appError(QStringLiteral("用户名长度不能超过50个字符"));
        if (charCount(password) > 50)
            throw appError(QStringLiteral("密码长度不能超过50个字符"));
        if (username.contains(QLatin1Char('\'')))
            throw appError(QStringLiteral("输入包含非法字符"));
        if (username.contains(QLatin1String("<script>")) || password.contains(QLatin1String("<script>")))
            throw appError(QStringLiteral("输入包含非法字符"));

        const QString url = m_baseUrl + QStringLiteral("/api/auth/login");
        Json body = Json::object();
        body["username"] = ss(name);
        body["password"] = ss(password);
        Json logged = body;
        logged["password"] = "***";
        qCDebug(lcAuth).noquote() << "=== 登录请求详情 ===";
        qCDebug(lcAuth).noquote() << "请求URL: " + url;
        qCDebug(lcAuth).noquote() << "请求方法: POST";
        qCDebug(lcAuth).noquote() << "请求头: {Content-Type: application/json}";
        qCDebug(lcAuth).noquote() << "请求体: " + jsonText(logged);

        const HttpResponse response =
            co_await sendJson(QStringLiteral("/api/auth/login"), body, QStringLiteral("网络连接超时，请检查服务器是否运行"));
        qCDebug(lcAuth).noquote() << "=== 登录响应详情 ===";
        qCDebug(lcAuth).noquote() << QStringLiteral("响应状态码: %1").arg(response.statusCode);
        qCDebug(lcAuth).noquote() << "响应头: " + response.headers.toLogString();
        qCDebug(lcAuth).noquote() << "响应体: " + maskSecrets(response.body);

        const Json data = parseJson(response.body);
        if (response.statusCode != 200)
            throw appError(messageOr(data, QStringLiteral("登录失败")));

        jsonread::requireObject(data, "response");
        qCDebug(lcAuth).noquote() << "登录响应完整数据: " + jsonText(maskSecrets(data));
        const bool hasExpiresIn = data.contains("expiresIn");
        const bool hasExpires_in = data.contains("expires_in");
        qCDebug(lcAuth).noquote() << "检查expiresIn字段是否存在: " + boolText(hasExpiresIn);
        qCDebug(lcAuth).noquote() << "检查expires_in字段是否存在: " + boolText(hasExpires_in);
        if (hasExpiresIn)
            qCDebug(lcAuth).noquote() << "expiresIn字段值: " + jsonread::display(data["expiresIn"]);
        if (hasExpires_in)
            qCDebug(lcAuth).noquote() << "expires_in字段值: " + jsonread::display(data["expires_in"]);

        const Json *tokenValue = jsonread::field(data, "token");
        if (!tokenValue || !tokenValue->is_string())
            throw typeError(QStringLiteral("type '%1' is not a subtype of type 'String' of \"token\"")
                                .arg(tokenValue ? jsonread::typeName(*tokenValue) : QStringLiteral("Null")));
        const QString tokenText = qs(tokenValue->get<std::string>());

        const qint64 lifetime = tokenLifetime(tokenText, data);
        qCDebug(lcAuth).noquote() << QStringLiteral("最终使用的有效期: %1秒").arg(lifetime);

        AuthToken token;
        token.accessToken = tokenText;
        token.refreshToken = tokenText;
        token.expiresIn = lifetime;
        token.tokenType = jsonread::stringOr(data, "tokenType", QStringLiteral("Bearer"));
        token.createdAt = Clock::instance().now();

        m_user.reset();
        co_await saveAuthState(blankUser(0, name), token);

        qCDebug(lcAuth).noquote() << "开始调用 GET /api/auth/me 接口获取用户信息";
        const User user = (co_await getCurrentUserInfo()).value;
        qCDebug(lcAuth).noquote() << "通过 GET /api/auth/me 获取到的用户信息: " + jsonText(user.toJson());
        m_userStoredAt.reset();
        co_await saveAuthState(user, token);
        co_return LoginResponse{user, token};
    } catch (...) {
        const Error e = toError(std::current_exception());
        qCDebug(lcAuth).noquote() << "=== 登录异常详情 ===";
        qCDebug(lcAuth).noquote() << "异常类型: " + e.kindName();
        qCDebug(lcAuth).noquote() << "异常信息: " + e.textForm();
        if (e.kind() == Error::Kind::Transport) {
            qCDebug(lcAuth).noquote() << "这是一个HTTP客户端传输异常";
            qCDebug(lcAuth).noquote() << "异常URI: " + e.url();
            qCDebug(lcAuth).noquote() << "异常消息: " + e.message();
        }
        qCDebug(lcAuth).noquote() << "=========================";
        throw appError(QStringLiteral("登录失败: ") + e.textForm());
    }
}

QCoro::Task<> AuthService::sendSmsCode(QString phoneNumber)
{
    try {
        if (charCount(phoneNumber) != 11 || !matches(mobilePattern(), phoneNumber))
            throw appError(QStringLiteral("请输入有效的手机号"));
        qCDebug(lcAuth).noquote() << "开始发送短信验证码到手机号: " + phoneNumber;
        qCDebug(lcAuth).noquote() << "请求URL: " + m_baseUrl + QStringLiteral("/api/auth/send-sms");
        // Also for a password reset the purpose is "REGISTER".
        Json body = Json::object();
        body["phoneNumber"] = ss(phoneNumber);
        body["purpose"] = "REGISTER";
        const HttpResponse response =
            co_await sendJson(QStringLiteral("/api/auth/send-sms"), body, QStringLiteral("网络连接超时，请检查网络"));
        qCDebug(lcAuth).noquote() << QStringLiteral("短信接口响应状态码: %1").arg(response.statusCode);
        qCDebug(lcAuth).noquote() << "短信接口响应内容: " + maskSecrets(response.body);
        const Json data = parseJson(response.body);
        if (response.statusCode == 200) {
            qCDebug(lcAuth).noquote() << "短信接口响应数据: " + jsonText(maskSecrets(data));
            const QString message = messageOr(data, QStringLiteral("发送验证码失败"));
            if (jsonread::field(data, "message") && message == QStringLiteral("验证码发送成功"))
                co_return;
            throw appError(message);
        }
        qCDebug(lcAuth).noquote() << "短信接口错误响应: " + jsonText(maskSecrets(data));
        throw appError(messageOr(data, QStringLiteral("发送验证码失败")));
    } catch (...) {
        const Error e = toError(std::current_exception());
        qCDebug(lcAuth).noquote() << "Send SMS error: " + e.textForm();
        qCDebug(lcAuth).noquote() << "错误类型: " + e.kindName();
        if (e.kind() == Error::Kind::Transport) {
            qCDebug(lcAuth).noquote() << "网络错误详情: " + e.message();
            qCDebug(lcAuth).noquote() << "网络错误URL: " + e.url();
            throw appError(QStringLiteral("网络连接失败，请检查网络"));
        }
        if (e.isExceptionFamily())
            throw e;
        throw appError(QStringLiteral("发送验证码失败，请稍后重试"));
    }
}

QCoro::Task<LoginResponse> AuthService::registerUser(QString username, QString password, QString phoneNumber,
                                                     QString verificationCode)
{
    try {
        static const QRegularExpression letterAndDigit(QStringLiteral("^(?=.*[A-Za-z])(?=.*[0-9])"));
        static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}\\z"));
        const QString name = username.trimmed();
        if (charCount(name) < 3 || charCount(name) > 20)
            throw appError(QStringLiteral("用户名长度应为3-20位"));
        if (charCount(password) < 8 || charCount(password) > 20)
            throw appError(QStringLiteral("密码长度应为8-20位"));
        if (!matches(letterAndDigit, password))
            throw appError(QStringLiteral("密码必须包含字母和数字"));
        if (!matches(mobilePattern(), phoneNumber))
            throw appError(QStringLiteral("请输入有效的手机号"));
        if (charCount(verificationCode) != 6 || !matches(sixDigits, verificationCode))
            throw appError(QStringLiteral("请输入6位数字验证码"));

        Json body = Json::object();
        body["username"] = ss(name);
        body["password"] = ss(password);
        body["phoneNumber"] = ss(phoneNumber);
        body["verificationCode"] = ss(verificationCode);
        const HttpResponse response = co_await sendJson(QStringLiteral("/api/auth/register-with-sms"), body,
                                                        QStringLiteral("网络连接超时，请检查网络"));
        const Json data = parseJson(response.body);
        const QString message = messageOr(data, QStringLiteral("注册失败"));
        if (response.statusCode == 200 && jsonread::field(data, "message") && message == QStringLiteral("用户注册成功"))
            co_return co_await login(username, password);
        throw appError(message);
    } catch (...) {
        const Error e = toError(std::current_exception());
        qCDebug(lcAuth).noquote() << "Register error: " + e.textForm();
        if (e.isExceptionFamily())
            throw e;
        throw appError(QStringLiteral("注册失败，请稍后重试"));
    }
}

QCoro::Task<> AuthService::resetPassword(QString phoneNumber, QString verificationCode, QString newPassword)
{
    try {
        static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}\\z"));
        if (charCount(phoneNumber) != 11 || !matches(mobilePattern(), phoneNumber))
            throw appError(QStringLiteral("请输入有效的手机号"));
        if (charCount(verificationCode) != 6 || !matches(sixDigits, verificationCode))
            throw appError(QStringLiteral("请输入6位数字验证码"));
        if (charCount(newPassword) < 8)
            throw appError(QStringLiteral("密码长度至少8位"));

        qCDebug(lcAuth).noquote() << "开始重置密码，手机号: " + phoneNumber;
        qCDebug(lcAuth).noquote() << "请求URL: " + m_baseUrl + QStringLiteral("/api/auth/reset-password");
        qCDebug(lcAuth).noquote() << QStringLiteral("新密码长度: %1").arg(charCount(newPassword));
        Json body = Json::object();
        body["phoneNumber"] = ss(phoneNumber);
        body["verificationCode"] = ss(verificationCode);
        body["newPassword"] = ss(newPassword);
        const HttpResponse response = co_await sendJson(QStringLiteral("/api/auth/reset-password"), body,
                                                        QStringLiteral("网络连接超时，请检查网络"));
        qCDebug(lcAuth).noquote() << QStringLiteral("密码重置接口响应状态码: %1").arg(response.statusCode);
        qCDebug(lcAuth).noquote() << "密码重置接口响应内容: " + maskSecrets(response.body);
        const Json data = parseJson(response.body);
        if (response.statusCode == 200) {
            qCDebug(lcAuth).noquote() << "密码重置接口响应数据: " + jsonText(maskSecrets(data));
            const QString message = messageOr(data, QStringLiteral("密码重置失败"));
            if (jsonread::field(data, "message") && message == QStringLiteral("密码重置成功"))
                co_return;
            throw appError(message);
        }
        qCDebug(lcAuth).noquote() << "密码重置接口错误响应: " + jsonText(maskSecrets(data));
        throw appError(messageOr(data, QStringLiteral("密码重置失败")));
    } catch (...) {
        const Error e = toError(std::current_exception());
        qCDebug(lcAuth).noquote() << "Reset password error: " + e.textForm();
        qCDebug(lcAuth).noquote() << "错误类型: " + e.kindName();
        if (e.kind() == Error::Kind::Transport) {
            qCDebug(lcAuth).noquote() << "网络错误详情: " + e.message();
            qCDebug(lcAuth).noquote() << "网络错误URL: " + e.url();
            throw appError(QStringLiteral("网络连接失败，请检查网络"));
        }
        if (e.isExceptionFamily())
            throw e;
        throw appError(QStringLiteral("密码重置失败，请稍后重试"));
    }
}

// ---------------------------------------------------------------- current user

User AuthService::readUserAnswer(const HttpResponse &response, bool fromMe, const std::optional<QString> &accessToken)
{
    using namespace jsonread;
    const Json data = parseJson(response.body);
    requireObject(data, "user");
    User u;
    const auto id = optInt(data, "id");
    u.id = id ? *id : intOr(data, "userId", 0);
    if (u.id == 0 && accessToken) {
        u.id = JwtUtils::getUserIdFromToken(*accessToken).value_or(0);
        qCDebug(lcAuth).noquote() << QStringLiteral("从JWT token获取到的用户ID: %1").arg(u.id);
    }
    if (fromMe) {
        const auto name = optString(data, "username");
        u.username = (name && !name->isEmpty()) ? *name : QString();
    } else {
        u.username = stringOr(data, "username");
    }
    u.email = stringOr(data, "email");
    u.phone = stringOr(data, "phone");
    u.isVip = boolOr(data, "isVip", false);
    u.vipExpireTime = lenientDateTime(data, "vipExpireTime");
    u.remainingSmsCount = intOr(data, "remainingSmsCount", 0);
    u.remainingPhoneMinutes = intOr(data, "remainingPhoneMinutes", 0);
    return u;
}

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
                    if (response.statusCode != 200) {
                        qCDebug(lcAuth).noquote() << QStringLiteral("获取用户信息失败，状态码: %1").arg(response.statusCode);
                        qCDebug(lcAuth).noquote() << "响应内容: " + maskSecrets(response.body);
                        return std::nullopt;
                    }
                    const User user = readUserAnswer(response, true, accessToken);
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
                co_return Fetched<User>{found.id != 0 ? found : *me.value, std::nullopt};
            }
        }
    } catch (...) {
        Error e = toError(std::current_exception());
        if (e.kind() == Error::Kind::Timeout)
            e = appError(QStringLiteral("获取用户信息超时"));
        qCDebug(lcAuth).noquote() << "获取用户信息失败: " + e.textForm();
    }
    co_return Fetched<User>{co_await buildUserFromToken(), std::nullopt};
}

QCoro::Task<HttpResponse> AuthService::getMe(QString authorization)
{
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
        if (const auto renewed = co_await ensureValidToken(); renewed && *renewed != authorization)
            response = co_await send(*renewed);
    }
    co_return response;
}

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
    co_return blankUser(id);
}

QCoro::Task<User> AuthService::getUserByUsername(QString name)
{
    if (name.isEmpty())
        co_return blankUser(0);
    try {
        const auto authorization = co_await ensureValidToken();
        if (!authorization)
            throw appError(QStringLiteral("没有可用的token"));
        const HttpHeaders headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")},
                                  {QStringLiteral("Authorization"), *authorization}};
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
            const User user = readUserAnswer(response, false, accessTokenNow());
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
    co_return std::optional<User>(m_user);
}
