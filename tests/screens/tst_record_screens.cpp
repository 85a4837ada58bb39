/*
 * Checks the usage-record and recharge-record screens against a scripted test server that Fixture
 * sets up with a signed-in user. Each test queues replies in the order the screen will ask for
 * pages, then waits for the state's loading flags to clear. It then checks both the rows the paged
 * model exposes and the request targets the server recorded, including the page and filter query
 * parameters. The recharge tests also cover filter switching, a stale first-page reply arriving
 * after a filter change, and how one record is turned into its card look and screen-reader text.
 */
#include "RecordScreens.h"
#include "SnackBarCenter.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// Lets QTest::addColumn<Json> and QFETCH carry Json values, which the recharge look rows need.
Q_DECLARE_METATYPE(Json)

namespace {
const QString kGet = QStringLiteral("GET");

// A page of one record, for a model without a service behind it.
QCoro::Task<PageReply<RechargeRecord>> pageOf(RechargeRecord record)
{
    // hasNext is false, so the model treats this as the last page and shows no loading row after
    // the single item.
    co_return PageReply<RechargeRecord>{{std::move(record)}, false, 1, 0};
}
// The usage screen requests one of these two paths, chosen by its UsageType.
const QString kSms = QStringLiteral("/api/usage/sms");
const QString kVoice = QStringLiteral("/api/usage/voice");
const QString kRecharge = QStringLiteral("/api/iap/records");

// Builds one server page of count SMS entries whose ids are page*10+i+1, so page 2 with count 3
// gives ids 21 to 23 and ids never collide across pages of ten. total and hasNext pass straight
// through, letting a test control the count text and whether a loading row follows.
Json usagePage(int page, int count, bool hasNext, qint64 total)
{
    Json content = Json::array();
    for (int i = 0; i < count; ++i)
        content.push_back(Json{{"id", page * 10 + i + 1}, {"type", "SMS"}, {"amount", 1}, {"phone", "13800138000"}, {"status", "SENT"}});
    return Json{{"content", content}, {"page", page}, {"totalElements", total}, {"hasNext", hasNext}};
}

// page is always 0 and totalElements equals the number of entries, which fits the single-page
// recharge lists these tests use.
Json rechargePage(const Json &content, bool hasNext = false)
{
    return Json{{"content", content}, {"page", 0}, {"totalElements", content.size()}, {"hasNext", hasNext}};
}

// Signs a user in before each test so the screens' requests run as an authenticated session.
struct Fixture
{
    TestEnv env;
    Fixture() { env.signIn(makeUser(12, QStringLiteral("ann")), QStringLiteral("tok")); }
    // Returns the full targets (path plus query) of every request to path, in arrival order, so
    // tests can assert the exact page and filter parameters.
    QStringList targets(const QString &path) const
    {
        QStringList out;
        for (const RecordedRequest &r : env.server.requestsTo(path))
            out << r.target;
        return out;
    }
};

// Counts only ItemRow rows. rowCount alone would also count the loading-more row shown while
// further pages exist.
int itemRows(const PagedListModel &m)
{
    int n = 0;
    for (int r = 0; r < m.rowCount(); ++r)
        n += m.kindAt(r) == PagedListModel::ItemRow;
    return n;
}
} // namespace

class RecordScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void usagePaging_data()
    {
        // An int stands for the usage type because the data table needs a plain column type.
        QTest::addColumn<int>("type"); // 0 sms, 1 voice
        QTest::newRow("sms") << 0;
        QTest::newRow("voice") << 1;
    }
    void usagePaging()
    {
        QFETCH(int, type);
        Fixture f;
        const QString path = type == 0 ? kSms : kVoice;
        // Three pages of 10, 10 and 3 items make the 23 the count text reports.
        f.env.server.enqueue(kGet, path, ScriptedReply::json(200, usagePage(0, 10, true, 23)));
        f.env.server.enqueue(kGet, path, ScriptedReply::json(200, usagePage(1, 10, true, 23)));
        f.env.server.enqueue(kGet, path, ScriptedReply::json(200, usagePage(2, 3, false, 23)));
        UsageRecordsScreenState state(type == 0 ? UsageType::sms : UsageType::voice);
        QAbstractItemModelTester tester(state.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(state.loading());
        QVERIFY(waitFor([&] { return !state.loading(); }));
        QCOMPARE(state.countText(), QStringLiteral("共 23 条记录"));
        // After the first page the model holds 10 items plus 1 loading row, giving 11.
        QCOMPARE(state.model()->rowCount(), 11); // ten cards and the loading row while more exist
        QCOMPARE(state.model()->kindAt(10), PagedListModel::LoadingMoreRow);
        // With 500 scrolled of 800, the view is 300 from the end; the 600 case below is 200 from
        // the end and starts a load.
        state.onScroll(500, 800); // 300 from the end: nothing yet
        QVERIFY(!state.loadingMore());
        state.onScroll(600, 800); // within 200
        QVERIFY(state.loadingMore());
        QVERIFY(waitFor([&] { return !state.loadingMore(); }));
        // Scrolling to the very end fetches the third and last page.
        state.onScroll(1600, 1600);
        QVERIFY(waitFor([&] { return !state.loadingMore(); }));
        QCOMPARE(itemRows(*state.model()), 23);
        QCOMPARE(state.model()->rowCount(), 23); // no loading row once the end is reached
        // A scroll after the last page must send nothing. The short wait gives a stray request
        // time to reach the server before the target list is compared.
        state.onScroll(2000, 2000);
        QTest::qWait(50);
        QCOMPARE(f.targets(path), (QStringList{path + "?page=0&size=10", path + "?page=1&size=10", path + "?page=2&size=10"}));
        QCOMPARE(state.title(), type == 0 ? QStringLiteral("短信记录") : QStringLiteral("电话记录"));
    }

    // A failed later page keeps the records already shown. The failure goes to the snack bar in
    // red, and the next loadMore asks for the same page number again.
    void furtherPageFailureKeepsRecords()
    {
        Fixture f;
        f.env.server.enqueue(kGet, kSms, ScriptedReply::json(200, usagePage(0, 10, true, 12)));
        f.env.server.enqueue(kGet, kSms, ScriptedReply::json(500, Json{{"message", "服务器繁忙"}}));
        f.env.server.enqueue(kGet, kSms, ScriptedReply::json(200, usagePage(1, 2, false, 12)));
        UsageRecordsScreenState state(UsageType::sms);
        QVERIFY(waitFor([&] { return !state.loading(); }));
        QSignalSpy snacks(&SnackBarCenter::instance(), &SnackBarCenter::requested);
        state.loadMore();
        QVERIFY(waitFor([&] { return !state.loadingMore(); }));
        QCOMPARE(snacks.size(), 1);
        // The snack text nests the load-more prefix around the fetch error, which itself wraps the
        // server's message.
        QCOMPARE(snacks.first().at(0).toString(), QStringLiteral("加载更多失败: 获取短信记录失败: 服务器繁忙"));
        QCOMPARE(snacks.first().at(1).value<QColor>(), QColor::fromRgba(SnackBarCenter::kRed));
        QCOMPARE(itemRows(*state.model()), 10);
        state.loadMore(); // the same page again
        QVERIFY(waitFor([&] { return !state.loadingMore(); }));
        QCOMPARE(itemRows(*state.model()), 12);
        // Skips the first-page request. The failed and the retried second page both ask for
        // page=1, so the page counter did not advance on failure.
        QCOMPARE(f.targets(kSms).mid(1), (QStringList{kSms + "?page=1&size=10", kSms + "?page=1&size=10"}));
    }

    // A first-page failure is shown through errorMessage rather than the snack bar. Calling
    // loadRecords again clears the message, and an empty reply leaves the screen empty.
    void firstPageFailureAndRetry()
    {
        Fixture f;
        f.env.server.enqueue(kGet, kRecharge, ScriptedReply::json(500, Json{{"message", "数据库异常"}}));
        f.env.server.enqueue(kGet, kRecharge, ScriptedReply::json(200, rechargePage(Json::array())));
        RechargeRecordsScreenState state;
        // The first load is started by componentComplete here, as it would be once QML has created
        // the item.
        state.componentComplete();
        QVERIFY(waitFor([&] { return !state.loading(); }));
        QCOMPARE(state.errorMessage(), QStringLiteral("获取充值记录失败: 数据库异常"));
        state.loadRecords(); // "重试"
        QVERIFY(state.loading());
        QVERIFY(waitFor([&] { return !state.loading(); }));
        QCOMPARE(state.errorMessage(), QString());
        QVERIFY(state.empty());
    }

    // Every request gets an empty page from a handler. Choosing the filter already active sends
    // nothing, so the two repeated choices add no targets. Four distinct choices give four
    // requests, each with the type parameter only when a filter is set.
    void filters()
    {
        Fixture f;
        f.env.server.on(kGet, kRecharge, [](const RecordedRequest &) { return ScriptedReply::json(200, rechargePage(Json::array())); });
        RechargeRecordsScreenState state;
        state.componentComplete();
        QVERIFY(waitFor([&] { return !state.loading(); }));
        state.switchFilter(QString()); // the current one: nothing
        state.switchFilter(QStringLiteral("VIP"));
        QVERIFY(state.loading());
        QVERIFY(waitFor([&] { return !state.loading(); }));
        state.switchFilter(QStringLiteral("VIP"));
        state.switchFilter(QStringLiteral("SMS"));
        QVERIFY(waitFor([&] { return !state.loading(); }));
        state.switchFilter(QString());
        QVERIFY(waitFor([&] { return !state.loading(); }));
        QCOMPARE(f.targets(kRecharge), (QStringList{kRecharge + "?page=0&size=10", kRecharge + "?page=0&size=10&type=VIP",
                                                   kRecharge + "?page=0&size=10&type=SMS", kRecharge + "?page=0&size=10"}));
        QCOMPARE(state.filterKey(), QString());
    }

    // A reply for a filter the user has since left is not shown.
    void replyOfAnEarlierFilterIsDropped()
    {
        Fixture f;
        LogCapture log;
        ScriptedReply late = ScriptedReply::json(200, rechargePage(Json::array({Json{{"type", "SMS"}, {"amount", 5}}})));
        // A held reply waits until release, so the unfiltered first page can be answered after the
        // VIP one.
        late.held = true;
        f.env.server.enqueue(kGet, kRecharge, late);
        f.env.server.enqueue(kGet, kRecharge, ScriptedReply::json(200, rechargePage(Json::array({Json{{"type", "VIP"}}}))));
        RechargeRecordsScreenState state;
        state.componentComplete();
        state.switchFilter(QStringLiteral("VIP"));
        QVERIFY(waitFor([&] { return !state.loading(); }));
        // Waits until the server has actually received the unfiltered request and is holding it,
        // so release has something to let go.
        QVERIFY(waitFor([&] { return f.env.server.heldCount(kGet, kRecharge) == 1; }));
        QVERIFY(f.env.server.release(kGet, kRecharge)); // the first filter's answer comes last
        QVERIFY(waitForNetworkIdle());
        // The late reply is logged as dropped and must not replace the VIP records.
        QVERIFY(log.contains(QStringLiteral("丢弃过期的首页回复")));
        QCOMPARE(itemRows(*state.model()), 1);
        QCOMPARE(state.records().items().front().type, QStringLiteral("VIP"));
    }

    void rechargeLook_data()
    {
        // Column order: title, icon, right-hand text, source tag, sandbox flag, date, then the
        // full screen-reader text.
        QTest::addColumn<Json>("record");
        QTest::addColumn<QStringList>("look"); // title, icon, right text, source tag, sandbox, date, and as a screen reader reads it
        // The lower-case type still maps to VIP. With an expiry date the right text is that date,
        // and the purchase date is cut to minutes.
        QTest::newRow("VIP with expiry") << Json{{"type", "vip"}, {"channel", "ALIPAY"}, {"expiresDate", "2026-01-31T23:59:59"},
                                                 {"purchaseDate", "2025-03-07T09:05:00"}}
                                         << QStringList{"VIP会员", "workspace_premium", "2026-01-31", "支付宝", "", "2025-03-07 09:05",
                                                        "VIP会员，支付宝，2025-03-07 09:05，2026-01-31"};
        // Without an expiry the right text falls back to a fixed label. The REFERRAL environment
        // gives the source tag, and createdAt supplies the date.
        QTest::newRow("VIP without expiry") << Json{{"type", "VIP"}, {"environment", "REFERRAL"}, {"createdAt", "2025-12-01T08:00:00"}}
                                            << QStringList{"VIP会员", "workspace_premium", "会员充值", "邀请赠送", "", "2025-12-01 08:00",
                                                           "VIP会员，邀请赠送，2025-12-01 08:00，会员充值"};
        // A lower-case channel still maps to its payment name. With no date given, the date is
        // empty and is left out of the reading.
        QTest::newRow("SMS by WeChat") << Json{{"type", "SMS"}, {"amount", 100}, {"channel", "wxpay_app"}}
                                       << QStringList{"短信充值", "sms", "+100 条", "微信支付", "", "", "短信充值，微信支付，+100 条"};
        // Any type other than VIP or SMS is shown as a call credit in minutes. With no channel the
        // source is App Store, and the Sandbox environment sets the flag, which is read aloud as
        // its own part.
        QTest::newRow("other kind is a call credit") << Json{{"type", "MINUTES"}, {"amount", 30}, {"environment", "Sandbox"}}
                                                     << QStringList{"电话充值", "phone", "+30 分钟", "App Store", "sandbox", "",
                                                                    "电话充值，App Store，沙盒，+30 分钟"};
    }
    void rechargeLook()
    {
        QFETCH(Json, record);
        QFETCH(QStringList, look);
        // lookOf gives the visual fields directly. The reading text is taken from a real model
        // row, so both paths are compared against one record.
        const auto l = RechargeRecordModel::lookOf(RechargeRecord::fromJson(record));
        RechargeRecordModel model;
        // The fetch ignores the page number and always answers with the one record.
        model.setFetch([r = RechargeRecord::fromJson(record)](int) { return pageOf(r); });
        model.reload();
        QVERIFY(waitFor([&] { return model.rowCount() > 0; }));
        const QString reading = model.data(model.index(0), RechargeRecordModel::ReadingRole).toString();
        QCOMPARE((QStringList{l.title, l.icon, l.amountText, l.sourceTag, l.sandbox ? QStringLiteral("sandbox") : QString(), l.dateText, reading}),
                 look);
    }

    // Three voice records cover the row roles: missing fields, phone masking, status texts and
    // icons.
    void usageRows()
    {
        Fixture f;
        f.env.server.enqueue(kGet, kVoice, ScriptedReply::json(200, Json{{"content", Json::array({
            Json{{"type", "VOICE"}, {"amount", 2}, {"phone", "13912345678"}, {"status", "SUBMITTED"}, {"createdAt", "2026-03-01T08:05:00"}},
            Json{{"type", "VOICE"}, {"amount", 1}, {"phone", "021-5555"}, {"status", "FAILED"}, {"errorMessage", "无人接听"},
                 {"eventTitle", "妈妈生日"}},
            Json{{"type", "VOICE"}, {"status", "SENT"}}})}, {"totalElements", 3}}));
        UsageRecordsScreenState state(UsageType::voice);
        QVERIFY(waitFor([&] { return !state.loading(); }));
        const PagedListModel &m = *state.model();
        auto at = [&](int row, int role) { return m.data(m.index(row), role); };
        // With no eventTitle the row shows a fallback title.
        QCOMPARE(at(0, UsageRecordModel::EventTitleRole).toString(), QStringLiteral("未知事件"));
        // An 11-digit number keeps its first three and last four digits, and the middle four are
        // masked.
        QCOMPARE(at(0, UsageRecordModel::PhoneRole).toString(), QStringLiteral("139****5678"));
        // Usage is shown as a deduction, so amount 2 reads as -2.
        QCOMPARE(at(0, UsageRecordModel::AmountTextRole).toString(), QStringLiteral("-2"));
        QCOMPARE(at(0, UsageRecordModel::TimeRole).toString(), QStringLiteral("2026-03-01 08:05"));
        // SUBMITTED maps to the in-progress text with an hourglass icon.
        QCOMPARE(at(0, UsageRecordModel::StatusTextRole).toString(), QStringLiteral("发送中"));
        QCOMPARE(at(0, UsageRecordModel::StatusMessageIconRole).toString(), QStringLiteral("hourglass_empty"));
        QCOMPARE(at(1, UsageRecordModel::EventTitleRole).toString(), QStringLiteral("妈妈生日"));
        // A FAILED row shows the server's errorMessage, with a warning icon.
        QCOMPARE(at(1, UsageRecordModel::StatusMessageRole).toString(), QStringLiteral("无人接听"));
        QCOMPARE(at(1, UsageRecordModel::StatusMessageIconRole).toString(), QStringLiteral("warning_amber"));
        // A number that is not 11 digits is shown unmasked.
        QCOMPARE(at(1, UsageRecordModel::PhoneRole).toString(), QStringLiteral("021-5555"));
        // SENT with no errorMessage gives an empty status message.
        QCOMPARE(at(2, UsageRecordModel::StatusMessageRole).toString(), QString());
        QCOMPARE(at(2, UsageRecordModel::TypeIconRole).toString(), QStringLiteral("phone"));
        // A screen reader reads a card whole; a line the card leaves out is not said.
        QCOMPARE(at(1, UsageRecordModel::ReadingRole).toString(), QStringLiteral("妈妈生日，失败，021-5555，扣费 -1，无人接听"));
        // The reply has no hasNext key, so it counts as the last page and no loading row is added.
        QCOMPARE(m.rowCount(), 3); // no "hasNext": no loading row
    }
};

QTEST_MAIN(RecordScreensTest)
#include "tst_record_screens.moc"
