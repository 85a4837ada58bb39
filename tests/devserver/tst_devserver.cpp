#include "ApiService.h"
#include "DevService.h"
#include "Error.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QTest>

namespace {
// The service in this process, on a free loopback port, with a clock the test moves.
struct Dev
{
    QTemporaryDir dir;
    qint64 clock = QDateTime::currentSecsSinceEpoch();
    std::unique_ptr<DevService> service;
    QString base;

    Dev()
    {
        DevService::Options o;
        o.dataDir = dir.path();
        o.quiet = true;
        service = std::make_unique<DevService>(o);
        service->setNow([this] { return clock; });
        service->listen(QHostAddress::LocalHost, 0);
        base = QStringLiteral("http://127.0.0.1:%1").arg(service->port());
    }

    HttpResponse call(const QString &method, const QString &path, const QString &token = {}, const std::optional<Json> &body = {})
    {
        HttpHeaders headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
        if (!token.isEmpty())
            headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
        return awaitBlocking(HttpClient::shared().send(
            {method, base + path, headers, body ? std::optional(jsonText(*body)) : std::nullopt, std::nullopt}));
    }
    Json json(const HttpResponse &r) { return parseJson(r.body); }

    QString signUp(const QString &phone, const QString &password = QStringLiteral("abcdefg1"))
    {
        call(QStringLiteral("POST"), QStringLiteral("/api/auth/send-sms"), {}, Json{{"phoneNumber", ss(phone)}, {"purpose", "REGISTER"}});
        call(QStringLiteral("POST"), QStringLiteral("/api/auth/register-with-sms"), {},
             Json{{"username", ss(phone)}, {"password", ss(password)}, {"phoneNumber", ss(phone)},
                  {"verificationCode", ss(service->lastCodeFor(phone))}});
        const auto r = call(QStringLiteral("POST"), QStringLiteral("/api/auth/login"), {}, Json{{"username", ss(phone)}, {"password", ss(password)}});
        return qs(json(r)["token"].get<std::string>());
    }
    qint64 idOf(const QString &token) { return json(call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), token))["id"].get<qint64>(); }
};

Json eventBody(const QString &title, int category = 1)
{
    return Json{{"title", ss(title)}, {"description", nullptr}, {"category", category}, {"solarYear", 2026}, {"solarMonth", 3},
                {"solarDay", 8}, {"lunarYear", nullptr}, {"lunarMonth", nullptr}, {"lunarDay", nullptr}, {"repeatType", "YEARLY"},
                {"repeatInterval", 0}, {"status", "ACTIVE"}, {"reminderConfigs", Json::array()}, {"customDataList", Json::array()}};
}
} // namespace

