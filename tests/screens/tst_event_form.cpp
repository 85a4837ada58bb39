/*
 * Drives the add and edit event forms through data-driven Qt Test cases. Each case builds a form,
 * applies a Setup or PickerActions lambda, then compares the JSON request body, the model rows,
 * the picker state or the snack-bar signal with expected values. FormFixture signs in user 12 and
 * scripts /api/auth/me before any form is built. Submission cases queue scripted replies on the
 * test server, call submitForm, then poll submitting() until the form settles. The date-dialog
 * cases call preparePicker on a DatePickerState first and applyPicker to carry the choice back
 * into the form.
 */
#include "ApiService.h"
#include "DatePickerState.h"
#include "DevService.h"
#include "Event.h"
#include "EventFormState.h"
#include "EventListModel.h"
#include "ListScreenState.h"
#include "SnackBarCenter.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {
using Setup = std::function<void(EventFormState &)>;

// Method and path strings shared by the scripted routes and the request counts, so the route a
// case scripts and the path it counts are the same string.
const QString kPost = QStringLiteral("POST");
const QString kPut = QStringLiteral("PUT");
const QString kCreate = QStringLiteral("/api/event/create");

// Turns a raw UTF-8 JSON literal, such as kLunarEvent, into an Event; the edit forms in the cases
// are built from its result.
Event parsed(const char *json) { return Event::fromJson(parseJson(QString::fromUtf8(json))); }

// Serialises the request body with user id 12, the id FormFixture signs in, which is why the
// expected bodies carry "userId":12.
QString body(const EventFormState &form) { return jsonText(form.requestBody(12)); }

// The grid as text: rows joined by "|", blanks as "·".
QString gridText(const std::vector<std::vector<int>> &grid)
{
    QStringList rows;
    for (const auto &row : grid) {
        QStringList cells;
        for (int d : row)
            cells << (d == 0 ? QStringLiteral("·") : QString::number(d));
        rows << cells.join(QLatin1Char(' '));
    }
    return rows.join(QStringLiteral("|"));
}

// Days of the shown month that the dialog draws as selected.
QList<int> selectedDays(const DatePickerState &picker)
{
    // Each cell is a QVariantMap read for its "day" and "selected" keys; only flagged cells are
    // collected, so a month with nothing picked gives an empty list, as the month-change case
    // checks.
    QList<int> out;
    for (const QVariant &c : picker.cells()) {
        const QVariantMap cell = c.toMap();
        if (cell.value(QStringLiteral("selected")).toBool())
            out << cell.value(QStringLiteral("day")).toInt();
    }
    return out;
}

// Reads the label at the picker's current index; QList::value returns an empty string for an index
// outside the list instead of asserting.
QString shownYear(const DatePickerState &picker) { return picker.yearLabels().value(picker.yearIndex()); }
// Selects a year by label rather than index, because a stored year outside the list is inserted
// and shifts the indices after it; indexOf gives -1 for a label the list lacks, and that is passed
// on unchanged.
void chooseYear(DatePickerState &picker, const QString &label) { picker.chooseYearIndex(int(picker.yearLabels().indexOf(label))); }

QList<qint64> ruleIds(const EventFormState &f)
{
    QList<qint64> out;
    // reminderRules() is reached through a const_cast of the const reference; the loop only reads
    // each rule's id.
    for (const auto &r : const_cast<EventFormState &>(f).reminderRules()->rules())
        out << r.id;
    return out;
}
// Same walk as ruleIds but collecting reminderOrder, which the cases expect to run 1..n after
// removals while the ids keep their gaps.
QList<qint64> ruleOrders(const EventFormState &f)
{
    QList<qint64> out;
    for (const auto &r : const_cast<EventFormState &>(f).reminderRules()->rules())
        out << r.reminderOrder;
    return out;
}

// A form under test with a signed-in user (id 12) and the clock at 10 March 2026.
struct FormFixture
{
    // Each test function builds its own fixture, so every data row gets fresh server routes, a
    // fresh sign-in and a fresh clock.
    TestEnv env;
    FormFixture()
    {
        // The /api/auth/me answer carries id 12, matching the signed-in user; the submitOutcomes
        // row with a different id shows that a mismatch stops the save before any event request.
        env.signIn(makeUser(12, QStringLiteral("ann")), QStringLiteral("tok"));
        env.server.on(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"id", 12}, {"username", "ann"}});
        });
    }
};

// Event 7 has only lunar date fields, YEARLY with interval 0, and two rules with ids 17 and 40;
// rule 40 has type "app" with sendSms 0. Its second custom pair has an empty value and no
// dataType. The edit-form cases use that pair as one that blocks a save until it is filled.
const char *kLunarEvent = R"({"id":7,"title":"妈妈的生日","description":"","category":6,
    "solarYear":null,"solarMonth":null,"solarDay":null,"lunarYear":1965,"lunarMonth":8,"lunarDay":15,
    "repeatType":"YEARLY","repeatInterval":0,"status":"ACTIVE","userId":12,
    "reminderConfigs":[{"id":17,"reminderDays":3,"reminderTime":"20:30","reminderOrder":1,"type":"sms","sendSms":1,"sendVoice":1},
                       {"id":40,"reminderDays":0,"reminderTime":"08:00","reminderOrder":2,"type":"app","sendSms":0}],
    "customDataList":[{"dataKey":"礼物","dataValue":"围巾","dataOrder":0,"dataType":"text"},{"dataKey":"地点","dataValue":"","dataOrder":1}]})";
using PickerActions = std::function<void(DatePickerState &)>;

// The edit form of the stored lunar event, or a new add form.
std::unique_ptr<EventFormState> makeForm(bool edit)
{
    // Returned through the base type so the submission cases drive both kinds the same way; the
    // edit form targets /api/event/update/7 because the stored event's id is 7.
    if (edit)
        return std::make_unique<EditEventScreenState>(parsed(kLunarEvent));
    return std::make_unique<AddEventScreenState>();
}

// Pushes a route and stores the value it closes with; safe to outlive the test's locals.
QCoro::Task<> closeResultOf(Navigator &navigator, QString route, std::shared_ptr<QVariant> out)
{
    *out = co_await navigator.push(route);
}
} // namespace

// Registering the two std::function aliases lets QTest::addColumn and QFETCH carry lambdas as row
// data for the cases that take a Setup or PickerActions.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(PickerActions)

class EventFormTest : public QObject
{
    Q_OBJECT

private slots:
    // ---------------------------------------------------------------- request bodies

