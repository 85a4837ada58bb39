#pragma once

#include "DateTime.h"
#include "HttpClient.h"
#include "Json.h"
#include "ReadCache.h"
#include "TokenStore.h"
#include "User.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

class KeyValueStore;
class Navigator;
class SecretStore;

struct AuthToken
{
    QString accessToken;
    QString refreshToken; // sign-in and refresh put the access token here; nothing sends it
    QString tokenType;    // "Bearer"
    qint64 expiresIn = 0; // seconds from issue
    DateTime createdAt;   // when the record was made; not used by the expiry rule

    Json toJson() const;
    QString authorizationValue() const { return tokenType + QLatin1Char(' ') + accessToken; }
};

struct LoginResponse
{
    User user;
    AuthToken token;
    Json toJson() const { return Json{{"user", user.toJson()}, {"token", token.toJson()}}; }
};

// The one place where the signed-in state lives: current user, token, token
// time, the refreshing flag and the listeners; what QML and the screens use.
// Its jobs are implemented apart, one file each:
//   AuthService.cpp      the signed-in state, its loading, saving and sign-out
//   TokenStore           where the token is kept (secret store or private file)
//   AuthRefresh.cpp      the token's lifetime and the one refresh that
//                        requests rejected together share
//   AuthSignIn.cpp       sign-in, registration, SMS code and password reset
//   AuthCurrentUser.cpp  who the signed-in user is
class AuthService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY changed)
public:
    struct Options
    {
        HttpClient *http = nullptr;
        KeyValueStore *store = nullptr; // "user" (and the token when no secret store answers)
        Navigator *navigator = nullptr; // the root stack; may have no view attached
        QString apiBaseUrl;
        std::chrono::milliseconds requestTimeout{10000};
        SecretStore *secrets = nullptr; // the token
    };
    explicit AuthService(Options options, QObject *parent = nullptr);

    static AuthService &instance();
    // For tests: makes another service the shared one (nullptr: back to the app's).
    static void setInstance(AuthService *service);
    static AuthService *create(QQmlEngine *, QJSEngine *);

    QString baseUrl() const { return m_baseUrl; }
    const std::optional<User> &currentUser() const { return m_user; }
    // Set while the current user is the one the read cache kept from that
    // time, because the network could not be reached.
    const std::optional<DateTime> &userStoredAt() const { return m_userStoredAt; }
    const std::optional<AuthToken> &token() const { return m_token; }
    const std::optional<DateTime> &tokenTime() const { return m_tokenTime; }
    bool isRefreshing() const { return m_refreshing; }
    bool isSignedIn() const { return m_user.has_value() && m_token.has_value(); }

    // Session store
    QCoro::Task<> initialize();
    // Whether a user is saved (the start will most likely open the home). Reads the file only.
    static bool hasSavedUser(const KeyValueStore &store);
    // Moves a token kept in the private file into the secret store. Not part
    // of initialize(): reaching the store loads its libraries and may start a
    // D-Bus service, so the app does it once its first screen is up. Never raises.
    QCoro::Task<> moveTokenToSecretStore();
    QCoro::Task<> logout();
    void updateCurrentUser(const std::optional<QString> &email, const QString &username);
    int addListener(std::function<void()> listener);
    void removeListener(int id);

    // Token lifetime and refresh
    QCoro::Task<std::optional<QString>> ensureValidToken();
    QCoro::Task<> refreshToken();
    // After a 401 to a request sent with the authorization value `rejected`:
    // refreshes, unless another refresh has replaced that token meanwhile (a
    // running one is waited for), so requests rejected together share one refresh.
    QCoro::Task<> refreshRejectedToken(QString rejected);

    // Sign-in calls ("register" is a C++ keyword)
    QCoro::Task<LoginResponse> login(QString username, QString password);
    QCoro::Task<> sendSmsCode(QString phoneNumber);
    QCoro::Task<LoginResponse> registerUser(QString username, QString password, QString phoneNumber,
                                            QString verificationCode);
    QCoro::Task<> resetPassword(QString phoneNumber, QString verificationCode, QString newPassword);

    // Current user; never raises
    QCoro::Task<std::optional<User>> refreshUserInfo();

signals:
    // Emitted after the listeners were notified.
    void changed();

private:
    // Session store
    QCoro::Task<> loadAuthState();
    QCoro::Task<> saveAuthState(User user, AuthToken token);
    void notifyListeners();

    // Token lifetime and refresh
    bool isTokenExpiringSoon() const;
    // Waits while another refresh runs (100 ms polls, at most 50); false when it still runs.
    QCoro::Task<bool> waitForRunningRefresh();
    QCoro::Task<> refreshTokenWithRetry();
    QCoro::Task<> refreshTokenOnce();

    // Sign-in calls
    struct CodeCall;
    // A call whose success the answer's "message" says (SMS code, password reset).
    QCoro::Task<> sendCodeCall(CodeCall call);
    QCoro::Task<HttpResponse> sendJson(QString path, Json body, QString timeoutMessage);

    // Current user
    QCoro::Task<Fetched<User>> getCurrentUserInfo();
    QCoro::Task<HttpResponse> getMe(QString authorization);
    QCoro::Task<User> buildUserFromToken();
    QCoro::Task<User> getUserByUsername(QString name);
    // The user of an answer; without an id in it, the id in the access token.
    static User readUserAnswer(const HttpResponse &response, const std::optional<QString> &accessToken);
    std::optional<QString> accessTokenNow() const { return m_token ? std::optional(m_token->accessToken) : std::nullopt; }

    HttpClient &m_http;
    KeyValueStore &m_store;
    TokenStore m_tokens;
    Navigator *m_navigator;
    QString m_baseUrl;
    std::chrono::milliseconds m_timeout;

    std::optional<User> m_user;
    std::optional<DateTime> m_userStoredAt;
    std::optional<AuthToken> m_token;
    std::optional<DateTime> m_tokenTime;
    bool m_refreshing = false;
    std::map<int, std::function<void()>> m_listeners;
    int m_nextListenerId = 1;
};
