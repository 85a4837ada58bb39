// Products, orders and the admin route that pays them.
#include "DevFixture.h"

// Each slot builds its own Dev fixture, so users, orders and the clock start fresh per slot, and
// each slot signs up a phone number of its own.
class DevServerPaymentsTest : public QObject
{
    Q_OBJECT

private slots:
    void ordersGrantWhatWasBought()
    {
        // Every line the service prints is collected here so the test can later look for the pay
        // command; the lock serializes appends from whatever thread invokes the callback.
        QStringList console;
        std::mutex consoleMutex;
        Dev dev([&](DevService::Options &o) {
            o.console = [&](const QString &line) {
                std::lock_guard lock(consoleMutex);
                console << line;
            };
        });
        const QString token = dev.signUp(QStringLiteral("13900000007"));
        // A QR order for product SMS_50; the grant checked further down is 50 SMS.
        const auto order = dev.json(dev.call(QStringLiteral("POST"), QStringLiteral("/api/alipay/order/qr-create"), token, Json{{"productId", "SMS_50"}}));
        QVERIFY(order["success"].get<bool>());
        // The order number is both the status query key and the path segment of the admin pay
        // route.
        const QString no = qs(order["orderNo"].get<std::string>());
        const QString status = QStringLiteral("/api/alipay/order/status?orderNo=") + no;
        // The body is compared as exact text, so key order matters too: a fresh order is unpaid
        // and in WAIT_BUYER_PAY.
        QCOMPARE(dev.call(QStringLiteral("GET"), status, token).body, jsonText(Json{{"success", true}, {"orderNo", ss(no)}, {"paid", false}, {"status", "WAIT_BUYER_PAY"}}));

        // The console names the exact command that pays the order; it works as printed.
        const QString command = QStringLiteral("curl -X POST %1/admin/orders/%2/pay").arg(dev.base, no);
        // Exactly one console line must contain the full command; on failure the whole console is
        // shown.
        QVERIFY2(console.filter(command).size() == 1, qPrintable(console.join(QLatin1Char('\n'))));
        // A raw request shaped like curl's: no body, no Content-Length, no Origin header; the
        // admin route must answer it with 200.
        RawClient curl(dev.service->port());
        curl.write(QStringLiteral("POST /admin/orders/%1/pay HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n").arg(no).toLatin1());
        QVERIFY(curl.answer().startsWith("HTTP/1.1 200"));

        // After the pay route, the same status URL reports paid and TRADE_SUCCESS.
        QCOMPARE(dev.call(QStringLiteral("GET"), status, token).body, jsonText(Json{{"success", true}, {"orderNo", ss(no)}, {"paid", true}, {"status", "TRADE_SUCCESS"}}));
        // Paying SMS_50 credits exactly 50 to the user's remainingSmsCount.
        QCOMPARE(dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), token))["remainingSmsCount"].get<qint64>(), qint64(50));
        const auto records = dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/iap/records?page=0&size=10&type=SMS"), token));
        QCOMPARE(records["content"].size(), size_t(1));
        const Json &rec = records["content"][0];
        // Keys are gathered in iteration order, so the comparison pins both the set of keys and
        // their order in the record.
        std::vector<std::string> keys;
        for (auto it = rec.begin(); it != rec.end(); ++it)
            keys.push_back(it.key());
        QCOMPARE(keys, (std::vector<std::string>{"id", "userId", "productId", "type", "amount", "appleTransactionId", "alipayTradeNo", "channel",
                                                 "environment", "purchaseDate", "expiresDate", "status", "errorMessage", "createdAt"}));
        // The record must also be readable by the app's own RechargeRecord reader.
        const RechargeRecord read = RechargeRecord::fromJson(rec);
        QVERIFY(read.isSms() && read.isAlipay());
        QCOMPARE(read.amount, qint64(50));
        // The recorded trade number must be present, non-empty and different from the order
        // number.
        QVERIFY(read.alipayTradeNo && !read.alipayTradeNo->isEmpty() && *read.alipayTradeNo != no);
        QVERIFY(read.purchaseDate.has_value());
        // A second pay of the same order answers 404, and this call carries no token.
        QCOMPARE(dev.call(QStringLiteral("POST"), QStringLiteral("/admin/orders/%1/pay").arg(no)).statusCode, 404); // paid once

        // An unknown product is refused through success false in the body.
        const auto refused = dev.json(dev.call(QStringLiteral("POST"), QStringLiteral("/api/alipay/order/app-create"), token, Json{{"productId", "NOPE"}}));
        QCOMPARE(refused["success"].get<bool>(), false);
        // Another user's order is nobody's business.
        const QString other = dev.signUp(QStringLiteral("13900000017"));
        // The owner's status URL asked with another user's token gets success false.
        QCOMPARE(dev.json(dev.call(QStringLiteral("GET"), status, other))["success"].get<bool>(), false);
    }

    void unpaidOrdersCloseAndPagesCannotPay()
    {
        Dev dev;
        const QString token = dev.signUp(QStringLiteral("13900000018"));
        // Each call creates a VIP_MONTH app order and returns its order number.
        auto create = [&] {
            return qs(dev.json(dev.call(QStringLiteral("POST"), QStringLiteral("/api/alipay/order/app-create"), token, Json{{"productId", "VIP_MONTH"}}))["orderNo"].get<std::string>());
        };
        const QString fromPage = create();
        // The same pay route, now carrying a browser Origin header, is refused with 403, unlike
        // the Origin-less request in the slot above.
        RawClient browser(dev.service->port());
        browser.write(QStringLiteral("POST /admin/orders/%1/pay HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://evil.example\r\nContent-Length: 0\r\n\r\n")
                          .arg(fromPage).toLatin1());
        QVERIFY(browser.answer().startsWith("HTTP/1.1 403"));
        // Moving the fixture clock 31 minutes on is enough for the unpaid order to close as
        // TRADE_CLOSED.
        dev.clock += 31 * 60;
        const auto closed = dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/alipay/order/status?orderNo=") + fromPage, token));
        QCOMPARE(closed["status"].get<std::string>(), std::string("TRADE_CLOSED"));
        QCOMPARE(closed["paid"].get<bool>(), false);
        // payOrder on a closed order returns false and pays nothing.
        QVERIFY(!dev.service->payOrder(fromPage));
        // A membership bought later runs from now and carries its end.
        const QString bought = create();
        // Paid directly through the service, bypassing HTTP.
        QVERIFY(dev.service->payOrder(bought));
        const Json record = dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/iap/records?page=0&size=10&type=VIP"), token))["content"][0];
        // The membership ends 30 days after the advanced clock, not after the first order's time,
        // formatted as yyyy-MM-ddTHH:mm:ss in local time.
        QCOMPARE(record["expiresDate"].get<std::string>(), ss(QDateTime::fromSecsSinceEpoch(dev.clock + 30 * 86400).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))));
        QVERIFY(dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), token))["isVip"].get<bool>());
    }

    // With --auto-pay an order is paid only once its payment has started: a QR
    // code as soon as it exists, an app order when the development cashier
    // says it has opened it (not when the payment app never came up).
    void autoPayPaysOnlyOrdersWhosePaymentStarted()
    {
        // An auto-pay delay of zero seconds pays an order as soon as its payment counts as
        // started.
        Dev dev([](DevService::Options &o) { o.autoPaySeconds = 0; });
        const QString token = dev.signUp(QStringLiteral("13900000019"));
        auto create = [&](const char *kind) {
            return qs(dev.json(dev.call(QStringLiteral("POST"), QStringLiteral("/api/alipay/order/%1-create").arg(QLatin1String(kind)), token,
                                        Json{{"productId", "VIP_MONTH"}}))["orderNo"].get<std::string>());
        };
        auto paid = [&](const QString &orderNo) {
            return dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/alipay/order/status?orderNo=") + orderNo, token))["paid"].get<bool>();
        };
        const QString app = create("app");
        const QString qr = create("qr");
        // waitFor polls until the QR order, started on creation, is paid.
        QVERIFY(waitFor([&] { return paid(qr); }));
        // The app order was created first, so with a zero delay it would have been paid before the
        // QR order had creation alone started its payment.
        QVERIFY(!paid(app)); // its auto-payment would have come first
        RawClient page(dev.service->port());
        page.write(QStringLiteral("POST /admin/orders/%1/open HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://evil.example\r\nContent-Length: 0\r\n\r\n")
                       .arg(app).toLatin1());
        // The open route refuses a request with a browser Origin header just as the pay route
        // does.
        QVERIFY(page.answer().startsWith("HTTP/1.1 403"));
        QCOMPARE(dev.call(QStringLiteral("POST"), QStringLiteral("/admin/orders/VT1NOSUCHORDER/open")).statusCode, 404);
        // Opening the app order through the admin route starts its payment; auto-pay then pays it.
        QCOMPARE(dev.call(QStringLiteral("POST"), QStringLiteral("/admin/orders/%1/open").arg(app)).statusCode, 200);
        QVERIFY(waitFor([&] { return paid(app); }));
    }
};

QTEST_GUILESS_MAIN(DevServerPaymentsTest)
#include "tst_devserver_payments.moc"