    void addFormBody_data()
    {
        // Each row's setup runs on a fresh add form whose default date is the fixture's 10 March
        // 2026. head holds that solar date with null lunar fields, title and category 1, and tail
        // holds the members after the repeat pair; rows that change those members build their own
        // string.
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("expected");
        const QString head = QStringLiteral(R"({"title":"生日","description":null,"category":1,"solarYear":2026,"solarMonth":3,"solarDay":10,)"
                                            R"("lunarYear":null,"lunarMonth":null,"lunarDay":null,)");
        const QString tail = QStringLiteral(R"("status":"ACTIVE","userId":12,"reminderConfigs":[],"customDataList":[]})");
        // Wraps a row's steps so that each row first sets the same title; the lambda captures more
        // by value, so it stays valid after titled returns.
        auto titled = [](Setup more) {
            return Setup([more](EventFormState &f) {
                f.setTitle(QStringLiteral("生日"));
                more(f);
            });
        };
        // An untouched add form sends NONE with interval 1, unlike the edit form, which sends the
        // stored interval or 0 when the event has none.
        QTest::newRow("only a title") << titled([](EventFormState &) {})
                                      << head + R"("repeatType":"NONE","repeatInterval":1,)" + tail;
        // Switching from DAILY to CUSTOM keeps the day unit, and a CUSTOM choice is sent under its
        // unit's type, so the body says DAILY with interval 1.
        QTest::newRow("daily, then custom") << titled([](EventFormState &f) {
            f.chooseRepeat(QStringLiteral("DAILY"));
            f.chooseRepeat(QStringLiteral("CUSTOM"));
        }) << head + R"("repeatType":"DAILY","repeatInterval":1,)" + tail;
        // A fixed weekly choice sends interval 0 rather than the default 1; YEARLY below does the
        // same.
        QTest::newRow("weekly") << titled([](EventFormState &f) { f.chooseRepeat(QStringLiteral("WEEKLY")); })
                                << head + R"("repeatType":"WEEKLY","repeatInterval":0,)" + tail;
        // Trace: the interval starts at 1; two increments make 3, the decrement makes 2 and the
        // last increment makes 3 again. The MONTHS unit is sent as MONTHLY.
        QTest::newRow("every 3 months") << titled([](EventFormState &f) {
            f.chooseRepeat(QStringLiteral("CUSTOM"));
            f.chooseUnit(QStringLiteral("MONTHS"));
            f.incrementInterval();
            f.incrementInterval();
            f.decrementInterval();
            f.incrementInterval();
        }) << head + R"("repeatType":"MONTHLY","repeatInterval":3,)" + tail;
        // A decrement at 1 changes nothing, so the interval's floor is 1 and the body keeps 1
        // under YEARLY.
        QTest::newRow("minus stops at 1") << titled([](EventFormState &f) {
            f.chooseRepeat(QStringLiteral("CUSTOM"));
            f.chooseUnit(QStringLiteral("YEARS"));
            f.decrementInterval();
        }) << head + R"("repeatType":"YEARLY","repeatInterval":1,)" + tail;
        // Choosing a fixed type after CUSTOM drops the raised interval of 2 and sends 0.
        QTest::newRow("custom then a fixed choice") << titled([](EventFormState &f) {
            f.chooseRepeat(QStringLiteral("CUSTOM"));
            f.incrementInterval();
            f.chooseRepeat(QStringLiteral("YEARLY"));
        }) << head + R"("repeatType":"YEARLY","repeatInterval":0,)" + tail;
        // Rule 1 adds voice to the default sms and moves 3 days ahead. In rule 2, sms cannot be
        // removed while it is alone; once wechat and email join, sms can go, leaving email and
        // wechat at 08:05. Rule 3 ends with all four. sendAppPush is 0 in every rule.
        QTest::newRow("channel sets") << titled([](EventFormState &f) {
            f.addReminderConfig();
            f.addReminderConfig();
            f.addReminderConfig();
            f.toggleChannel(1, QStringLiteral("voice"));
            f.changeReminderDays(1, 3);
            f.toggleChannel(2, QStringLiteral("sms")); // the only channel stays
            f.toggleChannel(2, QStringLiteral("wechat"));
            f.toggleChannel(2, QStringLiteral("email"));
            f.toggleChannel(2, QStringLiteral("sms"));
            f.setReminderTime(2, 8, 5);
            f.toggleChannel(3, QStringLiteral("email"));
            f.toggleChannel(3, QStringLiteral("voice"));
            f.toggleChannel(3, QStringLiteral("wechat"));
        }) << head + R"("repeatType":"NONE","repeatInterval":1,"status":"ACTIVE","userId":12,"reminderConfigs":[)"
                    R"({"reminderDays":3,"reminderTime":"09:00","reminderOrder":1,"sendEmail":0,"sendSms":1,"sendVoice":1,"sendWechat":0,"sendAppPush":0},)"
                    R"({"reminderDays":0,"reminderTime":"08:05","reminderOrder":2,"sendEmail":1,"sendSms":0,"sendVoice":0,"sendWechat":1,"sendAppPush":0},)"
                    R"({"reminderDays":0,"reminderTime":"09:00","reminderOrder":3,"sendEmail":1,"sendSms":1,"sendVoice":1,"sendWechat":1,"sendAppPush":0}],)"
                    R"("customDataList":[]})";
        // Four cards: card 1 is whole, card 2 has only a name, card 3 has a blank in both halves,
        // and card 4 has only a value. Only cards 1 and 3 reach the body, renumbered dataOrder 0
        // and 1, so a blank counts as typed while half pairs are left out.
        QTest::newRow("custom fields, complete ones only") << titled([](EventFormState &f) {
            for (int i = 0; i < 4; ++i)
                f.addCustomField();
            f.updateCustomField(1, QStringLiteral("key"), QStringLiteral("地点"));
            f.updateCustomField(2, QStringLiteral("key"), QStringLiteral("只有名"));
            f.updateCustomField(3, QStringLiteral("key"), QStringLiteral(" "));
            f.updateCustomField(3, QStringLiteral("value"), QStringLiteral(" "));
            f.updateCustomField(4, QStringLiteral("value"), QStringLiteral("只有值"));
            f.updateCustomField(1, QStringLiteral("value"), QStringLiteral("老家"));
        }) << head + R"("repeatType":"NONE","repeatInterval":1,"status":"ACTIVE","userId":12,"reminderConfigs":[],"customDataList":[)"
                    R"({"dataKey":"地点","dataValue":"老家","dataOrder":0,"dataType":"text"},)"
                    R"({"dataKey":" ","dataValue":" ","dataOrder":1,"dataType":"text"}]})";
        // Switching to lunar moves today's numbers unchanged into the lunar fields (2026, 3, 10)
        // and sets the solar ones to null.
        QTest::newRow("switched to lunar") << titled([](EventFormState &f) { f.setDateType(QStringLiteral("lunar")); })
                                           << QStringLiteral(R"({"title":"生日","description":null,"category":1,"solarYear":null,"solarMonth":null,"solarDay":null,)"
                                                             R"("lunarYear":2026,"lunarMonth":3,"lunarDay":10,"repeatType":"NONE","repeatInterval":1,)")
                + tail;
        // A description of two blanks is sent as typed rather than as null; the replace swaps only
        // head's description and category members.
        QTest::newRow("category and description") << titled([](EventFormState &f) {
            f.chooseCategory(4);
            f.setDescription(QStringLiteral("  "));
        }) << QString(head).replace(QStringLiteral(R"("description":null,"category":1)"), QStringLiteral(R"("description":"  ","category":4)"))
                + R"("repeatType":"NONE","repeatInterval":1,)" + tail;
        // Setting an empty QString after some text sends null again, the same as never typing one.
        QTest::newRow("description cleared") << titled([](EventFormState &f) {
            f.setDescription(QStringLiteral("x"));
            f.setDescription(QString());
        }) << head + R"("repeatType":"NONE","repeatInterval":1,)" + tail;
    }
    // The fixture comes first, because the expected 2026-3-10 default date in head is the fixture
    // clock's date.
    void addFormBody()
    {
        QFETCH(Setup, setup);
        QFETCH(QString, expected);
        FormFixture fx;
        AddEventScreenState form;
        setup(form);
        QCOMPARE(body(form), expected);
    }

