// The purchase screens' states: plan cards and prices, the membership page's
// payment, the recharge sheet's selection, the QR dialog through the test
// clock, and the result page.
#include "AlipayQrDialogState.h"
#include "PaymentFixture.h"
#include "PaymentResultPageState.h"
#include "PaymentScreens.h"
#include "RechargeSheetState.h"
#include "SnackBarCenter.h"
#include "VipSubscribePageState.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace std::chrono_literals;

namespace {
// Paths the fake server answers: the QR dialog creates its order at kQrCreate, the membership page
// creates its order at kAppCreate, and both are POSTs.
const QString kQrCreate = QStringLiteral("/api/alipay/order/qr-create");
const QString kAppCreate = QStringLiteral("/api/alipay/order/app-create");
const QString kPost = QStringLiteral("POST");
using View = AlipayQrDialogState::View;

// Builds a VIP product that differs only in membership days and price string; the tier, the price
// text and the per-month text are derived from those two values alone.
AlipayProduct vip(qint64 days, const QString &price)
{
    return AlipayProduct{QStringLiteral("V"), QStringLiteral("VIP"), 0, days, price, QStringLiteral("会员")};
}

// QList::value returns an empty QVariant when the index is out of range, so a missing card gives
// an empty map rather than a crash.
QVariantMap planOf(const VipSubscribePageState &s, int i) { return s.plans().value(i).toMap(); }
// Same as planOf, for the recharge sheet's packs: an index past the end yields an empty map.
QVariantMap packOf(const RechargeSheetState &s, int i) { return s.packs().value(i).toMap(); }

// The payment environment plus a standing qr-create handler, so every QR order that nothing else
// has queued succeeds with a fresh number.
struct QrFixture : PayEnv
{
    QrFixture()
    {
        // Each handled POST raises the counter first, giving Q1, Q2 and so on. The QR payload is
        // the same each time. A reply queued with enqueue is served before this handler, as the
        // refused-order tests show.
        env.server.on(kPost, kQrCreate, [this](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"orderNo", ss(QStringLiteral("Q%1").arg(++orders))}, {"qrCode", "https://qr.example/Q"}});
        });
    }
    // Counts only orders this handler created, so a queued refusal does not use up a number and
    // the first successful order is still Q1.
    int orders = 0;
};
} // namespace

