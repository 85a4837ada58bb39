// The session service: the calls that need no token (sign-in, SMS code,
// registration, password reset).

#include "AuthService.h"

#include "AuthShared.h"
#include "Clock.h"
#include "Error.h"
#include "JsonRead.h"
#include "LogMask.h"
#include "Logging.h"

#include <QRegularExpression>

#include <functional>

namespace {
const QRegularExpression &mobilePattern()
{
    // Eleven ASCII digits, a 1 then 3 to 9: 13812345678 matches, 12812345678 does not. \z anchors
    // at the very end, so a trailing newline fails where $ would let it through.
    static const QRegularExpression re(QStringLiteral("^1[3-9][0-9]{9}\\z"));
    return re;
}

const QRegularExpression &sixDigits()
{
    // Exactly six ASCII digits, anchored the same way.
    static const QRegularExpression re(QStringLiteral("^[0-9]{6}\\z"));
    return re;
}

bool matches(const QRegularExpression &re, const QString &text) { return re.match(text).hasMatch(); }

// Lengths count characters (code points), not UTF-16 units.
qsizetype charCount(const QString &s) { return s.toUcs4().size(); }

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// The timeout text for the SMS, reset and registration calls; sign-in has its own.
const QString kCheckYourNetwork = QStringLiteral("网络连接超时，请检查网络");
} // namespace

// A call that succeeds when the answer's "message" is exactly its success text.
struct AuthService::CodeCall
{
    std::function<void()> check; // raises the input check's message; logs what is sent
    QString path;
    Json body;
    QString logName;        // "短信接口": the response lines start with it
    QString successMessage; // "验证码发送成功"
    QString failureMessage; // when the answer has no "message"
    QString errorLogLine;   // "Send SMS error: "
    QString otherFailure;   // for a failure outside the exception family
};

// Sends no Authorization header. A timeout becomes an app error carrying the caller's text; every
// other error passes through as thrown.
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

// The check runs inside the try, so its message takes the same path as a server failure. Success
// needs status 200, a "message" field and that text equal to successMessage; e.g. 200 with no
// "message" throws failureMessage. A non-200 answer throws its message or failureMessage.
QCoro::Task<> AuthService::sendCodeCall(CodeCall call)
{
    try {
        call.check();
        const HttpResponse response = co_await sendJson(call.path, call.body, kCheckYourNetwork);
        qCDebug(lcAuth).noquote() << call.logName + QStringLiteral("响应状态码: %1").arg(response.statusCode);
        qCDebug(lcAuth).noquote() << call.logName + "响应内容: " + maskSecrets(response.body);
        const Json data = parseJson(response.body);
        if (response.statusCode == 200) {
            qCDebug(lcAuth).noquote() << call.logName + "响应数据: " + jsonText(maskSecrets(data));
            const QString message = auth::messageOr(data, call.failureMessage);
            if (jsonread::field(data, "message") && message == call.successMessage)
                co_return;
            throw appError(message);
        }
        qCDebug(lcAuth).noquote() << call.logName + "错误响应: " + jsonText(maskSecrets(data));
        throw appError(auth::messageOr(data, call.failureMessage));
    } catch (...) {
        const Error e = toError(std::current_exception());
        qCDebug(lcAuth).noquote() << call.errorLogLine + e.textForm();
        qCDebug(lcAuth).noquote() << "错误类型: " + e.kindName();
        // Transport failures are replaced by one network message; timeouts already became app
        // errors in sendJson and take the paths below.
        if (e.kind() == Error::Kind::Transport) {
            qCDebug(lcAuth).noquote() << "网络错误详情: " + e.message();
            qCDebug(lcAuth).noquote() << "网络错误URL: " + e.url();
            throw appError(QStringLiteral("网络连接失败，请检查网络"));
        }
        // Errors of that family go out unchanged; any other becomes the generic otherFailure text.
        if (e.isExceptionFamily())
            throw e;
        throw appError(call.otherFailure);
    }
}