    void editFormBody_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("expected");
        const Setup untouched = [](EventFormState &) {};
        // The untouched lunar event shows the conversions made on load. The empty description
        // becomes null and rule 40 becomes sms only. The pair with an empty value is left out, and
        // the kept pair carries isNew true. Rule ids are not sent, and each edit body ends with
        // deleteOldCustomFields true.
        QTest::newRow("lunar event, untouched")
            << QString::fromUtf8(kLunarEvent) << untouched
            << QStringLiteral(R"({"title":"妈妈的生日","description":null,"category":6,"solarYear":null,"solarMonth":null,"solarDay":null,)"
                              R"("lunarYear":1965,"lunarMonth":8,"lunarDay":15,"repeatType":"YEARLY","repeatInterval":0,"status":"ACTIVE","userId":12,)"
                              R"("reminderConfigs":[{"reminderDays":3,"reminderTime":"20:30","reminderOrder":1,"sendEmail":0,"sendSms":1,"sendVoice":1,"sendWechat":0,"sendAppPush":0},)"
                              R"({"reminderDays":0,"reminderTime":"08:00","reminderOrder":2,"sendEmail":0,"sendSms":1,"sendVoice":0,"sendWechat":0,"sendAppPush":0}],)"
                              R"("customDataList":[{"dataKey":"礼物","dataValue":"围巾","dataOrder":0,"dataType":"text","isNew":true}],"deleteOldCustomFields":true})");
        // Dates that are no Gregorian date come back exactly as stored.
        QTest::newRow("lunar 2-30 kept")
            << R"({"id":1,"title":"t","lunarYear":2025,"lunarMonth":2,"lunarDay":30,"repeatType":"NONE"})" << untouched
            << QStringLiteral(R"({"title":"t","description":null,"category":1,"solarYear":null,"solarMonth":null,"solarDay":null,)"
                              R"("lunarYear":2025,"lunarMonth":2,"lunarDay":30,"repeatType":"NONE","repeatInterval":0,"status":"ACTIVE","userId":12,)"
                              R"("reminderConfigs":[],"customDataList":[],"deleteOldCustomFields":true})");
        // 29 February without a year is kept as 2-29 although 2026 has no such day; it is neither
        // clamped nor carried into March.
        QTest::newRow("29 February without a year, kept in 2026")
            << R"({"id":1,"title":"t","solarMonth":2,"solarDay":29,"repeatType":"YEARLY"})" << untouched
            << QStringLiteral(R"({"title":"t","description":null,"category":1,"solarYear":null,"solarMonth":2,"solarDay":29,)"
                              R"("lunarYear":null,"lunarMonth":null,"lunarDay":null,"repeatType":"YEARLY","repeatInterval":0,"status":"ACTIVE","userId":12,)"
                              R"("reminderConfigs":[],"customDataList":[],"deleteOldCustomFields":true})");
        // A picker prepared from the form and applied at once writes back month 2 and day 30, with
        // lunarYear null because the stored event had no year.
        QTest::newRow("lunar 2-30 kept through the dialog opened and confirmed")
            << R"({"id":1,"title":"t","lunarMonth":2,"lunarDay":30})" << Setup([](EventFormState &f) {
                   DatePickerState picker;
                   f.preparePicker(&picker);
                   f.applyPicker(&picker);
               })
            << QStringLiteral(R"({"title":"t","description":null,"category":1,"solarYear":null,"solarMonth":null,"solarDay":null,)"
                              R"("lunarYear":null,"lunarMonth":2,"lunarDay":30,"repeatType":"NONE","repeatInterval":0,"status":"ACTIVE","userId":12,)"
                              R"("reminderConfigs":[],"customDataList":[],"deleteOldCustomFields":true})");
        // Switching to solar reads the lunar numbers as a Gregorian date and carries the overflow:
        // 2025-2-30 is two days past 28 February, giving 2025-3-2.
        QTest::newRow("lunar 2-30 switched to solar rolls into March")
            << R"({"id":1,"title":"t","lunarYear":2025,"lunarMonth":2,"lunarDay":30})"
            << Setup([](EventFormState &f) { f.setDateType(QStringLiteral("solar")); })
            << QStringLiteral(R"({"title":"t","description":null,"category":1,"solarYear":2025,"solarMonth":3,"solarDay":2,)"
                              R"("lunarYear":null,"lunarMonth":null,"lunarDay":null,"repeatType":"NONE","repeatInterval":0,"status":"ACTIVE","userId":12,)"
                              R"("reminderConfigs":[],"customDataList":[],"deleteOldCustomFields":true})");
        // Lunar days stop at 30 here, so solar 31 January 2024 becomes lunar 1-30; the day is
        // clamped instead of carried.
        QTest::newRow("solar 31st switched to lunar becomes the 30th")
            << R"({"id":1,"title":"t","solarYear":2024,"solarMonth":1,"solarDay":31})"
            << Setup([](EventFormState &f) { f.setDateType(QStringLiteral("lunar")); })
            << QStringLiteral(R"({"title":"t","description":null,"category":1,"solarYear":null,"solarMonth":null,"solarDay":null,)"
                              R"("lunarYear":2024,"lunarMonth":1,"lunarDay":30,"repeatType":"NONE","repeatInterval":0,"status":"ACTIVE","userId":12,)"
                              R"("reminderConfigs":[],"customDataList":[],"deleteOldCustomFields":true})");
        // Custom information the service keeps as a number or an object is
        // shown as its JSON text and sent back as it came until it is edited.
        const QString notText = QStringLiteral(R"({"id":1,"title":"t","solarMonth":1,"solarDay":1,"customDataList":[)"
                                               R"({"dataKey":"年龄","dataValue":42,"dataOrder":0,"dataType":"number"},)"
                                               R"({"dataKey":"地址","dataValue":{"城市":"杭州"},"dataOrder":1},{"dataKey":7,"dataValue":"七"}]})");
        // The fixed part of both expected notText bodies, up to customDataList.
        const QString notTextHead = QStringLiteral(R"({"title":"t","description":null,"category":1,"solarYear":null,"solarMonth":1,"solarDay":1,)"
                                                   R"("lunarYear":null,"lunarMonth":null,"lunarDay":null,"repeatType":"NONE","repeatInterval":0,)"
                                                   R"("status":"ACTIVE","userId":12,"reminderConfigs":[],)");
        // The setup checks the display text: 42 shows as "42", the object as its compact JSON text
        // and key 7 as "7". Untouched, all three go back with their original JSON types; the first
        // keeps dataType number and the others take text.
        QTest::newRow("custom information that is not text, untouched")
            << notText << Setup([](EventFormState &f) {
                   QCOMPARE(f.customFields()->fields()[0].value, QStringLiteral("42"));
                   QCOMPARE(f.customFields()->fields()[1].value, QStringLiteral(R"({"城市":"杭州"})"));
                   QCOMPARE(f.customFields()->fields()[2].key, QStringLiteral("7"));
               })
            << notTextHead + R"("customDataList":[{"dataKey":"年龄","dataValue":42,"dataOrder":0,"dataType":"number","isNew":true},)"
                   R"({"dataKey":"地址","dataValue":{"城市":"杭州"},"dataOrder":1,"dataType":"text","isNew":true},)"
                   R"({"dataKey":7,"dataValue":"七","dataOrder":2,"dataType":"text","isNew":true}],"deleteOldCustomFields":true})";
        // Editing card 1's value sends it as the string "43" with dataType text. Removing card 2
        // renumbers card 3 to dataOrder 1, and its edited key goes out as the string "8" while its
        // untouched value stays.
        QTest::newRow("custom information that is not text, edited and removed")
            << notText << Setup([](EventFormState &f) {
                   f.updateCustomField(1, QStringLiteral("value"), QStringLiteral("43"));
                   f.removeCustomField(2);
                   f.updateCustomField(3, QStringLiteral("key"), QStringLiteral("8"));
               })
            << notTextHead + R"("customDataList":[{"dataKey":"年龄","dataValue":"43","dataOrder":0,"dataType":"text","isNew":true},)"
                   R"({"dataKey":"8","dataValue":"七","dataOrder":1,"dataType":"text","isNew":true}],"deleteOldCustomFields":true})";
        // Length and multi-unit characters pass through whole: a joined emoji sequence in the
        // title, a 5000-character description and a 3000-character value. The new card is id 1
        // because the event has no stored pairs.
        QTest::newRow("long text and emoji kept whole")
            << R"({"id":1,"title":"t","solarMonth":1,"solarDay":1})" << Setup([](EventFormState &f) {
                   f.setTitle(QStringLiteral("🎂 生日 👨‍👩‍👧"));
                   f.setDescription(QString(5000, QChar(0x8BF4)));
                   f.addCustomField();
                   f.updateCustomField(1, QStringLiteral("key"), QStringLiteral("🎁"));
                   f.updateCustomField(1, QStringLiteral("value"), QString(3000, QLatin1Char('v')));
               })
            << QStringLiteral("{\"title\":\"🎂 生日 👨‍👩‍👧\",\"description\":\"") + QString(5000, QChar(0x8BF4))
                   + "\",\"category\":1,\"solarYear\":null,\"solarMonth\":1,\"solarDay\":1,\"lunarYear\":null,\"lunarMonth\":null,"
                     "\"lunarDay\":null,\"repeatType\":\"NONE\",\"repeatInterval\":0,\"status\":\"ACTIVE\",\"userId\":12,"
                     "\"reminderConfigs\":[],\"customDataList\":[{\"dataKey\":\"🎁\",\"dataValue\":\"" + QString(3000, QLatin1Char('v'))
                   + "\",\"dataOrder\":0,\"dataType\":\"text\",\"isNew\":true}],\"deleteOldCustomFields\":true}";
    }
    // The edit form is built straight from the row's JSON, so each row controls exactly which keys
    // the stored event has.
    void editFormBody()
    {
        QFETCH(QString, event);
        QFETCH(Setup, setup);
        QFETCH(QString, expected);
        FormFixture fx;
        EditEventScreenState form(Event::fromJson(parseJson(event)));
        setup(form);
        QCOMPARE(body(form), expected);
    }

    // ---------------------------------------------------------------- filling the edit form

    void repeatFilling_data()
    {
        QTest::addColumn<QString>("stored"); // repeat keys of the event
        QTest::addColumn<QString>("repeatType");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("sent");
        // A stored WEEKLY with interval 2 opens as CUSTOM in WEEKS with interval 2, yet the type
        // to send stays WEEKLY.
        QTest::newRow("weekly every 2") << R"("repeatType":"WEEKLY","repeatInterval":2)" << "CUSTOM" << 2 << "WEEKS" << "WEEKLY";
        // NONE keeps its stored interval 5 and stays NONE; the unit falls back to DAYS.
        QTest::newRow("none with 5") << R"("repeatType":"NONE","repeatInterval":5)" << "NONE" << 5 << "DAYS" << "NONE";
        // Stored CUSTOM has no interval here, so the form shows 0 and sends the unit's type,
        // DAILY.
        QTest::newRow("custom") << R"("repeatType":"CUSTOM")" << "CUSTOM" << 0 << "DAYS" << "DAILY";
        QTest::newRow("nothing stored") << R"("repeatType":null)" << "NONE" << 0 << "DAYS" << "NONE";
        // An interval with no type opens as CUSTOM in DAYS, while a YEARLY with interval 0 stays a
        // fixed YEARLY choice.
        QTest::newRow("interval without type") << R"("repeatInterval":3)" << "CUSTOM" << 3 << "DAYS" << "DAILY";
        QTest::newRow("yearly") << R"("repeatType":"YEARLY","repeatInterval":0)" << "YEARLY" << 0 << "YEARS" << "YEARLY";
        QTest::newRow("monthly every 1") << R"("repeatType":"MONTHLY","repeatInterval":1)" << "CUSTOM" << 1 << "MONTHS" << "MONTHLY";
    }
    // Checks what the form shows (type, interval, unit) and what it sends, since the two differ
    // for CUSTOM.
    void repeatFilling()
    {
        QFETCH(QString, stored);
        QFETCH(QString, repeatType);
        QFETCH(int, interval);
        QFETCH(QString, unit);
        QFETCH(QString, sent);
        FormFixture fx;
        EditEventScreenState form(Event::fromJson(parseJson(R"({"id":1,"title":"t","solarMonth":1,"solarDay":2,)" + stored + "}")));
        QCOMPARE(form.repeatType(), repeatType);
        QCOMPARE(form.repeatInterval(), interval);
        QCOMPARE(form.repeatUnit(), unit);
        QCOMPARE(form.repeatTypeToSend(), sent);
    }

    void channelFilling_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QStringList>("channels");
        // With every flag 0, the type "app" picks no channel, so the rule falls back to sms; the
        // empty config below does the same.
        QTest::newRow("flags 0, type app") << R"({"sendSms":0,"sendEmail":0,"sendVoice":0,"sendWechat":0,"type":"app"})" << QStringList{"sms"};
        // With no flags, a type naming a channel, here email, becomes the only channel; when flags
        // are set, as in the next row, they decide and the type is ignored.
        QTest::newRow("no flags, type email") << R"({"type":"email"})" << QStringList{"email"};
        QTest::newRow("flags in fixed order") << R"({"sendWechat":1,"sendVoice":1,"sendSms":1,"type":"email"})" << QStringList{"sms", "voice", "wechat"};
        QTest::newRow("no flags, no type") << R"({})" << QStringList{"sms"};
        QTest::newRow("email and voice flags") << R"({"sendVoice":1,"sendEmail":1})" << QStringList{"email", "voice"};
    }
    // Each case stores exactly one config, so the form must hold one rule whose channels come from
    // that config alone.
    void channelFilling()
    {
        QFETCH(QString, config);
        QFETCH(QStringList, channels);
        FormFixture fx;
        EditEventScreenState form(Event::fromJson(parseJson(R"({"id":1,"title":"t","solarMonth":1,"solarDay":2,"reminderConfigs":[)" + config + "]}")));
        // Values the config lacks are filled in: id 1, time 09:00 and order 1.
        QCOMPARE(form.reminderRules()->rules().size(), size_t(1));
        const ReminderRule &rule = form.reminderRules()->rules().front();
        QCOMPARE(rule.notificationTypes, channels);
        QCOMPARE(rule.id, qint64(1));
        QCOMPARE(rule.reminderTime, QStringLiteral("09:00"));
        QCOMPARE(rule.reminderOrder, qint64(1));
    }

    // LogCapture gathers the log while the forms are built, because the edit form logs the loaded
    // event between a header line and a separator line.
    void editFormFillsEveryField()
    {
        FormFixture fx;
        LogCapture log;
        EditEventScreenState form(parsed(kLunarEvent));
        QCOMPARE(form.title(), QStringLiteral("妈妈的生日"));
        QCOMPARE(form.screenTitle(), QStringLiteral("编辑事件"));
        QCOMPARE(form.submitLabel(), QStringLiteral("保存修改"));
        QCOMPARE(form.selectedCategory(), 6);
        QCOMPARE(form.dateType(), QStringLiteral("lunar"));
        QCOMPARE(form.dateText(), QStringLiteral("1965年8月15日"));
        QCOMPARE(ruleIds(form), (QList<qint64>{17, 40}));
        // The first member of a CustomField is the card id and the last its order; the loaded
        // pairs get ids 1 and 2 in list order.
        QCOMPARE(form.customFields()->fields(),
                 (std::vector<CustomField>{{1, "礼物", "围巾", 0}, {2, "地点", "", 1}}));
        QVERIFY(log.contains(QStringLiteral("=== 编辑页面后端返回的事件数据 ===")));
        QVERIFY(log.contains(QStringLiteral("================================")));

        // An empty stored config list stays empty: no default rule is added, and a log line says
        // so.
        EditEventScreenState empty(parsed(R"({"id":2,"title":"t","solarYear":2020,"solarMonth":5,"reminderConfigs":[]})"));
        QVERIFY(log.contains(QStringLiteral("后端提醒配置为空，不设置默认配置")));
        QCOMPARE(empty.dateType(), QStringLiteral("solar")); // one solar field is enough
        QCOMPARE(empty.dateText(), QStringLiteral("2020年5月10日")); // the missing day is today's
        QCOMPARE(empty.reminderCount(), 0);
        // With no category stored the form selects 1.
        QCOMPARE(empty.selectedCategory(), 1);
    }

    // ---------------------------------------------------------------- rules and fields

    void reminderRuleIdsAndOrder()
    {
        FormFixture fx;
        AddEventScreenState form;
        // The tester watches each insert, removal and dataChanged the form causes and fails the
        // test on an inconsistent model signal.
        QAbstractItemModelTester tester(form.reminderRules(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        form.addReminderConfig();
        // A new rule holds id 1, 0 days, 09:00, order 1 and sms only, in ReminderRule's member
        // order.
        QCOMPARE(form.reminderRules()->rules().front(), (ReminderRule{1, 0, "09:00", 1, {"sms"}}));
        form.addReminderConfig();
        form.addReminderConfig();
        // Removing id 1 from ids 1, 2, 3 leaves 2 and 3 with their orders renumbered to 1 and 2;
        // the next add gets id 4, not a freed id.
        form.removeReminderConfig(1);
        QCOMPARE(ruleIds(form), (QList<qint64>{2, 3}));
        QCOMPARE(ruleOrders(form), (QList<qint64>{1, 2}));
        form.addReminderConfig();
        QCOMPARE(ruleIds(form), (QList<qint64>{2, 3, 4}));
        QCOMPARE(ruleOrders(form), (QList<qint64>{1, 2, 3}));

        // Days never go below 0; the time picker reads and writes "HH:mm".
        form.changeReminderDays(2, -1);
        const QModelIndex first = form.reminderRules()->index(0);
        QCOMPARE(first.data(ReminderRuleModel::DaysTextRole).toString(), QStringLiteral("0 天"));
        // reminderTimeParts splits "HH:mm" into {hour, minute}; after rule 2's days were clamped
        // at 0, its default 09:00 gives {9, 0}.
        QCOMPARE(form.reminderTimeParts(2), (QVariantList{9, 0}));
        form.setReminderTime(2, 8, 5);
        QCOMPARE(first.data(ReminderRuleModel::ReminderTimeRole).toString(), QStringLiteral("08:05"));
        // updateReminderConfig writes a raw member value; an unparsable time such as "ab:cd" makes
        // reminderTimeParts return an empty list.
        form.updateReminderConfig(3, QStringLiteral("reminderTime"), QStringLiteral("ab:cd"));
        QVERIFY(form.reminderTimeParts(3).isEmpty());

        // Taking the last channel away selects sms again.
        form.toggleChannel(4, QStringLiteral("voice"));
        // Rule 4 starts as sms; adding voice and then dropping sms leaves voice.
        form.toggleChannel(4, QStringLiteral("sms"));
        QCOMPARE(form.reminderRules()->rule(4)->notificationTypes, QStringList{"voice"});
        form.toggleChannel(4, QStringLiteral("voice"));
        QCOMPARE(form.reminderRules()->rule(4)->notificationTypes, QStringList{"sms"});
        // An id no rule has changes nothing, so three rules remain.
        form.removeReminderConfig(99);
        QCOMPARE(form.reminderCount(), 3);

        // Rules loaded with the server's ids continue after the highest.
        EditEventScreenState edit(parsed(kLunarEvent));
        // kLunarEvent's rules carry ids 17 and 40, so the new rule gets 41 while the orders run 1,
        // 2, 3.
        edit.addReminderConfig();
        QCOMPARE(ruleIds(edit), (QList<qint64>{17, 40, 41}));
        QCOMPARE(ruleOrders(edit), (QList<qint64>{1, 2, 3}));
    }

    // Stored rules may come without an id or with one another rule has: each
    // card still changes its own rule.
    void rulesWithRepeatedOrMissingIds_data()
    {
        // Each row is split at its comma into the two rules' id texts: "," gives two empty texts,
        // so neither rule has an id member, and the first row leaves only the first one out.
        QTest::addColumn<QString>("ids"); // the "id" members of the two stored rules
        QTest::newRow("no id, then id 1") << R"(,"id":1)";
        QTest::newRow("the same id twice") << R"("id":5,"id":5)";
        QTest::newRow("no ids") << ",";
        QTest::newRow("distinct ids") << R"("id":3,"id":4)";
    }
    void rulesWithRepeatedOrMissingIds()
    {
        QFETCH(QString, ids);
        const QStringList idOf = ids.split(QLatin1Char(','));
        // Builds one stored rule; a non-empty id text gets a trailing comma so that the JSON stays
        // valid, for example an id text of "id":5 yields a rule starting {"id":5,"reminderDays".
        auto config = [](const QString &id, int days, const char *time) {
            return QStringLiteral(R"({%1%2"reminderDays":%3,"reminderTime":"%4","reminderOrder":1,"sendSms":1})")
                .arg(id, id.isEmpty() ? QString() : QStringLiteral(","))
                .arg(days)
                .arg(QLatin1String(time));
        };
        FormFixture fx;
        // toUtf8().constData() gives the const char * that parsed takes; the temporary QByteArray
        // lives until the end of the full expression, past the parse.
        EditEventScreenState form(parsed((R"({"id":1,"title":"t","solarMonth":1,"solarDay":1,"reminderConfigs":[)" + config(idOf[0], 1, "08:00")
                                          + "," + config(idOf[1], 2, "09:30") + "]}")
                                             .toUtf8()
                                             .constData()));
        ReminderRuleModel &rules = *form.reminderRules();
        QAbstractItemModelTester tester(&rules, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The cards are bound to the rows' keys.
        const qint64 first = rules.data(rules.index(0), ReminderRuleModel::RuleKeyRole).toLongLong();
        const qint64 second = rules.data(rules.index(1), ReminderRuleModel::RuleKeyRole).toLongLong();
        QVERIFY(first != second);
        // The second rule goes from 2 days to 5, takes 07:05 and adds voice to sms, and the first
        // rule's body must not change. Both keep reminderOrder 1 as stored. Removing by the second
        // key then leaves only the first rule.
        form.changeReminderDays(second, 3);
        form.setReminderTime(second, 7, 5);
        form.toggleChannel(second, QStringLiteral("voice"));
        const QString untouched = QStringLiteral(R"({"reminderDays":1,"reminderTime":"08:00","reminderOrder":1,"sendEmail":0,"sendSms":1,"sendVoice":0,"sendWechat":0,"sendAppPush":0})");
        QCOMPARE(jsonText(form.requestBody(12)["reminderConfigs"]),
                 "[" + untouched + R"(,{"reminderDays":5,"reminderTime":"07:05","reminderOrder":1,"sendEmail":0,"sendSms":1,"sendVoice":1,"sendWechat":0,"sendAppPush":0}])");
        form.removeReminderConfig(second);
        QCOMPARE(jsonText(form.requestBody(12)["reminderConfigs"]), "[" + untouched + "]");
    }

    void customFieldIds_data()
    {
        QTest::addColumn<qint64>("removed");
        QTest::addColumn<qint64>("nextId");
        // After three cards, one is removed and another added. The new id follows the highest
        // remaining id, so removing card 3 gives id 3 again, while removing card 1 gives 4. The
        // new card's order is 2 in both rows.
        QTest::newRow("last removed") << qint64(3) << qint64(3);
        QTest::newRow("first removed") << qint64(1) << qint64(4);
    }
    void customFieldIds()
    {
        QFETCH(qint64, removed);
        QFETCH(qint64, nextId);
        FormFixture fx;
        AddEventScreenState form;
        CustomFieldModel &m = *form.customFields();
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (int i = 0; i < 3; ++i)
            form.addCustomField();
        // Card 2 of three holds id 2, an empty key, an empty value and order 1.
        QCOMPARE(m.fields()[1], (CustomField{2, "", "", 1}));
        form.removeCustomField(removed);
        form.addCustomField();
        QCOMPARE(m.fields().back().id, nextId);
        QCOMPARE(m.fields().back().order, qint64(2));
        // Typing reaches the entry of the card, whatever was removed before it.
        form.updateCustomField(2, QStringLiteral("key"), QStringLiteral("名"));
        // Only the card with id 2 gets the key, even when removing card 1 moved it from row 1 to
        // row 0.
        for (const CustomField &f : m.fields())
            QCOMPARE(f.key, f.id == 2 ? QStringLiteral("名") : QString());
        // An update aimed at the removed id must reach nothing, except in the "last removed" row,
        // where id 3 was given to the new card, which alone may take the value.
        form.updateCustomField(removed, QStringLiteral("value"), QStringLiteral("lost"));
        for (const CustomField &f : m.fields())
            QVERIFY(f.value.isEmpty() || f.id == nextId);
    }

    // ---------------------------------------------------------------- date dialog

    void calendarGrid_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("grid");
        // Weeks start on Monday: 1 March 2024 is a Friday, so four blanks come first. Rows are
        // padded only to finish the last week, so February 2021, starting on a Monday with 28
        // days, fills exactly four rows.
        QTest::newRow("March 2024") << 2024 << 3
                                    << "· · · · 1 2 3|4 5 6 7 8 9 10|11 12 13 14 15 16 17|18 19 20 21 22 23 24|25 26 27 28 29 30 31";
        QTest::newRow("February 2024") << 2024 << 2
                                       << "· · · 1 2 3 4|5 6 7 8 9 10 11|12 13 14 15 16 17 18|19 20 21 22 23 24 25|26 27 28 29 · · ·";
        QTest::newRow("August 2026") << 2026 << 8
                                     << "· · · · · 1 2|3 4 5 6 7 8 9|10 11 12 13 14 15 16|17 18 19 20 21 22 23|24 25 26 27 28 29 30|31 · · · · · ·";
        QTest::newRow("February 2021") << 2021 << 2
                                       << "1 2 3 4 5 6 7|8 9 10 11 12 13 14|15 16 17 18 19 20 21|22 23 24 25 26 27 28";
    }
    void calendarGrid()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(QString, grid);
        // generateCalendarGrid is static, so this case needs neither a form nor a fixture.
        QCOMPARE(gridText(DatePickerState::generateCalendarGrid(year, month)), grid);
    }

    void pickerFollowsTheForm_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("yearIndex");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("selected");
        // Index 0 is the no-year entry and 1900 sits at index 1, so year y is at y - 1900 + 1;
        // 2024 is index 125.
        QTest::newRow("with a year") << R"({"id":1,"title":"t","solarYear":2024,"solarMonth":3,"solarDay":5})" << 2024 - 1900 + 1 << 5 << QList<int>{5};
        // Without a year the grid is the current year's (February 2026 starts on a Sunday).
        QTest::newRow("without a year") << R"({"id":1,"title":"t","solarMonth":2,"solarDay":5})" << 0 << 5 << QList<int>{5};
        // Lunar months get a 30th, whatever the Gregorian month's length.
        QTest::newRow("lunar February") << R"({"id":1,"title":"t","lunarYear":2021,"lunarMonth":2,"lunarDay":30})" << 2021 - 1900 + 1 << 5 << QList<int>{30};
        // A lunar 30th gives February 2021 a fifth row for days 29 and 30, where the Gregorian
        // grid has four. Lunar January stops at 30 instead of 31 and still fills five rows.
        QTest::newRow("lunar January") << R"({"id":1,"title":"t","lunarYear":2021,"lunarMonth":1,"lunarDay":3})" << 2021 - 1900 + 1 << 5 << QList<int>{3};
    }
    void pickerFollowsTheForm()
    {
        QFETCH(QString, event);
        QFETCH(int, yearIndex);
        QFETCH(int, rows);
        QFETCH(QList<int>, selected);
        FormFixture fx;
        EditEventScreenState form(Event::fromJson(parseJson(event)));
        DatePickerState picker;
        form.preparePicker(&picker);
        QCOMPARE(picker.yearIndex(), yearIndex);
        QCOMPARE(picker.gridRowCount(), rows);
        // cells() holds each slot of the grid, blanks included, so its size is rows × 7.
        QCOMPARE(picker.cells().size(), rows * 7);
        QCOMPARE(selectedDays(picker), selected);
        QVERIFY(picker.canConfirm());
        // The largest day in the grid; a lunar grid must end at 30, whatever the Gregorian month's
        // length.
        int lastDay = 0;
        for (const QVariant &c : picker.cells())
            lastDay = std::max(lastDay, c.toMap().value(QStringLiteral("day")).toInt());
        if (form.dateType() == QLatin1String("lunar"))
            QCOMPARE(lastDay, 30);
        // 202 labels: the no-year entry plus the years 1900 to 2100, each label being 1899 +
        // index.
        QCOMPARE(picker.yearLabels().size(), 202);
        QCOMPARE(picker.yearLabels().value(yearIndex), yearIndex == 0 ? QStringLiteral("不选年份") : QStringLiteral("%1年").arg(1899 + yearIndex));
    }

    void pickerActions_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<PickerActions>("actions");
        QTest::addColumn<QString>("dateText");
        QTest::addColumn<bool>("hasYear");
        // Index 2025 - 1899 = 126 is the 2025 label; month and day stay as loaded.
        QTest::newRow("only the year changed") << R"({"id":1,"title":"t","solarYear":2024,"solarMonth":3,"solarDay":5})"
                                               << PickerActions([](DatePickerState &p) { p.chooseYearIndex(2025 - 1899); })
                                               << "2025年3月5日" << true;
        // Paging to June without tapping a day shows nothing selected there, and confirming keeps
        // the date already picked.
        QTest::newRow("only the month changed") << R"({"id":1,"title":"t","solarYear":2024,"solarMonth":3,"solarDay":5})"
                                                << PickerActions([](DatePickerState &p) {
                                                       p.chooseMonth(6);
                                                       QCOMPARE(selectedDays(p), QList<int>{});
                                                   })
                                                << "2024年3月5日" << true;
        // Moving 29 February 2024 to 2023, whose February has 28 days, carries one day over into 1
        // March.
        QTest::newRow("29 February rolls over") << R"({"id":1,"title":"t","solarYear":2024,"solarMonth":2,"solarDay":29})"
                                                << PickerActions([](DatePickerState &p) { p.chooseYearIndex(2023 - 1899); })
                                                << "2023年3月1日" << true;
        // The same move on a lunar 30th keeps 2-30, since lunar months are given 30 days.
        QTest::newRow("lunar 30th does not roll over") << R"({"id":1,"title":"t","lunarYear":2024,"lunarMonth":2,"lunarDay":30})"
                                                       << PickerActions([](DatePickerState &p) { p.chooseYearIndex(2023 - 1899); })
                                                       << "2023年2月30日" << true;
        // Index 0 drops the year; the text then shows only month and day, and hasSelectedYear
        // turns false.
        QTest::newRow("year left out") << R"({"id":1,"title":"t","solarYear":2024,"solarMonth":3,"solarDay":5})"
                                       << PickerActions([](DatePickerState &p) { p.chooseYearIndex(0); })
                                       << "3月5日" << false;
        // Without a year the picker checks days against the current year, 2026, so 29 February is
        // refused and 28 taken. pickedDate reports 2026 even though the form keeps no year.
        QTest::newRow("day tapped without a year") << R"({"id":1,"title":"t","solarMonth":3,"solarDay":5})"
                                                   << PickerActions([](DatePickerState &p) {
                                                          p.chooseMonth(2);
                                                          p.tapDay(29); // 2026 has no 29 February
                                                          p.tapDay(28);
                                                          QCOMPARE(p.pickedDate(), (FormDate{2026, 2, 28}));
                                                      })
                                                   << "2月28日" << false;
        // The picker goes to 1990, then July, and taps the 31st; moveDay(-7) steps back a week to
        // the 24th.
        QTest::newRow("day and year tapped") << R"({"id":1,"title":"t","solarMonth":3,"solarDay":5})"
                                             << PickerActions([](DatePickerState &p) {
                                                    p.chooseYearIndex(1990 - 1899);
                                                    p.chooseMonth(7);
                                                    p.tapDay(31);
                                                    p.moveDay(-7);
                                                })
                                             << "1990年7月24日" << true;
        // A stored year the list does not hold (family histories reach back
        // before 1900) is offered too, and stays unless "不选年份" is chosen.
        const QString y1850 = QStringLiteral(R"({"id":1,"title":"t","solarYear":1850,"solarMonth":3,"solarDay":5})");
        // A stored year outside 1900..2100 is inserted in sorted place right after the no-year
        // entry, ahead of 1900, and is the one shown.
        QTest::newRow("a year before the list, confirmed") << y1850 << PickerActions([](DatePickerState &p) {
            QCOMPARE(shownYear(p), QStringLiteral("1850年"));
            QCOMPARE(p.yearLabels().mid(0, 3), (QStringList{"不选年份", "1850年", "1900年"}));
        }) << "1850年3月5日" << true;
        // A year after 2100 is added to the list, making 203 labels.
        QTest::newRow("a year after the list, confirmed") << R"({"id":1,"title":"t","solarYear":2150,"solarMonth":1,"solarDay":2})"
                                                          << PickerActions([](DatePickerState &p) {
                                                                 QCOMPARE(shownYear(p), QStringLiteral("2150年"));
                                                                 QCOMPARE(p.yearLabels().size(), 203);
                                                             })
                                                          << "2150年1月2日" << true;
        QTest::newRow("a lunar year before the list, confirmed")
            << R"({"id":1,"title":"t","lunarYear":1850,"lunarMonth":8,"lunarDay":15})"
            << PickerActions([](DatePickerState &p) { QCOMPARE(shownYear(p), QStringLiteral("1850年")); }) << "1850年8月15日" << true;
        // Tapping another day keeps the inserted 1850.
        QTest::newRow("a year before the list, a day tapped") << y1850 << PickerActions([](DatePickerState &p) { p.tapDay(7); })
                                                              << "1850年3月7日" << true;
        // The inserted label stays in the list after another year is chosen, so it can be chosen
        // again by label.
        QTest::newRow("a year before the list, another year and back") << y1850 << PickerActions([](DatePickerState &p) {
            chooseYear(p, QStringLiteral("1990年"));
            QCOMPARE(shownYear(p), QStringLiteral("1990年"));
            chooseYear(p, QStringLiteral("1850年"));
        }) << "1850年3月5日" << true;
        // Choosing index 0 drops the inserted year as well.
        QTest::newRow("a year before the list, left out") << y1850 << PickerActions([](DatePickerState &p) { p.chooseYearIndex(0); })
                                                          << "3月5日" << false;
    }
    void pickerActions()
    {
        QFETCH(QString, event);
        QFETCH(PickerActions, actions);
        QFETCH(QString, dateText);
        QFETCH(bool, hasYear);
        FormFixture fx;
        EditEventScreenState form(Event::fromJson(parseJson(event)));
        DatePickerState picker;
        form.preparePicker(&picker);
        actions(picker);
        // A failed QCOMPARE inside the lambda returns only from the lambda, so the case checks
        // currentTestFailed and stops before applying the picker.
        if (QTest::currentTestFailed())
            return;
        form.applyPicker(&picker);
        QCOMPARE(form.dateText(), dateText);
        QCOMPARE(form.hasSelectedYear(), hasYear);
    }

    void selectDateHidesTheKeyboardFirst()
    {
        FormFixture fx;
        AddEventScreenState form;
        QSignalSpy focus(&form, &EventFormState::focusClearRequested);
        QSignalSpy picker(&form, &EventFormState::datePickerRequested);
        fx.env.clock.clearDelays();
        // clearDelays empties the clock's record first, so only the delay that selectDate takes is
        // compared below.
        form.selectDate();
        QCOMPARE(focus.size(), 1);
        QCOMPARE(picker.size(), 0);
        QVERIFY(picker.wait(2000));
        // selectDate asks for focus to be cleared at once and raises datePickerRequested only
        // after a 100 ms delay taken through the test clock.
        QCOMPARE(fx.env.clock.delays(), (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(100)}));
    }

    // ---------------------------------------------------------------- submission

    void submitOutcomes_data()
    {
        // Status 0 means no reply is queued, and "-" skips the sign-in. An empty userAnswer sends
        // the matching id 12 user, while any other text becomes the /api/auth/me body.
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("userAnswer"); // "-" signed out
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("durationMs");
        QTest::addColumn<bool>("closed");
        const QString ok = QString::fromUtf8(kLunarEvent);
        QTest::newRow("added") << false << "" << 200 << ok << "事件添加成功" << 1000 << true;
        // A service refusal wraps its "message" text behind two prefixes and shows in red for 4000
        // ms; a refused update below shows for 5000 ms.
        QTest::newRow("add refused") << false << "" << 400 << R"({"message":"标题过长"})" << "添加失败: 创建事件失败: 标题过长" << 4000 << false;
        QTest::newRow("add, signed out") << false << "-" << 0 << "" << "添加失败: 请先登录" << 4000 << false;
        // This /api/auth/me answer stops the add with its own message before any create request is
        // sent.
        QTest::newRow("add, mobile number as id") << false << R"({"id":13800138000,"username":"ann"})" << 0 << ""
                                                  << "添加失败: 用户信息异常，请重新登录" << 4000 << false;
        // A successful edit closes the screen without a snack bar, while a successful add shows a
        // green message for 1000 ms.
        QTest::newRow("saved") << true << "" << 200 << ok << "" << 0 << true;
        QTest::newRow("update refused") << true << "" << 400 << R"({"message":"日期无效"})" << "更新失败: 更新事件失败: 日期无效" << 5000 << false;
        QTest::newRow("edit, signed out") << true << "-" << 0 << "" << "编辑失败: 请先登录" << 4000 << false;
    }
    void submitOutcomes()
    {
        QFETCH(bool, edit);
        QFETCH(QString, userAnswer);
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(QString, message);
        QFETCH(int, durationMs);
        QFETCH(bool, closed);
        // TestEnv is used directly instead of FormFixture because the sign-in and the /api/auth/me
        // answer vary per row.
        TestEnv env;
        if (userAnswer != QLatin1String("-")) {
            env.signIn(makeUser(12, QStringLiteral("ann")), QStringLiteral("tok"));
            const QByteArray me = userAnswer.isEmpty() ? QByteArray(R"({"id":12,"username":"ann"})") : userAnswer.toUtf8();
            env.server.on(QStringLiteral("GET"), QStringLiteral("/api/auth/me"),
                          [me](const RecordedRequest &) { return ScriptedReply::text(200, me, "application/json"); });
        }
        const QString path = edit ? QStringLiteral("/api/event/update/7") : kCreate;
        // Only rows with a status queue a reply; for the others the count check below expects no
        // request at all.
        if (status)
            env.server.enqueue(edit ? kPut : kPost, path, ScriptedReply::text(status, reply.toUtf8(), "application/json"));

        // The slot starts as "open"; a successful submit closes the pushed route with true, which
        // the last checks compare.
        auto result = std::make_shared<QVariant>(QStringLiteral("open"));
        closeResultOf(env.navigator, edit ? QStringLiteral("EditEvent") : QStringLiteral("AddEvent"), result);
        std::unique_ptr<EventFormState> form = makeForm(edit);
        form->setTitle(QStringLiteral("😀 标题"));
        // Whole pairs only: a half-typed one stops the save (halfTypedPairsStopTheSave).
        form->addCustomField();
        // The edit form's two stored pairs hold ids 1 and 2, so its new card is 3; in the add form
        // the new card is 1.
        const qint64 added = edit ? 3 : 1;
        form->updateCustomField(added, QStringLiteral("key"), QStringLiteral("名"));
        form->updateCustomField(added, QStringLiteral("value"), QStringLiteral("值"));
        // The stored pair with an empty value would block the save, so it is filled first.
        if (edit)
            form->updateCustomField(2, QStringLiteral("value"), QStringLiteral("老家")); // the stored pair without a value
        // The exact body the server must receive, and the body the form must still build after a
        // failure.
        const QString before = jsonText(form->requestBody(12));
        QSignalSpy snack(&SnackBarCenter::instance(), &SnackBarCenter::requested);

        form->submitForm();
        // With a reply queued, submitting is already true right after submitForm, so the second
        // call lands while the form is busy.
        if (status)
            QVERIFY(form->submitting());
        form->submitForm(); // the button does nothing while busy
        // waitFor polls until the form is idle, and the short wait gives follow-up events a moment
        // before the counts are read.
        QVERIFY(waitFor([&] { return !form->submitting(); }));
        QTest::qWait(20);

        QCOMPARE(env.server.countTo(path), status ? 1 : 0);
        if (status)
            QCOMPARE(QString::fromUtf8(env.server.requestsTo(path).constFirst().body), before);
        // The snack signal's arguments are read by index: 0 is the text, 1 the colour and 2 the
        // duration in milliseconds.
        QCOMPARE(snack.isEmpty() ? QString() : snack.last()[0].toString(), message);
        if (!message.isEmpty()) {
            QCOMPARE(snack.last()[2].toInt(), durationMs);
            QCOMPARE(snack.last()[1].value<QColor>(), QColor::fromRgba(closed ? SnackBarCenter::kGreen : SnackBarCenter::kRed));
        }
        // A successful submit closes the route with true; any other outcome leaves the slot at
        // "open".
        QCOMPARE(*result, closed ? QVariant(true) : QVariant(QStringLiteral("open")));
        // A failure keeps everything the user typed.
        QCOMPARE(jsonText(form->requestBody(12)), before);
    }

    void emptyTitleSendsNothing()
    {
        FormFixture fx;
        AddEventScreenState form;
        form.submitForm();
        // An empty title sets this error and sends nothing, so submitting stays false.
        QCOMPARE(form.titleError(), QStringLiteral("请输入事件标题"));
        QVERIFY(!form.submitting());
        form.setTitle(QStringLiteral(" "));
        QCOMPARE(form.titleError(), QString()); // blanks pass and are sent as typed
        QTest::qWait(20);
        // After the short wait, no create request has reached the server.
        QCOMPARE(fx.env.server.countTo(kCreate), 0);
    }

    // A pair with only its name or only its value typed is never left out
    // without a word: the save stops and the empty half says what it needs,
    // until it is typed or the card removed. A card left wholly empty holds
    // nothing and is simply not sent.
    void halfTypedPairsStopTheSave_data()
    {
        // key and value are typed into a new card of the add form; keyError and valueError are the
        // texts each half must show after a save is asked for.
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("keyError");
        QTest::addColumn<QString>("valueError");
        QTest::newRow("name only") << false << "地点" << "" << "" << "请输入信息值";
        QTest::newRow("value only") << false << "" << "老家" << "请输入信息名" << "";
        QTest::newRow("blank name counts as typed") << false << " " << "老家" << "" << "";
        QTest::newRow("both empty") << false << "" << "" << "" << "";
        QTest::newRow("whole") << false << "地点" << "老家" << "" << "";
        // This edit row uses kLunarEvent's stored pair, which has a name and an empty value, so
        // its key and value columns go unused.
        QTest::newRow("edit form, stored pair without a value") << true << "" << "" << "" << "请输入信息值";
    }
    void halfTypedPairsStopTheSave()
    {
        QFETCH(bool, edit);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, keyError);
        QFETCH(QString, valueError);
        FormFixture fx;
        // Both routes answer with success, so rows that pass validation can finish their save.
        fx.env.server.on(kPost, kCreate, [](const RecordedRequest &) { return ScriptedReply::text(200, kLunarEvent, "application/json"); });
        fx.env.server.on(kPut, QStringLiteral("/api/event/update/7"),
                         [](const RecordedRequest &) { return ScriptedReply::text(200, kLunarEvent, "application/json"); });
        std::unique_ptr<EventFormState> form = makeForm(edit);
        form->setTitle(QStringLiteral("t"));
        // The card under test: the stored "地点" pair (id 2) of the edit form, a new one in the add form.
        const qint64 id = edit ? 2 : 1;
        // The edit row leaves the stored card as loaded.
        if (!edit) {
            form->addCustomField();
            form->updateCustomField(id, QStringLiteral("key"), key);
            form->updateCustomField(id, QStringLiteral("value"), value);
        }
        CustomFieldModel &fields = *form->customFields();
        // The stored pair is the second card of the edit form, row 1; the add form's only card is
        // row 0.
        const int row = edit ? 1 : 0;
        // Nothing shows before a save was asked for.
        QCOMPARE(fields.data(fields.index(row), CustomFieldModel::ValueErrorRole).toString(), QString());

        const QString path = edit ? QStringLiteral("/api/event/update/7") : kCreate;
        form->submitForm();
        // A save is refused exactly when the row expects an error, and a refused save leaves
        // submitting false.
        const bool refused = !keyError.isEmpty() || !valueError.isEmpty();
        QCOMPARE(form->submitting(), !refused);
        QCOMPARE(fields.data(fields.index(row), CustomFieldModel::KeyErrorRole).toString(), keyError);
        QCOMPARE(fields.data(fields.index(row), CustomFieldModel::ValueErrorRole).toString(), valueError);
        if (!refused) {
            QVERIFY(waitFor([&] { return !form->submitting(); }));
            QCOMPARE(fx.env.server.countTo(path), 1);
            return;
        }
        // The refused case is waited out too, so the count can show that no request went out.
        QVERIFY(waitFor([&] { return !form->submitting(); }));
        QCOMPARE(fx.env.server.countTo(path), 0);

        // The message follows the typing: the missing half typed, it goes; the save then sends the pair.
        QSignalSpy changed(&fields, &QAbstractItemModel::dataChanged);
        // Fills whichever half was empty, the value when the key had no error and otherwise the
        // key; dataChanged must fire so that views drop the error text.
        form->updateCustomField(id, keyError.isEmpty() ? QStringLiteral("value") : QStringLiteral("key"), QStringLiteral("补上"));
        QVERIFY(!changed.isEmpty());
        QCOMPARE(fields.data(fields.index(row), CustomFieldModel::KeyErrorRole).toString(), QString());
        QCOMPARE(fields.data(fields.index(row), CustomFieldModel::ValueErrorRole).toString(), QString());
        form->submitForm();
        QVERIFY(waitFor([&] { return !form->submitting(); }));
        QCOMPARE(fx.env.server.countTo(path), 1);
        // On failure the request body is printed as the message.
        QVERIFY2(fx.env.server.requestsTo(path).constFirst().body.contains("补上"), fx.env.server.requestsTo(path).constFirst().body.constData());
    }

    void closedFormShowsNothing_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::newRow("add") << false;
        QTest::newRow("edit") << true;
    }
    void closedFormShowsNothing()
    {
        QFETCH(bool, edit);
        FormFixture fx;
        const QString method = edit ? kPut : kPost;
        const QString path = edit ? QStringLiteral("/api/event/update/7") : kCreate;
        // A held reply keeps the request unanswered until release, so the form can be destroyed
        // while it waits.
        ScriptedReply late = ScriptedReply::json(200, parseJson(QString::fromUtf8(kLunarEvent)));
        late.held = true;
        fx.env.server.enqueue(method, path, late);
        QSignalSpy snack(&SnackBarCenter::instance(), &SnackBarCenter::requested);
        // Opening the root route gives the navigator a depth of 1, which must be unchanged after
        // the late reply.
        fx.env.navigator.open(QStringLiteral("/"));
        {
            // The form lives only in this block; leaving it destroys the form while its request is
            // still held.
            std::unique_ptr<EventFormState> form = makeForm(edit);
            form->setTitle(QStringLiteral("t"));
            if (edit)
                form->updateCustomField(2, QStringLiteral("value"), QStringLiteral("老家")); // the stored pair without a value
            form->submitForm();
            QVERIFY(waitFor([&] { return fx.env.server.heldCount(method, path) == 1; }));
        }
        // Releasing now delivers a success reply after the form is gone; no snack bar and no
        // navigation may follow it.
        QVERIFY(fx.env.server.release(method, path)); // the answer reaches a closed form
        QVERIFY(waitForNetworkIdle());
        QVERIFY(snack.isEmpty());
        QCOMPARE(fx.env.navigator.depth(), 1);
    }

    // ---------------------------------------------------------------- end to end

    // The form creates an event on the local development service, the list
    // shows it, the edit form changes it and the service holds the change.
    void addListEditOnTheDevService()
    {
        QTemporaryDir data;
        DevService::Options options;
        // The dev service keeps its data under a temporary directory that is removed when the test
        // ends.
        options.dataDir = data.path();
        options.quiet = true;
        options.passwordIterations = 1000;
        DevService service(options);
        // Port 0 lets the system choose a free port, which port() then reports to the API base.
        QVERIFY(service.listen(QHostAddress::LocalHost, 0));
        TestEnv env;
        // Unlike FormFixture's fixed March 2026 date, the clock here is set to the real current
        // time.
        env.clock.set(DateTime::fromQDateTime(QDateTime::currentDateTime()));
        env.useApiBase(QStringLiteral("http://127.0.0.1:%1").arg(service.port()));
        // awaitBlocking runs the login coroutine to completion before the form is built.
        awaitBlocking(env.auth->login(QStringLiteral("13800138000"), QStringLiteral("demo1234")));
        QSignalSpy snack(&SnackBarCenter::instance(), &SnackBarCenter::requested);

        AddEventScreenState add;
        add.setTitle(QStringLiteral("外婆的生日 🎂"));
        add.chooseCategory(6);
        add.setDateType(QStringLiteral("lunar"));
        DatePickerState picker;
        add.preparePicker(&picker);
        // Index 1942 - 1899 is the 1942 label; in a lunar dialog, February 30 is a valid tap.
        picker.chooseYearIndex(1942 - 1899);
        picker.chooseMonth(2);
        picker.tapDay(30);
        add.applyPicker(&picker);
        add.chooseRepeat(QStringLiteral("YEARLY"));
        add.addReminderConfig();
        add.addReminderConfig();
        // Rule 1 moves 7 days ahead; rule 2 adds voice to sms and takes 07:30.
        add.changeReminderDays(1, 7);
        add.toggleChannel(2, QStringLiteral("voice"));
        add.setReminderTime(2, 7, 30);
        add.addCustomField();
        add.updateCustomField(1, QStringLiteral("key"), QStringLiteral("礼物"));
        add.updateCustomField(1, QStringLiteral("value"), QStringLiteral("羊毛围巾"));
        add.submitForm();
        QVERIFY(waitFor([&] { return !add.submitting(); }));
        QCOMPARE(snack.last()[0].toString(), QStringLiteral("事件添加成功"));

        // A new list screen loads from the service, and the added event is found by its title.
        ListScreenState list;
        QVERIFY(waitFor([&] { return !list.loading(); }));
        const EventListModel &model = list.events();
        int row = -1;
        for (int r = 0; r < model.rowCount(); ++r) {
            if (model.data(model.index(r), EventListModel::TitleRole).toString() == QStringLiteral("外婆的生日 🎂"))
                row = r;
        }
        QVERIFY(row > 0);
        QCOMPARE(model.data(model.index(row), EventListModel::DateTextRole).toString(), QStringLiteral("农历 · 二月三十 1942年"));
        const qint64 id = model.data(model.index(row), EventListModel::EventIdRole).toLongLong();
        const Event *loaded = model.eventWithId(id);
        QVERIFY(loaded);

        // The edit form is built from the list's copy, so the 2-30 date and both rules must have
        // survived the round trip.
        EditEventScreenState edit(*loaded);
        QCOMPARE(edit.dateText(), QStringLiteral("1942年2月30日"));
        QCOMPARE(edit.reminderCount(), 2);
        QCOMPARE(edit.reminderRules()->rules()[1].notificationTypes, (QStringList{"sms", "voice"}));
        edit.setTitle(QStringLiteral("外婆的九十大寿"));
        edit.addCustomField();
        edit.updateCustomField(2, QStringLiteral("key"), QStringLiteral("地点"));
        edit.updateCustomField(2, QStringLiteral("value"), QStringLiteral("老家"));
        // keyAt(0) is the first rule's key, so the 7-day rule goes and the 07:30 voice rule stays.
        edit.removeReminderConfig(edit.reminderRules()->keyAt(0));
        edit.submitForm();
        QVERIFY(waitFor([&] { return !edit.submitting(); }));

        // The event is read back by id, checking what the service stored rather than the form's
        // state.
        const Event stored = awaitBlocking(ApiService::getEventById(id)).value;
        QCOMPARE(stored.title, QStringLiteral("外婆的九十大寿"));
        QCOMPARE(stored.lunarMonth, std::optional<qint64>(2));
        QCOMPARE(stored.lunarDay, std::optional<qint64>(30)); // the stored day stays
        QCOMPARE(stored.lunarYear, std::optional<qint64>(1942));
        QCOMPARE(stored.reminderConfigs->size(), size_t(1));
        QCOMPARE(stored.reminderConfigs->front().reminderTime, std::optional<QString>(QStringLiteral("07:30")));
        QCOMPARE(stored.reminderConfigs->front().sendVoice, std::optional<qint64>(1));
        // The stored list holds two pairs: the gift pair from the add and the place pair typed in
        // the edit.
        QCOMPARE(stored.customDataList->size(), size_t(2));
        QCOMPARE(qs((*stored.customDataList)[1]["dataValue"].get<std::string>()), QStringLiteral("老家"));
    }
};

QTEST_MAIN(EventFormTest)
#include "tst_event_form.moc"
