// Account, record and content operations of the API client against the scripted server.
#include "ApiService.h"
#include "Error.h"
#include "TestSupport.h"

#include <QTest>

namespace {
const QString kGet = QStringLiteral("GET");
const QString kPut = QStringLiteral("PUT");
// Both profile operations use this path; the tests queue their replies on it.
const QString kProfile = QStringLiteral("/api/auth/profile");
const QString kRefresh = QStringLiteral("/api/auth/refresh");

// User 12 "ann" with token "tok": authorized requests must carry "Bearer tok", and the session
// user must stay "ann".
void signedIn(TestEnv &env) { env.signIn(makeUser(12, QStringLiteral("ann")), QStringLiteral("tok")); }

// Runs one operation with fixed arguments; "ok" or the text form of its failure.
QString run(const QString &op)
{
    // The fixed arguments of each branch are those the requests rows expect in body and query; an
    // unknown name returns text that fails the comparison with "ok".
    try {
        if (op == QLatin1String("updateUserProfile"))
            awaitBlocking(ApiService::updateUserProfile(QStringLiteral("li@example.com"), QStringLiteral("李雷")));
        else if (op == QLatin1String("changePassword"))
            awaitBlocking(ApiService::changePassword(QStringLiteral("new12345"), QStringLiteral("old 1234")));
        else if (op == QLatin1String("deleteAccount"))
            awaitBlocking(ApiService::deleteAccount());
        else if (op == QLatin1String("submitFeedback"))
            awaitBlocking(ApiService::submitFeedback(QStringLiteral("qq 123"), QStringLiteral("很好用"), QStringLiteral("suggestion")));
        else if (op == QLatin1String("submitFeedbackNoContact"))
            awaitBlocking(ApiService::submitFeedback(std::nullopt, QStringLiteral("x"), QStringLiteral("bug")));
        else if (op == QLatin1String("getUsers"))
            awaitBlocking(ApiService::getUsers());
        else if (op == QLatin1String("getSmsRecords"))
            awaitBlocking(ApiService::getSmsRecords(2));
        else if (op == QLatin1String("getVoiceRecords"))
            awaitBlocking(ApiService::getVoiceRecords(0));
        else if (op == QLatin1String("getRechargeRecords"))
            awaitBlocking(ApiService::getRechargeRecords(1, std::nullopt));
        else if (op == QLatin1String("getRechargeRecordsEmptyType"))
            awaitBlocking(ApiService::getRechargeRecords(1, QString()));
        else if (op == QLatin1String("getRechargeRecordsVip"))
            awaitBlocking(ApiService::getRechargeRecords(0, QStringLiteral("VIP")));
        else if (op == QLatin1String("getArticleList"))
            awaitBlocking(ApiService::getArticleList(2, 1));
        else if (op == QLatin1String("getArticleInfo"))
            awaitBlocking(ApiService::getArticleInfo(7));
        else
            return QStringLiteral("unknown operation ") + op;
    } catch (const Error &e) {
        // Only Error is caught; its text form, with the operation's prefix and its cause, is what
        // failures compares.
        return e.textForm();
    }
    return QStringLiteral("ok");
}

// A plausible successful answer for each path.
ScriptedReply goodAnswer(const RecordedRequest &r)
{
    // Answers are picked by path alone, so one handler serves every row of requests; the last case
    // covers feedback, password and deletion.
    if (r.path == QLatin1String("/api/auth/profile"))
        return ScriptedReply::json(200, Json{{"id", 12}, {"username", "李雷"}, {"email", "li@example.com"}});
    if (r.path == QLatin1String("/api/user/getAll"))
        return ScriptedReply::json(200, Json::array({Json{{"id", 3}, {"username", "bob"}}}));
    // Usage and recharge record pages share the same empty page.
    if (r.path.startsWith(QLatin1String("/api/usage/")) || r.path == QLatin1String("/api/iap/records"))
        return ScriptedReply::json(200, Json{{"content", Json::array()}});
    if (r.path.startsWith(QLatin1String("/api/index/articleList")))
        return ScriptedReply::json(200, Json{{"code", 0}, {"data", {{"list", Json::array()}}}});
    if (r.path.startsWith(QLatin1String("/api/index/articleInfo")))
        return ScriptedReply::json(200, Json{{"code", 0}, {"data", {{"info", {{"id", 7}}}}}});
    return ScriptedReply::json(200, Json{{"message", "ok"}});
}
} // namespace