// Each private slot is one case; QtTest runs a slot ending in _data first and then calls the
// matching slot once per row.
class PaymentScreensTest : public QObject
{
    Q_OBJECT

private slots:
    // Plan cards by membership days and price.
    void planCards_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("validity");
        QTest::addColumn<QString>("shownPrice");
        QTest::addColumn<QString>("perMonth");
        // 688 over 3650 days, which is 120 months: 688 / 120 = 5.733, shown as 5.73.
        QTest::newRow("ten years") << 3650 << "688" << "十年会员" << "65%用户选择" << "一次性购买，有效期 10 年" << "688" << "≈ ¥5.73/月";
        // The price text drops ".00", so "680.00" shows as 680. Per month is 680 / 120 = 5.667,
        // shown as 5.67.
        QTest::newRow("ten years at 680") << 3650 << "680.00" << "十年会员" << "65%用户选择" << "一次性购买，有效期 10 年" << "680" << "≈ ¥5.67/月";
        // 120 / 12 months = 10 exactly, shown without decimals.
        QTest::newRow("one year") << 365 << "120" << "一年会员" << "30%用户选择" << "一次性购买，有效期 1 年" << "120" << "≈ ¥10/月";
        // 548 / 365 = 1.501 rounds to 2 years, 24 months; 99.5 / 24 = 4.146, shown as 4.15. The
        // card is still the one-year tier because 548 is below 3650.
        QTest::newRow("a year and a half rounds to two") << 548 << "99.5" << "一年会员" << "30%用户选择" << "一次性购买，有效期 1 年"
                                                          << "99.5" << "≈ ¥4.15/月";
        // 547 / 365 = 1.499 rounds to 1 year; 99.5 / 12 = 8.292, shown as 8.29.
        QTest::newRow("just under a year and a half") << 547 << "99.5" << "一年会员" << "30%用户选择" << "一次性购买，有效期 1 年"
                                                       << "99.5" << "≈ ¥8.29/月";
        // 3649 days stays on the one-year card, yet 3649 / 365 = 9.997 rounds to 10 years. That is
        // 120 months, so 120 / 120 = 1.
        QTest::newRow("just under ten years") << 3649 << "120.00" << "一年会员" << "30%用户选择" << "一次性购买，有效期 1 年" << "120" << "≈ ¥1/月";
        // A price that does not parse is shown as given and counts as zero per month.
        QTest::newRow("unparsable price") << 365 << "abc" << "一年会员" << "30%用户选择" << "一次性购买，有效期 1 年" << "abc" << "≈ ¥0/月";
        // Whole numbers a 64-bit integer cannot hold are never converted to one.
        QTest::newRow("price beyond 64 bits") << 365 << "1e19" << "一年会员" << "30%用户选择" << "一次性购买，有效期 1 年" << "1e19"
                                              << "≈ ¥833333333333333376/月";
        // 2.4e20 / 12 = 2e19, which is past the 64-bit range, so it keeps two decimals instead of
        // being shown as a whole number.
        QTest::newRow("per month beyond 64 bits") << 365 << "2.4e20" << "一年会员" << "30%用户选择" << "一次性购买，有效期 1 年" << "2.4e20"
                                                  << "≈ ¥20000000000000000000.00/月";
        // Below 365 days the tier has no per-month line (tier.perMonth is false), so perMonthText
        // is never asked. The price text is passed through unchanged.
        QTest::newRow("negative price beyond 64 bits") << 90 << "-1e19" << "30天会员" << "5%用户选择" << "一次性购买，有效期 90 天" << "-1e19" << "";
        // 90 days falls in the short tier, whose validity line gives the day count itself.
        QTest::newRow("ninety days") << 90 << "30" << "30天会员" << "5%用户选择" << "一次性购买，有效期 90 天" << "30" << "";
        // 364 days is the boundary: one day short of the one-year tier. "9.90" keeps its trailing
        // zero, because only a ".00" ending is dropped.
        QTest::newRow("one day under a year") << 364 << "9.90" << "30天会员" << "5%用户选择" << "一次性购买，有效期 364 天" << "9.90" << "";
    }
    void planCards()
    {
        QFETCH(int, days);
        QFETCH(QString, price);
        QFETCH(QString, name);
        QFETCH(QString, badge);
        QFETCH(QString, validity);
        QFETCH(QString, shownPrice);
        QFETCH(QString, perMonth);
        const AlipayProduct p = vip(days, price);
        // tierOf picks the card from the days alone: 3650 or more is the ten-year card, 365 to
        // 3649 the one-year card, and anything less the short card.
        const auto tier = VipSubscribePageState::tierOf(p);
        QCOMPARE(tier.name, name);
        QCOMPARE(tier.badge, badge);
        QCOMPARE(tier.validity, validity);
        QCOMPARE(VipSubscribePageState::formatPrice(price), shownPrice);
        // perMonthText is only checked where the tier shows a per-month line; elsewhere the
        // expected text is empty.
        QCOMPARE(tier.perMonth ? VipSubscribePageState::perMonthText(p) : QString(), perMonth);
    }

    void badgeColours()
    {
        // One product from each of the three day ranges, each with an arbitrary price, since
        // colours depend on the tier alone.
        const auto ten = VipSubscribePageState::tierOf(vip(3650, QStringLiteral("1")));
        const auto year = VipSubscribePageState::tierOf(vip(365, QStringLiteral("1")));
        const auto shortPlan = VipSubscribePageState::tierOf(vip(30, QStringLiteral("1")));
        QCOMPARE((QList<quint32>{ten.badgeColor, ten.badgeBackground}), (QList<quint32>{0xFF7C3AED, 0xFFF3E8FF}));
        QCOMPARE((QList<quint32>{year.badgeColor, year.badgeBackground}), (QList<quint32>{0xFFE65100, 0xFFFFF3E0}));
        // 30 days lands in the same short tier as the 90- and 364-day rows above.
        QCOMPARE((QList<quint32>{shortPlan.badgeColor, shortPlan.badgeBackground}), (QList<quint32>{0xFF999999, 0xFFF5F5F5}));
    }

    void statusTextAndButton_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("isVip");
        QTest::addColumn<bool>("hasExpiry");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("button");
        // The expiry date appears only for a VIP user who also has an expiry time.
        QTest::newRow("member") << true << true << true << "您已是 VIP 会员，到期时间：2027-03-07" << "立即续费";
        // A VIP without an expiry falls back to the generic line, but the button still follows
        // isVip alone.
        QTest::newRow("member without expiry") << true << true << false << "开通会员，享受全部权益" << "立即续费";
        // An expiry time on a non-member is ignored.
        QTest::newRow("expiry but not member") << true << false << true << "开通会员，享受全部权益" << "立即开通";
        QTest::newRow("no user") << false << false << false << "开通会员，享受全部权益" << "立即开通";
    }
    void statusTextAndButton()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, isVip);
        QFETCH(bool, hasExpiry);
        QFETCH(QString, status);
        QFETCH(QString, button);
        // Products are served before the page exists, because the page starts loading as soon as
        // it is constructed.
        PayEnv f;
        f.products(sampleProducts());
        User u = makeUser(12, QStringLiteral("ann"));
        u.isVip = isVip;
        if (hasExpiry)
            u.vipExpireTime = DateTime::local(2027, 3, 7, 23, 59, 0);
        f.env.signIn(u, QStringLiteral("tok"));
        // Signing out is simulated by dropping the stored token and restarting. The auth service
        // is re-initialised and awaited, so no user exists by the time the page reads its text.
        if (!signedIn) {
            f.env.store.remove(QStringLiteral("token"));
            f.env.restart();
            awaitBlocking(f.env.auth->initialize());
        }
        // The status and button texts are read at once; they depend on the user, not on the
        // products having arrived.
        VipSubscribePageState page;
        QCOMPARE(page.statusText(), status);
        QCOMPARE(page.payButtonText(), button);
        QVERIFY(waitFor([&] { return !page.loading(); })); // the load must not outlive the test's service
    }

    void membershipPageLoadsAndSelectsTheFirstPlan()
    {
        // Uses the three sample products; the assertions below rely on their order, VIP_MONTH
        // first and VIP_TEN third.
        PayEnv f;
        f.products(sampleProducts());
        VipSubscribePageState page;
        // The load has started but not finished, so nothing can be paid for yet.
        QVERIFY(page.loading());
        QVERIFY(!page.canPay());
        QVERIFY(waitFor([&] { return !page.loading(); }));
        // Once loaded, the first plan is selected without any tap.
        QCOMPARE(page.plans().size(), 3);
        QCOMPARE(page.selectedPlan(), QStringLiteral("VIP_MONTH"));
        QVERIFY(planOf(page, 0)[QStringLiteral("selected")].toBool());
        QCOMPARE(planOf(page, 2)[QStringLiteral("price")].toString(), QStringLiteral("¥688"));
        QCOMPARE(planOf(page, 2)[QStringLiteral("perMonth")].toString(), QStringLiteral("≈ ¥5.73/月"));
        QVERIFY(planOf(page, 0)[QStringLiteral("perMonth")].toString().isEmpty());
        // Selecting by product id moves the "selected" flag from one card to another, and with a
        // plan chosen the page can pay.
        page.selectPlan(QStringLiteral("VIP_TEN"));
        QVERIFY(planOf(page, 2)[QStringLiteral("selected")].toBool());
        QVERIFY(!planOf(page, 0)[QStringLiteral("selected")].toBool());
        QVERIFY(page.canPay());

        // A second page uses the cache: no VIP product missing, no forced load.
        VipSubscribePageState again;
        QVERIFY(waitFor([&] { return !again.loading(); }));
        // Both pages together fetched the product list only once.
        QCOMPARE(f.env.server.countTo(QStringLiteral("/api/alipay/products")), 1);
    }

    void membershipPageWithoutProducts()
    {
        PayEnv f;
        // The only product is an SMS pack, so the membership page has no VIP cards to show.
        f.products(Json::array({productJson("SMS_50", "SMS", 50, 0, "9.90", "短信")}));
        VipSubscribePageState page;
        QVERIFY(!page.showEmpty()); // not while loading
        QVERIFY(waitFor([&] { return !page.loading(); }));
        // The empty state appears only after loading ends with no plans.
        QVERIFY(page.showEmpty());
        QVERIFY(page.plans().isEmpty());
        QVERIFY(!page.canPay());
        // With no plan selected, subscribe never starts a payment.
        page.subscribe();
        QVERIFY(!page.paying());
    }

    // The page closes on its payment's result and the result page shows it.
    void membershipPaymentEndsOnTheResultPage_data()
    {
        QTest::addColumn<QString>("bridge");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        // Each row sets what the payment bridge reports. The paid status answer below is queued in
        // both rows, yet the cancelled row still ends as a failure.
        QTest::newRow("cancelled") << "6001" << false << "已取消支付";
        QTest::newRow("paid") << "9000" << true << "充值成功";
    }
    void membershipPaymentEndsOnTheResultPage()
    {
        QFETCH(QString, bridge);
        QFETCH(bool, success);
        QFETCH(QString, message);
        PayEnv f;
        f.products(sampleProducts());
        // The bridge code decides the outcome shown on the result page.
        f.bridge.status = bridge;
        // One status answer that reports the order as paid.
        f.statusAnswers({statusReply(true)});
        // The app order comes back as A7 with an order string for the bridge.
        f.env.server.enqueue(kPost, kAppCreate, ScriptedReply::json(200, Json{{"orderNo", "A7"}, {"orderString", "o"}}));
        f.env.navigator.open(QStringLiteral("/"));
        // Pushes the subscribe route. The page state is still built by hand below, because the
        // navigator only records routes.
        PaymentScreens::instance().openVipSubscribe();
        QCOMPARE(f.env.navigator.routes(), QStringList({"/", "VipSubscribe"}));
        // Built on the heap so it can be deleted only after the navigator has swapped its route
        // for the result page.
        auto *page = new VipSubscribePageState;
        QPointer<VipSubscribePageState> alive(page);
        QVERIFY(waitFor([&] { return !page->loading(); }));
        page->selectPlan(QStringLiteral("VIP_YEAR"));
        page->subscribe();
        QVERIFY(page->paying());
        page->subscribe(); // ignored while paying
        QVERIFY(waitFor([&] { return f.env.navigator.routes().last() == QLatin1String("PaymentResult"); }));
        // The result page replaces the subscribe route rather than stacking on top of it.
        QCOMPARE(f.env.navigator.routes(), QStringList({"/", "PaymentResult"}));
        const QVariantMap props = f.env.navigator.topProps();
        QCOMPARE(props[QStringLiteral("success")].toBool(), success);
        QCOMPARE(props[QStringLiteral("message")].toString(), message);
        QCOMPARE(props[QStringLiteral("orderNo")].toString(), QStringLiteral("A7"));
        // The name on the card the user chose, not the service's own title.
        QCOMPARE(props[QStringLiteral("productTitle")].toString(), QStringLiteral("一年会员"));
        QCOMPARE(props[QStringLiteral("productType")].toString(), QStringLiteral("VIP"));
        QCOMPARE(f.env.server.countTo(kAppCreate), 1);
        // Deleted only after the result has been checked, since the page must be alive to take its
        // own order's result.
        delete page;
    }

    // A payment left running on a page closed since, then another plan paid on
    // a new page: each order's result goes to its own page only.
    void membershipPageTakesOnlyItsOwnOrder()
    {
        QSet<QString> paid; // outlives the server that reads it
        PayEnv f;
        f.products(sampleProducts());
        // Each status query is answered as paid only once its orderNo is in the paid set, so the
        // test controls when each order completes.
        f.env.server.on(QStringLiteral("GET"), QStringLiteral("/api/alipay/order/status"), [&paid](const RecordedRequest &r) {
            return statusReply(paid.contains(QUrlQuery(r.query).queryItemValue(QStringLiteral("orderNo"))));
        });
        f.env.server.enqueue(kPost, kAppCreate, ScriptedReply::json(200, Json{{"orderNo", "A1"}, {"orderString", "o1"}}));
        f.env.server.enqueue(kPost, kAppCreate, ScriptedReply::json(200, Json{{"orderNo", "B2"}, {"orderString", "o2"}}));
        // Counts status queries whose query string is exactly orderNo=<number>, showing that a
        // given order is being polled.
        auto queriesFor = [&](const QString &orderNo) {
            int n = 0;
            for (const RecordedRequest &r : f.env.server.requestsTo(QStringLiteral("/api/alipay/order/status")))
                n += r.query == QStringLiteral("orderNo=") + orderNo ? 1 : 0;
            return n;
        };
        f.env.navigator.open(QStringLiteral("/"));

        PaymentScreens::instance().openVipSubscribe();
        // The first page lives in a unique_ptr so it can be destroyed while its order is still
        // being polled.
        auto first = std::make_unique<VipSubscribePageState>();
        QVERIFY(waitFor([&] { return !first->loading(); }));
        first->selectPlan(QStringLiteral("VIP_YEAR"));
        first->subscribe();
        QVERIFY(waitFor([&] { return queriesFor(QStringLiteral("A1")) > 0; }));
        first.reset(); // the user leaves while A1 is polled
        f.env.navigator.pop();

        PaymentScreens::instance().openVipSubscribe();
        VipSubscribePageState second;
        QVERIFY(waitFor([&] { return !second.loading(); }));
        second.selectPlan(QStringLiteral("VIP_TEN"));
        second.subscribe();
        QVERIFY(waitFor([&] { return queriesFor(QStringLiteral("B2")) > 0; }));

        // A1 is paid first, while the second page is waiting on B2.
        paid << QStringLiteral("A1");
        // The result stream carries A1's result, but no page acts on it: routes stay the same and
        // the second page is still paying.
        QVERIFY(waitFor([&] { return f.results.size() == 1; }));
        QCOMPARE(f.results.front().orderNo, QStringLiteral("A1"));
        // The route pushed for the second page is still on top.
        QCOMPARE(f.env.navigator.routes(), QStringList({"/", "VipSubscribe"})); // the new page stays
        QVERIFY(second.paying());

        paid << QStringLiteral("B2");
        // Only B2's result takes the second page to the result screen, with the title of the
        // ten-year card.
        QVERIFY(waitFor([&] { return f.env.navigator.routes().last() == QLatin1String("PaymentResult"); }));
        QCOMPARE(f.env.navigator.routes(), QStringList({"/", "PaymentResult"}));
        const QVariantMap props = f.env.navigator.topProps();
        QCOMPARE(props[QStringLiteral("orderNo")].toString(), QStringLiteral("B2"));
        QCOMPARE(props[QStringLiteral("productTitle")].toString(), QStringLiteral("十年会员"));
    }

    void refusedMembershipOrderShowsARedMessage_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shown");
        // The refusal message is trimmed of surrounding spaces before it is shown.
        QTest::newRow("message") << R"({"success":false,"message":"  已是终身会员 "})" << "已是终身会员";
        // An empty message falls back to a generic failure text.
        QTest::newRow("empty message") << R"({"success":false,"message":""})" << "支付失败，请稍后重试";
    }
    void refusedMembershipOrderShowsARedMessage()
    {
        QFETCH(QString, body);
        QFETCH(QString, shown);
        PayEnv f;
        f.products(sampleProducts());
        // Sent as raw text so the exact JSON body, spaces included, reaches the parser.
        f.env.server.enqueue(kPost, kAppCreate, ScriptedReply::text(200, body.toUtf8(), "application/json"));
        QSignalSpy snack(&SnackBarCenter::instance(), &SnackBarCenter::requested);
        VipSubscribePageState page;
        QVERIFY(waitFor([&] { return !page.loading(); }));
        page.subscribe();
        QVERIFY(waitFor([&] { return !page.paying(); }));
        // A refusal produces exactly one snack bar, with its text, the red colour, a duration of
        // 3000 and a flag set to true.
        QCOMPARE(snack.size(), 1);
        QCOMPARE(snack.at(0).at(0).toString(), shown);
        QCOMPARE(snack.at(0).at(1).value<QColor>(), QColor::fromRgba(SnackBarCenter::kRed));
        QCOMPARE(snack.at(0).at(2).toInt(), 3000);
        QVERIFY(snack.at(0).at(3).toBool());
        // After a refusal the page leaves its paying state, so the user can try again.
        QVERIFY(page.canPay());
    }

    void resultWhileNotPayingOnlyRefreshesTheUser()
    {
        PayEnv f;
        f.products(sampleProducts());
        f.env.navigator.open(QStringLiteral("VipSubscribe"));
        VipSubscribePageState page;
        QVERIFY(waitFor([&] { return !page.loading(); }));
        const int before = f.env.server.countTo(QStringLiteral("/api/auth/me"));
        // A success result arrives although this page never started a payment.
        f.service->emitResult(IapResult{true, QStringLiteral("充值成功"), std::nullopt, {}, {}, {}});
        // Its only effect is one more /api/auth/me request, which refreshes the user.
        QVERIFY(waitFor([&] { return f.env.server.countTo(QStringLiteral("/api/auth/me")) == before + 1; }));
        // The page does not navigate to the result screen.
        QCOMPARE(f.env.navigator.routes(), QStringList({"VipSubscribe"}));
    }

    void rechargeSheetSelectsTheFirstPackOfTheShownTab()
    {
        PayEnv f;
        f.products(sampleProducts());
        // The tab is chosen before the packs arrive. Once they are drawn, the first pack of that
        // tab is selected.
        RechargeSheetState sheet;
        sheet.setVoiceTab(true); // opened from the call-minutes button
        QVERIFY(sheet.loading());
        QVERIFY(waitFor([&] { return !sheet.loading() && !sheet.selectedPack().isEmpty(); }));
        QCOMPARE(sheet.selectedPack(), QStringLiteral("VOICE_30"));
        QCOMPARE(packOf(sheet, 1)[QStringLiteral("label")].toString(), QStringLiteral("100 分钟"));
        // Voice packs are labelled in minutes, and a whole price loses its decimals.
        QCOMPARE(packOf(sheet, 1)[QStringLiteral("priceLabel")].toString(), QStringLiteral("¥35"));
        sheet.selectPack(QStringLiteral("VOICE_100"));
        QVERIFY(packOf(sheet, 1)[QStringLiteral("selected")].toBool());

        // Switching tabs clears the selection at once, so nothing can be bought until the new
        // tab's first pack is picked.
        sheet.selectTab(false);
        QVERIFY(sheet.selectedPack().isEmpty()); // cleared by the tap, chosen again once drawn
        QVERIFY(!sheet.canBuy());
        QVERIFY(waitFor([&] { return !sheet.selectedPack().isEmpty(); }));
        QCOMPARE(sheet.selectedPack(), QStringLiteral("SMS_50"));
        QCOMPARE(packOf(sheet, 0)[QStringLiteral("label")].toString(), QStringLiteral("50 条"));
        // A price with cents, such as "29.90", keeps both decimals in the label.
        QCOMPARE(packOf(sheet, 1)[QStringLiteral("priceLabel")].toString(), QStringLiteral("¥29.90"));
        // Both tabs come from one fetch of the product list.
        QCOMPARE(f.env.server.countTo(QStringLiteral("/api/alipay/products")), 1);
    }

    void rechargeSheetWithoutPacks()
    {
        PayEnv f;
        // An empty JSON object as the product list, so neither tab has packs.
        f.products(Json::object());
        RechargeSheetState sheet;
        QVERIFY(waitFor([&] { return !sheet.loading(); }));
        // Gives any deferred selection time to run, which shows that none happens without packs.
        QTest::qWait(20);
        QVERIFY(sheet.packs().isEmpty());
        QVERIFY(!sheet.canBuy());
        // buy does nothing while no pack can be bought.
        sheet.buy();
        QVERIFY(!sheet.paying());
    }

    // The sheet waits for the QR dialog; only a confirmed payment closes it.
    void rechargeSheetAfterTheQrDialog()
    {
        PayEnv f;
        f.products(sampleProducts());
        f.env.navigator.open(QStringLiteral("/"));
        RechargeSheetState sheet;
        QSignalSpy dialog(&sheet, &RechargeSheetState::qrDialogRequested);
        QSignalSpy closed(&sheet, &RechargeSheetState::closeRequested);
        QVERIFY(waitFor([&] { return !sheet.selectedPack().isEmpty(); }));
        // With the default SMS tab, buy asks for the QR dialog for the first SMS pack and marks
        // the sheet as paying. All of this happens synchronously.
        sheet.buy();
        QCOMPARE(dialog.size(), 1);
        // The signal's argument is a QVariant that itself wraps the product, hence the two
        // conversions.
        QCOMPARE(dialog.at(0).at(0).value<QVariant>().value<AlipayProduct>().productId, QStringLiteral("SMS_50"));
        QVERIFY(sheet.paying());
        // A second buy while paying does not open another dialog.
        sheet.buy();
        QCOMPARE(dialog.size(), 1);

        // The flag passed in says whether the dialog ended paid. False only clears the paying
        // state.
        sheet.qrDialogClosed(false); // closed without payment: the sheet stays for another try
        QVERIFY(!sheet.paying());
        QCOMPARE(closed.size(), 0);

        sheet.buy();
        // A paid close is handled at once: the sheet asks to close and the result page is pushed
        // without waiting.
        sheet.qrDialogClosed(true);
        QCOMPARE(closed.size(), 1);
        // Unlike the membership page, the sheet is not a route, so the result page is pushed on
        // top of "/".
        QCOMPARE(f.env.navigator.routes(), QStringList({"/", "PaymentResult"}));
        const QVariantMap props = f.env.navigator.topProps();
        QVERIFY(props[QStringLiteral("success")].toBool());
        QCOMPARE(props[QStringLiteral("message")].toString(), QStringLiteral("充值成功"));
        QCOMPARE(props[QStringLiteral("productPrice")].toString(), QStringLiteral("9.90"));
        QCOMPARE(props[QStringLiteral("orderNo")].toString(), QString()); // no order-number row after a QR payment
    }

    void qrCountdownNeverGoesBelowZero()
    {
        // Every QR order here is created by the fixture's handler as Q1.
        QrFixture f;
        // This one unpaid answer serves all 90 queries below.
        f.statusAnswers({statusReply(false)});
        // Before begin the dialog already reports the Creating view.
        AlipayQrDialogState dialog;
        QCOMPARE(dialog.view(), View::Creating);
        QStringList shown;
        // Records each distinct countdown text in order, to show that the sequence starts at
        // 03:00, steps by one second and never shows a minus sign.
        connect(&dialog, &AlipayQrDialogState::changed, &dialog, [&] {
            if (shown.isEmpty() || shown.last() != dialog.countdownText())
                shown << dialog.countdownText();
        });
        dialog.begin(smsProduct());
        QVERIFY(waitFor([&] { return dialog.polling(); }));
        QCOMPARE(dialog.view(), View::Qr);
        QCOMPARE(dialog.countdownText(), QStringLiteral("03:00"));
        QCOMPARE(dialog.productLine(), QStringLiteral("短信 50 条  ¥9.90"));
        QCOMPARE(dialog.qrPayload(), QStringLiteral("https://qr.example/Q"));
        // While polling, the dialog refuses to close by any path.
        QVERIFY(!dialog.canClose());
        QSignalSpy closed(&dialog, &AlipayQrDialogState::closeRequested);
        dialog.close(); // neither the cross nor the back action while polling
        QCOMPARE(closed.size(), 0);

        // The long limit covers the whole three-minute run.
        QVERIFY(waitFor([&] { return dialog.timedOut(); }, 20000));
        QCOMPARE(shown.value(0), QStringLiteral("03:00"));
        QCOMPARE(shown.value(1), QStringLiteral("02:59"));
        QVERIFY(shown.contains(QStringLiteral("00:00")));
        QCOMPARE(shown.filter(QStringLiteral("-")), QStringList());
        // A full run stops after exactly 90 status queries.
        QCOMPARE(f.queries(), 90);
        QVERIFY(dialog.canClose());
        QCOMPARE(dialog.view(), View::Qr);
        // After the timeout the order stays pending, so it can be queried again.
        QCOMPARE(f.pending(), QStringLiteral("Q1"));

        // "我已支付，查询": a new run on the same order.
        f.statusAnswers({statusReply(true)});
        dialog.queryAgain();
        QVERIFY(dialog.polling());
        QCOMPARE(dialog.countdownText(), QStringLiteral("03:00"));
        QVERIFY(waitFor([&] { return dialog.paid(); }));
        QCOMPARE(f.env.server.countTo(kQrCreate), 1);
    }

    // What a screen reader hears from the QR dialog without looking: the
    // countdown at each full minute left and its end, a failure, the payment.
    void qrDialogIsHeard_data()
    {
        QTest::addColumn<QString>("status"); // the order's answer to every query; "" the order refused
        QTest::addColumn<QStringList>("heard");
        // The start at three minutes is not announced. Each full minute left and the timeout are
        // announced.
        QTest::newRow("waited out") << "WAIT_BUYER_PAY"
                                    << QStringList{"等待支付结果，剩余 2 分钟", "等待支付结果，剩余 1 分钟", "等待支付结果已超时，如已支付请点击查询"};
        QTest::newRow("paid") << "TRADE_SUCCESS" << QStringList{"支付成功，权益已到账"};
        QTest::newRow("closed order") << "TRADE_CLOSED" << QStringList{"订单已关闭，请重新发起充值"};
        QTest::newRow("order refused") << "" << QStringList{"商品已下架"};
    }
    void qrDialogIsHeard()
    {
        QFETCH(QString, status);
        QFETCH(QStringList, heard);
        QrFixture f;
        // An empty status stands for a refused order: the queued refusal is served before the
        // fixture's handler, so no order is created and no status is queried.
        if (status.isEmpty())
            f.env.server.enqueue(kPost, kQrCreate, ScriptedReply::json(200, Json{{"success", false}, {"message", "商品已下架"}}));
        else
            f.statusAnswers({statusReply(status == QLatin1String("TRADE_SUCCESS"), ss(status).c_str())});
        QSignalSpy said(&SnackBarCenter::instance(), &SnackBarCenter::announcementRequested);
        AlipayQrDialogState dialog;
        dialog.begin(smsProduct());
        // Waits until the expected number of announcements has arrived, then until polling has
        // stopped.
        QVERIFY(waitFor([&] { return said.size() == heard.size(); }, 20000));
        QVERIFY(waitFor([&] { return !dialog.polling(); }));
        QStringList texts;
        for (const QList<QVariant> &args : said)
            texts << args.at(0).toString();
        QCOMPARE(texts, heard);
    }

    // Paid on the very last query: the success view, then closing 1.2 s later.
    void qrPaidOnTheLastQuery()
    {
        QrFixture f;
        // 89 unpaid answers followed by a paid one, so the payment is confirmed on the 90th query,
        // the last of the run.
        std::vector<ScriptedReply> answers(89, statusReply(false));
        answers.push_back(statusReply(true));
        f.statusAnswers(answers);
        // The SMS count the refreshed user will have once the payment is confirmed.
        f.sms = 150;
        AlipayQrDialogState dialog;
        QSignalSpy closed(&dialog, &AlipayQrDialogState::closeRequested);
        dialog.begin(smsProduct());
        QVERIFY(waitFor([&] { return dialog.paid(); }, 20000));
        QCOMPARE(dialog.view(), View::Paid);
        QCOMPARE(f.queries(), 90);
        // The user is refreshed before the paid view is shown.
        QCOMPARE(f.env.auth->currentUser()->remainingSmsCount, 150);
        QVERIFY(!f.pending());
        QCOMPARE(closed.size(), 0);
        QVERIFY(waitFor([&] { return closed.size() == 1; }));
        QCOMPARE(closed.at(0).at(0).toBool(), true);
        QVERIFY(std::find(f.env.clock.delays().begin(), f.env.clock.delays().end(), 1200ms) != f.env.clock.delays().end());
        // The success went out on the result stream too.
        QVERIFY(waitFor([&] { return f.results.size() == 1 && f.results.front().success; }));
        QCOMPARE(f.results.front().orderNo, QStringLiteral("Q1"));
    }

    // Closed (the cross, Esc, Back) while "支付成功" shows: the payment is
    // confirmed, so the dialog closes as paid, once.
    void qrClosedWhileShowingPaidClosesAsPaid()
    {
        QrFixture f;
        f.statusAnswers({statusReply(true)});
        AlipayQrDialogState dialog;
        QSignalSpy closed(&dialog, &AlipayQrDialogState::closeRequested);
        // Closes the dialog from inside the first change that shows it paid, before the pause can
        // end.
        connect(&dialog, &AlipayQrDialogState::changed, &dialog, [&] {
            if (dialog.paid() && closed.isEmpty())
                dialog.close(); // at once, inside the 1.2 s before it would close by itself
        });
        dialog.begin(smsProduct());
        QVERIFY(waitFor([&] { return !closed.isEmpty(); }));
        QCOMPARE(dialog.view(), View::Paid);
        QCOMPARE(closed.at(0).at(0).toBool(), true);
        QVERIFY(std::find(f.env.clock.delays().begin(), f.env.clock.delays().end(), 1200ms) != f.env.clock.delays().end());
        // The pause still runs to its end, but it does not close the dialog a second time.
        QVERIFY(waitFor([&] { return f.env.clock.delaysUnderWay() == 0; })); // the 1.2 s pause ends …
        QCOMPARE(closed.size(), 1); // … without a second close
    }

    // A closed order shows the error view; "重试" polls the same order and keeps that view.
    void qrClosedOrderThenRetry()
    {
        QrFixture f;
        // A closed order stops polling and shows the error view, and the order stays pending.
        f.statusAnswers({statusReply(false, "TRADE_CLOSED")});
        AlipayQrDialogState dialog;
        dialog.begin(smsProduct());
        QVERIFY(waitFor([&] { return dialog.view() == View::Error; }));
        QCOMPARE(dialog.errorText(), QStringLiteral("订单已关闭，请重新发起充值"));
        QVERIFY(!dialog.polling());
        QCOMPARE(f.pending(), QStringLiteral("Q1"));

        f.statusAnswers({statusReply(false), statusReply(true)});
        // retry with an order already made goes back to polling that order, and the view stays
        // Error until an answer changes it.
        dialog.retry();
        QVERIFY(dialog.polling());
        // The first answer is unpaid and the second paid, so the dialog then closes as paid.
        QCOMPARE(dialog.view(), View::Error);
        QSignalSpy closed(&dialog, &AlipayQrDialogState::closeRequested);
        QVERIFY(waitFor([&] { return closed.size() == 1; }));
        QCOMPARE(closed.at(0).at(0).toBool(), true);
        // The closed order was retried, not replaced.
        QCOMPARE(f.env.server.countTo(kQrCreate), 1);
    }

    void qrOrderRefusedThenRetry_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused") << R"({"success":false,"message":"商品已下架"})" << "商品已下架";
        // An order number without the QR payload is treated as bad data, not as an order.
        QTest::newRow("no payload") << R"({"orderNo":"Q9"})" << "下单返回数据异常";
        QTest::newRow("empty message") << R"({"success":false,"message":""})" << "下单失败，请稍后重试";
    }
    void qrOrderRefusedThenRetry()
    {
        QFETCH(QString, body);
        QFETCH(QString, shown);
        QrFixture f;
        f.statusAnswers({statusReply(true)});
        // This reply is served before the fixture's handler, so only the first create fails.
        f.env.server.enqueue(kPost, kQrCreate, ScriptedReply::text(200, body.toUtf8(), "application/json"));
        AlipayQrDialogState dialog;
        dialog.begin(smsProduct());
        QVERIFY(waitFor([&] { return dialog.view() == View::Error; }));
        QCOMPARE(dialog.errorText(), shown);
        QVERIFY(dialog.canClose());
        // With no order yet, retry creates one again: the view returns to Creating and the
        // handler's order succeeds.
        dialog.retry(); // no order yet: a new one
        QCOMPARE(dialog.view(), View::Creating);
        QVERIFY(waitFor([&] { return dialog.paid(); }));
        // Two creates in all: the refused one and the one retry made.
        QCOMPARE(f.env.server.countTo(kQrCreate), 2);
    }

    void closingTheQrDialogStopsPolling()
    {
        QrFixture f;
        f.statusAnswers({statusReply(false)});
        // On the heap so it can be destroyed mid-poll, as a view going away would do.
        auto *dialog = new AlipayQrDialogState;
        dialog->begin(smsProduct());
        QVERIFY(waitFor([&] { return f.queries() >= 2; }));
        // Deleting the dialog ends its polling. The order stays pending, and no result is sent.
        delete dialog; // the view went away while polling
        const int queries = f.queries();
        QTest::qWait(200);
        QVERIFY(f.queries() <= queries + 1); // at most the query already in flight
        QCOMPARE(f.pending(), QStringLiteral("Q1"));
        QVERIFY(f.results.empty());
    }

    void resultPage_data()
    {
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("orderNo");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("typeLabel");
        QTest::newRow("membership") << true << "VIP" << "A1" << "支付成功" << "VIP 会员";
        // The type is matched without regard to case, and an empty order number hides that row.
        QTest::newRow("sms, lower case") << true << "sms" << "" << "支付成功" << "短信充值";
        QTest::newRow("voice failed") << false << "VOICE" << "A2" << "支付失败" << "电话充值";
        // A type with no known label is shown as given.
        QTest::newRow("unknown type") << false << "gift" << "" << "支付失败" << "gift";
    }
    void resultPage()
    {
        QFETCH(bool, success);
        QFETCH(QString, type);
        QFETCH(QString, orderNo);
        QFETCH(QString, title);
        QFETCH(QString, typeLabel);
        TestEnv env;
        env.navigator.open(QStringLiteral("/"));
        env.navigator.open(QStringLiteral("PaymentResult"));
        QSignalSpy said(&SnackBarCenter::instance(), &SnackBarCenter::announcementRequested);
        // Follows the QML parser-status order: classBegin, then the properties from the route,
        // then componentComplete.
        PaymentResultPageState page;
        page.classBegin();
        page.setSuccess(success);
        page.setProductType(type);
        page.setOrderNo(orderNo);
        page.setProductPrice(QStringLiteral("68"));
        page.setProductTitle(QStringLiteral("商品"));
        page.setMessage(QStringLiteral("说明"));
        QVERIFY(said.isEmpty());
        // Nothing is announced until componentComplete, so the announcement sees every property
        // already set.
        page.componentComplete(); // the page has its route's values and appears
        QCOMPARE(page.title(), title);
        QCOMPARE(page.typeLabel(), typeLabel);
        QCOMPARE(page.amountText(), QStringLiteral("¥68"));
        QCOMPARE(page.showOrderNo(), !orderNo.isEmpty());
        // A screen reader hears the outcome as the page appears, and reads each row as "label value".
        QCOMPARE(said.size(), 1);
        // The announcement is the title, a Chinese comma, then the message.
        QCOMPARE(said[0][0].toString(), title + QStringLiteral("，说明"));
        QStringList rows;
        for (const QVariant &row : page.rows())
            rows << row.toMap().value(QStringLiteral("reading")).toString();
        QStringList expected{QStringLiteral("商品：商品"), QStringLiteral("金额：¥68"), QStringLiteral("类型：") + typeLabel};
        // The order-number row appears only when an order number is present.
        if (!orderNo.isEmpty())
            expected << QStringLiteral("订单号：") + orderNo;
        QCOMPARE(rows, expected);
        // The records page replaces the result page rather than stacking on it.
        page.viewRechargeRecords();
        QCOMPARE(env.navigator.routes(), QStringList({"/", "RechargeRecords"}));
    }
};

// Creates the application object and runs every slot above, each _data slot before its test.
QTEST_MAIN(PaymentScreensTest)
#include "tst_payment_screens.moc"
