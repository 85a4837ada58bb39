/*
 * Keeps the signed-in session (user, token with its stored time, listeners) and the helpers shared
 * by the sign-in and refresh answers. The constructor takes injected HTTP, key-value and secret
 * stores or the shared ones, and instance() returns an installed service or a lazily made app one.
 * loadAuthState rebuilds the session from the user key and the token store. saveAuthState sets
 * memory before writing both, and logout clears stores, memory and the read cache before notifying
 * and navigating. Saves, sign-out and user edits end in notifyListeners, which calls listeners in
 * id order and then emits changed.
 */
#include "AuthService.h"

#include "AppConfig.h"
#include "AuthShared.h"
#include "Clock.h"
#include "Error.h"
#include "JsonRead.h"
#include "JwtUtils.h"
#include "KeyValueStore.h"
#include "Logging.h"
#include "Navigator.h"
#include "ReadCache.h"
#include "SecretStore.h"

namespace {
const QString kUserKey = QStringLiteral("user");
AuthService *g_installed = nullptr;
} // namespace

QString auth::messageOr(const Json &data, const QString &fallback)
{
    // A non-object answer raises; a present "message" of any JSON type is shown as text.
    jsonread::requireObject(data, "response");
    const Json *m = jsonread::field(data, "message");
    return m ? jsonread::display(*m) : fallback;
}

User auth::blankUser(qint64 id, const QString &name)
{
    User u;
    u.id = id;
    u.username = name;
    u.email = QString();
    u.phone = QString();
    return u;
}

qint64 auth::tokenLifetime(const QString &token, const Json &answer)
{
    // The token's own lifetime wins even when the answer also carries expiresIn.
    if (const auto own = JwtUtils::getExpiresInFromToken(token)) {
        qCDebug(lcAuth).noquote() << QStringLiteral("从JWT token解析的有效期: %1秒").arg(*own);
        return *own;
    }
    if (const auto v = jsonread::optInt(answer, "expiresIn"))
        return *v;
    return jsonread::optInt(answer, "expires_in").value_or(86400);
}

// createdAt is the record's time. saveAuthState overwrites it in storage with the session's token
// time, which loadAuthState reads back.
Json AuthToken::toJson() const
{
    return Json{{"accessToken", ss(accessToken)},
                {"refreshToken", ss(refreshToken)},
                {"tokenType", ss(tokenType)},
                {"expiresIn", expiresIn},
                {"createdAt", ss(createdAt.toIso8601())}};
}

// m_tokens is built from m_store, so m_store must stay declared before m_tokens to be set up
// first.
AuthService::AuthService(Options options, QObject *parent)
    : QObject(parent)
    , m_http(options.http ? *options.http : HttpClient::shared())
    , m_store(options.store ? *options.store : KeyValueStore::shared())
    , m_tokens(m_store, options.secrets ? *options.secrets : SecretStore::shared())
    , m_navigator(options.navigator)
    , m_baseUrl(options.apiBaseUrl.isEmpty() ? AppConfig::apiBaseUrl() : options.apiBaseUrl)
    , m_timeout(options.requestTimeout)
{
}

AuthService &AuthService::instance()
{
    if (g_installed)
        return *g_installed;
    // Made once on first use and never deleted. The empty base URL falls back to AppConfig;
    // timeout and secret store keep their defaults.
    static AuthService *service = new AuthService(Options{nullptr, nullptr, &Navigator::instance(), {}});
    return *service;
}

// Does not take ownership; the caller keeps the service alive while it is installed.
void AuthService::setInstance(AuthService *service) { g_installed = service; }

AuthService *AuthService::create(QQmlEngine *, QJSEngine *)
{
    AuthService *s = &instance();
    // Keeps the QML engine from deleting the shared service.
    QJSEngine::setObjectOwnership(s, QJSEngine::CppOwnership);
    return s;
}

// ---------------------------------------------------------------- session store

QCoro::Task<> AuthService::initialize()
{
    co_await loadAuthState();
}

// Tests only the key's presence; the token is not read.
bool AuthService::hasSavedUser(const KeyValueStore &store) { return store.read(kUserKey).has_value(); }

QCoro::Task<> AuthService::moveTokenToSecretStore()
{
    co_await m_tokens.moveToSecretStore();
}

QCoro::Task<> AuthService::loadAuthState()
{
    // A missing user or token leaves memory and storage as they are; only an unreadable record
    // wipes both.
    const auto userText = m_store.read(kUserKey);
    if (!userText)
        co_return;
    const auto tokenText = co_await m_tokens.read();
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
        // The expiry clock uses the stored "createdAt" instead. Without it m_tokenTime keeps its
        // value, and an empty one makes the token count as expiring.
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
    co_await m_tokens.remove();
}

QCoro::Task<> AuthService::saveAuthState(User user, AuthToken token)
{
    m_user = user;
    m_token = token;
    // This time, not token.createdAt, starts the expiry clock.
    m_tokenTime = Clock::instance().now();
    m_store.write(kUserKey, jsonText(user.toJson()));
    Json stored = token.toJson();
    stored["createdAt"] = ss(m_tokenTime->toIso8601());
    co_await m_tokens.write(jsonText(stored));
    notifyListeners();
}

QCoro::Task<> AuthService::logout()
{
    // Storage goes first, so a later loadAuthState cannot bring the session back.
    m_store.remove(kUserKey);
    co_await m_tokens.remove();
    m_user.reset();
    m_userStoredAt.reset();
    m_token.reset();
    m_tokenTime.reset();
    // What this user has seen leaves the device with the session.
    ReadCache::instance().removeAll();
    notifyListeners();
    // Without a navigator or its stack the state is cleared but no screen changes.
    if (m_navigator && m_navigator->hasStack())
        m_navigator->pushNamedAndRemoveAll(QStringLiteral("/login"));
}

void AuthService::updateCurrentUser(const std::optional<QString> &email, const QString &username)
{
    if (!m_user)
        return;
    // Only the in-memory user changes; the user saved under the store's key is not rewritten.
    m_user = m_user->copyWith(email, username);
    // The kept user must not bring the old name back when the network is gone.
    ReadCache::instance().keep(ReadCache::signedInUser(), CacheKey::currentUser(), jsonText(m_user->toJson()));
    notifyListeners();
}

int AuthService::addListener(std::function<void()> listener)
{
    // Ids start at 1 and are not reused, so removing a stale id is harmless; erasing an unknown id
    // does nothing.
    const int id = m_nextListenerId++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void AuthService::removeListener(int id) { m_listeners.erase(id); }

void AuthService::notifyListeners()
{
    // The copy also means a listener removed by an earlier one still runs in this round. A
    // throwing listener is logged and the rest still run.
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
