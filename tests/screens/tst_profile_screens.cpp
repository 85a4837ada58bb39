// The profile tab and the profile editor, against the scripted server.
#include "AlipayService.h"
#include "Clipboard.h"
#include "EditProfileScreenState.h"
#include "ProfileMenu.h"
#include "ProfileScreenState.h"
#include "SnackBarCenter.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Method and path strings used both to script the server's answers and to count the requests the
// screens send.
const QString kGet = QStringLiteral("GET");
const QString kPut = QStringLiteral("PUT");
const QString kMe = QStringLiteral("/api/auth/me");
const QString kProfile = QStringLiteral("/api/auth/profile");
const QString kAccount = QStringLiteral("/api/auth/account");

// A "me" answer with every field filled, so each card row has a value. The tests expect 12 → "12
// 条", 30 → "30 分钟", a masked phone and only the date part of the expiry.
Json fullUser()
{
    return Json{{"id", 12}, {"username", "林晓"}, {"phone", "13800138000"}, {"email", "lin@example.com"}, {"isVip", true},
                {"vipExpireTime", "2027-03-07T10:00:00"}, {"remainingSmsCount", 12}, {"remainingPhoneMinutes", 30}};
}

// A signed-in session whose "me" answers the given user.
struct Session
{
    TestEnv env;
    // The handler below reads this member through this on every request. A test can therefore
    // change me between refreshes, and the next answer carries the change.
    Json me = fullUser();
    explicit Session(const User &stored = makeUser(12, QStringLiteral("ann")))
    {
        // The stored user defaults to id 12 and name "ann" with token "tok". The refresh answer
        // later replaces the stored user.
        env.signIn(stored, QStringLiteral("tok"));
        env.server.on(kGet, kMe, [this](const RecordedRequest &) { return ScriptedReply::json(200, me); });
    }
    // The number of requests to /me; tests use it to tell whether a refresh has happened.
    int meCalls() const { return env.server.countTo(kMe); }
};

// An empty JSON text stands for no user at all. Such a user is shown as "未登录" with no membership.
std::optional<User> userOf(const QString &json)
{
    if (json.isEmpty())
        return std::nullopt;
    return User::fromJson(parseJson(json));
}

// The refresh a profile state starts when it is created ends with a change
// notice; tests wait for it so that no request outlives their session.
void awaitFirstRefresh(ProfileScreenState &state)
{
    QSignalSpy spy(&state, &ProfileScreenState::changed);
    // Waits up to 10 s for the change notice.
    QVERIFY(spy.wait(10000));
}

// The snack-bar messages asked for: text, colour, duration, floating, icon.
struct Snacks
{
    // The argument positions follow the struct comment: 0 text, 1 colour, 2 duration, 3 floating,
    // 4 icon.
    QSignalSpy spy{&SnackBarCenter::instance(), &SnackBarCenter::requested};
    QString lastText() const { return spy.isEmpty() ? QString() : spy.constLast().at(0).toString(); }
    // Compares the colour as an ARGB value. Unlike lastText it has no empty check, so call it only
    // after a message was asked for.
    QRgb lastColor() const { return spy.constLast().at(1).value<QColor>().rgba(); }
};
} // namespace

class ProfileScreensTest : public QObject
{
    Q_OBJECT

private slots:
    // ---------------------------------------------------------------- profile texts

    void cardTexts_data()
    {
        // cardTexts fixes now at 2026-03-10 10:00 local time; the membership rows are measured
        // against that instant.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<bool>("vip");
        QTest::newRow("no user") << "" << "未登录" << "未开通" << false;
        QTest::newRow("user name") << R"({"id":1,"username":"林晓","phone":"13800138000"})" << "林晓" << "未开通" << false;
        // Eleven digits are masked to the first 3 and last 4, so 13800138000 becomes 138****8000.
        // The ten-digit row below is shown as it is.
        QTest::newRow("no name, 11 digits") << R"({"id":1,"phone":"13800138000"})" << "138****8000" << "未开通" << false;
        QTest::newRow("no name, 10 digits") << R"({"id":1,"phone":"1380013800"})" << "1380013800" << "未开通" << false;
        // Without a username or a phone number the name falls back to "未登录".
        QTest::newRow("no name, no phone") << R"({"id":1})" << "未登录" << "未开通" << false;
        // Midnight of the next day is later than now, so the user counts as a member. One second
        // before 10:00 on the same day is already past, so that row is not a member, yet its date
        // is still shown.
        QTest::newRow("member") << R"({"id":1,"isVip":true,"vipExpireTime":"2026-03-11T00:00:00"})" << "未登录" << "2026-03-11" << true;
        QTest::newRow("member, expired") << R"({"id":1,"isVip":true,"vipExpireTime":"2026-03-10T09:59:59"})" << "未登录" << "2026-03-10" << false;
        // A member flag without an expiry time counts as not a member and shows "未开通".
        QTest::newRow("member, no expiry") << R"({"id":1,"isVip":true})" << "未登录" << "未开通" << false;
        // The date is shown whenever it is present, even for a non-member.
        QTest::newRow("not a member, date kept") << R"({"id":1,"isVip":false,"vipExpireTime":"2027-01-02T00:00:00"})" << "未登录" << "2027-01-02" << false;
        // 23:30 UTC is shown as 2027-03-06, the date as written, with no shift to local time.
        QTest::newRow("expiry in UTC keeps its day") << R"({"id":1,"isVip":true,"vipExpireTime":"2027-03-06T23:30:00Z"})" << "未登录" << "2027-03-06" << true;
    }
    void cardTexts()
    {
        QFETCH(QString, user);
        QFETCH(QString, name);
        QFETCH(QString, expiry);
        QFETCH(bool, vip);
        // A fixed instant, so the expiry comparisons do not depend on the test machine's clock.
        const DateTime now = DateTime::local(2026, 3, 10, 10, 0, 0);
        QCOMPARE(ProfileScreenState::displayName(userOf(user)), name);
        QCOMPARE(ProfileScreenState::formatVipExpireTime(userOf(user)), expiry);
        QCOMPARE(ProfileScreenState::isVipUser(userOf(user), now), vip);
    }