class DevServerTest : public QObject
{
    Q_OBJECT

private slots:
    void tokensAreSignedAndExpire()
    {
        Dev dev;
        const QString token = dev.signUp(QStringLiteral("13900000001"));
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), token).statusCode, 200);
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me")).statusCode, 401);
        QString forged = token;
        forged[forged.size() - 2] = forged[forged.size() - 2] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), forged).statusCode, 401);
        const Json payload = JwtUtilsPayload(token);
        QCOMPARE(payload["exp"].get<qint64>() - payload["iat"].get<qint64>(), qint64(86400));
        dev.clock += 3600;
        const auto refreshed = dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"), token);
        QCOMPARE(refreshed.statusCode, 200);
        dev.clock += 86400 - 1800;
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), token).statusCode, 401);
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), qs(dev.json(refreshed)["token"].get<std::string>())).statusCode, 200);
    }

    void smsCodesAreSingleUseAndExpire()
    {
        Dev dev;
        const QString phone = QStringLiteral("13900000002");
        dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/send-sms"), {}, Json{{"phoneNumber", ss(phone)}});
        const QString code = dev.service->lastCodeFor(phone);
        QCOMPARE(code.size(), 6);
        QCOMPARE(dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/send-sms"), {}, Json{{"phoneNumber", ss(phone)}}).statusCode, 429);
        const Json reg{{"username", ss(phone)}, {"password", "abcdefg1"}, {"phoneNumber", ss(phone)}, {"verificationCode", ss(code)}};
        const auto first = dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/reset-password"), {},
                                    Json{{"phoneNumber", ss(phone)}, {"verificationCode", ss(code)}, {"newPassword", "x1234567"}});
        QCOMPARE(qs(dev.json(first)["message"].get<std::string>()), QStringLiteral("该手机号未注册"));
        dev.clock += 301;
        QCOMPARE(qs(dev.json(dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/register-with-sms"), {}, reg))["message"].get<std::string>()),
                 QStringLiteral("验证码错误或已过期"));
        dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/send-sms"), {}, Json{{"phoneNumber", ss(phone)}});
        Json again = reg;
        again["verificationCode"] = ss(dev.service->lastCodeFor(phone));
        QCOMPARE(qs(dev.json(dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/register-with-sms"), {}, again))["message"].get<std::string>()),
                 QStringLiteral("用户注册成功"));
        QCOMPARE(dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/register-with-sms"), {}, again).statusCode, 400);
    }

    void loginByNameOrNumber_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::newRow("demo by number") << "13800138000" << "demo1234" << 200;
        QTest::newRow("wrong password") << "13800138000" << "demo12345" << 401;
        QTest::newRow("injection in the name") << "' OR '1'='1" << "demo1234" << 401;
        QTest::newRow("unknown") << "nobody" << "demo1234" << 401;
    }
    void loginByNameOrNumber()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(int, status);
        Dev dev;
        const auto r = dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/login"), {}, Json{{"username", ss(name)}, {"password", ss(password)}});
        QCOMPARE(r.statusCode, status);
        if (status != 200)
            QCOMPARE(qs(dev.json(r)["message"].get<std::string>()), QStringLiteral("用户名或密码错误"));
    }

    void usersSeeOnlyTheirOwnEvents()
    {
        Dev dev;
        const QString ann = dev.signUp(QStringLiteral("13900000003"));
        const QString bob = dev.signUp(QStringLiteral("13900000004"));
        const auto created = dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), ann, eventBody(QStringLiteral("生日")));
        QCOMPARE(created.statusCode, 200);
        const qint64 id = dev.json(created)["id"].get<qint64>();
        const QString path = QStringLiteral("/api/event/get/%1").arg(id);
        QCOMPARE(dev.call(QStringLiteral("GET"), path, ann).statusCode, 200);
        QCOMPARE(dev.call(QStringLiteral("GET"), path, bob).statusCode, 404);
        QCOMPARE(dev.call(QStringLiteral("PUT"), QStringLiteral("/api/event/update/%1").arg(id), bob, eventBody(QStringLiteral("x"))).statusCode, 404);
        QCOMPARE(dev.call(QStringLiteral("DELETE"), QStringLiteral("/api/event/delete/%1").arg(id), bob).statusCode, 404);
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/event/getActive/page?page=0&size=10&userId=%1").arg(dev.idOf(ann)), bob).statusCode, 403);
        QCOMPARE(dev.call(QStringLiteral("GET"), path, ann).statusCode, 200);
    }

    void badEventsAreRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty title") << "title" << R"("  ")" << "请输入事件标题";
        QTest::newRow("category 9") << "category" << "9" << "事件分类无效";
        QTest::newRow("month as text") << "solarMonth" << R"("3")" << "字段 solarMonth 应为整数";
        QTest::newRow("month 13") << "solarMonth" << "13" << "日期无效";
        QTest::newRow("unknown repeat") << "repeatType" << R"("HOURLY")" << "重复类型无效";
        QTest::newRow("bad reminder time") << "reminderConfigs" << R"([{"reminderDays":1,"reminderTime":"25:00","reminderOrder":1}])" << "提醒配置无效";
    }
    void badEventsAreRefused()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, message);
        Dev dev;
        const QString token = dev.signUp(QStringLiteral("13900000005"));
        Json body = eventBody(QStringLiteral("t"));
        body[ss(key)] = parseJson(value);
        const auto r = dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, body);
        QCOMPARE(r.statusCode, 400);
        QCOMPARE(qs(dev.json(r)["message"].get<std::string>()), message);
    }

    void pagesSearchAndCategories()
    {
        Dev dev;
        const QString token = dev.signUp(QStringLiteral("13900000006"));
        const qint64 me = dev.idOf(token);
        for (int i = 1; i <= 12; ++i)
            dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, eventBody(QStringLiteral("事件%1").arg(i), i % 2 ? 1 : 2));
        auto page = [&](const QString &extra) {
            return dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/event/getActive/page?page=%1&size=10&userId=%2%3&showDailyData=false")
                                                                .arg(extra.startsWith(QLatin1String("1")) ? 1 : 0).arg(me).arg(extra.mid(1)), token));
        };
        QCOMPARE(page(QStringLiteral("0"))["content"].size(), size_t(10));
        QCOMPARE(page(QStringLiteral("0"))["hasNext"].get<bool>(), true);
        QCOMPARE(page(QStringLiteral("1"))["content"].size(), size_t(2));
        QCOMPARE(page(QStringLiteral("1"))["hasNext"].get<bool>(), false);
        QCOMPARE(page(QStringLiteral("0&category=2"))["totalElements"].get<qint64>(), qint64(6));
        QCOMPARE(page(QStringLiteral("0&search=%E4%BA%8B%E4%BB%B61"))["totalElements"].get<qint64>(), qint64(4)); // 1, 10, 11, 12
        QCOMPARE(page(QStringLiteral("0&search=%27%20OR%201%3D1%20--"))["totalElements"].get<qint64>(), qint64(0));
    }

    void ordersGrantWhatWasBought()
    {
        Dev dev;
        const QString token = dev.signUp(QStringLiteral("13900000007"));
        const auto order = dev.json(dev.call(QStringLiteral("POST"), QStringLiteral("/api/alipay/order/qr-create"), token, Json{{"productId", "SMS_50"}}));
        QVERIFY(order["success"].get<bool>());
        const QString no = qs(order["orderNo"].get<std::string>());
        const QString status = QStringLiteral("/api/alipay/order/status?orderNo=") + no;
        QCOMPARE(dev.json(dev.call(QStringLiteral("GET"), status, token))["paid"].get<bool>(), false);
        QCOMPARE(dev.call(QStringLiteral("POST"), QStringLiteral("/admin/orders/%1/pay").arg(no)).statusCode, 200);
        QCOMPARE(dev.json(dev.call(QStringLiteral("GET"), status, token))["paid"].get<bool>(), true);
        QCOMPARE(dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), token))["remainingSmsCount"].get<qint64>(), qint64(50));
        const auto records = dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/iap/records?page=0&size=10&type=SMS"), token));
        QCOMPARE(records["content"].size(), size_t(1));
        QCOMPARE(dev.call(QStringLiteral("POST"), QStringLiteral("/admin/orders/%1/pay").arg(no)).statusCode, 404); // paid once
        const auto refused = dev.json(dev.call(QStringLiteral("POST"), QStringLiteral("/api/alipay/order/app-create"), token, Json{{"productId", "NOPE"}}));
        QCOMPARE(refused["success"].get<bool>(), false);
    }

    void contentHost()
    {
        Dev dev;
        const auto list = dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/index/articleList/?id=2&page=2&limit=10")));
        QCOMPARE(list["code"].get<int>(), 0);
        QCOMPARE(list["data"]["list"].size(), size_t(2));
        QCOMPARE(list["data"]["total"].get<int>(), 2);
        QCOMPARE(dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/index/articleInfo/?id=9999")))["code"].get<int>(), 1);
        QVERIFY(dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/index?id=2")))["data"]["info"]["content"].is_string());
    }

    // The app's own services against the service, over loopback.
    void endToEnd()
    {
        Dev dev;
        TestEnv env;
        env.clock.set(DateTime::fromMicros(dev.clock * 1000000));
        env.useApiBase(dev.base);
        const QString phone = QStringLiteral("13900000008");
        awaitBlocking(env.auth->sendSmsCode(phone));
        const LoginResponse signedIn = awaitBlocking(env.auth->registerUser(phone, QStringLiteral("abcdefg1"), phone, dev.service->lastCodeFor(phone)));
        QVERIFY(signedIn.user.id > 0);
        QCOMPARE(signedIn.token.expiresIn, qint64(86400));

        Json body = eventBody(QStringLiteral("纪念日"), 6);
        body["userId"] = signedIn.user.id;
        body["customDataList"] = Json::array({Json{{"dataKey", "地点"}, {"dataValue", "杭州"}, {"dataOrder", 0}, {"dataType", "text"}}});
        const Event created = awaitBlocking(ApiService::createEventFull(body));
        QCOMPARE(created.title, QStringLiteral("纪念日"));

        // A day later the token is about to run out: the next request refreshes it first.
        dev.clock += 86400 - 100;
        env.clock.set(DateTime::fromMicros(dev.clock * 1000000));
        const QString before = env.auth->token()->accessToken;
        const EventPage page = awaitBlocking(ApiService::getActiveEventsWithPagination(6, 0, QStringLiteral("纪念")));
        QCOMPARE(page.events.size(), size_t(1));
        QVERIFY(env.auth->token()->accessToken != before);

        body["title"] = "结婚纪念日";
        body["deleteOldCustomFields"] = true;
        body["customDataList"] = Json::array();
        const Event updated = awaitBlocking(ApiService::updateEvent(created.id, body));
        QCOMPARE(updated.title, QStringLiteral("结婚纪念日"));
        QVERIFY(updated.customDataList->empty());

        const auto days = awaitBlocking(ApiService::getCalendarDays(2027, 3, true));
        QCOMPARE(days, std::vector<int>{8});
        QCOMPARE(awaitBlocking(ApiService::getCalendarEvents(2027, 3, 8, true)).size(), size_t(1));

        awaitBlocking(ApiService::deleteEvent(created.id));
        QVERIFY(awaitBlocking(ApiService::getActiveEventsWithPagination(std::nullopt, 0, std::nullopt)).events.empty());
    }

private:
    static Json JwtUtilsPayload(const QString &token)
    {
        return parseJson(QString::fromUtf8(QByteArray::fromBase64(token.split(QLatin1Char('.'))[1].toLatin1(), QByteArray::Base64UrlEncoding)));
    }
};

QTEST_GUILESS_MAIN(DevServerTest)
#include "tst_devserver.moc"