class AccountEndpointsTest : public QObject
{
    Q_OBJECT

private slots:
    // Method, address, body and headers of every operation, as sent.
    void requests_data()
    {
        // target holds the path with its query; authorized says whether the bearer and content
        // type are sent.
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("authorized");
        // Bodies are compared as text, so the order of keys is part of what is checked.
        QTest::newRow("profile") << "updateUserProfile" << "PUT" << "/api/auth/profile"
                                 << R"({"username":"李雷","email":"li@example.com"})" << true;
        // changePassword takes the new password first, yet the body puts oldPassword first.
        QTest::newRow("password") << "changePassword" << "PUT" << "/api/auth/profile"
                                  << R"({"oldPassword":"old 1234","newPassword":"new12345"})" << true;
        QTest::newRow("deletion") << "deleteAccount" << "DELETE" << "/api/auth/account" << "" << true;
        QTest::newRow("feedback") << "submitFeedback" << "POST" << "/api/feedback"
                                  << R"({"type":"suggestion","content":"很好用","contact":"qq 123"})" << true;
        // Without a contact the key is still sent, as null.
        QTest::newRow("feedback without contact") << "submitFeedbackNoContact" << "POST" << "/api/feedback"
                                                  << R"({"type":"bug","content":"x","contact":null})" << true;
        QTest::newRow("directory") << "getUsers" << "GET" << "/api/user/getAll" << "" << true;
        // The page argument is passed through as given; size is 10 in every one of these rows.
        QTest::newRow("sms") << "getSmsRecords" << "GET" << "/api/usage/sms?page=2&size=10" << "" << true;
        QTest::newRow("voice") << "getVoiceRecords" << "GET" << "/api/usage/voice?page=0&size=10" << "" << true;
        // Neither a missing nor an empty type adds a type parameter; only "VIP" does.
        QTest::newRow("recharge, all") << "getRechargeRecords" << "GET" << "/api/iap/records?page=1&size=10" << "" << true;
        QTest::newRow("recharge, empty type") << "getRechargeRecordsEmptyType" << "GET" << "/api/iap/records?page=1&size=10" << "" << true;
        QTest::newRow("recharge, VIP") << "getRechargeRecordsVip" << "GET" << "/api/iap/records?page=0&size=10&type=VIP" << "" << true;
        // Article rows go to a path ending in a slash before the query and carry neither header.
        QTest::newRow("article list") << "getArticleList" << "GET" << "/api/index/articleList/?id=2&page=1&limit=10" << "" << false;
        QTest::newRow("article") << "getArticleInfo" << "GET" << "/api/index/articleInfo/?id=7" << "" << false;
    }
    void requests()
    {
        QFETCH(QString, op);
        QFETCH(QString, method);
        QFETCH(QString, target);
        QFETCH(QString, body);
        QFETCH(bool, authorized);
        // A fresh environment per row, so the server's record holds only this row's request.
        TestEnv env;
        signedIn(env);
        // Handlers are matched without the query, so the target is cut at "?"; a target without
        // one is kept whole.
        const QString path = target.section(QLatin1Char('?'), 0, 0);
        env.server.on(method, path, goodAnswer);
        QCOMPARE(run(op), QStringLiteral("ok"));
        // Exactly one request: a good answer leads to no refresh or retry.
        QCOMPARE(env.server.requests().size(), 1);
        const RecordedRequest &sent = env.server.requests().constFirst();
        QCOMPARE(sent.method, method);
        QCOMPARE(sent.target, target);
        QCOMPARE(QString::fromUtf8(sent.body), body);
        // The content host gets no header of the app.
        QCOMPARE(sent.header(QStringLiteral("authorization")), authorized ? QStringLiteral("Bearer tok") : QString());
        // Every authorized row sends a content type, GET requests included; article rows send
        // none.
        QCOMPARE(sent.hasHeader(QStringLiteral("content-type")), authorized);
    }

