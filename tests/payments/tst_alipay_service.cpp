// The payment operations of the API client and the payment order service
// against the scripted server: wire format, messages, product cache,
// polling, the app payment, the result stream and the pending-order slot.
#include "ApiService.h"
#include "PaymentFixture.h"
#include "Startup.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {
// Methods and routes the scripted server matches on. The status query uses GET, and both create
// operations use POST.
const QString kGet = QStringLiteral("GET");
const QString kPost = QStringLiteral("POST");
const QString kProducts = QStringLiteral("/api/alipay/products");
const QString kAppCreate = QStringLiteral("/api/alipay/order/app-create");
const QString kQrCreate = QStringLiteral("/api/alipay/order/qr-create");
const QString kStatus = QStringLiteral("/api/alipay/order/status");

// The orderString carries a sign parameter so the payment test can check that it never reaches the
// log.
Json appOrder(const char *orderNo) { return Json{{"success", true}, {"orderNo", orderNo}, {"orderString", "app_id=1&sign=secret"}}; }
Json qrOrder(const char *orderNo) { return Json{{"success", true}, {"orderNo", orderNo}, {"qrCode", "https://qr.example/secret"}}; }

// Product ids in the order given, so comparisons check both membership and order.
QStringList productIds(const std::vector<AlipayProduct> &products)
{
    QStringList ids;
    for (const auto &p : products)
        ids << p.productId;
    return ids;
}
} // namespace

class AlipayServiceTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row maps one JSON object to the joined fields, or to "fails" when fromJson throws.
    void productFromJson_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected"); // id|type|amount|vipDays|price|title, or the failure
        QTest::newRow("complete") << R"({"productId":"SMS_50","type":"SMS","amount":50,"vipDays":0,"price":"9.90","title":"短信"})"
                                  << "SMS_50|SMS|50|0|9.90|短信";
        // An empty object yields defaults: empty texts, zero counts, and a price of "0".
        QTest::newRow("nothing") << "{}" << "||0|0|0|";
        // The type is upper-cased, and a missing price still falls back to "0".
        QTest::newRow("lower-case type, no price") << R"({"type":"vip","vipDays":365})" << "|VIP|0|365|0|";
        // A number in a text field becomes its text form (7 gives "7", 68 gives "68"). amount 12.9
        // truncates to 12, and a null title becomes empty.
        QTest::newRow("numbers truncated, numeric texts") << R"({"productId":7,"amount":12.9,"price":68,"title":null})"
                                                          << "7||12|0|68|";
        // A number field given as text raises an error rather than being converted.
        QTest::newRow("amount as text") << R"({"amount":"100"})" << "fails";
        QTest::newRow("vipDays as text") << R"({"vipDays":"abc"})" << "fails";
    }
    void productFromJson()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QString got;
        try {
            const AlipayProduct p = AlipayProduct::fromJson(parseJson(json));
            got = QStringList{p.productId, p.type, QString::number(p.amount), QString::number(p.vipDays), p.price, p.title}.join(QLatin1Char('|'));
        } catch (const Error &) {
            got = QStringLiteral("fails");
        }
        QCOMPARE(got, expected);
    }

    // Wire format of the order operations and the messages of their refusals.
    void orderOperations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected"); // "ok" or the failure's text form

        // Only a boolean false in success refuses. A missing key or the string "false" both count
        // as success.
        QTest::newRow("app ok") << "app" << 200 << R"({"success":true,"orderNo":"A1"})" << "ok";
        QTest::newRow("app without success key") << "app" << 200 << R"({"orderNo":"A1"})" << "ok";
        QTest::newRow("app success is text") << "app" << 200 << R"({"success":"false"})" << "ok";
        // A refusal's message is used when present. If it is missing or null, each operation falls
        // back to its own default text.
        QTest::newRow("app refused with message") << "app" << 200 << R"({"success":false,"message":"商品已下架"})" << "Exception: 商品已下架";
        QTest::newRow("app refused") << "app" << 200 << R"({"success":false})" << "Exception: 下单失败";
        QTest::newRow("qr refused, null message") << "qr" << 200 << R"({"success":false,"message":null})" << "Exception: 下单失败";
        QTest::newRow("query refused") << "query" << 200 << R"({"success":false})" << "Exception: 订单查询失败";
        // A top-level list parses as JSON but not as an object, which gives a different message
        // from a body that is not JSON at all.
        QTest::newRow("app list") << "app" << 200 << R"([1,2])" << "Exception: 服务器响应格式错误";
        QTest::newRow("query not JSON") << "query" << 200 << "<html>" << "Exception: 服务器返回的数据格式错误";
        // An HTTP error takes its text from the body's message field. A 403 with an empty body
        // gets a fixed permission text.
        QTest::newRow("query server error") << "query" << 500 << R"({"message":"系统繁忙"})" << "Exception: 系统繁忙";
        QTest::newRow("qr forbidden") << "qr" << 403 << "" << "Exception: 没有权限执行此操作";
    }
    void orderOperations()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        PayEnv f;
        // Picks the route for the operation: the app or QR create route, or the status query
        // otherwise.
        const QString path = operation == QLatin1String("app") ? kAppCreate : operation == QLatin1String("qr") ? kQrCreate : kStatus;
        f.env.server.enqueue(operation == QLatin1String("query") ? kGet : kPost, path,
                             ScriptedReply::text(status, body.toUtf8(), "application/json"));
        QString got = QStringLiteral("ok");
        try {
            if (operation == QLatin1String("app"))
                awaitBlocking(ApiService::createAlipayAppOrder(QStringLiteral("VIP_YEAR")));
            else if (operation == QLatin1String("qr"))
                awaitBlocking(ApiService::createAlipayQrOrder(QStringLiteral("VIP_YEAR")));
            else
                awaitBlocking(ApiService::queryAlipayOrder(QStringLiteral("A1")));
        } catch (const Error &e) {
            // textForm prefixes the message with "Exception: ", which is why every expected
            // failure starts that way.
            got = e.textForm();
        }
        QCOMPARE(got, expected);
        // value(0) yields a default request when nothing was sent, so the header check fails
        // instead of indexing out of range.
        const RecordedRequest sent = f.env.server.requestsTo(path).value(0);
        QCOMPARE(sent.header(QStringLiteral("Authorization")), QStringLiteral("Bearer tok"));
        // Only the create operations post a body. The query carries its order number in the URL.
        if (operation != QLatin1String("query"))
            QCOMPARE(sent.body, QByteArray(R"({"productId":"VIP_YEAR"})"));
    }

    void orderNumberIsEncodedAsAComponent()
    {
        PayEnv f;
        f.env.server.enqueue(kGet, kStatus, statusReply(false));
        awaitBlocking(ApiService::queryAlipayOrder(QStringLiteral("A B&c=d/é(1)!")));
        // Reserved characters are percent-encoded: space as %20, & as %26, = as %3D and / as %2F.
        // é is encoded as its two UTF-8 bytes, while ( ) and ! stay literal.
        QCOMPARE(f.env.server.requestsTo(kStatus).value(0).target,
                 QStringLiteral("/api/alipay/order/status?orderNo=A%20B%26c%3Dd%2F%C3%A9(1)!"));
    }

    // A failed load never raises; what the cache holds afterwards.
    void productLoads_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("cache");
        QTest::addColumn<bool>("loaded");
        // Price limits by example: 1e19 is above the largest 64-bit integer and -2e19 below the
        // smallest, while 9e18 fits. The last row therefore drops two products and keeps A and C.
        QTest::addColumn<int>("leftOut"); // products whose price no 64-bit integer holds
        const QStringList before{QStringLiteral("OLD")};
        QTest::newRow("list") << 200 << R"([{"productId":"A","type":"sms"},{"productId":"B"}])" << QStringList{"A", "B"} << true << 0;
        // An object instead of a list loads successfully as an empty list, so the cache becomes
        // empty rather than keeping OLD.
        QTest::newRow("object instead of list") << 200 << R"({"content":[{"productId":"A"}]})" << QStringList{} << true << 0;
        // One bad item fails the whole load, and the cache keeps OLD.
        QTest::newRow("amount as text") << 200 << R"([{"productId":"A"},{"productId":"B","amount":"10"}])" << before << false << 0;
        QTest::newRow("not JSON") << 200 << "oops" << before << false << 0;
        QTest::newRow("server error") << 500 << "" << before << false << 0;
        QTest::newRow("prices beyond 64 bits are left out")
            << 200 << R"([{"productId":"BIG","price":1e19},{"productId":"A","price":"9.90"},{"productId":"NEG","price":"-2e19"},{"productId":"C","price":"9e18"}])"
            << QStringList{"A", "C"} << true << 2;
    }
    void productLoads()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QStringList, cache);
        QFETCH(bool, loaded);
        QFETCH(int, leftOut);
        PayEnv f;
        LogCapture log;
        // A first, unforced load fills the cache with OLD. Every failing row must then leave that
        // value in place.
        f.env.server.enqueue(kGet, kProducts, ScriptedReply::json(200, Json::array({Json{{"productId", "OLD"}}})));
        QCOMPARE(productIds(awaitBlocking(f.service->loadProducts(false))), QStringList{"OLD"});
        f.env.server.enqueue(kGet, kProducts, ScriptedReply::text(status, body.toUtf8(), "application/json"));
        // A forced load always asks the server. On failure it returns the previous cache instead
        // of raising.
        QCOMPARE(productIds(awaitBlocking(f.service->loadProducts(true))), cache);
        QCOMPARE(productIds(f.service->allProducts()), cache);
        // The failure line appears exactly when the load did not succeed. On success a completion
        // line gives the product count.
        QCOMPARE(log.contains(QStringLiteral("[Alipay] 商品加载失败：")), !loaded);
        if (loaded)
            QVERIFY(log.contains(QStringLiteral("[Alipay] 商品加载完成：%1 档").arg(cache.size())));
        // One skip line is logged per product left out for its price.
        QCOMPARE(int(log.lines().filter(QStringLiteral("[Alipay] 跳过价格超出范围的商品：")).size()), leftOut);
    }

    void cacheServesLaterLoadsAndTypes()
    {
        PayEnv f;
        f.products(sampleProducts());
        awaitBlocking(f.service->loadProducts(false));
        awaitBlocking(f.service->loadProducts(false));
        // The second unforced load is served from the cache, so the server saw only one request.
        // The forced load then makes a second.
        QCOMPARE(f.env.server.countTo(kProducts), 1);
        awaitBlocking(f.service->loadProducts(true));
        QCOMPARE(f.env.server.countTo(kProducts), 2);
        QCOMPARE(productIds(f.service->vipProducts()), QStringList({"VIP_MONTH", "VIP_YEAR", "VIP_TEN"}));
        QCOMPARE(productIds(f.service->productsByType(QStringLiteral("VOICE"))), QStringList({"VOICE_30", "VOICE_100"}));
        QCOMPARE(f.service->productOf(QStringLiteral("SMS_200"))->price, QStringLiteral("29.90"));
        QVERIFY(!f.service->productOf(QStringLiteral("GONE")));
    }

    void simultaneousLoadsShareOneRequest()
    {
        PayEnv f;
        ScriptedReply slow = ScriptedReply::json(200, sampleProducts());
        // The 150 ms delay keeps the first request in flight while the second load begins.
        slow.delayMs = 150;
        f.env.server.enqueue(kGet, kProducts, slow);
        std::vector<AlipayProduct> first, second;
        bool done1 = false, done2 = false;
        auto load = [&](std::vector<AlipayProduct> &into, bool &done) -> QCoro::Task<> {
            into = co_await f.service->loadProducts(true);
            done = true;
        };
        // a and b hold the two coroutines until both finish. Both call loadProducts with force set
        // before either gets an answer.
        auto a = load(first, done1);
        auto b = load(second, done2);
        QVERIFY(waitFor([&] { return done1 && done2; }));
        // One request served both callers, and both received the same seven products.
        QCOMPARE(f.env.server.countTo(kProducts), 1);
        QCOMPARE(first.size(), size_t(7));
        QCOMPARE(second, first);
        // The loading flag is cleared once the shared request completes.
        QVERIFY(!f.service->isLoading());
    }

    // The poller gives up after its budget: 60 queries in 120 s, 90 in 180 s, 2 s apart.
    void pollerBudget_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("queries");
        QTest::newRow("app payment") << 120 << 60;
        QTest::newRow("QR dialog") << 180 << 90;
    }
    void pollerBudget()
    {
        QFETCH(int, seconds);
        QFETCH(int, queries);
        PayEnv f;
        f.statusAnswers({ScriptedReply::json(200, Json{{"paid", false}})});
        // Forgets pauses recorded during setup, so delays() holds only the poller's own pauses.
        f.env.clock.clearDelays();
        AlipayOrderPoller poller{std::chrono::seconds(seconds)};
        QSignalSpy finished(&poller, &AlipayOrderPoller::finished);
        poller.start(QStringLiteral("A1"));
        QVERIFY(waitFor([&] { return finished.size() == 1; }, 20000));
        // When the budget runs out with the order still unpaid, the outcome is Open rather than a
        // failure.
        QCOMPARE(finished.at(0).at(0).value<AlipayOrderPoller::Outcome>(), AlipayOrderPoller::Outcome::Open);
        QCOMPARE(f.queries(), queries);
        // With N queries there are N - 1 pauses, each 2000 ms. For example, 120 s gives 60 queries
        // and 59 pauses.
        QCOMPARE(f.env.clock.delays(), std::vector<std::chrono::milliseconds>(size_t(queries - 1), 2000ms));
    }

    // How a run ends, by the answers it gets.
    void pollerOutcomes_data()
    {
        QTest::addColumn<QString>("answers"); // one letter per query: w(aiting) p(aid) c(losed) e(rror) r(efused)
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("queries");
        QTest::newRow("paid at once") << "p" << int(AlipayOrderPoller::Outcome::Paid) << 1;
        QTest::newRow("paid later") << "wwp" << int(AlipayOrderPoller::Outcome::Paid) << 3;
        QTest::newRow("closed") << "wc" << int(AlipayOrderPoller::Outcome::Closed) << 2;
        QTest::newRow("network error, then paid") << "ep" << int(AlipayOrderPoller::Outcome::Paid) << 2;
        QTest::newRow("refused, then paid") << "rp" << int(AlipayOrderPoller::Outcome::Paid) << 2;
    }
    void pollerOutcomes()
    {
        QFETCH(QString, answers);
        QFETCH(int, outcome);
        QFETCH(int, queries);
        PayEnv f;
        LogCapture log;
        std::vector<ScriptedReply> replies;
        for (QChar c : answers) {
            // Only p reports paid and only c reports TRADE_CLOSED. Everything else starts as a
            // waiting answer, which e and r then override.
            ScriptedReply r = statusReply(c == QLatin1Char('p'), c == QLatin1Char('c') ? "TRADE_CLOSED" : "WAIT_BUYER_PAY");
            if (c == QLatin1Char('e'))
                r.cutMidBody = true; // a hang-up before any answer is resent by the HTTP client itself
            if (c == QLatin1Char('r'))
                r = ScriptedReply::json(200, Json{{"success", false}});
            replies.push_back(r);
        }
        f.statusAnswers(replies);
        f.env.clock.clearDelays();
        AlipayOrderPoller poller{120s};
        poller.start(QStringLiteral("A1"));
        // completion yields the same outcome the finished signal carries, compared here as its
        // integer value.
        QCOMPARE(int(awaitBlocking(poller.completion())), outcome);
        QCOMPARE(f.queries(), queries);
        // The next query always comes one 2-second pause after an answer or a failure.
        QCOMPARE(f.env.clock.delays(), std::vector<std::chrono::milliseconds>(size_t(queries - 1), 2000ms));
        // The retry line is logged only when an error or a refusal occurred. Plain waiting answers
        // log nothing.
        QCOMPARE(log.contains(QStringLiteral("[Alipay] 订单轮询失败，继续重试：")),
                 answers.contains(QLatin1Char('e')) || answers.contains(QLatin1Char('r')));
    }

    void stoppedPollerNeverCompletes()
    {
        PayEnv f;
        f.statusAnswers({statusReply(false)});
        AlipayOrderPoller poller{120s};
        QSignalSpy finished(&poller, &AlipayOrderPoller::finished);
        poller.start(QStringLiteral("A1"));
        // Waits for the first query to land so the stop happens between queries.
        QVERIFY(waitFor([&] { return f.queries() == 1; }));
        poller.stop();
        QTest::qWait(200); // ten pauses of the test clock
        QCOMPARE(f.queries(), 1);
        QCOMPARE(finished.size(), 0);
        // A stopped run has no outcome and never emits finished, even though its budget has not
        // run out.
        QVERIFY(!poller.outcome());
    }

    // The app payment from order to result, by what the bridge and the server answer.
    void appPayment_data()
    {
        QTest::addColumn<QString>("bridge");  // "fails" or a resultStatus
        QTest::addColumn<QString>("server");  // p(aid), c(losed), w(aiting forever)
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("queries");
        QTest::addColumn<bool>("keptPending");
        // If the bridge throws, no query is made and the pending order is kept.
        QTest::newRow("Alipay missing") << "fails" << "p" << false << "调起支付宝失败，请确认已安装支付宝客户端" << 0 << true;
        // 6001 reports a cancellation without querying, even though the server would say the order
        // is closed.
        QTest::newRow("cancelled") << "6001" << "c" << false << "已取消支付" << 0 << true;
        QTest::newRow("paid") << "9000" << "p" << true << "充值成功" << 1 << false;
        // A failure code from the app still leads to a query, and the server's paid status decides
        // the result.
        QTest::newRow("failure code, paid anyway") << "4000" << "p" << true << "充值成功" << 1 << false;
        QTest::newRow("closed") << "8000" << "c" << false << "订单已关闭，未完成支付" << 1 << false;
        // 60 queries fill the 120 s budget. The order stays pending so it can be settled on a
        // later start.
        QTest::newRow("never confirmed") << "9000" << "w" << false << "支付结果确认中，若已扣款将自动到账" << 60 << true;
    }
    void appPayment()
    {
        QFETCH(QString, bridge);
        QFETCH(QString, server);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(int, queries);
        QFETCH(bool, keptPending);
        PayEnv f;
        LogCapture log;
        // When the bridge fails, status is set to "fails", but that value is never reported
        // because pay throws first.
        f.bridge.fails = bridge == QLatin1String("fails");
        f.bridge.status = bridge;
        f.env.server.enqueue(kPost, kAppCreate, ScriptedReply::json(200, appOrder("A1")));
        f.statusAnswers({statusReply(server == QLatin1String("p"), server == QLatin1String("c") ? "TRADE_CLOSED" : "WAIT_BUYER_PAY")});
        // 55 tells a re-read apart from the signed-in user, whose count stays 0 until a re-read
        // lands.
        f.sms = 55;
        awaitBlocking(f.service->payWithApp(smsProduct()));
        QVERIFY(waitFor([&] { return f.results.size() == 1; }));
        const IapResult &r = f.results.front();
        // The result carries success, the message, the order number, and the product's title,
        // price and type.
        QCOMPARE(r, (IapResult{success, message, QStringLiteral("A1"), QStringLiteral("短信 50 条"), QStringLiteral("9.90"), QStringLiteral("SMS")}));
        QCOMPARE(f.queries(), queries);
        QCOMPARE(f.pending(), keptPending ? std::optional(QStringLiteral("A1")) : std::nullopt);
        // The user is re-read before anyone hears of a success.
        QCOMPARE(f.env.auth->currentUser()->remainingSmsCount, success ? 55 : 0);
        QCOMPARE(f.env.auth->currentUser()->username, QStringLiteral("ann"));
        // The bridge gets the server's order string exactly once, even in the row where it then
        // throws.
        QCOMPARE(f.bridge.orderStrings, std::vector<QString>{QStringLiteral("app_id=1&sign=secret")});
        // Neither the order string nor its signature reaches the log.
        QVERIFY(!log.contains(QStringLiteral("sign=secret")));
    }

    void refusedOrMalformedOrdersRaiseAndStoreNothing_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("no orderString") << R"({"success":true,"orderNo":"A1"})" << "Exception: 下单返回数据异常";
        // This body has no success key, so it counts as success and reaches the check for an empty
        // orderNo.
        QTest::newRow("empty orderNo") << R"({"orderNo":"","orderString":"x"})" << "Exception: 下单返回数据异常";
        QTest::newRow("refused") << R"({"success":false,"message":"余额不足"})" << "Exception: 余额不足";
    }
    void refusedOrMalformedOrdersRaiseAndStoreNothing()
    {
        QFETCH(QString, body);
        QFETCH(QString, error);
        PayEnv f;
        f.env.server.enqueue(kPost, kAppCreate, ScriptedReply::text(200, body.toUtf8(), "application/json"));
        QCOMPARE(failureOf(f.service->payWithApp(smsProduct())), error);
        // The same body is reused for the QR order by renaming orderString to qrCode. The first
        // row therefore lacks qrCode, and the second has "x".
        f.env.server.enqueue(kPost, kQrCreate, ScriptedReply::text(200, QByteArray(body.toUtf8()).replace("orderString", "qrCode"),
                                                                  "application/json"));
        QCOMPARE(failureOf(f.service->createQrOrder(smsProduct())), error);
        // Gives any queued result time to arrive before checking that none was emitted.
        QTest::qWait(20);
        QVERIFY(f.results.empty());
        QVERIFY(!f.pending());
        QVERIFY(f.bridge.orderStrings.empty());
    }

    void resultsArriveAfterEmitReturns()
    {
        PayEnv f;
        QObject other;
        std::vector<IapResult> seenByOther;
        const auto connection = f.service->onResult(&other, [&](const IapResult &r) { seenByOther.push_back(r); });
        f.service->emitResult(IapResult{true, QStringLiteral("充值成功"), std::nullopt, {}, {}, {}});
        // Subscribers are called from the event loop after emitResult returns, not during the
        // call.
        QVERIFY(f.results.empty()); // not inside emitResult
        QVERIFY(waitFor([&] { return f.results.size() == 1 && seenByOther.size() == 1; }));
        QObject::disconnect(connection);
        {
            QObject gone;
            // The subscriber is destroyed at the end of this block. Its callback must never run
            // for later results.
            f.service->onResult(&gone, [](const IapResult &) { QFAIL("a destroyed subscriber was called"); });
        }
        f.service->emitResult(IapResult{false, QStringLiteral("已取消支付"), std::nullopt, {}, {}, {}});
        QVERIFY(waitFor([&] { return f.results.size() == 2; }));
        // After the disconnect, only the fixture's subscriber gets the second result.
        QCOMPARE(seenByOther.size(), size_t(1));
    }

    // One slot: a newer order overwrites it, and settling the older one leaves the newer.
    void newerOrderKeepsTheSlot()
    {
        PayEnv f;
        f.env.server.enqueue(kPost, kQrCreate, ScriptedReply::json(200, qrOrder("Q1")));
        f.env.server.enqueue(kPost, kQrCreate, ScriptedReply::json(200, qrOrder("Q2")));
        const AlipayQrOrder first = awaitBlocking(f.service->createQrOrder(smsProduct()));
        QCOMPARE(first.orderNo, QStringLiteral("Q1"));
        QCOMPARE(first.qrCode, QStringLiteral("https://qr.example/secret"));
        // Creating a QR order writes its number into the pending slot right away.
        QCOMPARE(f.pending(), QStringLiteral("Q1"));
        awaitBlocking(f.service->createQrOrder(smsProduct()));
        QCOMPARE(f.pending(), QStringLiteral("Q2"));
        // Settling Q1 clears the slot only if the slot holds Q1. Here it holds Q2 and is left
        // alone.
        awaitBlocking(f.service->handlePaid(QStringLiteral("Q1"), smsProduct()));
        QCOMPARE(f.pending(), QStringLiteral("Q2"));
        awaitBlocking(f.service->handlePaid(QStringLiteral("Q2"), smsProduct()));
        QVERIFY(!f.pending());
        // Each handlePaid emits one result, whether or not it cleared the slot.
        QVERIFY(waitFor([&] { return f.results.size() == 2; }));
    }

    // Start-up settlement of an order an earlier run left pending.
    void restorePendingOrder_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<bool>("userReread");
        QTest::addColumn<QString>("logLine");
        // A paid order clears the slot and re-reads the user.
        QTest::newRow("paid") << 200 << R"({"success":true,"paid":true,"status":"TRADE_SUCCESS"})" << true << true
                              << "[Alipay] pending 订单已支付，补刷用户资料：P1";
        // A closed order clears the slot without a re-read. An open one keeps it for the next
        // start.
        QTest::newRow("closed") << 200 << R"({"paid":false,"status":"TRADE_CLOSED"})" << true << false << "";
        QTest::newRow("open") << 200 << R"({"paid":false,"status":"WAIT_BUYER_PAY"})" << false << false << "";
        // Refusals, bodies that are not JSON, and server errors keep the slot, and a line says it
        // will be retried on the next start.
        QTest::newRow("refused") << 200 << R"({"success":false,"message":"订单不存在"})" << false << false
                                 << "[Alipay] pending 订单恢复失败（下次启动重试）：Exception: 订单不存在";
        QTest::newRow("not JSON") << 200 << "<html>" << false << false << "[Alipay] pending 订单恢复失败（下次启动重试）：";
        QTest::newRow("server error") << 502 << "" << false << false << "[Alipay] pending 订单恢复失败（下次启动重试）：";
    }
    void restorePendingOrder()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, cleared);
        QFETCH(bool, userReread);
        QFETCH(QString, logLine);
        PayEnv f;
        LogCapture log;
        // Seeds the slot as an earlier run would have left it.
        f.env.store.write(AlipayService::kPendingOrderKey, QStringLiteral("P1"));
        f.env.server.enqueue(kGet, kStatus, ScriptedReply::text(status, body.toUtf8(), "application/json"));
        // 77 shows that a user re-read happened, since the signed-in user's count is 0.
        f.sms = 77;
        awaitBlocking(f.service->restorePendingOrder());
        QCOMPARE(f.queries(), 1);
        QCOMPARE(f.pending(), cleared ? std::nullopt : std::optional(QStringLiteral("P1")));
        QCOMPARE(f.env.server.countTo(QStringLiteral("/api/auth/me")), userReread ? 1 : 0);
        QCOMPARE(f.env.auth->currentUser()->remainingSmsCount, userReread ? 77 : 0);
        if (!logLine.isEmpty())
            QVERIFY2(log.contains(logLine), qPrintable(log.joined()));
        QTest::qWait(20);
        // Start-up settlement never emits a payment result, even when the order was paid.
        QVERIFY(f.results.empty());
    }

    // The start-up hook settles the order only with a signed-in session.
    void startUpSettlesOnlyWhenSignedIn()
    {
        PayEnv f;
        f.env.store.write(AlipayService::kPendingOrderKey, QStringLiteral("P1"));
        f.statusAnswers({statusReply(false, "TRADE_CLOSED")});

        // The token stays in the store, but without the user entry prepare treats the session as
        // signed out.
        f.env.store.remove(QStringLiteral("user")); // a lone token is no session
        f.env.restart();
        // Without a session, prepare routes to the login page and starts no settlement.
        QCOMPARE(awaitBlocking(Startup::prepare(*f.env.auth, &Startup::restorePendingOrder)), QStringLiteral("/login"));
        // Gives any detached settlement time to query before asserting that none happened.
        QTest::qWait(50);
        QCOMPARE(f.queries(), 0);

        f.env.signIn(makeUser(12, QStringLiteral("ann")), QStringLiteral("tok"));
        f.env.restart();
        QCOMPARE(awaitBlocking(Startup::prepare(*f.env.auth, &Startup::restorePendingOrder)), QStringLiteral("/"));
        // The slot can clear after prepare returns, so the test waits for it. The TRADE_CLOSED
        // answer is what clears it.
        QVERIFY(waitFor([&] { return !f.pending(); }));
        QCOMPARE(f.queries(), 1);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(AlipayServiceTest)
#include "tst_alipay_service.moc"
