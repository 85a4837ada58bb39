/*
 * Tests EventDraft in both directions. Stored event JSON is read into a draft against a fixed
 * today, and drafts are turned into create and update bodies that are compared as exact JSON text,
 * so key order and spelling matter. head, kNoLunar and kNoSolar build the prefix that bodies
 * share, and each data row adds only the part that differs. The rows pin down which stored fields
 * make an event solar, how repeat types and intervals map, how reminder channels become send
 * flags, and which custom pairs are sent and how they are numbered.
 */
#include "Event.h"
#include "EventDraft.h"
#include "TestSupport.h"

#include <QTest>

// The create and update bodies and the reading of a stored event, without a
// form around them.
namespace {
// Fills date parts a stored event lacks: the "one solar field" row gets month 3 and day 10 from
// here, and a lunar event without a year gets 2026.
const QDate kToday(2026, 3, 10);

// Runs both readers in turn, Event::fromJson and then EventDraft::fromEvent, so a row exercises
// both; a parse failure throws out of the test.
EventDraft stored(const QString &json) { return EventDraft::fromEvent(Event::fromJson(parseJson(json)), kToday); }

// The body's keys up to "repeatType" for a draft of the given date fields.
QString head(const char *title, const char *dateFields, const char *description = "null", int category = 1)
{
    // The first arg fills %1 and %2 with title and description, then %3 takes the category and %4
    // the date fields. The title goes between quotes as given, while the description is inserted
    // raw, so callers pass a JSON literal such as null or a quoted, escaped string. The trailing
    // comma lets the next key follow directly.
    return QStringLiteral(R"({"title":"%1","description":%2,"category":%3,%4,)")
        .arg(QString::fromUtf8(title), QString::fromUtf8(description))
        .arg(category)
        .arg(QString::fromUtf8(dateFields));
}
// Every body carries both date triples, with the unused one all null. Solar keys come before lunar
// ones, so this follows the solar fields and the row supplies the comma before "repeatType".
const char *kNoLunar = R"("lunarYear":null,"lunarMonth":null,"lunarDay":null)";
// Passed as head's date fields, so the prefix's own comma separates it from the lunar keys that
// follow.
const char *kNoSolar = R"("solarYear":null,"solarMonth":null,"solarDay":null)";
} // namespace

// Lets EventDraft serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(EventDraft)

class EventDraftTest : public QObject
{
    Q_OBJECT

private slots:
    // A stored event read and sent back untouched.
    void updateBodyOfStoredEvent_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("expected");
        // Update bodies end with deleteOldCustomFields true, which create bodies (noRules below)
        // lack; userId 12 comes from updateBody's argument.
        const QString end = QStringLiteral(R"("status":"ACTIVE","userId":12,"reminderConfigs":[],"customDataList":[],"deleteOldCustomFields":true})");
        // Rows stored with month 1, day 1 and no year keep solarYear null.
        const QString solar1Jan = head("t", R"("solarYear":null,"solarMonth":1,"solarDay":1)") + kNoLunar;

