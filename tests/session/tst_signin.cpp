/*
 * Tests the sign-in service against a scripted local server. The areas covered are input checks
 * made before any request, the exact JSON bodies sent, how answers and transport failures become
 * error texts, how the token lifetime is chosen, how the user is resolved after login or refresh,
 * and what the log may contain. Each test builds a fresh TestEnv and scripts replies by method and
 * path. enqueue queues one reply, and replies are taken in order. on installs a handler for every
 * matching request. The test then calls one service method and checks the recorded requests, the
 * stored session and the failure text. Each X_data slot fills a table, and X runs once per row,
 * reading it with QFETCH.
 */
#include "Error.h"
#include "TestSupport.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {
// Paths the scripted server matches requests against. They must equal the paths the service calls,
// or a scripted reply never answers anything.
const QString kLogin = QStringLiteral("/api/auth/login");
const QString kMe = QStringLiteral("/api/auth/me");
const QString kFind = QStringLiteral("/api/user/findByUsername");
const QString kSms = QStringLiteral("/api/auth/send-sms");
const QString kRegister = QStringLiteral("/api/auth/register-with-sms");
const QString kReset = QStringLiteral("/api/auth/reset-password");
const QString kPost = QStringLiteral("POST");
const QString kGet = QStringLiteral("GET");

} // namespace