    void phoneMasking_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << "" << "未登录";
        // Only phone numbers of exactly 11 characters are masked. "139" + "****" + "5678" keeps
        // the first 3 and last 4, while 10 or 12 digits pass unchanged and an empty number shows
        // "未登录".
        QTest::newRow("11 digits") << "13912345678" << "139****5678";
        QTest::newRow("10 digits") << "1391234567" << "1391234567";
        QTest::newRow("12 digits") << "139123456789" << "139123456789";
    }
    void phoneMasking()
    {
        QFETCH(QString, phone);
        QFETCH(QString, shown);
        QCOMPARE(ProfileScreenState::formatPhoneNumber(phone), shown);
    }

    // The card follows the session's user as the refresh leaves it.
    void showsTheRefreshedUser()
    {
        Session s;
        // Creating the state starts its refresh. Waiting for "12 条" means the /me answer has
        // reached the card, and exactly one request was made.
        ProfileScreenState state;
        QSignalSpy changed(&state, &ProfileScreenState::changed);
        QVERIFY(waitFor([&] { return state.smsText() == QStringLiteral("12 条"); }));
        QCOMPARE(s.meCalls(), 1);
        QCOMPARE(state.displayName(), QStringLiteral("林晓"));
        QVERIFY(state.showPhoneRow());
        QCOMPARE(state.phoneText(), QStringLiteral("138****8000"));
        QCOMPARE(state.emailText(), QStringLiteral("lin@example.com"));
        QCOMPARE(state.vipExpireText(), QStringLiteral("会员到期日期：2027-03-07"));
        QCOMPARE(state.vipButtonText(), QStringLiteral("会员续期"));
        QCOMPARE(state.minutesText(), QStringLiteral("30 分钟"));
        QVERIFY(changed.size() >= 1);
        // A screen reader reads each row of the two cards as "label value".
        auto readings = [](const QVariantList &rows) {
            QStringList out;
            for (const QVariant &row : rows)
                out << row.toMap().value(QStringLiteral("reading")).toString();
            return out;
        };
        // The rows run phone, e-mail, expiry, then the follow flag. fullUser has no follow field,
        // and the row reads "否".
        QCOMPARE(readings(state.infoRows()), (QStringList{"手机号：138****8000", "邮箱：lin@example.com", "会员到期日期：2027-03-07",
                                                          "是否关注公众号：否"}));
        QCOMPARE(readings(state.balances()), (QStringList{"短信剩余条数：12 条", "电话通知剩余分钟：30 分钟"}));

        // A user resolved from the token alone: no phone row, empty e-mail line.
        s.me = Json{{"id", 12}};
        ProfileScreenState second;
        // The missing counts are shown as "0 条".
        QVERIFY(waitFor([&] { return s.meCalls() == 2 && second.smsText() == QStringLiteral("0 条"); }));
        QVERIFY(!second.showPhoneRow());
        QCOMPARE(readings(second.infoRows()).first(), QStringLiteral("邮箱：")); // no phone row, an empty e-mail line
        QCOMPARE(second.displayName(), QStringLiteral("未登录"));
        QCOMPARE(second.emailText(), QString());
        // The button offers "开通会员" because this user has no membership.
        QCOMPARE(second.vipButtonText(), QStringLiteral("开通会员"));
    }

    void signedOutStillRenders()
    {
        // No signIn here, so there is no session user. The e-mail line then reads "未设置邮箱", unlike
        // the empty line of a signed-in user without an e-mail.
        TestEnv env;
        ProfileScreenState state;
        QCOMPARE(state.displayName(), QStringLiteral("未登录"));
        QCOMPARE(state.emailText(), QStringLiteral("未设置邮箱"));
        QCOMPARE(state.vipExpireText(), QStringLiteral("会员到期日期：未开通"));
        QCOMPARE(state.smsText(), QStringLiteral("0 条"));
        QCOMPARE(state.vipButtonText(), QStringLiteral("开通会员"));
        QSignalSpy copied(&state, &ProfileScreenState::invitationCopied);
        Clipboard::setText(QStringLiteral("before"));
        // With no user, choosing invite copies nothing. The 20 ms wait gives a late copy the
        // chance to show up, and the clipboard must still hold "before".
        state.openMenuItem(QStringLiteral("invite"));
        QTest::qWait(20);
        QCOMPARE(copied.size(), 0);
        QCOMPARE(Clipboard::text(), QStringLiteral("before"));
    }

    void menuRowsInOrder()
    {
        QStringList titles;
        for (const ProfileMenuEntry &e : ProfileMenu::entries())
            titles << e.title;
        // Compared in order, so moving, adding or renaming an entry fails this test.
        QCOMPARE(titles, QStringList({"邀请好友得福利", "短信记录", "电话记录", "充值记录", "资料修改", "修改密码", "关于我们", "隐私政策", "我要反馈",
                                      "导出到日历", "本机提醒", "从通讯录导入"}));
        QCOMPARE(ProfileMenu::find(QStringLiteral("invite"))->subtitle, QStringLiteral("邀请好友注册，双方各得1年VIP+10条短信+10分钟电话"));
        // The accent is an ARGB value.
        QCOMPARE(ProfileMenu::find(QStringLiteral("feedback"))->accent, 0xFFFF6B6Bu);
    }

    void menuRoutes_data()
    {
        // The data gives the menu key, the route name that should be pushed, and one prop expected
        // on the pushed page.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("propName");
        QTest::addColumn<QVariant>("propValue");
        QTest::newRow("sms records") << "smsRecords" << "UsageRecords" << "usageType" << QVariant("sms");
        QTest::newRow("voice records") << "voiceRecords" << "UsageRecords" << "usageType" << QVariant("voice");
        QTest::newRow("recharge records") << "rechargeRecords" << "RechargeRecords" << "title" << QVariant("充值记录");
        // These two rows open the same EditProfile page, each with a different section switched
        // on.
        QTest::newRow("data editor") << "editProfile" << "EditProfile" << "showProfileSection" << QVariant(true);
        QTest::newRow("password editor") << "changePassword" << "EditProfile" << "showPasswordSection" << QVariant(true);
        QTest::newRow("about") << "about" << "About" << "title" << QVariant("关于我们");
        QTest::newRow("feedback") << "feedback" << "Feedback" << "title" << QVariant("我要反馈");
        // Rows without props use an empty name and an invalid QVariant, which is what the lookup
        // is expected to return for a key that was not set.
        QTest::newRow("device reminders") << "deviceReminders" << "DeviceReminders" << "" << QVariant();
        QTest::newRow("contacts import") << "importContacts" << "ContactsImport" << "" << QVariant();
    }
    void menuRoutes()
    {
        QFETCH(QString, key);
        QFETCH(QString, route);
        QFETCH(QString, propName);
        QFETCH(QVariant, propValue);
        Session s;
        ProfileScreenState state;
        awaitFirstRefresh(state);
        state.openMenuItem(key);
        // The route is the last one on the navigator's stack, and its props are those of the top
        // page.
        QCOMPARE(s.env.navigator.routes().constLast(), route);
        QCOMPARE(s.env.navigator.topProps().value(propName), propValue);
    }

    // "导出到日历" opens the export on this screen: no page, no request.
    void exportRowAsksForTheExport()
    {
        Session s;
        ProfileScreenState state;
        awaitFirstRefresh(state);
        QSignalSpy asked(&state, &ProfileScreenState::calendarExportRequested);
        // The stack depth and the request count are recorded before the choice and compared after
        // it. Only the signal may fire.
        const int depth = s.env.navigator.depth();
        const int requests = int(s.env.server.requests().size());
        state.openMenuItem(QStringLiteral("exportCalendar"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(s.env.navigator.depth(), depth);
        QCOMPARE(int(s.env.server.requests().size()), requests);
    }

    // Closing the data editor reloads the user; closing the password editor does not.
    void refreshAfterTheDataEditorOnly()
    {
        Session s;
        ProfileScreenState state;
        awaitFirstRefresh(state);
        // Opening and closing the password editor; the 50 ms wait gives any refresh time to be
        // sent, and the count must stay at 1.
        state.openMenuItem(QStringLiteral("changePassword"));
        s.env.navigator.pop();
        QTest::qWait(50);
        QCOMPARE(s.meCalls(), 1);
        // Changes the name the next /me answer will carry.
        s.me["username"] = "新名字";
        state.openMenuItem(QStringLiteral("editProfile"));
        // Opening the data editor does not refresh yet; the refresh is sent when its page is
        // popped.
        QCOMPARE(s.meCalls(), 1);
        s.env.navigator.pop();
        QVERIFY(waitFor([&] { return state.displayName() == QStringLiteral("新名字"); }));
        QCOMPARE(s.meCalls(), 2);
    }

    void paymentResults_data()
    {
        // The number of /me refreshes expected after a payment result.
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("paid") << true << 1;
        QTest::newRow("failed or cancelled") << false << 0;
    }
    void paymentResults()
    {
        QFETCH(bool, success);
        QFETCH(int, refreshes);
        Session s;
        // Held in a unique_ptr so the screen can be destroyed partway through, to show that its
        // subscription ends with it.
        auto state = std::make_unique<ProfileScreenState>();
        // fullUser reports 12 SMS, so a text that does not start with '0' means the first refresh
        // has landed.
        QVERIFY(waitFor([&] { return s.meCalls() == 1 && !state->smsText().startsWith(QLatin1Char('0')); }));
        // Raises the count the next refresh will report, so a refresh after the payment shows as
        // "112 条".
        s.me["remainingSmsCount"] = 112;
        // Through the payment service's result stream, as a purchase anywhere in the app reports it.
        AlipayService::instance().emitResult(IapResult{success, QStringLiteral("充值成功"), std::nullopt, {}, {}, {}});
        // The 50 ms wait lets a refresh that should not happen show up before the check. On the
        // failure row the wait then succeeds at once, with 1 call and "12 条".
        QTest::qWait(50);
        const QString shown = success ? QStringLiteral("112 条") : QStringLiteral("12 条");
        QVERIFY(waitFor([&] { return s.meCalls() == 1 + refreshes && state->smsText() == shown; }));
        // The subscription ends with the screen.
        state.reset();
        // Sent after the screen is gone; no further /me may follow.
        AlipayService::instance().emitResult(IapResult{true, QStringLiteral("充值成功"), std::nullopt, {}, {}, {}});
        QTest::qWait(50);
        QCOMPARE(s.meCalls(), 1 + refreshes);
    }

    void invitationGoesToTheClipboard()
    {
        Session s;
        ProfileScreenState state;
        awaitFirstRefresh(state);
        QSignalSpy copied(&state, &ProfileScreenState::invitationCopied);
        // The copy completes asynchronously, so the test waits for the signal before reading the
        // clipboard.
        state.openMenuItem(QStringLiteral("invite"));
        QVERIFY(waitFor([&] { return copied.size() == 1; }));
        const QString text = Clipboard::text();
        QVERIFY(text.startsWith(QStringLiteral("我在用「VanteloAPP」记录生日和重要日子，再也不怕忘记亲友生日啦～\n通过我的链接注册，")));
        // The text ends with the server's base URL plus "/reg?id=" and the session user's id, 12,
        // and contains exactly two line breaks.
        QVERIFY(text.endsWith(QStringLiteral("快来试试吧！\n") + s.env.server.baseUrl() + QStringLiteral("/reg?id=12")));
        QCOMPARE(text.count(QLatin1Char('\n')), 2);
    }

    void logoutClearsTheSession()
    {
        Session s;
        // Opening the root route first lets the logout's navigation be compared with a stack
        // holding only /login.
        s.env.navigator.attach();
        s.env.navigator.open(QStringLiteral("/"));
        ProfileScreenState state;
        awaitFirstRefresh(state);
        state.logout();
        // The flag is set at once, before the asynchronous sign-out finishes.
        QVERIFY(state.loggingOut());
        QVERIFY(waitFor([&] { return s.env.navigator.routes() == QStringList{QStringLiteral("/login")}; }));
        QVERIFY(!s.env.auth->isSignedIn());
        // Signing out also removes the stored user and the saved token.
        QVERIFY(!s.env.store.read(QStringLiteral("user")));
        QVERIFY(!s.env.savedToken());
    }

    // ---------------------------------------------------------------- profile editor

    void editorRules_data()
    {
        // a, b and c hold the one value a rule checks, or for the password rule the old password,
        // new password and confirmation. An empty message means the input is accepted.
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("c");
        QTest::addColumn<QString>("message");
        QTest::newRow("name empty") << "name" << "   " << "" << "" << "请输入用户名";
        // Blanks are trimmed before counting: " 林 " is one character and too short, while 200
        // characters are still accepted.
        QTest::newRow("name one character") << "name" << " 林 " << "" << "" << "用户名至少2个字符";
        QTest::newRow("name two characters") << "name" << "林晓" << "" << "" << "";
        QTest::newRow("name of 200 characters") << "name" << QString(200, QChar(u'名')) << "" << "" << "";
        QTest::newRow("email empty") << "email" << " " << "" << "" << "请输入邮箱";
        // These rows show the accepted e-mail form: ASCII only, a dot after the domain, no plus,
        // and matched only from the start, so trailing text passes.
        QTest::newRow("email shortest") << "email" << "a@b.c" << "" << "" << "";
        QTest::newRow("email blanks around") << "email" << " a.b@c.de " << "" << "" << "";
        QTest::newRow("email no dot after domain") << "email" << "a@bc" << "" << "" << "请输入有效的邮箱地址";
        QTest::newRow("email Chinese local part") << "email" << "林晓@example.com" << "" << "" << "请输入有效的邮箱地址";
        QTest::newRow("email Chinese domain") << "email" << "lin@例子.com" << "" << "" << "请输入有效的邮箱地址";
        QTest::newRow("email anchored at the start only") << "email" << "a@b.c 后面随意" << "" << "" << "";
        QTest::newRow("email with plus") << "email" << "a+b@c.d" << "" << "" << "请输入有效的邮箱地址";
        // The old password is checked first: this row's new password is valid, yet the
        // old-password message comes back.
        QTest::newRow("old password empty") << "password" << "" << "abcdefg1" << "abcdefg1" << "请输入原密码";
        QTest::newRow("new password 7") << "password" << "old" << "abcdef1" << "abcdef1" << "新密码长度至少8位";
        QTest::newRow("new password letters only") << "password" << "old" << "abcdefgh" << "abcdefgh" << "密码必须包含字母和数字";
        QTest::newRow("new password digits only") << "password" << "old" << "12345678" << "12345678" << "密码必须包含字母和数字";
        // Chinese characters do not count as letters, so this password has digits but no letters.
        QTest::newRow("new password Chinese letters") << "password" << "old" << "密码密码密码12" << "密码密码密码12" << "密码必须包含字母和数字";
        QTest::newRow("confirmation differs") << "password" << "old" << "abcdefg1" << "abcdefg2" << "两次输入的密码不一致";
        // The confirmation is compared untrimmed, so a trailing blank makes it differ.
        QTest::newRow("confirmation with a blank") << "password" << "old" << "abcdefg1" << "abcdefg1 " << "两次输入的密码不一致";
        QTest::newRow("password ok") << "password" << "old" << "abcdefg1" << "abcdefg1" << "";
    }
    void editorRules()
    {
        QFETCH(QString, rule);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, c);
        QFETCH(QString, message);
        QString got;
        if (rule == QLatin1String("name"))
            got = EditProfileScreenState::usernameValidator(a);
        else if (rule == QLatin1String("email"))
            got = EditProfileScreenState::emailValidator(a);
        else
            got = EditProfileScreenState::passwordChangeError(a, b, c);
        QCOMPARE(got, message);
    }

    void deletionWord_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        // Ordinary and ideographic blanks (U+3000) around the word are trimmed; a blank inside it
        // or any extra character is refused.
        QTest::newRow("exact") << "注销" << true;
        QTest::newRow("blanks around") << "  注销 " << true;
        QTest::newRow("ideographic blanks") << "\u3000注销\u3000" << true;
        QTest::newRow("blank inside") << "注 销" << false;
        QTest::newRow("more") << "注销了" << false;
        QTest::newRow("empty") << "" << false;
    }
    void deletionWord()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QCOMPARE(EditProfileScreenState::isDeletionWord(typed), accepted);
    }

    void formsAndTitle_data()
    {
        QTest::addColumn<bool>("profile");
        QTest::addColumn<bool>("password");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QByteArray>("sent"); // what Ctrl+Enter (submit) sends: the page's own form
        QTest::newRow("data") << true << false << "资料修改" << QByteArray("\"username\"");
        QTest::newRow("password") << false << true << "修改密码" << QByteArray("\"oldPassword\"");
        // With both sections shown, the title and the submitted form are those of the data
        // section.
        QTest::newRow("both") << true << true << "资料修改" << QByteArray("\"username\"");
    }
    void formsAndTitle()
    {
        QFETCH(bool, profile);
        QFETCH(bool, password);
        QFETCH(QString, title);
        QFETCH(QByteArray, sent);
        Session s;
        // Answers every PUT to the profile, so a second request would also succeed and be counted.
        s.env.server.on(kPut, kProfile, [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"id", 12}, {"username", "ann"}, {"email", "ann@example.com"}, {"message", "ok"}});
        });
        EditProfileScreenState state;
        state.setShowProfileSection(profile);
        state.setShowPasswordSection(password);
        // The fields are checked right after construction with no waiting, so the editor fills
        // them from the session without a request.
        QCOMPARE(state.title(), title);
        QCOMPARE(state.username(), QStringLiteral("ann"));
        QCOMPARE(state.email(), QStringLiteral("ann@example.com"));
        // Every password field starts empty and hidden.
        QVERIFY(state.oldPassword().isEmpty() && state.oldPasswordHidden() && state.newPasswordHidden() && state.confirmationHidden());
        state.setOldPassword(QStringLiteral("Old-pass-1"));
        state.setNewPassword(QStringLiteral("New-pass-2"));
        state.setConfirmation(QStringLiteral("New-pass-2"));
        state.submit();
        QVERIFY(state.loading());
        // A submit while the first is still loading is ignored, so only one PUT is counted.
        state.submit(); // one at a time
        QVERIFY(waitFor([&] { return !state.loading(); }));
        QCOMPARE(s.env.server.countTo(kProfile), 1);
        // On failure, prints the body that was actually sent.
        QVERIFY2(s.env.server.requestsTo(kProfile).constFirst().body.contains(sent), s.env.server.requestsTo(kProfile).constFirst().body.constData());
    }

    void saveProfileUpdatesTheSession()
    {
        Session s;
        s.env.server.enqueue(kPut, kProfile, ScriptedReply::json(200, Json{{"id", 12}, {"username", "李雷"}, {"email", "li@example.com"}}));
        EditProfileScreenState state;
        Snacks snacks;
        // The blanks are trimmed before sending; the exact body below also fixes the key order and
        // the unescaped UTF-8.
        state.setUsername(QStringLiteral("  李雷 "));
        state.setEmail(QStringLiteral(" li@example.com"));
        state.saveProfile();
        QVERIFY(state.loading());
        QVERIFY(waitFor([&] { return !state.loading(); }));
        QCOMPARE(s.env.server.requestsTo(kProfile).constFirst().body, QByteArray(R"({"username":"李雷","email":"li@example.com"})"));
        QCOMPARE(s.env.auth->currentUser()->username, QStringLiteral("李雷"));
        QCOMPARE(s.env.auth->currentUser()->email, std::optional(QStringLiteral("li@example.com")));
        QCOMPARE(s.env.auth->currentUser()->phone, std::optional(QStringLiteral("13800138000"))); // other fields kept
        QCOMPARE(snacks.lastText(), QStringLiteral("资料修改成功"));
        // A successful save shows a green message for 3000 ms, floating, with the check_circle
        // icon.
        QCOMPARE(snacks.lastColor(), 0xFF388E3Cu);
        QCOMPARE(snacks.spy.constLast().at(2).toInt(), 3000);
        QVERIFY(snacks.spy.constLast().at(3).toBool());
        QCOMPARE(snacks.spy.constLast().at(4).toString(), QStringLiteral("check_circle"));
    }

    // Failures show the server's reason and lose nothing: fields and session stay.
    void saveProfileFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");
        // A refusal shows the server's message. A 200 answer that is empty or carries no user
        // gives the format error. A JSON string instead of an object gives the type error text
        // unchanged.
        QTest::newRow("refused") << 400 << R"({"message":"用户名已被占用"})" << "更新资料失败: 用户名已被占用";
        QTest::newRow("empty answer") << 200 << "" << "更新资料失败: 服务器返回的数据格式错误";
        QTest::newRow("answer names no user") << 200 << R"({"message":"ok"})" << "更新资料失败: 服务器返回的数据格式错误";
        QTest::newRow("answer not an object") << 200 << R"("ok")" << "更新资料失败: TypeError: type 'String' is not a subtype of type 'Map<String, dynamic>' of \"user\"";
    }
    void saveProfileFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, message);
        Session s;
        // Sent as raw text with a JSON content type, so empty and non-object bodies reach the
        // editor as they are.
        s.env.server.enqueue(kPut, kProfile, ScriptedReply::text(status, body.toUtf8(), "application/json"));
        EditProfileScreenState state;
        Snacks snacks;
        // A name of 200 characters passes the name rule, so the request goes out and the failure
        // comes from the reply.
        const QString longName(200, QChar(u'名'));
        state.setUsername(longName);
        state.setEmail(QStringLiteral("li@example.com"));
        state.saveProfile();
        QVERIFY(waitFor([&] { return !state.loading(); }));
        QCOMPARE(snacks.lastText(), message);
        // Failures show red with the error icon.
        QCOMPARE(snacks.lastColor(), 0xFFD32F2Fu);
        QCOMPARE(snacks.spy.constLast().at(4).toString(), QStringLiteral("error"));
        QCOMPARE(state.username(), longName);
        QCOMPARE(state.email(), QStringLiteral("li@example.com"));
        // The session user stays exactly the stored one.
        QCOMPARE(*s.env.auth->currentUser(), makeUser(12, QStringLiteral("ann")));
        // The whole 200-character name went out.
        QVERIFY(s.env.server.requestsTo(kProfile).constFirst().body.contains(longName.toUtf8()));
    }

    void saveProfileStopsEarly()
    {
        Session s;
        EditProfileScreenState state;
        Snacks snacks;
        state.setUsername(QStringLiteral("a"));
        state.setEmail(QStringLiteral("林晓@qq.com"));
        state.saveProfile();
        // Both field errors are set in one pass; the save stops with no request, no loading and no
        // message.
        QCOMPARE(state.usernameError(), QStringLiteral("用户名至少2个字符"));
        QCOMPARE(state.emailError(), QStringLiteral("请输入有效的邮箱地址"));
        QVERIFY(!state.loading());
        QCOMPARE(snacks.spy.size(), 0);

        // A session user without id cannot be edited.
        Session noId(makeUser(0, QStringLiteral("ann")));
        EditProfileScreenState second;
        second.saveProfile();
        // The save stops before the field checks, so no field error is set; only the message asks
        // the user to sign in again.
        QCOMPARE(second.usernameError(), QString());
        QCOMPARE(snacks.lastText(), QStringLiteral("无法获取用户信息，请重新登录"));
        // Both servers must have received no PUT.
        QCOMPARE(s.env.server.countTo(kProfile) + noId.env.server.countTo(kProfile), 0);
    }

    void changePasswordChecksFirst_data()
    {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("message");
        // The first rule that fails is shown as a red message, and no request is sent.
        QTest::newRow("old empty") << "" << "abcdefg1" << "请输入原密码";
        QTest::newRow("seven characters") << "old12345" << "abcdef1" << "新密码长度至少8位";
        QTest::newRow("letters only") << "old12345" << "abcdefgh" << "密码必须包含字母和数字";
    }
    void changePasswordChecksFirst()
    {
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, message);
        Session s;
        EditProfileScreenState state;
        Snacks snacks;
        state.setOldPassword(oldPassword);
        state.setNewPassword(newPassword);
        state.setConfirmation(newPassword);
        state.changePassword();
        QCOMPARE(snacks.lastText(), message);
        QCOMPARE(snacks.lastColor(), 0xFFD32F2Fu);
        QVERIFY(!state.loading());
        QCOMPARE(s.env.server.countTo(kProfile), 0);
    }

    // Sent as typed, retried once after a 401, fields emptied, still signed in, nothing in the log.
    void changePasswordSucceeds()
    {
        Session s;
        // The refresh endpoint hands out a new token.
        s.env.server.on(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"), [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"token", "tok2"}, {"expiresIn", 86400}});
        });
        // The first PUT gets 401 and the second gets 200. The request after the token refresh is
        // the one compared below.
        s.env.server.enqueue(kPut, kProfile, ScriptedReply::json(401, Json::object()));
        s.env.server.enqueue(kPut, kProfile, ScriptedReply::json(200, Json{{"message", "密码修改成功"}}));
        EditProfileScreenState state;
        state.setShowProfileSection(false);
        state.setShowPasswordSection(true);
        Snacks snacks;
        LogCapture log;
        // The blanks around the old password are sent as typed, not trimmed.
        state.setOldPassword(QStringLiteral(" Old-pass-1 "));
        state.setNewPassword(QStringLiteral("New-pass-2"));
        state.setConfirmation(QStringLiteral("New-pass-2"));
        state.changePassword();
        QVERIFY(waitFor([&] { return !state.loading(); }));
        QCOMPARE(snacks.lastText(), QStringLiteral("密码修改成功"));
        QCOMPARE(s.env.server.requestsTo(kProfile).constLast().body, QByteArray(R"({"oldPassword":" Old-pass-1 ","newPassword":"New-pass-2"})"));
        QVERIFY(state.oldPassword().isEmpty() && state.newPassword().isEmpty() && state.confirmation().isEmpty());
        QVERIFY(s.env.auth->isSignedIn());
        // The captured log must contain no part of either password.
        QVERIFY(!log.contains(QStringLiteral("-pass-")));
    }

    void changePasswordRefused()
    {
        Session s;
        // A refused change keeps the fields, so the user can correct the old password.
        s.env.server.enqueue(kPut, kProfile, ScriptedReply::json(400, Json{{"message", "原密码错误"}}));
        EditProfileScreenState state;
        Snacks snacks;
        state.setOldPassword(QStringLiteral("wrong123"));
        state.setNewPassword(QStringLiteral("abcdefg1"));
        state.setConfirmation(QStringLiteral("abcdefg1"));
        state.changePassword();
        QVERIFY(waitFor([&] { return !state.loading(); }));
        QCOMPARE(snacks.lastText(), QStringLiteral("修改密码失败: 原密码错误"));
        QCOMPARE(state.oldPassword(), QStringLiteral("wrong123"));
        QCOMPARE(state.confirmation(), QStringLiteral("abcdefg1"));
    }

    // The deletion runs only after both confirmations.
    void deletionNeedsBothAnswers_data()
    {
        // deletePressed is the answer to the word dialog, and typed is the word entered in it.
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("deletePressed");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("first dialog declined") << false << true << "注销" << false;
        QTest::newRow("second dialog cancelled") << true << false << "注销" << false;
        QTest::newRow("wrong word") << true << true << "删除" << false;
        QTest::newRow("word with blanks") << true << true << " 注销  " << true;
    }
    void deletionNeedsBothAnswers()
    {
        QFETCH(bool, first);
        QFETCH(bool, deletePressed);
        QFETCH(QString, typed);
        QFETCH(bool, deleted);
        Session s;
        // The root and the editor page are open, so that a successful deletion can be compared
        // with a stack holding only /login.
        s.env.navigator.attach();
        s.env.navigator.open(QStringLiteral("/"));
        s.env.navigator.open(QStringLiteral("EditProfile"));
        // One DELETE answer is scripted; it is used only when both dialogs are answered.
        s.env.server.enqueue(QStringLiteral("DELETE"), kAccount, ScriptedReply::json(200, Json{{"message", "账号已注销"}}));
        EditProfileScreenState state;
        Snacks snacks;
        state.confirmDeleteAccount();
        // The first dialog opens, and an answer meant for the word dialog changes nothing while it
        // is open.
        QCOMPARE(state.deletionStep(), EditProfileScreenState::FirstConfirmation);
        state.answerWordConfirmation(true, QStringLiteral("注销")); // not the open dialog: ignored
        QCOMPARE(state.deletionStep(), EditProfileScreenState::FirstConfirmation);
        state.answerFirstConfirmation(first);
        if (first) {
            QCOMPARE(state.deletionStep(), EditProfileScreenState::WordConfirmation);
            state.answerWordConfirmation(deletePressed, typed);
        }
        // Every path, declined, cancelled, a wrong word or a deletion, leaves no dialog open.
        QCOMPARE(state.deletionStep(), EditProfileScreenState::NoDeletion);
        if (deleted) {
            QVERIFY(waitFor([&] { return !s.env.auth->isSignedIn(); }));
            QCOMPARE(s.env.navigator.routes(), QStringList{QStringLiteral("/login")});
            QVERIFY(!s.env.store.read(QStringLiteral("user")) && !s.env.savedToken());
        } else {
            // Gives a stray request time to arrive before the session is checked.
            QTest::qWait(30);
            QVERIFY(s.env.auth->isSignedIn());
            QVERIFY(!state.loading());
        }
        QCOMPARE(s.env.server.countTo(kAccount), deleted ? 1 : 0);
        // No snack bar either way: a deletion ends with the navigation, and a declined one shows
        // nothing.
        QCOMPARE(snacks.spy.size(), 0);
    }

    void deletionFailureKeepsTheSession()
    {
        Session s;
        // The deletion fails with 500 and the service's message.
        s.env.server.enqueue(QStringLiteral("DELETE"), kAccount, ScriptedReply::json(500, Json{{"message", "服务器繁忙"}}));
        EditProfileScreenState state;
        Snacks snacks;
        state.confirmDeleteAccount();
        state.answerFirstConfirmation(true);
        state.answerWordConfirmation(true, QStringLiteral("注销"));
        // The request starts as soon as the second dialog is answered.
        QVERIFY(state.loading());
        QVERIFY(waitFor([&] { return !state.loading(); }));
        // The failure shows the service's reason, and the session and its token stay.
        QCOMPARE(snacks.lastText(), QStringLiteral("注销账号失败: 服务器繁忙"));
        QVERIFY(s.env.auth->isSignedIn());
        QVERIFY(s.env.savedToken());
    }

    // A reply that arrives after the editor closed changes nothing on it.
    void lateReplyAfterClose()
    {
        Session s;
        // The reply arrives 100 ms late, and the editor is destroyed right after the save starts.
        ScriptedReply slow = ScriptedReply::json(200, Json{{"id", 12}, {"username", "李雷"}, {"email", "li@example.com"}});
        slow.delayMs = 100;
        s.env.server.enqueue(kPut, kProfile, slow);
        Snacks snacks;
        auto state = std::make_unique<EditProfileScreenState>();
        state->setUsername(QStringLiteral("李雷"));
        state->saveProfile();
        state.reset();
        // The session user is still updated from the late reply.
        QVERIFY(waitFor([&] { return s.env.auth->currentUser()->username == QStringLiteral("李雷"); }));
        // The extra wait lets a message show up, but the closed editor must not ask for one.
        QTest::qWait(20);
        QCOMPARE(snacks.spy.size(), 0);
    }
};

// QTEST_MAIN creates the application object and runs each private slot as a test.
QTEST_MAIN(ProfileScreensTest)
#include "tst_profile_screens.moc"
