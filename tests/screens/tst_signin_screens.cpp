/*
 * Checks the sign-in screens: the field validators, login, registration, password reset with its
 * SMS code countdown, and the terms dialog. Each test builds a TestEnv that holds a scripted
 * server, a navigator, the auth state and a test clock whose scheduled delays can be inspected. A
 * test drives a screen state through setters and submit calls and waits for loading to clear. It
 * then checks field errors, exact request bodies, the navigator's routes, and what SnackBarCenter
 * was asked to show or announce.
 */
#include "ForgotPasswordScreenState.h"
#include "LoginScreenState.h"
#include "RegisterScreenState.h"
#include "SnackBarCenter.h"
#include "TermsDialogState.h"
#include "TestSupport.h"
#include "Validators.h"

#include <QSignalSpy>
#include <QTest>

namespace {
const QString kPost = QStringLiteral("POST");
const QString kGet = QStringLiteral("GET");
// The code request path shared by the registration and reset screens.
const QString kSms = QStringLiteral("/api/auth/send-sms");
} // namespace

class SignInScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void validators_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        // other is used only by the confirmation validators, as the password to match.
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("message");
        QTest::newRow("login mobile empty") << "loginMobile" << "  " << "" << "请输入手机号";
        QTest::newRow("login mobile starts 12") << "loginMobile" << "12800138000" << "" << "请输入有效的手机号";
        // Surrounding blanks are trimmed before the login number is checked, so this passes.
        QTest::newRow("login mobile with blanks") << "loginMobile" << " 13800138000 " << "" << "";
        QTest::newRow("login password empty") << "loginPassword" << "" << "" << "请输入密码";
        QTest::newRow("login password 7") << "loginPassword" << "abcdefg" << "" << "密码长度至少为8位";
        QTest::newRow("login password 51") << "loginPassword" << QString(51, QLatin1Char('a')) << "" << "密码长度不能超过50个字符";
        QTest::newRow("login password iframe") << "loginPassword" << "abcd</iframe>" << "" << "密码包含非法字符";
        QTest::newRow("code empty") << "code" << "" << "" << "请输入验证码";
        QTest::newRow("code 5") << "code" << "12345" << "" << "请输入6位验证码";
        // The code check looks only at length, not at digits.
        QTest::newRow("code letters pass") << "code" << "abcdef" << "" << "";
        QTest::newRow("register mobile 10") << "registerMobile" << "1380013800" << "" << "请输入11位手机号";
        // The registration number is checked for length only, so a number that login would reject
        // passes here.
        QTest::newRow("register mobile pattern not checked") << "registerMobile" << "12345678901" << "" << "";
        QTest::newRow("register password letters only") << "registerPassword" << "abcdefgh" << "" << "密码必须包含字母和数字";
        QTest::newRow("register password ok") << "registerPassword" << "abcdefg1" << "" << "";
        QTest::newRow("register confirmation empty") << "registerConfirmation" << "" << "abc" << "请确认密码";
        QTest::newRow("register confirmation differs") << "registerConfirmation" << "abd" << "abc" << "两次输入的密码不一致";
        QTest::newRow("reset mobile pattern") << "resetMobile" << "12800138000" << "" << "请输入有效的手机号";
        QTest::newRow("reset password empty") << "resetPassword" << "" << "" << "请输入新密码";
        // Unlike registration, the reset password does not need both a letter and a digit.
        QTest::newRow("reset password letters only") << "resetPassword" << "abcdefgh" << "" << "";
        QTest::newRow("reset password trailing blank") << "resetPassword" << "newpass12 " << "" << "密码首尾不能包含空格";
        QTest::newRow("reset password leading blank") << "resetPassword" << " newpass12" << "" << "密码首尾不能包含空格";
        QTest::newRow("reset password blank inside") << "resetPassword" << "new pass12" << "" << "";
        // A password of only blanks fails on its edge blanks, not as empty.
        QTest::newRow("reset password only blanks") << "resetPassword" << "        " << "" << "密码首尾不能包含空格";
        // Registration accepts an edge blank that the reset validator refuses.
        QTest::newRow("register password trailing blank") << "registerPassword" << "abcdefg1 " << "" << "";
        QTest::newRow("reset confirmation empty") << "resetConfirmation" << "" << "x" << "请确认新密码";
        QTest::newRow("reset confirmation differs") << "resetConfirmation" << "y" << "x" << "两次输入的密码不一致";
    }
    void validators()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, other);
        QFETCH(QString, message);
        QString got;
        // Picks the validator by field name. Any name not listed falls through to
        // resetConfirmation.
        if (field == QLatin1String("loginMobile")) got = Validators::loginMobile(value);
        else if (field == QLatin1String("loginPassword")) got = Validators::loginPassword(value);
        else if (field == QLatin1String("code")) got = Validators::code(value);
        else if (field == QLatin1String("registerMobile")) got = Validators::registerMobile(value);
        else if (field == QLatin1String("registerPassword")) got = Validators::registerPassword(value);
        else if (field == QLatin1String("registerConfirmation")) got = Validators::registerConfirmation(value, other);
        else if (field == QLatin1String("resetMobile")) got = Validators::resetMobile(value);
        else if (field == QLatin1String("resetPassword")) got = Validators::resetPassword(value);
        else got = Validators::resetConfirmation(value, other);
        QCOMPARE(got, message);
    }

    // Login is gated first by the agreement and then by the validators. While the agreement is
    // unticked, login() does nothing, not even validation. Once ticked, a 7-character password is
    // stopped by its validator, and no request reaches the server either time.
    void loginGatedByAgreementAndValidators()
    {
        TestEnv env;
        LoginScreenState state;
        state.setMobile(QStringLiteral("13800138000"));
        state.setPassword(QStringLiteral("abcdefg"));
        QVERIFY(!state.canSubmit());
        state.login();
        QCOMPARE(state.passwordError(), QString()); // validators did not even run
        state.setAgreementAccepted(true);
        QVERIFY(state.canSubmit());
        state.login();
        QCOMPARE(state.passwordError(), QStringLiteral("密码长度至少为8位"));
        QVERIFY(!state.loading());
        QVERIFY(env.server.requests().isEmpty());
    }

    // Signed in, nothing stays under the home screen for Back to return to,
    // whatever the stack held and whichever screen signed in.
    void signingInLeavesOnlyTheHomeScreen_data()
    {
        // stack lists the routes under the signing-in screen, bottom first.
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QStringList>("stack");
        QTest::newRow("login at the root") << "login" << QStringList{"/login"};
        QTest::newRow("login over a login (立即登录)") << "login" << QStringList{"/login", "/login"};
        QTest::newRow("registration over the login") << "register" << QStringList{"/login", "/register"};
        QTest::newRow("registration at the root") << "register" << QStringList{"/register"};
    }
    void signingInLeavesOnlyTheHomeScreen()
    {
        QFETCH(QString, screen);
        QFETCH(QStringList, stack);
        TestEnv env;
        // The first route replaces whatever the navigator holds, and the rest are pushed on top.
        env.navigator.replace(stack.first());
        for (const QString &route : stack.mid(1))
            env.navigator.open(route);
        // Both the registration and login replies are queued for either path. A path only uses the
        // replies for the requests it actually makes.
        env.server.enqueue(kPost, QStringLiteral("/api/auth/register-with-sms"), ScriptedReply::json(200, Json{{"message", "用户注册成功"}}));
        env.server.enqueue(kPost, QStringLiteral("/api/auth/login"), ScriptedReply::json(200, Json{{"token", ss(makeToken(Json{{"userId", 4}}))}}));
        env.server.on(kGet, QStringLiteral("/api/auth/me"), [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"id", 4}, {"username", "13800138000"}});
        });
        // The registration state is held through its SmsFormState base, so it is freed when the
        // test ends.
        std::unique_ptr<SmsFormState> form;
        LoginScreenState login;
        if (screen == QLatin1String("login")) {
            login.setMobile(QStringLiteral(" 13800138000 "));
            login.setPassword(QStringLiteral("password1"));
            login.setAgreementAccepted(true);
            login.login();
            QVERIFY(login.loading());
            QVERIFY(waitFor([&] { return !login.loading(); }));
            // The number typed with blanks is sent trimmed as the username.
            QCOMPARE(env.server.requests().constFirst().body, QByteArray(R"({"username":"13800138000","password":"password1"})"));
        } else {
            auto *reg = new RegisterScreenState;
            form.reset(reg);
            reg->setMobile(QStringLiteral("13800138000"));
            reg->setCode(QStringLiteral("123456"));
            reg->setPassword(QStringLiteral("abcdefg1"));
            reg->setConfirmation(QStringLiteral("abcdefg1"));
            reg->setAgreementAccepted(true);
            reg->submit();
            QVERIFY(waitFor([&] { return !reg->loading(); }));
        }
        QVERIFY(env.auth->isSignedIn());
        // Whatever the stack held, only the home route is left after signing in.
        QCOMPARE(env.navigator.routes(), QStringList({QStringLiteral("/")}));
    }

    void loginFailureShowsTheBanner()
    {
        TestEnv env;
        env.server.enqueue(kPost, QStringLiteral("/api/auth/login"), ScriptedReply::json(401, Json{{"message", "密码错误"}}));
        LoginScreenState state;
        state.setMobile(QStringLiteral("13800138000"));
        state.setPassword(QStringLiteral("password1"));
        state.setAgreementAccepted(true);
        state.login();
        QVERIFY(waitFor([&] { return !state.loading(); }));
        // The server's message is shown behind a login-failure prefix, and the typed number is
        // kept trimmed.
        QCOMPARE(state.errorMessage(), QStringLiteral("登录失败: 密码错误"));
        QCOMPARE(state.mobile(), QStringLiteral("13800138000"));
    }

    void countdownRunsAfterTheRequestEnded()
    {
        TestEnv env;
        QSignalSpy snack(&SnackBarCenter::instance(), &SnackBarCenter::requested);
        QSignalSpy said(&SnackBarCenter::instance(), &SnackBarCenter::announcementRequested);
        ScriptedReply ok = ScriptedReply::json(200, Json{{"message", "验证码发送成功"}});
        // The 50 ms delay keeps the request running long enough to check the state while it is in
        // flight.
        ok.delayMs = 50;
        env.server.enqueue(kPost, kSms, ok);
        RegisterScreenState state;
        state.setMobile(QStringLiteral(" 13800138000 "));
        env.clock.clearDelays();
        state.sendSmsCode();
        // The countdown and label show 60 at once, but the test clock schedules its first tick
        // only after the request ends.
        QCOMPARE(state.countdown(), 60);
        QCOMPARE(state.sendCodeLabel(), QStringLiteral("重新发送(60s)"));
        QVERIFY(!state.sendCodeEnabled());
        QVERIFY(env.clock.delays().empty()); // nothing counts while the request runs
        QVERIFY(waitFor([&] { return state.countdown() == 59; }));
        QCOMPARE(state.sendCodeLabel(), QStringLiteral("重新发送(59s)"));
        QVERIFY(said.isEmpty());
        // 61 scheduled delays: one per second from 60 down, plus the last one that finds 0.
        QVERIFY(waitFor([&] { return state.countdown() == 0 && env.clock.delays().size() == 61; }));
        QCOMPARE(state.sendCodeLabel(), QStringLiteral("发送验证码"));
        QVERIFY(state.sendCodeEnabled());
        // A screen reader hears the end of the countdown once, as the button comes back.
        QCOMPARE(said.size(), 1);
        QCOMPARE(said[0][0].toString(), QStringLiteral("可以重新发送验证码了"));
        QCOMPARE(snack.size(), 1);
        QCOMPARE(snack[0][0].toString(), QStringLiteral("验证码已发送，请注意查收"));
        // The number is sent trimmed, with purpose REGISTER for the registration screen.
        QCOMPARE(env.server.requests().constFirst().body, QByteArray(R"({"phoneNumber":"13800138000","purpose":"REGISTER"})"));
    }

    // A quick re-send after a failure: the tick still pending from the failed
    // send must not count the new 60 down, so one step per second, one countdown.
    void quickResendAfterAFailureCountsDownOnce()
    {
        TestEnv env;
        // The first send is refused with 429, which leaves a countdown tick from that attempt
        // pending.
        env.server.enqueue(kPost, kSms, ScriptedReply::json(429, Json{{"message", "发送太频繁"}}));
        ScriptedReply ok = ScriptedReply::json(200, Json{{"message", "验证码发送成功"}});
        ok.delayMs = 100; // longer than a tick of the test clock
        env.server.enqueue(kPost, kSms, ok);
        RegisterScreenState state;
        state.setMobile(QStringLiteral("13800138000"));
        state.sendSmsCode();
        QVERIFY(waitFor([&] { return !state.errorMessage().isEmpty(); }));
        QVERIFY(state.sendCodeEnabled());
        QList<int> shown;
        // Records each distinct countdown value in the order it is shown, so a second countdown
        // would show up as skipped or repeated values.
        connect(&state, &SmsFormState::changed, this, [&] {
            if (shown.isEmpty() || shown.last() != state.countdown())
                shown << state.countdown();
        });
        int atAnswer = -1;
        // Notes the countdown at the moment the success snack is requested, which is when the
        // answer arrives.
        connect(&SnackBarCenter::instance(), &SnackBarCenter::requested, &state, [&] { atAnswer = state.countdown(); });
        env.clock.clearDelays();
        // The re-send happens before the pending tick fires, so that tick must not step the new
        // countdown.
        state.sendSmsCode(); // at once, while the failed send's first tick is pending
        QVERIFY(waitFor([&] { return env.server.requests().size() == 2; }));
        QVERIFY(waitFor([&] { return state.countdown() == 0; }));
        // Gives any leftover tick time to fire after 0 before the lists are compared.
        QTest::qWait(30);
        QList<int> expected;
        for (int n = 60; n >= 0; --n)
            expected << n;
        QCOMPARE(atAnswer, 60); // nothing counted while the request ran
        QCOMPARE(shown, expected);
        // 60 steps and the one that finds 0: no second countdown waiting beside it.
        QCOMPARE(int(env.clock.delays().size()), 61);
    }

    // On the reset screen a failed code request leaves the countdown at 0, shows the server's
    // message as is, and enables the button again at once.
    void failedCodeRequestReenablesAtOnce()
    {
        TestEnv env;
        env.server.enqueue(kPost, kSms, ScriptedReply::json(429, Json{{"message", "发送太频繁"}}));
        QSignalSpy said(&SnackBarCenter::instance(), &SnackBarCenter::announcementRequested);
        ForgotPasswordScreenState state;
        state.setMobile(QStringLiteral("13800138000"));
        state.sendSmsCode();
        // While the code is requested, the whole reset screen reports loading and the send button
        // is disabled.
        QVERIFY(state.loading()); // the reset screen is busy while a code is requested
        QVERIFY(!state.sendCodeEnabled());
        QVERIFY(waitFor([&] { return !state.loading(); }));
        QCOMPARE(state.countdown(), 0);
        QCOMPARE(state.errorMessage(), QStringLiteral("发送太频繁"));
        QVERIFY(state.sendCodeEnabled());
        QVERIFY(said.isEmpty()); // no countdown ran: its banner says what happened
    }

    void codeRequestChecksTheNumberFirst_data()
    {
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "  " << "请输入手机号";
        QTest::newRow("starts with 12") << "12800138000" << "请输入有效的手机号";
    }
    // The number is validated before any request is made. A bad number only sets errorMessage,
    // with no countdown started and nothing sent.
    void codeRequestChecksTheNumberFirst()
    {
        QFETCH(QString, mobile);
        QFETCH(QString, message);
        TestEnv env;
        RegisterScreenState state;
        state.setMobile(mobile);
        state.sendSmsCode();
        QCOMPARE(state.errorMessage(), message);
        QCOMPARE(state.countdown(), 0);
        QVERIFY(env.server.requests().isEmpty());
    }

    // The registration body uses the number as both username and phoneNumber and sends the
    // password exactly as typed. Nothing is sent until the agreement is ticked.
    void registrationSendsTheNumberAsNameAndThePasswordAsTyped()
    {
        TestEnv env;
        env.navigator.open(QStringLiteral("/login"));
        env.navigator.open(QStringLiteral("/register"));
        env.server.enqueue(kPost, QStringLiteral("/api/auth/register-with-sms"), ScriptedReply::json(400, Json{{"message", "验证码错误"}}));
        RegisterScreenState state;
        state.setMobile(QStringLiteral(" 13800138000 "));
        state.setCode(QStringLiteral("123456"));
        state.setPassword(QStringLiteral("abcdefg1 "));
        state.setConfirmation(QStringLiteral("abcdefg1 "));
        state.submit();
        QVERIFY(env.server.requests().isEmpty()); // the agreement is not ticked
        state.setAgreementAccepted(true);
        state.submit();
        // The registration length check runs on the untrimmed text.
        QCOMPARE(state.mobileError(), QStringLiteral("请输入11位手机号")); // the raw text has 13 characters
        state.setMobile(QStringLiteral("13800138000"));
        state.submit();
        QVERIFY(waitFor([&] { return !state.loading() && !state.errorMessage().isEmpty(); }));
        QCOMPARE(state.errorMessage(), QStringLiteral("验证码错误"));
        QCOMPARE(env.server.requests().constFirst().body,
                 QByteArray(R"({"username":"13800138000","password":"abcdefg1 ","phoneNumber":"13800138000","verificationCode":"123456"})"));
        // openLogin leaves two login routes: the registration screen's place is taken by a login
        // screen.
        state.openLogin();
        QCOMPARE(env.navigator.routes(), QStringList({QStringLiteral("/login"), QStringLiteral("/login")}));
    }

    // The reset sends the new password as typed, as the login will; one with
    // a blank at either end is refused instead of being changed unseen.
    void resetSendsThePasswordAsTypedOrRefusesIt_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        QTest::newRow("plain") << "newpass12" << "";
        QTest::newRow("blank inside") << "new pass12" << "";
        QTest::newRow("trailing blank") << "newpass12 " << "密码首尾不能包含空格";
        QTest::newRow("leading blank") << " newpass12" << "密码首尾不能包含空格";
    }
    void resetSendsThePasswordAsTypedOrRefusesIt()
    {
        QFETCH(QString, password);
        QFETCH(QString, error);
        TestEnv env;
        QSignalSpy snack(&SnackBarCenter::instance(), &SnackBarCenter::requested);
        env.navigator.open(QStringLiteral("/login"));
        env.navigator.open(QStringLiteral("ForgotPassword"));
        env.server.enqueue(kPost, QStringLiteral("/api/auth/reset-password"), ScriptedReply::json(200, Json{{"message", "密码重置成功"}}));
        ForgotPasswordScreenState state;
        // The trailing blank on the number is trimmed in the request body.
        state.setMobile(QStringLiteral("13800138000 "));
        state.setCode(QStringLiteral("123456"));
        state.setPassword(password);
        state.setConfirmation(password);
        state.submit();
        QCOMPARE(state.passwordError(), error);
        // A refused password stops before loading starts. The short wait makes sure no request
        // follows, and the reset screen stays open above the login.
        if (!error.isEmpty()) {
            QVERIFY(!state.loading());
            QTest::qWait(20);
            QVERIFY(env.server.requests().isEmpty());
            QCOMPARE(env.navigator.depth(), 2);
            return;
        }
        // On success the reset screen is popped back to the login screen.
        QVERIFY(waitFor([&] { return env.navigator.depth() == 1; }));
        // The expected body is built through the same Json dump, so the field order and escaping
        // match the sent bytes.
        Json body{{"phoneNumber", "13800138000"}, {"verificationCode", "123456"}, {"newPassword", password.toStdString()}};
        QCOMPARE(env.server.requests().constFirst().body, QByteArray::fromStdString(body.dump()));
        QCOMPARE(snack.last()[0].toString(), QStringLiteral("密码重置成功，请使用新密码登录"));
    }

    // Both screens are destroyed while their 100 ms requests run. The replies still reach the
    // process but must not show a snack or navigate.
    void screenClosedWhileItsRequestRuns()
    {
        TestEnv env;
        QSignalSpy snack(&SnackBarCenter::instance(), &SnackBarCenter::requested);
        ScriptedReply slow = ScriptedReply::json(200, Json{{"message", "验证码发送成功"}});
        slow.delayMs = 100;
        env.server.enqueue(kPost, kSms, slow);
        ScriptedReply slowLogin = ScriptedReply::json(401, Json{{"message", "x"}});
        slowLogin.delayMs = 100;
        env.server.enqueue(kPost, QStringLiteral("/api/auth/login"), slowLogin);
        {
            RegisterScreenState reg;
            reg.setMobile(QStringLiteral("13800138000"));
            reg.sendSmsCode();
            LoginScreenState login;
            login.setMobile(QStringLiteral("13800138000"));
            login.setPassword(QStringLiteral("password1"));
            login.setAgreementAccepted(true);
            login.login();
        }
        QVERIFY(waitFor([&] { return env.server.requests().size() == 2; }));
        // Waits well past the reply delays so any late handling would have happened.
        QTest::qWait(250);
        QCOMPARE(snack.size(), 0);
        QVERIFY(env.navigator.routes().isEmpty());
    }

    void termsDialogViews_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("text");
        // Tags are stripped and &nbsp; becomes a space, while &amp; is kept as written.
        QTest::newRow("content") << 200 << R"({"code":0,"data":{"info":{"content":"<p class=\"x\">第一条&nbsp;规则 &amp; 说明</p><br/>二"}}})"
                                 << int(TermsDialogState::Loaded) << QStringLiteral("第一条 规则 &amp; 说明二");
        // A reply with no data loads with empty content rather than failing.
        QTest::newRow("no data") << 200 << R"({"code":0})" << int(TermsDialogState::Loaded) << QString();
        QTest::newRow("missing document") << 404 << "Not Found" << int(TermsDialogState::Failed)
                                          << QStringLiteral("错误: Exception: 网络请求失败: Exception: HTTP 404");
        QTest::newRow("not JSON") << 200 << "<html>" << int(TermsDialogState::Failed) << QStringLiteral("错误: Exception: 网络请求失败: FormatException: ");
    }
    void termsDialogViews()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(int, view);
        QFETCH(QString, text);
        TestEnv env;
        // Every body is sent with a JSON content type, so it is the parsing itself that fails for
        // the HTML case.
        env.server.enqueue(kGet, QStringLiteral("/api/index"), ScriptedReply::text(status, body.toUtf8(), "application/json"));
        TermsDialogState dialog;
        dialog.open(QStringLiteral("隐私政策"));
        QCOMPARE(dialog.status(), TermsDialogState::Loading);
        QVERIFY(waitFor([&] { return dialog.status() != TermsDialogState::Loading; }));
        QCOMPARE(int(dialog.status()), view);
        if (view == TermsDialogState::Loaded)
            QCOMPARE(dialog.content(), text);
        else
            QVERIFY2(dialog.errorText().startsWith(text), qPrintable(dialog.errorText()));
        const RecordedRequest r = env.server.requests().constFirst();
        // The terms document is requested by a fixed id, with no authorization header even though
        // the environment may hold a session.
        QCOMPARE(r.target, QStringLiteral("/api/index?id=2"));
        QVERIFY(!r.hasHeader(QStringLiteral("authorization")));
    }
};

QTEST_MAIN(SignInScreensTest)
#include "tst_signin_screens.moc"