// Validates, posts the credentials, builds the token from the answer, saves a provisional session,
// asks who the user is, then saves again with that user. Any failure, validation included, is
// rethrown as an app error of the sign-in prefix followed by the original text.
QCoro::Task<LoginResponse> AuthService::login(QString username, QString password)
{
    try {
        const QString name = username.trimmed();
        // Lengths count code points of the trimmed name and the raw password; the quote and script
        // checks look at the untrimmed input.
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
        // Only the log copy hides the password; the body sent keeps it.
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
        // For a non-200 answer that is not an object, messageOr raises a type error instead of
        // giving a message.
        if (response.statusCode != 200)
            throw appError(auth::messageOr(data, QStringLiteral("登录失败")));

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
        // A missing or non-string token raises a type error naming the type found, Null when
        // absent.
        if (!tokenValue || !tokenValue->is_string())
            throw typeError(QStringLiteral("type '%1' is not a subtype of type 'String' of \"token\"")
                                .arg(tokenValue ? jsonread::typeName(*tokenValue) : QStringLiteral("Null")));
        const QString tokenText = qs(tokenValue->get<std::string>());

        const qint64 lifetime = auth::tokenLifetime(tokenText, data);
        qCDebug(lcAuth).noquote() << QStringLiteral("最终使用的有效期: %1秒").arg(lifetime);

        AuthToken token;
        token.accessToken = tokenText;
        token.refreshToken = tokenText;
        token.expiresIn = lifetime;
        // The type comes from the answer when given; refresh always uses Bearer.
        token.tokenType = jsonread::stringOr(data, "tokenType", QStringLiteral("Bearer"));
        token.createdAt = Clock::instance().now();

        // The provisional user's name lets the current-user lookup find the
        // account by name when neither the answer nor the token gives an id.
        m_user.reset();
        // This save installs the token with a fresh token time, so ensureValidToken in
        // getCurrentUserInfo uses it unrefreshed unless the lifetime is under 300 s (200 s would
        // refresh at once). The name is what buildUserFromToken looks up.
        co_await saveAuthState(auth::blankUser(0, name), token);

        qCDebug(lcAuth).noquote() << "开始调用 GET /api/auth/me 接口获取用户信息";
        // The user may have id 0 if no step found one; it is saved anyway.
        const User user = (co_await getCurrentUserInfo()).value;
        qCDebug(lcAuth).noquote() << "通过 GET /api/auth/me 获取到的用户信息: " + jsonText(user.toJson());
        // storedAt from the fetch is not taken over, so the session never marks the new user as
        // one kept from earlier.
        m_userStoredAt.reset();
        // The second save restarts the token time and notifies listeners again.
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
    // Also for a password reset the purpose is "REGISTER".
    Json body = Json::object();
    body["phoneNumber"] = ss(phoneNumber);
    body["purpose"] = "REGISTER";
    // The phone check runs inside sendCodeCall before anything is sent; the body built above goes
    // nowhere if it fails.
    co_await sendCodeCall({[this, phoneNumber] {
                               if (charCount(phoneNumber) != 11 || !matches(mobilePattern(), phoneNumber))
                                   throw appError(QStringLiteral("请输入有效的手机号"));
                               qCDebug(lcAuth).noquote() << "开始发送短信验证码到手机号: " + phoneNumber;
                               qCDebug(lcAuth).noquote() << "请求URL: " + m_baseUrl + QStringLiteral("/api/auth/send-sms");
                           },
                           QStringLiteral("/api/auth/send-sms"), std::move(body), QStringLiteral("短信接口"),
                           QStringLiteral("验证码发送成功"), QStringLiteral("发送验证码失败"), QStringLiteral("Send SMS error: "),
                           QStringLiteral("发送验证码失败，请稍后重试")});
}

QCoro::Task<> AuthService::resetPassword(QString phoneNumber, QString verificationCode, QString newPassword)
{
    Json body = Json::object();
    body["phoneNumber"] = ss(phoneNumber);
    body["verificationCode"] = ss(verificationCode);
    body["newPassword"] = ss(newPassword);
    // Phone, then code, then a password of at least 8 code points; the first failing check's
    // message is thrown.
    co_await sendCodeCall({[this, phoneNumber, verificationCode, newPassword] {
                               if (charCount(phoneNumber) != 11 || !matches(mobilePattern(), phoneNumber))
                                   throw appError(QStringLiteral("请输入有效的手机号"));
                               if (charCount(verificationCode) != 6 || !matches(sixDigits(), verificationCode))
                                   throw appError(QStringLiteral("请输入6位数字验证码"));
                               if (charCount(newPassword) < 8)
                                   throw appError(QStringLiteral("密码长度至少8位"));
                               qCDebug(lcAuth).noquote() << "开始重置密码，手机号: " + phoneNumber;
                               qCDebug(lcAuth).noquote() << "请求URL: " + m_baseUrl + QStringLiteral("/api/auth/reset-password");
                               // Never the password itself.
                               qCDebug(lcAuth).noquote() << QStringLiteral("新密码长度: %1").arg(charCount(newPassword));
                           },
                           QStringLiteral("/api/auth/reset-password"), std::move(body), QStringLiteral("密码重置接口"),
                           QStringLiteral("密码重置成功"), QStringLiteral("密码重置失败"), QStringLiteral("Reset password error: "),
                           QStringLiteral("密码重置失败，请稍后重试")});
}

// Validates, registers, and on the exact success message signs in with the same credentials.
// Otherwise it throws the answer's message or the generic registration failure.
QCoro::Task<LoginResponse> AuthService::registerUser(QString username, QString password, QString phoneNumber,
                                                     QString verificationCode)
{
    try {
        // Two lookaheads: at least one ASCII letter and one digit anywhere; abcdefgh fails,
        // abc12345 passes.
        static const QRegularExpression letterAndDigit(QStringLiteral("^(?=.*[A-Za-z])(?=.*[0-9])"));
        const QString name = username.trimmed();
        if (charCount(name) < 3 || charCount(name) > 20)
            throw appError(QStringLiteral("用户名长度应为3-20位"));
        if (charCount(password) < 8 || charCount(password) > 20)
            throw appError(QStringLiteral("密码长度应为8-20位"));
        if (!matches(letterAndDigit, password))
            throw appError(QStringLiteral("密码必须包含字母和数字"));
        // The anchored pattern alone holds the number to 11 characters.
        if (!matches(mobilePattern(), phoneNumber))
            throw appError(QStringLiteral("请输入有效的手机号"));
        if (charCount(verificationCode) != 6 || !matches(sixDigits(), verificationCode))
            throw appError(QStringLiteral("请输入6位数字验证码"));

        Json body = Json::object();
        body["username"] = ss(name);
        body["password"] = ss(password);
        body["phoneNumber"] = ss(phoneNumber);
        body["verificationCode"] = ss(verificationCode);
        const HttpResponse response = co_await sendJson(QStringLiteral("/api/auth/register-with-sms"), body, kCheckYourNetwork);
        const Json data = parseJson(response.body);
        const QString message = auth::messageOr(data, QStringLiteral("注册失败"));
        // login gets the untrimmed name and trims it itself. Its errors also pass through the
        // catch below, so they are logged as registration errors after the server has reported
        // success.
        if (response.statusCode == 200 && jsonread::field(data, "message") && message == QStringLiteral("用户注册成功"))
            co_return co_await login(username, password);
        throw appError(message);
    } catch (...) {
        const Error e = toError(std::current_exception());
        qCDebug(lcAuth).noquote() << "Register error: " + e.textForm();
        // Family errors keep their text; others become a generic registration failure.
        if (e.isExceptionFamily())
            throw e;
        throw appError(QStringLiteral("注册失败，请稍后重试"));
    }
}
