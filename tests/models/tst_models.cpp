/*
 * Tests the JSON readers and writers of Event and the history records. It checks which inputs
 * throw Error, what defaults and derived values a read fills in, the key order toJson writes, and
 * the texts, icons and colours records give the screens. Before each test, init sets a ManualClock
 * to 2026-03-10 10:00 local time and installs it as Clock's instance, and cleanup removes it, so
 * elapsed days and today's year are fixed for every test.
 */
#include "Error.h"
#include "Event.h"
#include "Records.h"
#include "TestSupport.h"

#include <QTest>

namespace {
// Returns keys in the order items() yields them; the key-order tests depend on that order.
QStringList keysOf(const Json &j)
{
    QStringList keys;
    for (const auto &item : j.items())
        keys << qs(item.key());
    return keys;
}
} // namespace

class ModelsTest : public QObject
{
    Q_OBJECT

    ManualClock clock;

private slots:
    void init()
    {
        clock.set(DateTime::local(2026, 3, 10, 10, 0, 0));
        Clock::setInstance(&clock);
    }
    // Uninstalls the member clock so it is not left as Clock's instance after the test.
    void cleanup() { Clock::setInstance(nullptr); }

    void parseFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("json");
        // Readers type-check strictly: text for a number, a missing id, 7.0 where an integer is
        // expected, an impossible date such as 02-30, or an object for a list all throw.
        QTest::newRow("event id as text") << "event" << R"({"id":"1"})";
        QTest::newRow("event without id") << "event" << R"({"title":"x"})";
        QTest::newRow("event 7.0 for an integer") << "event" << R"({"id":1,"category":7.0})";
        QTest::newRow("event malformed date") << "event" << R"({"id":1,"createdAt":"2026-02-30T00:00:00"})";
        QTest::newRow("event number for text") << "event" << R"({"id":1,"title":5})";
        QTest::newRow("event configs not a list") << "event" << R"({"id":1,"reminderConfigs":{}})";
        QTest::newRow("config days as text") << "event" << R"({"id":1,"reminderConfigs":[{"reminderDays":"1"}]})";
        QTest::newRow("usage amount 1.5") << "usage" << R"({"amount":1.5})";
        QTest::newRow("usage malformed date") << "usage" << R"({"createdAt":"today"})";
        // A field no other test uses is still type-checked; the number 12 here is refused.
        QTest::newRow("recharge unused field mistyped") << "recharge" << R"({"productId":12})";
        QTest::newRow("reminder days as text") << "reminder" << R"({"reminderDays":"3"})";
        QTest::newRow("reminder id as text") << "reminder" << R"({"id":"3"})";
    }
    void parseFailures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, json);
        const Json j = parseJson(json);
        // Any kind other than event, usage or recharge goes to ReminderRecord.
        if (kind == QLatin1String("event"))
            QVERIFY_THROWS_EXCEPTION(Error, Event::fromJson(j));
        else if (kind == QLatin1String("usage"))
            QVERIFY_THROWS_EXCEPTION(Error, UsageRecord::fromJson(j));
        else if (kind == QLatin1String("recharge"))
            QVERIFY_THROWS_EXCEPTION(Error, RechargeRecord::fromJson(j));
        else
            QVERIFY_THROWS_EXCEPTION(Error, ReminderRecord::fromJson(j));
    }

    void eventDefaultsAndComputedValues_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<qint64>("elapsed");
        // Elapsed days count from the clock's 2026-03-10: 2026-02-28 gives 10.
        QTest::newRow("full solar date") << R"({"id":1,"solarYear":2026,"solarMonth":2,"solarDay":28})" << QDate(2026, 2, 28) << qint64(10);
        // Without a solar year the date becomes January 1 of the clock's year, not May 1: 31 + 28
        // + 9 = 68 days.
        QTest::newRow("no solar year") << R"({"id":1,"solarMonth":5,"solarDay":1})" << QDate(2026, 1, 1) << qint64(68);
        QTest::newRow("lunar only") << R"({"id":1,"lunarYear":1990,"lunarMonth":1,"lunarDay":1})" << QDate(2026, 1, 1) << qint64(68);
        // A future date gives 0 elapsed days, not a negative count.
        QTest::newRow("future date") << R"({"id":1,"solarYear":2027,"solarMonth":1,"solarDay":1})" << QDate(2027, 1, 1) << qint64(0);
        // 2025 February has 28 days, so day 31 carries to 2025-03-03, which is 365 + 7 = 372 days
        // before the clock.
        QTest::newRow("day beyond the month carries") << R"({"id":1,"solarYear":2025,"solarMonth":2,"solarDay":31})" << QDate(2025, 3, 3) << qint64(372);
    }
    void eventDefaultsAndComputedValues()
    {
        QFETCH(QString, json);
        QFETCH(QDate, date);
        QFETCH(qint64, elapsed);
        const Event e = Event::fromJson(parseJson(json));
        QCOMPARE(e.date, date);
        QCOMPARE(e.elapsedDays, elapsed);
        QCOMPARE(e.title, QString());
        // Absent lists stay nullopt, which is distinct from a present empty list (checked at the
        // end of the next test).
        QVERIFY(!e.reminderConfigs.has_value());
        QVERIFY(!e.customDataList.has_value());
    }

    void eventListsAndReminderTypes()
    {
        const Event e = Event::fromJson(parseJson(QStringLiteral(R"({"id":3,"reminderConfigs":[
            {"id":1,"type":"wechat","sendSms":1},{"type":"Wechat"},{"type":"SMS"},{}],
            "customDataList":[{"dataKey":"k","dataValue":"v","dataOrder":0,"dataType":"text"}],
            "nextReminderDate":"2026-03-12T09:00:00Z","category":2,"description":"d"})")));
        QCOMPARE(e.reminderConfigs->size(), size_t(4));
        QCOMPARE((*e.reminderConfigs)[0].type, ReminderType::wechat);
        // Type matching is exact: "Wechat", "SMS" and a missing type all read as app.
        QCOMPARE((*e.reminderConfigs)[1].type, ReminderType::app);
        QCOMPARE((*e.reminderConfigs)[2].type, ReminderType::app);
        QCOMPARE((*e.reminderConfigs)[3].type, ReminderType::app);
        QCOMPARE(e.customDataList->size(), size_t(1));
        // A trailing Z reads as a UTC time.
        QVERIFY(e.nextReminderDate->isUtc());
        QVERIFY(Event::fromJson(parseJson(QStringLiteral(R"({"id":3,"reminderConfigs":[]})"))).reminderConfigs->empty());
    }

    void eventToJsonKeysAndOrder()
    {
        const Event e = Event::fromJson(parseJson(QStringLiteral(
            R"({"id":3,"title":"t","category":2,"description":"d","lunarMonth":1,"lunarDay":1,"reminderConfigs":[{"id":1,"reminderDays":2,"type":"voice","sendSms":1}]})")));
        const Json j = e.toJson();
        // Only these 13 keys are written: category, description and customDataList are read but
        // not written back.
        QCOMPARE(keysOf(j), QStringList({"id", "title", "solarYear", "solarMonth", "solarDay", "lunarYear", "lunarMonth",
                                         "lunarDay", "repeatType", "repeatInterval", "status", "userId", "reminderConfigs"}));
        // Each rule is written with six keys, eventId null and missing values null; sendSms is not
        // written.
        QCOMPARE(qs(j["reminderConfigs"].dump()),
                 QStringLiteral(R"([{"id":1,"eventId":null,"reminderDays":2,"reminderTime":null,"reminderOrder":null,"type":"voice"}])"));
        QVERIFY(Event::fromJson(parseJson(QStringLiteral(R"({"id":1})"))).toJson()["reminderConfigs"].is_null());
    }

    void categoryNames()
    {
        QCOMPARE(getCategoryName(6), QStringLiteral("社交/家庭"));
        QCOMPARE(getCategoryName(9), QStringLiteral("未分类"));
        QCOMPARE(getCategoryName(std::nullopt), QStringLiteral("未分类"));
    }

    void reminderRecordValues_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<quint32>("statusColor");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<quint32>("typeColor");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("days");
        // The fractional id 7.9 is accepted. SENT gives 成功 and green, and the date-time is cut to
        // minutes; 3 days gives 提前3天. Colours are 0xAARRGGBB with full alpha.
        QTest::newRow("sent sms, full date-time") << R"({"id":7.9,"status":"SENT","reminderType":"sms","reminderDate":"2026-03-09T08:30:15","reminderDays":3})"
                                                  << "成功" << quint32(0xFF4CD964) << "sms" << quint32(0xFF4CD964) << "2026-03-09 08:30" << "提前3天";
        // Here "VOICE" in capitals matches, unlike event rule types. A date without a time is
        // shown as given, and 0 days gives 当天.
        QTest::newRow("submitted voice, date alone") << R"({"status":"SUBMITTED","reminderType":"VOICE","reminderDate":"2026-03-09","reminderDays":0})"
                                                     << "发送中" << quint32(0xFFFF9500) << "phone" << quint32(0xFF5AC8FA) << "2026-03-09" << "当天";
        // Without a date the text is empty, and missing days also give 当天.
        QTest::newRow("failed wechat") << R"({"status":"FAILED","reminderType":"wechat"})"
                                       << "失败" << quint32(0xFFFF3B30) << "chat" << quint32(0xFF1AAD19) << "" << "当天";
        // A missing status reads like FAILED, and an unknown channel gets the notifications icon
        // and grey.
        QTest::newRow("unknown channel") << R"({"reminderType":"pager"})"
                                         << "失败" << quint32(0xFFFF3B30) << "notifications" << quint32(0xFF999999) << "" << "当天";
    }
    void reminderRecordValues()
    {
        QFETCH(QString, json);
        QFETCH(QString, statusText);
        QFETCH(quint32, statusColor);
        QFETCH(QString, icon);
        QFETCH(quint32, typeColor);
        QFETCH(QString, date);
        QFETCH(QString, days);
        const ReminderRecord r = ReminderRecord::fromJson(parseJson(json));
        QCOMPARE(r.statusText(), statusText);
        QCOMPARE(r.statusColor(), statusColor);
        QCOMPARE(r.typeIcon(), icon);
        QCOMPARE(r.typeColor(), typeColor);
        QCOMPARE(r.formattedReminderDate(), date);
        QCOMPARE(r.reminderDaysText(), days);
    }

    void reminderRecordIdsDropTheirFraction()
    {
        const ReminderRecord r = ReminderRecord::fromJson(parseJson(QStringLiteral(R"({"id":7.9,"eventId":3,"reminderConfigId":2.2})")));
        // Fractions are cut toward zero, not rounded: 7.9 becomes 7 and 2.2 becomes 2.
        QCOMPARE(r.id, qint64(7));
        QCOMPARE(r.reminderConfigId, std::optional<qint64>(2));
        // toJson writes 19 keys, starting with id and ending with updatedAt.
        QCOMPARE(keysOf(r.toJson()).size(), 19);
        QCOMPARE(keysOf(r.toJson()).first(), QStringLiteral("id"));
        QCOMPARE(keysOf(r.toJson()).last(), QStringLiteral("updatedAt"));
    }

    void usageRecordValues_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("time");
        // Exactly 11 characters are masked as the first three, four stars and the last four; SENT
        // has no message.
        QTest::newRow("11 digits, sent") << R"({"phone":"13812345678","status":"SENT","createdAt":"2026-03-05T08:07:00"})" << "138****5678" << "成功" << "" << "2026-03-05 08:07";
        // A 12-digit number is shown unmasked, and SUBMITTED gets a fixed waiting message.
        QTest::newRow("12 digits, submitted") << R"({"phone":"138123456789","status":"SUBMITTED"})" << "138123456789" << "发送中" << "已提交运营商，等待送达回执" << "";
        QTest::newRow("failed with message") << R"({"phone":"1","status":"FAILED","errorMessage":"余额不足"})" << "1" << "失败" << "余额不足" << "";
        // SUCCESS also reads as 成功 and hides errorMessage; a missing phone gives an empty text.
        QTest::newRow("success code") << R"({"status":"SUCCESS","errorMessage":"ignored"})" << "" << "成功" << "" << "";
    }
    void usageRecordValues()
    {
        QFETCH(QString, json);
        QFETCH(QString, phone);
        QFETCH(QString, statusText);
        QFETCH(QString, message);
        QFETCH(QString, time);
        const UsageRecord r = UsageRecord::fromJson(parseJson(json));
        QCOMPARE(r.formattedPhone(), phone);
        QCOMPARE(r.statusText(), statusText);
        // nullopt and an empty message compare the same here.
        QCOMPARE(r.statusMessage().value_or(QString()), message);
        QCOMPARE(r.formattedTime(), time);
    }

    void usageToJsonKeyOrder()
    {
        const UsageRecord r = UsageRecord::fromJson(parseJson(QStringLiteral(R"({"id":1,"createdAt":"2026-03-05T08:07:00"})")));
        const Json j = r.toJson();
        QCOMPARE(keysOf(j), QStringList({"id", "userId", "type", "amount", "balanceBefore", "balanceAfter", "phone", "eventId",
                                         "reminderRecordId", "eventTitle", "status", "errorMessage", "createdAt"}));
        // createdAt is written with milliseconds and no zone suffix.
        QCOMPARE(qs(j["createdAt"].get<std::string>()), QStringLiteral("2026-03-05T08:07:00.000"));
    }

    void wechatTokens_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<bool>("wechat");
        QTest::newRow("WECHAT") << "WECHAT" << true;
        QTest::newRow("wxpay lower") << "wxpay" << true;
        QTest::newRow("WXPAY_APP") << "WXPAY_APP" << true;
        QTest::newRow("wechat_mini") << "wechat_mini" << true;
        QTest::newRow("WX_PAY") << "WX_PAY" << true;
        // WX_PAY matches but WX_PAY_APP does not, while WXPAY_APP does; only these listed cases
        // are fixed.
        QTest::newRow("WX_PAY_APP") << "WX_PAY_APP" << false;
        QTest::newRow("ALIPAY") << "ALIPAY" << false;
    }
    void wechatTokens()
    {
        QFETCH(QString, channel);
        QFETCH(bool, wechat);
        QCOMPARE(RechargeRecord::isWechatToken(channel), wechat);
    }

    void rechargeRecordAndPages()
    {
        const RechargeRecord r = RechargeRecord::fromJson(parseJson(QStringLiteral(
            R"({"type":"vip","environment":"REFERRAL","channel":"alipay","purchaseDate":"2026-01-01T00:00:00Z"})")));
        // The type is upper-cased on reading.
        QCOMPARE(r.type, QStringLiteral("VIP"));
        // The REFERRAL environment makes the record a gift, while lowercase "alipay" does not
        // count as Alipay.
        QVERIFY(r.isVip() && r.isGift() && !r.isAlipay() && !r.isWechat());
        const RechargeResponse page = RechargeResponse::fromJson(parseJson(QStringLiteral(R"({"page":2})")));
        QVERIFY(page.content.empty());
        // A page read from {"page":2} keeps page 2 and gets empty content, totalPages 1 and size
        // 10.
        QCOMPARE(page.totalPages, qint64(1));
        QCOMPARE(page.size, qint64(10));
        QCOMPARE(page.page, qint64(2));
        const UsageResponse usage = UsageResponse::fromJson(parseJson(QStringLiteral(R"({"content":[{"id":1},{"id":2}],"hasNext":true})")));
        QCOMPARE(usage.content.size(), size_t(2));
        QVERIFY(usage.hasNext);
        // The usage type text carries the enum's qualified name.
        QCOMPARE(usageTypeText(UsageType::voice), QStringLiteral("UsageType.voice"));
    }
};

QTEST_GUILESS_MAIN(ModelsTest)
#include "tst_models.moc"
