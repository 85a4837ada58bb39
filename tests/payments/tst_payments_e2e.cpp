// Payments end to end on the local development service: a QR order paid
// through its admin route while the dialog polls, an app order through the
// development bridge, and a paid order settled at the next start.
#include "AlipayQrDialogState.h"
#include "AlipayService.h"
#include "DevPaymentBridge.h"
#include "DevService.h"
#include "Startup.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

namespace {
// Fixture for one test: a development service on a free local port with its data in a temporary
// directory, an account signed in against it, and a payment service installed as the shared
// instance. Members are built in declaration order and destroyed in reverse, so devDir outlives
// dev and service is destroyed before the bridge it was given.
struct DevEnv
{
    QTemporaryDir devDir;
    std::unique_ptr<DevService> dev;
    QString base;
    TestEnv env;
    std::unique_ptr<DevPaymentBridge> bridge;
    std::unique_ptr<AlipayService> service;
    std::vector<IapResult> results;
    QObject subscriber;

    DevEnv()
    {
        DevService::Options o;
        o.dataDir = devDir.path();
        o.quiet = true;
        o.passwordIterations = 1000;
        o.remindEverySeconds = 0;
        dev = std::make_unique<DevService>(o);
        // Port 0 lets the system pick a free port; base reads the chosen one back through
        // dev->port().
        dev->listen(QHostAddress::LocalHost, 0);
        base = QStringLiteral("http://127.0.0.1:%1").arg(dev->port());
        // The service signs tokens with the real time.
        env.clock.set(DateTime::fromQDateTime(QDateTime::currentDateTime()));
        env.useApiBase(base);
        const HttpResponse login = call(QStringLiteral("POST"), QStringLiteral("/api/auth/login"),
                                        Json{{"username", "13800138000"}, {"password", "demo1234"}});
        // The token from the login answer signs env in; refreshUserInfo then loads the account as
        // the service holds it, which sms() and the membership checks read.
        const QString token = qs(parseJson(login.body)["token"].get<std::string>());
        env.signIn(makeUser(1, QStringLiteral("13800138000")), token);
        awaitBlocking(env.auth->refreshUserInfo());
        bridge = std::make_unique<DevPaymentBridge>(base);
        startService();
    }
    // The destructor body runs before any member is destroyed, so the shared instance is cleared
    // while service still exists.
    ~DevEnv() { AlipayService::setInstance(nullptr); }

    void startService()
    {
        // Called again after a restart: the new service works on the same store, so a pending
        // order key written earlier is still there, and every result it reports is appended to
        // results through subscriber.
        service = std::make_unique<AlipayService>(AlipayService::Options{&env.store, bridge.get(), std::chrono::milliseconds(120000)});
        AlipayService::setInstance(service.get());
        service->onResult(&subscriber, [this](const IapResult &r) { results.push_back(r); });
    }

    // Sends raw JSON straight to the development service and blocks for the answer, bypassing the
    // app's own API layer; used for the login and the admin pay route.
    HttpResponse call(const QString &method, const QString &path, std::optional<Json> body = std::nullopt)
    {
        return awaitBlocking(HttpClient::shared().send({method, base + path, {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}},
                                                        body ? std::optional(jsonText(*body)) : std::nullopt, std::nullopt}));
    }
    qint64 sms() const { return env.auth->currentUser()->remainingSmsCount; }
    std::optional<QString> pending() const { return env.store.read(AlipayService::kPendingOrderKey); }
    // The id must be among the loaded products, since the lookup is dereferenced without a check.
    AlipayProduct product(const QString &id)
    {
        awaitBlocking(service->loadProducts(false));
        return *service->productOf(id);
    }
};
} // namespace

class PaymentsEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void qrOrderPaidWhileTheDialogPolls()
    {
        DevEnv f;
        const qint64 before = f.sms();
        AlipayQrDialogState dialog;
        QSignalSpy closed(&dialog, &AlipayQrDialogState::closeRequested);
        // begin creates the order and starts polling; the order number then becomes the pending
        // key and appears in the QR payload.
        dialog.begin(f.product(QStringLiteral("SMS_50")));
        QVERIFY(waitFor([&] { return dialog.polling(); }));
        const QString orderNo = *dialog.orderNo();
        QCOMPARE(f.pending(), orderNo);
        QVERIFY(dialog.qrPayload().contains(orderNo));
        QTest::qWait(50); // a few unanswered queries first
        QVERIFY(!dialog.paid());

        // Only this admin call marks the order paid; the next poll then closes the dialog with
        // true, credits 50 messages, clears the pending key and reports one success.
        QCOMPARE(f.call(QStringLiteral("POST"), QStringLiteral("/admin/orders/") + orderNo + QStringLiteral("/pay")).statusCode, 200);
        QVERIFY(waitFor([&] { return closed.size() == 1; }));
        QCOMPARE(closed.at(0).at(0).toBool(), true);
        QCOMPARE(f.sms(), before + 50);
        QVERIFY(!f.pending());
        QVERIFY(waitFor([&] { return f.results.size() == 1; }));
        QVERIFY(f.results.front().success);
    }

    void appOrderThroughTheDevelopmentBridge_data()
    {
        QTest::addColumn<bool>("pay");
        QTest::addColumn<QString>("message");
        QTest::newRow("paid in the cashier") << true << "充值成功";
        QTest::newRow("cancelled in the cashier") << false << "已取消支付";
    }
    void appOrderThroughTheDevelopmentBridge()
    {
        QFETCH(bool, pay);
        QFETCH(QString, message);
        DevEnv f;
        const AlipayProduct year = f.product(QStringLiteral("VIP_YEAR"));
        const std::optional<DateTime> expiry = f.env.auth->currentUser()->vipExpireTime;
        bool done = false;
        // The lambda outlives its coroutine, which refers to its captures.
        auto payment = [&]() -> QCoro::Task<> {
            co_await f.service->payWithApp(year);
            done = true;
        };
        // running keeps the task alive while waitFor spins the event loop; done turns true only
        // after payWithApp returns.
        auto running = payment();
        SimulatedCashier &cashier = SimulatedCashier::instance();
        QVERIFY(waitFor([&] { return cashier.active(); }));
        QVERIFY(!cashier.orderNo().isEmpty());
        QCOMPARE(cashier.amount(), QStringLiteral("68"));
        // Until it is answered, the cashier's order is the stored pending one.
        QCOMPARE(f.pending(), cashier.orderNo());
        cashier.answer(pay);
        QVERIFY(waitFor([&] { return done && f.results.size() == 1; }));
        QCOMPARE(f.results.front().message, message);
        QCOMPARE(f.results.front().success, pay);
        // The demo account is a member already: a year more, or nothing.
        const std::optional<DateTime> after = f.env.auth->currentUser()->vipExpireTime;
        QVERIFY(after && f.env.auth->currentUser()->isVip);
        if (pay)
            QVERIFY(expiry && after->microsSinceEpoch() - expiry->microsSinceEpoch() >= qint64(365) * 86400 * 1000000 - 5000000);
        else
            QCOMPARE(after, expiry);
        // A cancelled order stays pending; a paid one is cleared.
        QCOMPARE(f.pending().has_value(), !pay);
    }

    // The app was closed while polling; the order was paid meanwhile.
    void paidPendingOrderSettledAtTheNextStart()
    {
        DevEnv f;
        const qint64 before = f.sms();
        // createQrOrder alone starts no polling, so after the admin pay call the order is paid on
        // the service but not yet credited to the account.
        const AlipayQrOrder order = awaitBlocking(f.service->createQrOrder(f.product(QStringLiteral("SMS_50"))));
        QCOMPARE(f.call(QStringLiteral("POST"), QStringLiteral("/admin/orders/") + order.orderNo + QStringLiteral("/pay")).statusCode, 200);
        QCOMPARE(f.sms(), before); // nobody asked yet

        // A restart and a fresh service act as the next launch over the same store, so the pending
        // key is still present.
        f.env.restart();
        f.startService();
        // prepare returns the start route "/" while the pending order is settled afterwards;
        // settling credits the account and clears the key but reports no result to subscribers,
        // which the short wait below checks.
        QCOMPARE(awaitBlocking(Startup::prepare(*f.env.auth, &Startup::restorePendingOrder)), QStringLiteral("/"));
        QVERIFY(waitFor([&] { return !f.pending(); }));
        QCOMPARE(f.sms(), before + 50);
        QTest::qWait(20);
        QVERIFY(f.results.empty());
    }
};

QTEST_MAIN(PaymentsEndToEndTest)
#include "tst_payments_e2e.moc"