// A Qt Test case. Each private slot runs as one test function, and a slot named X_data supplies
// the rows for the slot X.
class SignInTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row names the operation, then its arguments in the order the matching service method
    // takes them, then the validation text expected in the failure.
    void inputChecks_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message"); // empty: passes the checks
        // p50 and p51 sit on either side of the 50-character limit that login puts on both the
        // name and the password.
        const QString p50(50, QLatin1Char('a'));
        const QString p51(51, QLatin1Char('a'));
        // The name is trimmed before its length is checked. 51 letters padded with blanks still
        // fail, while 50 letters padded to 54 characters pass in the next row.
        QTest::newRow("login name 51 after trim") << "login" << QStringList{"  " + p51 + "  ", "password1"} << "用户名长度不能超过50个字符";
        QTest::newRow("login name 50 with blanks") << "login" << QStringList{"  " + p50 + "  ", "password1"} << "";
        QTest::newRow("login password 50") << "login" << QStringList{"13800138000", p50} << "";
        QTest::newRow("login password 51") << "login" << QStringList{"13800138000", p51} << "密码长度不能超过50个字符";
        // An apostrophe in the name and a script tag in the password both count as illegal
        // characters.
        QTest::newRow("login apostrophe") << "login" << QStringList{"o'neil", "password1"} << "输入包含非法字符";
        QTest::newRow("login script in password") << "login" << QStringList{"ann", "a<script>b"} << "输入包含非法字符";
        QTest::newRow("sms 10 digits") << "sms" << QStringList{"1380013800"} << "请输入有效的手机号";
        // This number has 11 digits and still fails, so the check limits how the number starts as
        // well as its length. 13800138000 passes.
        QTest::newRow("sms starts 12") << "sms" << QStringList{"12800138000"} << "请输入有效的手机号";
        QTest::newRow("sms ok") << "sms" << QStringList{"13800138000"} << "";
        // Registration also trims the name: " ab " becomes 2 characters, below the 3-20 range.
        QTest::newRow("register short name") << "register" << QStringList{" ab ", "abcd1234", "13800138000", "123456"} << "用户名长度应为3-20位";
        // This password has 21 characters, one over the 20 allowed for registration.
        QTest::newRow("register long password") << "register" << QStringList{"ann", "abcd12345678901234567", "13800138000", "123456"} << "密码长度应为8-20位";
        // Eight letters and no digit: registration needs both letters and digits.
        QTest::newRow("register letters only") << "register" << QStringList{"ann", "abcdefgh", "13800138000", "123456"} << "密码必须包含字母和数字";
        QTest::newRow("register bad mobile") << "register" << QStringList{"ann", "abcdefg1", "23800138000", "123456"} << "请输入有效的手机号";
        // The code must be exactly six digits, so one letter fails it.
        QTest::newRow("register code letters") << "register" << QStringList{"ann", "abcdefg1", "13800138000", "12345a"} << "请输入6位数字验证码";
        QTest::newRow("register ok") << "register" << QStringList{"ann", "abcdefg1", "13800138000", "123456"} << "";
        // Reset checks the mobile number first, then the code, then the password. Each failing row
        // breaks only the field its name mentions.
        QTest::newRow("reset bad mobile") << "reset" << QStringList{"1380013800x", "123456", "password"} << "请输入有效的手机号";
        QTest::newRow("reset short code") << "reset" << QStringList{"13800138000", "12345", "password"} << "请输入6位数字验证码";
        // Reset needs at least 8 characters, and "passwor" has 7.
        QTest::newRow("reset 7 chars") << "reset" << QStringList{"13800138000", "123456", "passwor"} << "密码长度至少8位";
        // 30 letters with no digit pass reset, so reset applies neither the 20-character cap nor
        // the letter-and-digit rule that registration uses.
        QTest::newRow("reset 30 chars") << "reset" << QStringList{"13800138000", "123456", QString(30, QLatin1Char('p'))} << "";
    }
    void inputChecks()
    {
        QFETCH(QString, op);
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // A fresh environment per row, so requests recorded by earlier rows cannot affect the
        // emptiness check at the end.
        TestEnv env;
        // Every request is refused with a marker, so passing the checks shows as that marker.
        for (const QString &path : {kLogin, kSms, kRegister, kReset})
            env.server.on(kPost, path, [](const RecordedRequest &) { return ScriptedReply::json(400, Json{{"message", "SENT"}}); });
        // Receives the failure text of whichever operation the row names. args is indexed by
        // position, so each row must supply as many arguments as its operation reads.
        QString failure;
        if (op == QLatin1String("login"))
            failure = failureOf(env.auth->login(args[0], args[1]));
        else if (op == QLatin1String("sms"))
            failure = failureOf(env.auth->sendSmsCode(args[0]));
        else if (op == QLatin1String("register"))
            failure = failureOf(env.auth->registerUser(args[0], args[1], args[2], args[3]));
        else
            failure = failureOf(env.auth->resetPassword(args[0], args[1], args[2]));
        // Input that passes the checks reaches the server and is refused with the marker, so its
        // expected text is SENT.
        const QString expected = message.isEmpty() ? QStringLiteral("SENT") : message;
        // Login wraps its cause once more, so a login failure carries two Exception prefixes
        // around the message. The other operations raise the message directly.
        const QString prefix = op == QLatin1String("login") ? QStringLiteral("Exception: 登录失败: Exception: ") : QStringLiteral("Exception: ");
        QCOMPARE(failure, prefix + expected);
        // A validation failure must stop before any request goes out. The request list is empty
        // exactly when a message is expected.
        QCOMPARE(env.server.requests().isEmpty(), !message.isEmpty());
    }

    // Bodies are compared as raw bytes, so key order, spacing and escaping must all match exactly.
    void requestBodiesHaveTheirKeysInOrder()
    {
        TestEnv env;
        env.server.enqueue(kPost, kSms, ScriptedReply::json(200, Json{{"message", "验证码发送成功"}}));
        env.server.enqueue(kPost, kReset, ScriptedReply::json(200, Json{{"message", "密码重置成功"}}));
        // Registration is refused here. Only the body it sent matters, so its failure is captured
        // rather than awaited.
        env.server.enqueue(kPost, kRegister, ScriptedReply::json(400, Json{{"message", "x"}}));
        awaitBlocking(env.auth->sendSmsCode(QStringLiteral("13800138000")));
        awaitBlocking(env.auth->resetPassword(QStringLiteral("13800138000"), QStringLiteral("123456"), QStringLiteral("newpass12")));
        // Both name and password carry blanks: the third body shows the name trimmed and the
        // password sent unchanged.
        failureOf(env.auth->registerUser(QStringLiteral(" ann "), QStringLiteral("abcdefg1 "), QStringLiteral("13800138000"), QStringLiteral("123456")));
        const auto &r = env.server.requests();
        // sendSmsCode adds a purpose field set to REGISTER, which the caller does not pass.
        QCOMPARE(r[0].body, QByteArray(R"({"phoneNumber":"13800138000","purpose":"REGISTER"})"));
        QCOMPARE(r[1].body, QByteArray(R"({"phoneNumber":"13800138000","verificationCode":"123456","newPassword":"newpass12"})"));
        QCOMPARE(r[2].body, QByteArray(R"({"username":"ann","password":"abcdefg1 ","phoneNumber":"13800138000","verificationCode":"123456"})"));
        // With no session signed in, none of these requests carries an authorization header, and
        // all of them declare JSON.
        for (const auto &req : r) {
            QCOMPARE(req.header(QStringLiteral("content-type")), QStringLiteral("application/json"));
            QVERIFY(!req.hasHeader(QStringLiteral("authorization")));
        }
    }

    // For SMS, reset and register, only the exact success text counts as success. Any other
    // message fails, even with status 200, and its text becomes the error. A missing message falls
    // back to a default that depends on the operation.
    void successTextsMustMatchExactly_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("sms success") << "sms" << 200 << R"({"message":"验证码发送成功"})" << "ok";
        QTest::newRow("sms other text") << "sms" << 200 << R"({"message":"发送太频繁"})" << "Exception: 发送太频繁";
        QTest::newRow("sms no message") << "sms" << 500 << R"({})" << "Exception: 发送验证码失败";
        // A body that is not JSON raises the parser's FormatException text unchanged, not the
        // service's own wording.
        QTest::newRow("sms not JSON is raised unchanged") << "sms" << 502 << "Bad Gateway" << "FormatException: Invalid JSON (at byte 1)";
        // Valid JSON that is not an object gets the generic try-again-later text rather than the
        // missing-message default.
        QTest::newRow("sms answer not an object") << "sms" << 200 << "[1]" << "Exception: 发送验证码失败，请稍后重试";
        QTest::newRow("reset success") << "reset" << 200 << R"({"message":"密码重置成功"})" << "ok";
        QTest::newRow("reset refused") << "reset" << 400 << R"({"message":"验证码错误"})" << "Exception: 验证码错误";
        // A 200 answer with no message is still a failure, because success is decided by the text
        // alone.
        QTest::newRow("reset no message") << "reset" << 200 << R"({})" << "Exception: 密码重置失败";
        // "ok" is not registration's success text, so a 200 answer carrying it fails.
        QTest::newRow("register other text") << "register" << 200 << R"({"message":"ok"})" << "Exception: ok";
        QTest::newRow("register no message") << "register" << 400 << R"({})" << "Exception: 注册失败";
    }
    void successTextsMustMatchExactly()
    {
        QFETCH(QString, op);
        QFETCH(int, status);
        QFETCH(QString, answer);
        QFETCH(QString, outcome);
        TestEnv env;
        const QString path = op == QLatin1String("sms") ? kSms : op == QLatin1String("reset") ? kReset : kRegister;
        // text() sends the row's body bytes as written, so invalid JSON and non-object bodies
        // reach the service unaltered.
        env.server.enqueue(kPost, path, ScriptedReply::text(status, answer.toUtf8(), "application/json"));
        // Remains "ok" only if no Error is thrown. Any thrown Error replaces it with that error's
        // text form.
        QString got = QStringLiteral("ok");
        try {
            if (op == QLatin1String("sms"))
                awaitBlocking(env.auth->sendSmsCode(QStringLiteral("13800138000")));
            else if (op == QLatin1String("reset"))
                awaitBlocking(env.auth->resetPassword(QStringLiteral("13800138000"), QStringLiteral("123456"), QStringLiteral("password")));
            else
                awaitBlocking(env.auth->registerUser(QStringLiteral("ann"), QStringLiteral("abcdefg1"), QStringLiteral("13800138000"), QStringLiteral("123456")));
        } catch (const Error &e) {
            got = e.textForm();
        }
        QCOMPARE(got, outcome);
    }

    // The 100 ms passed to TestEnv is the wait limit these checks depend on: the replies below are
    // delayed 1000 ms and must time out.
    void transportAndTimeoutMessages()
    {
        TestEnv env(100ms);
        ScriptedReply slow = ScriptedReply::json(200, Json::object());
        slow.delayMs = 1000;
        env.server.enqueue(kPost, kLogin, slow);
        env.server.enqueue(kPost, kSms, slow);
        // On a timeout, login and SMS use different wording, and login adds its usual outer
        // prefix.
        QCOMPARE(failureOf(env.auth->login(QStringLiteral("13800138000"), QStringLiteral("password1"))),
                 QStringLiteral("Exception: 登录失败: Exception: 网络连接超时，请检查服务器是否运行"));
        QCOMPARE(failureOf(env.auth->sendSmsCode(QStringLiteral("13800138000"))), QStringLiteral("Exception: 网络连接超时，请检查网络"));

        // hangUp closes the connection without an answer, which must give the connection-failure
        // text rather than the timeout text.
        ScriptedReply cut;
        cut.hangUp = true;
        // The handler returns the same cut-off reply for every SMS and reset request from here on.
        env.server.on(kPost, kSms, [cut](const RecordedRequest &) { return cut; });
        env.server.on(kPost, kReset, [cut](const RecordedRequest &) { return cut; });
        QCOMPARE(failureOf(env.auth->sendSmsCode(QStringLiteral("13800138000"))), QStringLiteral("Exception: 网络连接失败，请检查网络"));
        QCOMPARE(failureOf(env.auth->resetPassword(QStringLiteral("13800138000"), QStringLiteral("123456"), QStringLiteral("password"))),
                 QStringLiteral("Exception: 网络连接失败，请检查网络"));
    }

    // The lifetime comes from the token's own exp minus iat first, then expiresIn, then
    // expires_in. With none of these it is 86400 seconds.
    void loginLifetimeRule_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<qint64>("lifetime");
        // exp minus iat is 86400 here. The first row's expiresIn of 3600 must lose to it.
        const QString dayToken = makeToken(Json{{"iat", 1000}, {"exp", 1000 + 86400}, {"userId", 12}});
        // Not a JWT, so no lifetime can be read from it and the answer's own fields decide.
        const QString bare = QStringLiteral("opaque-token");
        QTest::newRow("token's own exp wins") << dayToken << R"("expiresIn":3600)" << qint64(86400);
        // Both fields are present: expiresIn gives 3600 and wins over expires_in's 7200.
        QTest::newRow("expiresIn") << bare << R"("expiresIn":3600,"expires_in":7200)" << qint64(3600);
        QTest::newRow("expires_in") << bare << R"("expires_in":7200)" << qint64(7200);
        QTest::newRow("one day by default") << bare << R"("message":"ok")" << qint64(86400);
    }
    void loginLifetimeRule()
    {
        QFETCH(QString, token);
        QFETCH(QString, extra);
        QFETCH(qint64, lifetime);
        TestEnv env;
        // Splices the token and the row's extra fields into a single JSON object. This works only
        // because none of the values contain a quote.
        const QString body = QStringLiteral(R"({"token":"%1",%2})").arg(token, extra);
        env.server.enqueue(kPost, kLogin, ScriptedReply::text(200, body.toUtf8(), "application/json"));
        env.server.on(kGet, kMe, [](const RecordedRequest &) { return ScriptedReply::json(200, Json{{"id", 12}, {"username", "ann"}}); });
        // The name is padded with blanks. The login body checked below shows it sent trimmed.
        const LoginResponse r = awaitBlocking(env.auth->login(QStringLiteral("  13800138000 "), QStringLiteral("password1")));
        QCOMPARE(r.token.expiresIn, lifetime);
        // The answer carries no tokenType, so Bearer is filled in.
        QCOMPARE(r.token.tokenType, QStringLiteral("Bearer"));
        QCOMPARE(r.user.id, qint64(12));
        QCOMPARE(env.server.requestsTo(kLogin).constFirst().body, QByteArray(R"({"username":"13800138000","password":"password1"})"));
    }

    // Login notifies listeners twice. The first time it gives a provisional user with id 0, named
    // as typed. The second time it gives the account it resolved.
    void loginSavesProvisionalThenResolvedSession()
    {
        TestEnv env;
        int saves = 0;
        QStringList namesSeen;
        // The listener reads currentUser at each notification. It records what the session holds
        // at that moment, not the final login result.
        env.auth->addListener([&] {
            ++saves;
            namesSeen << QStringLiteral("%1:%2").arg(env.auth->currentUser()->id).arg(env.auth->currentUser()->username);
        });
        env.server.enqueue(kPost, kLogin, ScriptedReply::json(200, Json{{"token", "opaque"}, {"tokenType", "Bearer"}}));
        // "me" fails, the token has no id: the account is found by the name typed.
        env.server.enqueue(kGet, kMe, ScriptedReply::json(500, Json::object()));
        env.server.enqueue(kGet, kFind, ScriptedReply::json(200, Json{{"id", 42}, {"username", "13800138000"}, {"remainingSmsCount", 5}}));
        const LoginResponse r = awaitBlocking(env.auth->login(QStringLiteral("13800138000"), QStringLiteral("password1")));
        // "0:13800138000" is the provisional save, and "42:13800138000" is the save after the
        // lookup.
        QCOMPARE(namesSeen, QStringList({"0:13800138000", "42:13800138000"}));
        QCOMPARE(r.user.id, qint64(42));
        QCOMPARE(r.user.remainingSmsCount, qint64(5));
        // The lookup sends the name as typed in the username query parameter.
        QCOMPARE(env.server.requestsTo(kFind).constFirst().query, QStringLiteral("username=13800138000"));
        // The stored user must be the resolved account, so a restart would not bring back id 0.
        const User stored = User::fromJson(parseJson(*env.store.read(QStringLiteral("user"))));
        QCOMPARE(stored.id, qint64(42));
    }

    void loginRefusalAndMalformedAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("refusal with message") << 401 << R"({"message":"密码错误"})" << "Exception: 登录失败: Exception: 密码错误";
        QTest::newRow("refusal without message") << 401 << R"({})" << "Exception: 登录失败: Exception: 登录失败";
        // An answer of 200 without a token fails with a type error from reading null as a string.
        // The outer login prefix is kept.
        QTest::newRow("no token") << 200 << R"({"message":"ok"})"
                                  << R"(Exception: 登录失败: TypeError: type 'Null' is not a subtype of type 'String' of "token")";
        QTest::newRow("not JSON") << 500 << "oops" << "Exception: 登录失败: FormatException: Invalid JSON (at byte 1)";
    }
    void loginRefusalAndMalformedAnswers()
    {
        QFETCH(int, status);
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        TestEnv env;
        env.server.enqueue(kPost, kLogin, ScriptedReply::text(status, answer.toUtf8(), "application/json"));
        const QString failure = failureOf(env.auth->login(QStringLiteral("13800138000"), QStringLiteral("password1")));
        QCOMPARE(failure, expected);
        // None of these failures may leave a session behind.
        QVERIFY(!env.auth->isSignedIn());
    }

    void registerSignsIn()
    {
        TestEnv env;
        env.server.enqueue(kPost, kRegister, ScriptedReply::json(200, Json{{"message", "用户注册成功"}}));
        // The login that follows registration gets a token whose payload carries userId 8.
        env.server.enqueue(kPost, kLogin, ScriptedReply::json(200, Json{{"token", ss(makeToken(Json{{"userId", 8}}))}}));
        // The queue order is register, then login, then me. This is the order in which
        // registration is expected to sign in.
        env.server.enqueue(kGet, kMe, ScriptedReply::json(200, Json{{"id", 8}, {"username", "13800138000"}}));
        const LoginResponse r = awaitBlocking(env.auth->registerUser(QStringLiteral("13800138000"), QStringLiteral("abcdefg1"),
                                                                     QStringLiteral("13800138000"), QStringLiteral("123456")));
        QCOMPARE(r.user.id, qint64(8));
        QVERIFY(env.auth->isSignedIn());
    }

    // Each row gives a token payload and a "me" answer, and the id and name expected after
    // refreshUserInfo.
    void currentUserResolution_data()
    {
        QTest::addColumn<QString>("tokenPayload");
        QTest::addColumn<int>("meStatus");
        QTest::addColumn<QString>("meAnswer");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("name");
        // userId in the "me" answer stands in for id and wins over the token's 99. The empty name
        // is kept as it is, not replaced by the previous one.
        QTest::newRow("me with userId and empty name") << R"({"userId":99})" << 200 << R"({"userId":12,"username":""})" << qint64(12) << "";
        // "me" reports id 0, so the token's userId of 12 is used, while the name still comes from
        // "me".
        QTest::newRow("me id 0, token userId") << R"({"userId":12})" << 200 << R"({"id":0,"username":"ann"})" << qint64(12) << "ann";
        // "me" fails but the token's sub gives id 12, so the user is built from the token with an
        // empty name instead of keeping the previous user.
        QTest::newRow("me 500, token sub text") << R"({"sub":"12"})" << 500 << R"({})" << qint64(12) << "";
        // An expiry time that cannot be parsed leaves vipExpireTime empty rather than failing the
        // whole refresh.
        QTest::newRow("lenient expiry") << "{}" << 200 << R"({"id":3,"username":"a","vipExpireTime":"soon"})" << qint64(3) << "a";
    }
    void currentUserResolution()
    {
        QFETCH(QString, tokenPayload);
        QFETCH(int, meStatus);
        QFETCH(QString, meAnswer);
        QFETCH(qint64, id);
        QFETCH(QString, name);
        TestEnv env;
        // The session starts with user 77. This lets the last check show that the refresh did not
        // write to storage.
        env.signIn(makeUser(77, QStringLiteral("previous")), makeToken(parseJson(tokenPayload)));
        env.server.enqueue(kGet, kMe, ScriptedReply::text(meStatus, meAnswer.toUtf8(), "application/json"));
        const auto user = awaitBlocking(env.auth->refreshUserInfo());
        QCOMPARE(user->id, id);
        QCOMPARE(user->username, name);
        QCOMPARE(env.auth->currentUser()->id, id);
        // email becomes an empty string, not an absent value.
        QCOMPARE(env.auth->currentUser()->email, std::optional<QString>(QString()));
        QVERIFY(!user->vipExpireTime);
        // Not saved: the stored user is still the signed-in one.
        QCOMPARE(User::fromJson(parseJson(*env.store.read(QStringLiteral("user")))).id, qint64(77));
    }

    void nameLookupIsPercentEncoded()
    {
        TestEnv env;
        // The user has id 0 and the token has an empty payload, so no id is available anywhere and
        // the service must fall back to the name lookup.
        env.signIn(makeUser(0, QStringLiteral("a&b c=中")), makeToken(Json::object()));
        env.server.enqueue(kGet, kMe, ScriptedReply::json(500, Json::object()));
        env.server.enqueue(kGet, kFind, ScriptedReply::json(404, Json::object()));
        const auto user = awaitBlocking(env.auth->refreshUserInfo());
        // The ampersand, the space and the equals sign become %26, %20 and %3D. The last character
        // is sent as its three UTF-8 bytes.
        QCOMPARE(env.server.requestsTo(kFind).constFirst().query, QStringLiteral("username=a%26b%20c%3D%E4%B8%AD"));
        QCOMPARE(user->username, QStringLiteral("a&b c=中")); // previous user kept
    }

    void networkOffKeepsThePreviousUser()
    {
        TestEnv env;
        env.signIn(makeUser(5, QStringLiteral("ann")), makeToken(Json::object()));
        // Both "me" and the lookup are cut off, so refreshUserInfo has no answer to work from.
        ScriptedReply cut;
        cut.hangUp = true;
        env.server.on(kGet, kMe, [cut](const RecordedRequest &) { return cut; });
        env.server.on(kGet, kFind, [cut](const RecordedRequest &) { return cut; });
        const auto user = awaitBlocking(env.auth->refreshUserInfo());
        // With every request failing, the previous user is returned and the session stays signed
        // in.
        QCOMPARE(user->id, qint64(5));
        QVERIFY(env.auth->isSignedIn());
    }

    void noTokenSendsNothing()
    {
        TestEnv env;
        // With no token stored, refreshUserInfo returns an empty result and sends nothing.
        const auto user = awaitBlocking(env.auth->refreshUserInfo());
        QVERIFY(!user);
        QVERIFY(env.server.requests().isEmpty());
    }

    // The rows cover a well-formed answer, cut-off JSON, an invalid literal, an array, a nested
    // accessToken, plain text, and a refusal that carries a token. Redaction must work whether or
    // not a JSON parser could find the token.
    void logHidesPasswordsAndTokens_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer"); // %1 stands for the token
        QTest::newRow("login answer") << "login" << 200 << R"({"token":"%1"})";
        // There is no closing quote or brace, so only text-based masking can hide this token.
        QTest::newRow("truncated login answer") << "login" << 200 << "{\"token\":\"%1";
        QTest::newRow("bad literal after the token") << "login" << 200 << R"({"token":"%1",oops})";
        QTest::newRow("token inside a list") << "login" << 200 << R"([{"token":"%1"}])";
        QTest::newRow("nested token") << "login" << 200 << R"({"data":{"accessToken":"%1"}})";
        QTest::newRow("token in plain text") << "login" << 500 << "token=%1";
        QTest::newRow("refusal that carries a token") << "login" << 401 << R"({"message":"no","token":"%1"})";
        QTest::newRow("truncated refresh answer") << "refresh" << 200 << "{\"token\":\"%1";
        QTest::newRow("refresh answer in a list") << "refresh" << 200 << R"([{"token":"%1"}])";
    }
    void logHidesPasswordsAndTokens()
    {
        QFETCH(QString, op);
        QFETCH(int, status);
        QFETCH(QString, answer);
        TestEnv env;
        LogCapture log;
        // The payload includes an extra field so the encoded middle part is long enough to search
        // for without false matches.
        const QString token = makeToken(Json{{"userId", 3}, {"k", "zzz-secret"}});
        const QString body = answer.arg(token);
        if (op == QLatin1String("login")) {
            env.server.enqueue(kPost, kLogin, ScriptedReply::text(status, body.toUtf8(), "application/json"));
            // The reset reply is queued after login, so the reset's own log lines are checked in
            // the same capture.
            env.server.enqueue(kGet, kMe, ScriptedReply::json(200, Json{{"id", 3}}));
            env.server.enqueue(kPost, kReset, ScriptedReply::json(200, Json{{"message", "密码重置成功"}}));
            // Several rows make login fail. failureOf keeps the test going so the log can still be
            // checked.
            failureOf(env.auth->login(QStringLiteral("13800138000"), QStringLiteral("Sup3rSecret!")));
            awaitBlocking(env.auth->resetPassword(QStringLiteral("13800138000"), QStringLiteral("123456"), QStringLiteral("An0therSecret")));
        } else {
            env.server.on(kPost, QStringLiteral("/api/auth/refresh"), [status, body](const RecordedRequest &) {
                return ScriptedReply::text(status, body.toUtf8(), "application/json");
            });
            // Lifetime 0 with a plain old-token. The refresh request sends this token, so it must
            // not be logged either.
            env.signIn(makeUser(3, QStringLiteral("ann")), QStringLiteral("old-token"), 0);
            failureOf(env.auth->refreshToken());
        }
        const QString all = log.joined();
        QVERIFY(!all.contains(QStringLiteral("Sup3rSecret!")));
        QVERIFY(!all.contains(QStringLiteral("An0therSecret")));
        QVERIFY(!all.contains(QStringLiteral("old-token")));
        // Any piece of the token: its payload part is long and unmistakable.
        QVERIFY2(!all.contains(token.section(QLatin1Char('.'), 1, 1).left(16)), qPrintable(all));
        if (op == QLatin1String("login")) {
            // The password appears in the logged login body only as three asterisks.
            QVERIFY(all.contains(QStringLiteral(R"("password":"***")")));
            // The new password is logged only as its length: An0therSecret has 13 characters.
            QVERIFY(all.contains(QStringLiteral("新密码长度: 13")));
        }
    }

    void meWithoutIdFallsBackToTheNameLookup_data()
    {
        QTest::addColumn<int>("lookupStatus");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<qint64>("sms");
        // The lookup succeeds, so its id 42 and SMS count 9 replace what "me" gave.
        QTest::newRow("lookup finds the account") << 200 << qint64(42) << qint64(9);
        // The lookup fails, so the user keeps what "me" gave: id 0 and SMS count 5.
        QTest::newRow("lookup fails: what me gave stays") << 404 << qint64(0) << qint64(5);
    }
    void meWithoutIdFallsBackToTheNameLookup()
    {
        QFETCH(int, lookupStatus);
        QFETCH(qint64, id);
        QFETCH(qint64, sms);
        TestEnv env;
        env.server.enqueue(kPost, kLogin, ScriptedReply::json(200, Json{{"token", "opaque"}}));
        // This "me" answer has a name but no id, which is what sends the service to the lookup by
        // name.
        env.server.enqueue(kGet, kMe, ScriptedReply::json(200, Json{{"username", "ann"}, {"remainingSmsCount", 5}}));
        env.server.enqueue(kGet, kFind, ScriptedReply::json(lookupStatus, Json{{"id", 42}, {"username", "ann"}, {"remainingSmsCount", 9}}));
        const LoginResponse r = awaitBlocking(env.auth->login(QStringLiteral("ann"), QStringLiteral("password1")));
        // Exactly one lookup is made, even when it fails.
        QCOMPARE(env.server.countTo(kFind), 1);
        QCOMPARE(env.server.requestsTo(kFind).constFirst().query, QStringLiteral("username=ann"));
        QCOMPARE(r.user.id, id);
        QCOMPARE(r.user.username, QStringLiteral("ann"));
        QCOMPARE(r.user.remainingSmsCount, sms);
        // The stored user matches the returned one in both rows, including id 0 when the lookup
        // fails.
        QCOMPARE(User::fromJson(parseJson(*env.store.read(QStringLiteral("user")))).id, id);
    }
};

// Runs the test case without a GUI application. The moc include below is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(SignInTest)
#include "tst_signin.moc"