    // Every failure carries the operation's prefix and is logged first.
    void failures_data()
    {
        // Each row queues one reply with the given status and body, and names the expected text
        // form and a line the log must contain.
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected"); // the whole text form, or its start when it ends with "…"
        QTest::addColumn<QString>("logLine");
        QTest::newRow("profile refused") << "updateUserProfile" << "PUT" << "/api/auth/profile" << 400 << R"({"message":"用户名已被占用"})"
                                         << "Exception: 更新资料失败: Exception: 用户名已被占用" << "Error updating user profile: Exception: 用户名已被占用";
        // A 200 with an empty body, a list, or an object without a user all fail: the profile
        // answer must be the user.
        QTest::newRow("profile empty body") << "updateUserProfile" << "PUT" << "/api/auth/profile" << 200 << ""
                                            << "Exception: 更新资料失败: Exception: 服务器返回的数据格式错误" << "Error updating user profile: ";
        QTest::newRow("profile answer a list") << "updateUserProfile" << "PUT" << "/api/auth/profile" << 200 << "[1]"
                                               << "Exception: 更新资料失败: TypeError: …" << "Error updating user profile: TypeError";
        QTest::newRow("profile answer names no user") << "updateUserProfile" << "PUT" << "/api/auth/profile" << 200 << R"({"message":"ok"})"
                                                      << "Exception: 更新资料失败: Exception: 服务器返回的数据格式错误" << "Error updating user profile: ";
        // A date field that cannot be read fails as a FormatException, not a type error.
        QTest::newRow("profile bad date") << "updateUserProfile" << "PUT" << "/api/auth/profile" << 200 << R"({"id":12,"vipExpireTime":"soon"})"
                                          << "Exception: 更新资料失败: FormatException: …" << "Error updating user profile: ";
        QTest::newRow("password refused") << "changePassword" << "PUT" << "/api/auth/profile" << 400 << R"({"message":"原密码错误"})"
                                          << "Exception: 修改密码失败: Exception: 原密码错误" << "Error changing password: Exception: 原密码错误";
        // A 403 gives a fixed permission text whatever the body.
        QTest::newRow("deletion forbidden") << "deleteAccount" << "DELETE" << "/api/auth/account" << 403 << "{}"
                                            << "Exception: 注销账号失败: Exception: 没有权限执行此操作" << "Error deleting account: ";
        QTest::newRow("feedback not an object") << "submitFeedback" << "POST" << "/api/feedback" << 200 << "[]"
                                                << "Exception: 提交反馈失败: TypeError: …" << "Error submitting feedback: ";
        // A 500 with a plain text body quotes that body after "请求失败: ".
        QTest::newRow("sms server text") << "getSmsRecords" << "GET" << "/api/usage/sms" << 500 << "boom"
                                         << "Exception: 获取短信记录失败: Exception: 请求失败: boom" << "Error loading SMS records: ";
        QTest::newRow("voice bad record") << "getVoiceRecords" << "GET" << "/api/usage/voice" << 200 << R"({"content":[{"id":"x"}]})"
                                          << "Exception: 获取电话记录失败: TypeError: …" << "Error loading voice records: ";
        // A 2xx is a success answer: its body must be the page.
        QTest::newRow("recharge 201 without a body") << "getRechargeRecords" << "GET" << "/api/iap/records" << 201 << ""
                                                     << "Exception: 获取充值记录失败: Exception: 服务器返回的数据格式错误" << "Error loading recharge records: ";
        // For articles the envelope's code and msg decide: code 1 fails even with status 200, and
        // msg becomes the message.
        QTest::newRow("article list code 1") << "getArticleList" << "GET" << "/api/index/articleList/" << 200 << R"({"code":1,"msg":"栏目不存在"})"
                                             << "Exception: 获取教程列表失败: Exception: 栏目不存在" << "Error getting article list: Exception: 栏目不存在";
        // Without msg, or without code, the message repeats the operation's own title.
        QTest::newRow("article list no msg") << "getArticleList" << "GET" << "/api/index/articleList/" << 500 << R"({"code":500})"
                                             << "Exception: 获取教程列表失败: Exception: 获取教程列表失败" << "Error getting article list: ";
        QTest::newRow("article list no code") << "getArticleList" << "GET" << "/api/index/articleList/" << 200 << R"({"data":{}})"
                                              << "Exception: 获取教程列表失败: Exception: 获取教程列表失败" << "Error getting article list: ";
        QTest::newRow("article list data not an object") << "getArticleList" << "GET" << "/api/index/articleList/" << 200
                                                         << R"({"code":0,"data":[]})" << "Exception: 获取教程列表失败: TypeError: …" << "Error getting article list: ";
        // An HTML error page cannot be read as JSON and fails as a FormatException.
        QTest::newRow("article list error page") << "getArticleList" << "GET" << "/api/index/articleList/" << 502 << "<html>Bad Gateway</html>"
                                                 << "Exception: 获取教程列表失败: FormatException: …" << "Error getting article list: ";
        // A 404 envelope with msg uses that msg as well.
        QTest::newRow("article refused with 404") << "getArticleInfo" << "GET" << "/api/index/articleInfo/" << 404 << R"({"code":404,"msg":"文章不存在"})"
                                                  << "Exception: 获取教程详情失败: Exception: 文章不存在" << "Error getting article info: ";
    }
    void failures()
    {
        QFETCH(QString, op);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        QFETCH(QString, logLine);
        TestEnv env;
        signedIn(env);
        // The reply is served once, labelled as JSON even when its body is not.
        env.server.enqueue(method, path, ScriptedReply::text(status, body.toUtf8(), "application/json"));
        LogCapture log;
        const QString got = run(op);
        // A trailing "…" turns the check into a prefix check: chopped(1) removes that one
        // character, and got is printed when it fails.
        if (expected.endsWith(QStringLiteral("…")))
            QVERIFY2(got.startsWith(expected.chopped(1)), qPrintable(got));
        else
            QCOMPARE(got, expected);
        // The joined log is printed when the line is not found.
        QVERIFY2(log.contains(logLine), qPrintable(log.joined()));
    }

