// Profile editing end to end: the app's session service and editor state
// against the local development service running in this process.
#include "DevService.h"
#include "EditProfileScreenState.h"
#include "SnackBarCenter.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// The service hashes passwords on purpose slowly; sanitizer builds slow it further.
constexpr int kServiceMs = 60000;

// Holds one test environment, a temporary data directory and a development service listening in
// this process. The members are declared in this order, so C++ destroys the service before the
// directory it keeps its data in is removed.
struct Dev
{
    TestEnv env;
    QTemporaryDir dir;
    std::unique_ptr<DevService> service;

    Dev()
    {
        DevService::Options o;
        o.dataDir = dir.path();
        o.quiet = true;
        // Fixes the password hashing iteration count at 1000 for this test service.
        o.passwordIterations = 1000;
        service = std::make_unique<DevService>(o);
        // Port 0 lets the system pick any free port. The base URL on the next line is built from
        // service->port(), so listen has to come first.
        service->listen(QHostAddress::LocalHost, 0);
        env.useApiBase(QStringLiteral("http://127.0.0.1:%1").arg(service->port()));
        // Attached so that the routes the session pushes, such as /login after deletion, are
        // recorded and can be compared later through routes().
        env.navigator.attach();
    }

    // Registers the number through the app (which signs in with it).
    void registerAccount(const QString &phone, const QString &password)
    {
        // The SMS code is read back from the service with lastCodeFor. It only exists once
        // sendSmsCode has finished, so the two awaits must stay in this order.
        awaitBlocking(env.auth->sendSmsCode(phone));
        // The phone number is also passed as the third argument. takenNameIsRefused finds the
        // registered account's username equal to its phone number.
        awaitBlocking(env.auth->registerUser(phone, password, phone, service->lastCodeFor(phone)));
        // Clears the navigation stack down to the root route, so that a later sign-out can be
        // checked as a stack holding only /login.
        env.navigator.pushNamedAndRemoveAll(QStringLiteral("/"));
    }
    // Returns the failure text of a login attempt, or "no failure" when the login succeeds, as the
    // comparisons in the tests expect.
    QString loginFailure(const QString &phone, const QString &password)
    {
        return failureOf(env.auth->login(phone, password));
    }
};

// Argument 0 of the last requested snack bar is its message text. Returns an empty string when no
// snack bar was asked for.
QString lastSnack(const QSignalSpy &spy) { return spy.isEmpty() ? QString() : spy.constLast().at(0).toString(); }
} // namespace

class ProfileDevServerTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs one account through four steps, and each step relies on the state the previous one left
    // behind. The refused e-mail is checked against the one saved first, and the logins after
    // deletion use the changed password.
    void editPasswordAndDelete()
    {
        Dev dev;
        const QString phone = QStringLiteral("13900000011");
        dev.registerAccount(phone, QStringLiteral("first-pass1"));
        QVERIFY(dev.env.auth->isSignedIn());
        QSignalSpy snacks(&SnackBarCenter::instance(), &SnackBarCenter::requested);

        // Name and e-mail.
        {
            // Each editor lives in its own scope, so it is destroyed before the session checks
            // that follow.
            EditProfileScreenState edit;
            edit.setUsername(QStringLiteral(" 李雷 "));
            edit.setEmail(QStringLiteral("li@example.com"));
            edit.saveProfile();
            // Uses the long kServiceMs timeout because every step waits on the in-process service.
            QVERIFY(waitFor([&] { return !edit.loading(); }, kServiceMs));
            QCOMPARE(lastSnack(snacks), QStringLiteral("资料修改成功"));
        }
        // The name was typed with blanks around it and is stored trimmed.
        QCOMPARE(dev.env.auth->currentUser()->username, QStringLiteral("李雷"));
        const auto fresh = awaitBlocking(dev.env.auth->refreshUserInfo());
        QCOMPARE(fresh->username, QStringLiteral("李雷"));
        QCOMPARE(fresh->email, std::optional(QStringLiteral("li@example.com")));
        QCOMPARE(fresh->phone, std::optional(phone));

        // The service refuses what the form lets through: its reason reaches the user.
        {
            EditProfileScreenState edit;
            // The editor's e-mail check is anchored only at the start, so the trailing Chinese
            // text passes it. The service then refuses the address, and its reason appears after
            // the editor's failure prefix.
            edit.setEmail(QStringLiteral("li@example.com中文"));
            edit.saveProfile();
            QVERIFY(waitFor([&] { return !edit.loading(); }, kServiceMs));
            QCOMPARE(lastSnack(snacks), QStringLiteral("更新资料失败: 请输入有效的邮箱地址"));
            // A refused save keeps the field as the user typed it.
            QCOMPARE(edit.email(), QStringLiteral("li@example.com中文"));
        }
        // The session user keeps the address saved in the first step.
        QCOMPARE(dev.env.auth->currentUser()->email, std::optional(QStringLiteral("li@example.com")));

        // Password: a wrong old one is refused, the right one changes it.
        {
            EditProfileScreenState edit;
            edit.setOldPassword(QStringLiteral("wrong-pass1"));
            edit.setNewPassword(QStringLiteral("second-pass2"));
            edit.setConfirmation(QStringLiteral("second-pass2"));
            edit.changePassword();
            QVERIFY(waitFor([&] { return !edit.loading(); }, kServiceMs));
            QCOMPARE(lastSnack(snacks), QStringLiteral("修改密码失败: 原密码错误"));
            edit.setOldPassword(QStringLiteral("first-pass1"));
            edit.changePassword();
            QVERIFY(waitFor([&] { return !edit.loading(); }, kServiceMs));
            QCOMPARE(lastSnack(snacks), QStringLiteral("密码修改成功"));
            QVERIFY(edit.newPassword().isEmpty());
        }
        QVERIFY(dev.env.auth->isSignedIn());
        // Checked with contains because the failure text may carry text around the service's
        // message.
        QVERIFY(dev.loginFailure(phone, QStringLiteral("first-pass1")).contains(QStringLiteral("用户名或密码错误")));
        QCOMPARE(dev.loginFailure(phone, QStringLiteral("second-pass2")), QStringLiteral("no failure"));
        // The successful login above may navigate, so the stack is reset before the deletion's
        // redirect is compared.
        dev.env.navigator.pushNamedAndRemoveAll(QStringLiteral("/"));

        // Deletion after both confirmations signs out; the account is gone.
        {
            EditProfileScreenState edit;
            edit.confirmDeleteAccount();
            edit.answerFirstConfirmation(true);
            // Blanks around the confirmation word are accepted because the word check trims its
            // input.
            edit.answerWordConfirmation(true, QStringLiteral(" 注销 "));
            QVERIFY(waitFor([&] { return !dev.env.auth->isSignedIn(); }, kServiceMs));
        }
        // After deletion the route stack is only /login, the stored user and the saved token are
        // gone, and the service no longer accepts the password.
        QCOMPARE(dev.env.navigator.routes(), QStringList{QStringLiteral("/login")});
        QVERIFY(!dev.env.store.read(QStringLiteral("user")));
        QVERIFY(!dev.env.savedToken());
        QVERIFY(dev.loginFailure(phone, QStringLiteral("second-pass2")).contains(QStringLiteral("用户名或密码错误")));
    }

    void takenNameIsRefused()
    {
        Dev dev;
        dev.registerAccount(QStringLiteral("13900000012"), QStringLiteral("first-pass1"));
        QSignalSpy snacks(&SnackBarCenter::instance(), &SnackBarCenter::requested);
        EditProfileScreenState edit;
        edit.setUsername(QStringLiteral("13800138000")); // the demo account's name
        edit.setEmail(QStringLiteral("x@example.com"));
        edit.saveProfile();
        QVERIFY(waitFor([&] { return !edit.loading(); }, kServiceMs));
        QCOMPARE(lastSnack(snacks), QStringLiteral("更新资料失败: 用户名已被占用"));
        // The failed save leaves the name the account was registered with, which is its phone
        // number.
        QCOMPARE(dev.env.auth->currentUser()->username, QStringLiteral("13900000012"));
    }
};

QTEST_MAIN(ProfileDevServerTest)
#include "tst_profile_devserver.moc"
