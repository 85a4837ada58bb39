/*
 * Shared setup for the payment tests. ScriptedBridge records each order string passed to pay, then
 * either throws or answers with a chosen result status. PayEnv signs a user in on the scripted
 * server and builds an AlipayService over the environment's store and that bridge. It installs the
 * service as the app-wide instance and collects every result the service emits. Tests script
 * server answers with statusAnswers and products, then read back the pending-order slot and the
 * number of status queries. The free helpers build status replies and product JSON for those
 * scripts.
 */
#pragma once

#include "AlipayService.h"
#include "PaymentBridge.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QTest>

#include <functional>
#include <vector>

// A bridge whose answer the test decides: a status map, or an error when
// Alipay "cannot be started".
class ScriptedBridge : public PaymentBridge
{
public:
    QCoro::Task<QVariantMap> pay(QString orderString) override
    {
        // The order string is recorded before the failure check, so a failing bridge still shows
        // what it was given.
        orderStrings.push_back(orderString);
        if (fails)
            throw appError(QStringLiteral("no Alipay"));
        // Only resultStatus varies between tests, and it comes from the status field; the memo is
        // always the same text.
        co_return QVariantMap{{QStringLiteral("resultStatus"), status}, {QStringLiteral("memo"), QStringLiteral("memo")}};
    }

    bool fails = false;
    QString status = QStringLiteral("9000");
    std::vector<QString> orderStrings;
};

// A signed-in session against the scripted server and a payment service of
// the test's own, installed as the app's while it lives.
struct PayEnv
{
    TestEnv env;
    ScriptedBridge bridge;
    std::unique_ptr<AlipayService> service;
    std::vector<IapResult> results;
    // Context object for the result subscription, which ties the callback to this fixture.
    QObject subscriber;

    PayEnv()
    {
        env.signIn(makeUser(12, QStringLiteral("ann")), QStringLiteral("tok"));
        // The handler reads sms when each request arrives, so a test can change it after
        // construction and a later user re-read reports the new count.
        env.server.on(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), [this](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"id", 12}, {"username", "ann"}, {"remainingSmsCount", sms}});
        });
        restartService();
    }
    ~PayEnv()
    {
        // Screens start user refreshes they do not wait for. Let them land
        // before the services they resume in go away.
        const bool landed = waitForRequestsToLand(env.server);
        // The instance is cleared before the check, because a failed QVERIFY2 returns from the
        // destructor early.
        AlipayService::setInstance(nullptr);
        QVERIFY2(landed, "a request of the test never got its answer");
    }

    void restartService()
    {
        // Replacing service destroys the previous one only after the new one exists. The 120000 ms
        // matches the 60 queries, 2 s apart, that the never-confirmed app payment expects.
        service = std::make_unique<AlipayService>(AlipayService::Options{&env.store, &bridge, std::chrono::milliseconds(120000)});
        AlipayService::setInstance(service.get());
        // Results are appended here. Delivery comes after emitResult returns, so tests wait on the
        // size of results rather than checking it at once.
        service->onResult(&subscriber, [this](const IapResult &r) { results.push_back(r); });
    }

    std::optional<QString> pending() const { return env.store.read(AlipayService::kPendingOrderKey); }
    int queries() const { return env.server.countTo(QStringLiteral("/api/alipay/order/status")); }

    // Answers of the status query, in order; the last one repeats.
    void statusAnswers(std::vector<ScriptedReply> answers)
    {
        // Shared pointers let each copy of the handler keep the same list and cursor. The cursor
        // clamps at the last index: with answers w, w, p, queries 1 to 3 take indices 0 to 2, and
        // every later query takes index 2 again. At least one answer is needed.
        auto shared = std::make_shared<std::vector<ScriptedReply>>(std::move(answers));
        auto next = std::make_shared<size_t>(0);
        env.server.on(QStringLiteral("GET"), QStringLiteral("/api/alipay/order/status"), [shared, next](const RecordedRequest &) {
            const size_t i = std::min(*next, shared->size() - 1);
            ++*next;
            return (*shared)[i];
        });
    }

    void products(const Json &list)
    {
        env.server.on(QStringLiteral("GET"), QStringLiteral("/api/alipay/products"),
                      [list](const RecordedRequest &) { return ScriptedReply::json(200, list); });
    }

    // Remaining SMS count that /api/auth/me reports. It defaults to 5.
    qint64 sms = 5;
};

inline ScriptedReply statusReply(bool paid, const char *status = "WAIT_BUYER_PAY")
{
    return ScriptedReply::json(200, Json{{"success", true}, {"paid", paid}, {"status", status}});
}

inline Json productJson(const char *id, const char *type, int amount, int vipDays, const char *price, const char *title)
{
    return Json{{"productId", id}, {"type", type}, {"amount", amount}, {"vipDays", vipDays}, {"price", price}, {"title", title}};
}

// Seven products: three VIP, then two SMS, then two VOICE. Tests that filter by type compare ids
// in this order.
inline Json sampleProducts()
{
    return Json::array({productJson("VIP_MONTH", "VIP", 0, 30, "9.90", "月度会员"),
                        productJson("VIP_YEAR", "VIP", 0, 365, "68", "年度会员"),
                        productJson("VIP_TEN", "VIP", 0, 3650, "688", "十年会员"),
                        productJson("SMS_50", "SMS", 50, 0, "9.90", "短信 50 条"),
                        productJson("SMS_200", "SMS", 200, 0, "29.90", "短信 200 条"),
                        productJson("VOICE_30", "VOICE", 30, 0, "12", "电话 30 分钟"),
                        productJson("VOICE_100", "VOICE", 100, 0, "35", "电话 100 分钟")});
}

// Field for field the SMS_50 entry of sampleProducts.
inline AlipayProduct smsProduct()
{
    return AlipayProduct{QStringLiteral("SMS_50"), QStringLiteral("SMS"), 50, 0, QStringLiteral("9.90"), QStringLiteral("短信 50 条")};
}