    // Both profile operations share PUT /api/auth/profile; a 401 is refreshed
    // and retried once, and no password reaches the log.
    void passwordChangeRetriedAfter401()
    {
        TestEnv env;
        signedIn(env);
        // Every refresh answers with the new token "tok2".
        env.server.on(QStringLiteral("POST"), kRefresh, [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"token", "tok2"}, {"expiresIn", 86400}});
        });
        // Replies queued on one path are served in order: first the 401, then the 200 for the
        // retry.
        env.server.enqueue(kPut, kProfile, ScriptedReply::json(401, Json::object()));
        env.server.enqueue(kPut, kProfile, ScriptedReply::json(200, Json{{"message", "密码修改成功"}}));
        LogCapture log;
        awaitBlocking(ApiService::changePassword(QStringLiteral("Secret-new-9"), QStringLiteral("Secret-old-8")));
        const auto puts = env.server.requestsTo(kProfile);
        QCOMPARE(puts.size(), 2);
        // The retry carries the refreshed token and the very same body.
        QCOMPARE(puts[1].header(QStringLiteral("authorization")), QStringLiteral("Bearer tok2"));
        QCOMPARE(puts[1].body, puts[0].body);
        // The status logged is the retry's 200, after the line about the 401.
        QVERIFY(log.contains(QStringLiteral("修改密码响应状态码: 200")));
        QVERIFY(log.contains(QStringLiteral("收到401错误，尝试刷新token")));
        // Neither password nor the new token may appear in any captured line; "Secret-" starts
        // both passwords.
        QVERIFY(!log.contains(QStringLiteral("Secret-")));
        QVERIFY(!log.contains(QStringLiteral("tok2")));
    }

    void profileAnswerIsTheUpdatedUser()
    {
        TestEnv env;
        signedIn(env);
        // The answer names its fields userId and name rather than id and username, and is still
        // read as the user.
        env.server.enqueue(kPut, kProfile, ScriptedReply::json(200, Json{{"userId", 12}, {"name", "李雷"}, {"email", "li@example.com"},
                                                                         {"remainingSmsCount", 5}}));
        LogCapture log;
        const User user = awaitBlocking(ApiService::updateUserProfile(QStringLiteral("li@example.com"), QStringLiteral("李雷")));
        QCOMPARE(user.id, qint64(12));
        QCOMPARE(user.username, QStringLiteral("李雷"));
        QCOMPARE(user.email, std::optional(QStringLiteral("li@example.com")));
        QCOMPARE(user.remainingSmsCount, qint64(5));
        QVERIFY(log.contains(QStringLiteral("更新用户资料响应状态码: 200")));
        QVERIFY(log.contains(QStringLiteral("更新用户资料响应内容: {")));
        // The operation itself does not touch the session.
        QCOMPARE(env.auth->currentUser()->username, QStringLiteral("ann"));
    }

    void feedbackResult_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("result");
        // The data value is returned when it is an object; a null data gives an empty object, and
        // an answer without data is returned whole.
        QTest::newRow("data object") << R"({"message":"ok","data":{"id":4}})" << R"({"id":4})";
        QTest::newRow("data null") << R"({"data":null})" << "{}";
        QTest::newRow("no data key") << R"({"id":5})" << R"({"id":5})";
    }
    void feedbackResult()
    {
        QFETCH(QString, answer);
        QFETCH(QString, result);
        TestEnv env;
        signedIn(env);
        // The answer text is served as written, so null values and missing keys reach the parser
        // unchanged.
        env.server.enqueue(QStringLiteral("POST"), QStringLiteral("/api/feedback"), ScriptedReply::text(200, answer.toUtf8(), "application/json"));
        QCOMPARE(jsonText(awaitBlocking(ApiService::submitFeedback(std::nullopt, QStringLiteral("内容"), QStringLiteral("bug")))), result);
    }

    // The directory never fails: anything but a list of users shows the placeholders or nothing.
    void directory_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("names");
        // The list mixes both key styles; an object answer yields no users, while a server error
        // or a user with a string id gives the two placeholders.
        QTest::newRow("list") << 200 << R"([{"id":3,"username":"bob"},{"userId":4,"name":"cy"}])" << QStringList{"bob", "cy"};
        QTest::newRow("object") << 200 << R"({"content":[]})" << QStringList{};
        QTest::newRow("server error") << 500 << "{}" << QStringList{"admin", "testuser"};
        QTest::newRow("bad user") << 200 << R"([{"id":"3"}])" << QStringList{"admin", "testuser"};
    }
    void directory()
    {
        QFETCH(int, status);
        QFETCH(QString, answer);
        QFETCH(QStringList, names);
        TestEnv env;
        signedIn(env);
        env.server.enqueue(kGet, QStringLiteral("/api/user/getAll"), ScriptedReply::text(status, answer.toUtf8(), "application/json"));
        QStringList got;
        for (const User &u : awaitBlocking(ApiService::getUsers()))
            got << u.username;
        QCOMPARE(got, names);
    }

    void directoryWithTheNetworkOff()
    {
        TestEnv env;
        signedIn(env);
        // The address points at port 1 on the local machine, where the request fails with a
        // ClientException, as the log check shows.
        env.useApiBase(QStringLiteral("http://127.0.0.1:1"));
        // initialize runs after the address change and before the capture starts.
        awaitBlocking(env.auth->initialize());
        LogCapture log;
        const auto users = awaitBlocking(ApiService::getUsers());
        // The network failure also yields the two placeholders: id 1 "admin", then "testuser" with
        // a phone and an email.
        QCOMPARE(users.size(), size_t(2));
        QCOMPARE(users[0].id, qint64(1));
        QCOMPARE(users[0].username, QStringLiteral("admin"));
        QCOMPARE(users[0].createdAt->toIso8601(), DateTime::local(2026, 1, 1, 0, 0, 0).toIso8601());
        QCOMPARE(users[1].username, QStringLiteral("testuser"));
        QVERIFY(users[1].phone && users[1].email);
        QVERIFY(log.contains(QStringLiteral("Error loading users: ClientException")));
    }

    void recordPagesAreRead()
    {
        TestEnv env;
        signedIn(env);
        // The type is lower case "vip", yet isVip holds; hasNext and totalElements are read from
        // the page.
        env.server.enqueue(kGet, QStringLiteral("/api/iap/records"), ScriptedReply::json(200, Json{
            {"content", Json::array({Json{{"id", 1}, {"type", "vip"}, {"channel", "ALIPAY"}}})}, {"page", 0}, {"hasNext", true}, {"totalElements", 11}}));
        // Each reply is queued on its own path, so the two calls need not run in queue order.
        env.server.enqueue(kGet, QStringLiteral("/api/usage/sms"), ScriptedReply::json(200, Json{
            {"content", Json::array({Json{{"id", 2}, {"type", "SMS"}, {"phone", "13800138000"}, {"status", "SENT"}}})}}));
        const RechargeResponse recharge = awaitBlocking(ApiService::getRechargeRecords(0, std::nullopt));
        QCOMPARE(recharge.content.size(), size_t(1));
        QVERIFY(recharge.content[0].isVip());
        QVERIFY(recharge.hasNext);
        QCOMPARE(recharge.totalElements, qint64(11));
        const UsageResponse sms = awaitBlocking(ApiService::getSmsRecords(0));
        QCOMPARE(sms.content.size(), size_t(1));
        // formattedPhone keeps the first three and last four digits and masks the middle.
        QCOMPARE(sms.content[0].formattedPhone(), QStringLiteral("138****8000"));
    }

    void articleEnvelope_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("result");
        // list returns the whole data object; info returns data.info, or an empty object when info
        // is missing or null.
        QTest::newRow("list data") << "list" << "/api/index/articleList/" << 200 << R"({"code":0,"data":{"list":[{"id":1}],"total":1},"msg":""})"
                                   << R"({"list":[{"id":1}],"total":1})";
        QTest::newRow("info") << "info" << "/api/index/articleInfo/" << 200 << R"({"code":0,"data":{"info":{"id":7,"title":"关于"}}})"
                              << R"({"id":7,"title":"关于"})";
        QTest::newRow("info absent") << "info" << "/api/index/articleInfo/" << 200 << R"({"code":0,"data":{}})" << "{}";
        QTest::newRow("info null") << "info" << "/api/index/articleInfo/" << 200 << R"({"code":0,"data":{"info":null}})" << "{}";
        // A 203 still succeeds because code is 0: the envelope, not the status, decides.
        QTest::newRow("non-200 with code 0") << "info" << "/api/index/articleInfo/" << 203 << R"({"code":0,"data":{"info":{"id":1}}})" << R"({"id":1})";
    }
    void articleEnvelope()
    {
        QFETCH(QString, op);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, answer);
        QFETCH(QString, result);
        // No sign-in here: article requests need no session.
        TestEnv env;
        env.server.enqueue(kGet, path, ScriptedReply::text(status, answer.toUtf8(), "application/json"));
        // List rows use id 3 and page 1, info rows id 7; the result's value is compared as JSON
        // text.
        const Json got = awaitBlocking(op == QLatin1String("list") ? ApiService::getArticleList(3, 1) : ApiService::getArticleInfo(7)).value;
        QCOMPARE(jsonText(got), result);
    }
};

// QTEST_GUILESS_MAIN runs the test object under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(AccountEndpointsTest)
#include "tst_account_endpoints.moc"