        // Traced: the empty description becomes null, and rule ids are dropped. The app rule with
        // sendSms 0 still goes out with sendSms 1, and rules without a time or order get 09:00 and
        // 1. The pair with an empty value is dropped while the whitespace pair is kept. dataOrder
        // is renumbered 0, 1 regardless of the stored 3, and each pair gains isNew true and a
        // default dataType text.
        QTest::newRow("lunar, rules and custom information")
            << R"({"id":7,"title":"妈妈的生日","description":"","category":6,"lunarYear":1965,"lunarMonth":8,"lunarDay":15,
                  "repeatType":"YEARLY","repeatInterval":0,
                  "reminderConfigs":[{"id":17,"reminderDays":3,"reminderTime":"20:30","reminderOrder":1,"type":"sms","sendSms":1,"sendVoice":1},
                                     {"reminderDays":0,"type":"app","sendSms":0},{"type":"wechat"}],
                  "customDataList":[{"dataKey":"礼物","dataValue":"围巾","dataOrder":3,"dataType":"text"},{"dataKey":"地点","dataValue":""},
                                    {"dataKey":" ","dataValue":" "}]})"
            << head("妈妈的生日", kNoSolar, "null", 6)
                   + R"("lunarYear":1965,"lunarMonth":8,"lunarDay":15,"repeatType":"YEARLY","repeatInterval":0,"status":"ACTIVE","userId":12,"reminderConfigs":[)"
                     R"({"reminderDays":3,"reminderTime":"20:30","reminderOrder":1,"sendEmail":0,"sendSms":1,"sendVoice":1,"sendWechat":0,"sendAppPush":0},)"
                     R"({"reminderDays":0,"reminderTime":"09:00","reminderOrder":1,"sendEmail":0,"sendSms":1,"sendVoice":0,"sendWechat":0,"sendAppPush":0},)"
                     R"({"reminderDays":0,"reminderTime":"09:00","reminderOrder":1,"sendEmail":0,"sendSms":0,"sendVoice":0,"sendWechat":1,"sendAppPush":0}],)"
                     R"("customDataList":[{"dataKey":"礼物","dataValue":"围巾","dataOrder":0,"dataType":"text","isNew":true},)"
                     R"({"dataKey":" ","dataValue":" ","dataOrder":1,"dataType":"text","isNew":true}],"deleteOldCustomFields":true})";
        // Stored days that are no Gregorian date come back exactly.
        QTest::newRow("lunar 2-30")
            << R"({"id":1,"title":"t","lunarYear":2025,"lunarMonth":2,"lunarDay":30,"repeatType":"NONE"})"
            << head("t", kNoSolar) + R"("lunarYear":2025,"lunarMonth":2,"lunarDay":30,"repeatType":"NONE","repeatInterval":0,)" + end;
        // A stored 2-29 with no year stays 2-29 with solarYear null rather than being moved to a
        // valid day.
        QTest::newRow("29 February without a year")
            << R"({"id":1,"title":"t","solarMonth":2,"solarDay":29,"repeatType":"YEARLY"})"
            << head("t", R"("solarYear":null,"solarMonth":2,"solarDay":29)") + kNoLunar + R"(,"repeatType":"YEARLY","repeatInterval":0,)" + end;
        // solarYear 2020 alone makes the event solar and the lunar fields are dropped. Month and
        // day come from kToday, and a missing repeat type becomes NONE with interval 0.
        QTest::newRow("one solar field makes it solar; the rest is today's")
            << R"({"id":1,"title":"t","solarYear":2020,"lunarMonth":4,"lunarDay":1})"
            << head("t", R"("solarYear":2020,"solarMonth":3,"solarDay":10)") + kNoLunar + R"(,"repeatType":"NONE","repeatInterval":0,)" + end;
        QTest::newRow("every 2 weeks") << R"({"id":1,"title":"t","solarMonth":1,"solarDay":1,"repeatType":"WEEKLY","repeatInterval":2})"
                                       << solar1Jan + R"(,"repeatType":"WEEKLY","repeatInterval":2,)" + end;
        // An interval is sent as stored even when the type is NONE.
        QTest::newRow("none keeps its interval") << R"({"id":1,"title":"t","solarMonth":1,"solarDay":1,"repeatType":"NONE","repeatInterval":5})"
                                                 << solar1Jan + R"(,"repeatType":"NONE","repeatInterval":5,)" + end;
        // CUSTOM is sent as DAILY, and a missing interval as 0.
        QTest::newRow("custom goes as daily") << R"({"id":1,"title":"t","solarMonth":1,"solarDay":1,"repeatType":"CUSTOM"})"
                                              << solar1Jan + R"(,"repeatType":"DAILY","repeatInterval":0,)" + end;
        // A stored interval without a type is sent as DAILY with that interval.
        QTest::newRow("an interval without a type") << R"({"id":1,"title":"t","solarMonth":1,"solarDay":1,"repeatInterval":3})"
                                                    << solar1Jan + R"(,"repeatType":"DAILY","repeatInterval":3,)" + end;
        // Custom information kept by the service as a number or an object goes back as it came.
        QTest::newRow("custom information that is not text")
            << R"({"id":1,"title":"t","solarMonth":1,"solarDay":1,"customDataList":[{"dataKey":"年龄","dataValue":42,"dataType":"number"},
                  {"dataKey":7,"dataValue":{"城市":"杭州"}},{"dataKey":null,"dataValue":"x"}]})"
            << solar1Jan + R"(,"repeatType":"NONE","repeatInterval":0,"status":"ACTIVE","userId":12,"reminderConfigs":[],"customDataList":[)"
                           R"({"dataKey":"年龄","dataValue":42,"dataOrder":0,"dataType":"number","isNew":true},)"
                           R"({"dataKey":7,"dataValue":{"城市":"杭州"},"dataOrder":1,"dataType":"text","isNew":true}],"deleteOldCustomFields":true})";
    }
    void updateBodyOfStoredEvent()
    {
        QFETCH(QString, event);
        QFETCH(QString, expected);
        QCOMPARE(jsonText(stored(event).updateBody(12)), expected);
    }

    // Drafts written field by field, as a new event is made.
    void createBodyFromFields_data()
    {
        QTest::addColumn<EventDraft>("draft");
        QTest::addColumn<QString>("expected");
        // Create bodies stop after customDataList, with no deleteOldCustomFields and no isNew on
        // pairs.
        const QString noRules = QStringLiteral(R"("status":"ACTIVE","userId":12,"reminderConfigs":[],"customDataList":[]})");
        const QString march10 = head("生日", R"("solarYear":2026,"solarMonth":3,"solarDay":10)") + kNoLunar;

        // EventDraft's own defaults give a solar draft with a year, repeat NONE and interval 1.
        QTest::newRow("defaults") << EventDraft{.title = QStringLiteral("生日"), .date = {2026, 3, 10}}
                                  << march10 + R"(,"repeatType":"NONE","repeatInterval":1,)" + noRules;
        // With hasYear false, solarYear is null and only the month and day of 1990-05-17 are sent.
        QTest::newRow("yearly, no year")
            << EventDraft{.title = QStringLiteral("生日"), .date = {1990, 5, 17}, .hasYear = false, .repeatType = QStringLiteral("YEARLY"), .repeatInterval = 0}
            << head("生日", R"("solarYear":null,"solarMonth":5,"solarDay":17)") + kNoLunar + R"(,"repeatType":"YEARLY","repeatInterval":0,)" + noRules;
        QTest::newRow("lunar with a year, text kept as given")
            << EventDraft{.title = QStringLiteral(" 生日 "), .description = QStringLiteral("“引号” \\ /"), .category = 6,
                          .calendar = EventDraft::Calendar::Lunar, .date = {1965, 8, 15}}
            << head(" 生日 ", kNoSolar, "\"“引号” \\\\ /\"", 6) + R"("lunarYear":1965,"lunarMonth":8,"lunarDay":15,"repeatType":"NONE","repeatInterval":1,)" + noRules;
        // CUSTOM with unit MONTHS and interval 3 is sent as MONTHLY with 3.
        QTest::newRow("every 3 months")
            << EventDraft{.title = QStringLiteral("生日"), .date = {2026, 3, 10}, .repeatType = QStringLiteral("CUSTOM"), .repeatInterval = 3,
                          .repeatUnit = QStringLiteral("MONTHS")}
            << march10 + R"(,"repeatType":"MONTHLY","repeatInterval":3,)" + noRules;
        // Flags come out in the fixed order email, sms, voice, wechat, appPush whatever the
        // channel list order, and rule ids are not sent. The rule with no channels gets sendSms 1.
        QTest::newRow("rules: flags in wire order, no channel is sms")
            << EventDraft{.title = QStringLiteral("生日"), .date = {2026, 3, 10},
                          .reminderRules = {{1, 3, "20:30", 1, {"wechat", "email", "voice"}}, {2, 0, "08:05", 2, {}}}}
            << march10 + R"(,"repeatType":"NONE","repeatInterval":1,"status":"ACTIVE","userId":12,"reminderConfigs":[)"
                         R"({"reminderDays":3,"reminderTime":"20:30","reminderOrder":1,"sendEmail":1,"sendSms":0,"sendVoice":1,"sendWechat":1,"sendAppPush":0},)"
                         R"({"reminderDays":0,"reminderTime":"08:05","reminderOrder":2,"sendEmail":0,"sendSms":1,"sendVoice":0,"sendWechat":0,"sendAppPush":0}],)"
                         R"("customDataList":[]})";
        // Only pairs with both key and value are sent, numbered 0 and 1 whatever their given
        // orders 5 and 2. The fourth field also carries JSON with the number 42, yet the body
        // sends its text "43" as type text.
        QTest::newRow("custom information: whole pairs only, numbered among themselves")
            << EventDraft{.title = QStringLiteral("生日"), .date = {2026, 3, 10},
                          .customFields = {{1, "只有名", "", 0}, {2, "电话", "13800138000", 5}, {3, "", "只有值", 1}, {4, "年龄", "43", 2,
                                                                                                        Json{{"dataKey", "年龄"}, {"dataValue", 42}, {"dataType", "number"}}}}}
            << march10 + R"(,"repeatType":"NONE","repeatInterval":1,"status":"ACTIVE","userId":12,"reminderConfigs":[],"customDataList":[)"
                         R"({"dataKey":"电话","dataValue":"13800138000","dataOrder":0,"dataType":"text"},)"
                         R"({"dataKey":"年龄","dataValue":"43","dataOrder":1,"dataType":"text"}]})";
    }
    void createBodyFromFields()
    {
        QFETCH(EventDraft, draft);
        QFETCH(QString, expected);
        QCOMPARE(jsonText(draft.createBody(12)), expected);
    }

    // What the edit form opens with.
    void readsStoredEvent_data()
    {
        // Each row pairs stored event JSON with the draft the edit form should open with.
        QTest::addColumn<QString>("event");
        QTest::addColumn<EventDraft>("expected");
        // WEEKLY with interval 2 opens as CUSTOM with unit WEEKS, and updateBody maps that back to
        // WEEKLY. The lunar day 30 is kept, with the year from kToday.
        QTest::newRow("custom every 2 weeks, lunar without a year")
            << R"({"id":1,"title":"t","description":"d","lunarMonth":2,"lunarDay":30,"repeatType":"WEEKLY","repeatInterval":2})"
            << EventDraft{.title = QStringLiteral("t"), .description = QStringLiteral("d"), .calendar = EventDraft::Calendar::Lunar,
                          .date = {2026, 2, 30}, .hasYear = false, .repeatType = QStringLiteral("CUSTOM"), .repeatInterval = 2,
                          .repeatUnit = QStringLiteral("WEEKS")};
        // MONTHLY with no interval opens with interval 0 and unit MONTHS. The rule with id 2 and
        // sendEmail 1 gets channels {email}, 0 days, 09:00 and order 1. The rule without an id
        // gets 3, one past the 2 already used.
        QTest::newRow("monthly, rules without ids numbered after the others")
            << R"({"id":1,"title":"t","solarYear":2024,"solarMonth":1,"solarDay":31,"category":3,"repeatType":"MONTHLY",
                  "reminderConfigs":[{"id":2,"sendEmail":1},{"reminderTime":"07:00","reminderOrder":2,"type":"voice"}]})"
            << EventDraft{.title = QStringLiteral("t"), .category = 3, .date = {2024, 1, 31}, .repeatType = QStringLiteral("MONTHLY"),
                          .repeatInterval = 0, .repeatUnit = QStringLiteral("MONTHS"),
                          .reminderRules = {{2, 0, "09:00", 1, {"email"}}, {3, 0, "07:00", 2, {"voice"}}}};
    }
    void readsStoredEvent()
    {
        QFETCH(QString, event);
        QFETCH(EventDraft, expected);
        const EventDraft draft = stored(event);
        // Comparing field by field first makes a failure name the differing field; the final ==
        // then covers every field not compared here.
        QCOMPARE(draft.repeatType, expected.repeatType);
        QCOMPARE(draft.repeatUnit, expected.repeatUnit);
        QCOMPARE(draft.date, expected.date);
        QCOMPARE(draft.reminderRules.size(), expected.reminderRules.size());
        for (size_t i = 0; i < draft.reminderRules.size(); ++i)
            QCOMPARE(draft.reminderRules[i], expected.reminderRules[i]);
        QVERIFY(draft == expected);
    }
};

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(EventDraftTest)
#include "tst_event_draft.moc"
