/*
 * Tests the event detail screen: the pure text helpers for elapsed-time counters, next-reminder
 * dates, date lines and reminder rules, the reminder-record list model, and the screen state that
 * shows a given event and then refreshes it. Screen tests build a DetailFixture, which signs in
 * and queues scripted replies on the test server by GET path. A test then calls setEvent, which
 * starts both requests: the event's fresh copy and its reminder records. Replies marked held wait
 * on the server until the test releases them, so a test can fix the order in which answers arrive,
 * while waitFor polls the event loop until a condition holds.
 */
#include "EventDetailScreenState.h"
#include "EventDetailTexts.h"
#include "ReminderRecordModel.h"
#include "SnackBarCenter.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace EventDetailTexts;

namespace {
const QString kGet = QStringLiteral("GET");

// Path of the request that fetches the fresh copy of one event.
QString eventPath(qint64 id) { return QStringLiteral("/api/event/get/%1").arg(id); }
// Path of the request that fetches one event's reminder records; recordLoads counts the requests
// made to it.
QString recordsPath(qint64 id) { return QStringLiteral("/api/event/%1/reminder-records").arg(id); }

// Dereferences the parse result directly, so callers pass only texts that parse, with or without a
// trailing Z for UTC.
DateTime at(const QString &text) { return *DateTime::parse(text); }

// Builds an Event the same way the screen reads a service answer, so the rows exercise the real
// field parsing.
Event eventFrom(const QString &json) { return Event::fromJson(Json::parse(json.toStdString())); }

// Returns a SENT SMS record for event 7 dated 2025-03-10 09:00; each key in extra replaces or adds
// a field, so a row names only what it changes.
Json record(int id, Json extra = Json::object())
{
    Json r{{"id", id}, {"eventId", 7}, {"reminderDate", "2025-03-10T09:00:00"}, {"reminderType", "SMS"},
           {"reminderTypeText", "短信"}, {"status", "SENT"}};
    for (auto &[k, v] : extra.items())
        r[k] = v;
    return r;
}

// Pulls one key out of each map in a list the screen exposes; a line without that key yields an
// empty string rather than being skipped, so list lengths still match.
QStringList texts(const QVariantList &lines, const char *key = "text")
{
    QStringList out;
    for (const QVariant &l : lines)
        out << l.toMap().value(QString::fromLatin1(key)).toString();
    return out;
}

// A signed-in session whose server answers the detail screen's two requests.
struct DetailFixture
{
    // Owns the server, clock and navigator the screen state talks to for the whole test.
    TestEnv env;
    DetailFixture()
    {
        // The screen's requests go out as this signed-in user; no test here covers a signed-out
        // session.
        env.signIn(makeUser(12, QStringLiteral("ann")), QStringLiteral("tok"));
    }
    // Queues one reply for the next event fetch; several queued replies for a path are used in the
    // order they were queued.
    void answerEvent(qint64 id, ScriptedReply reply) { env.server.enqueue(kGet, eventPath(id), std::move(reply)); }
    void answerRecords(qint64 id, ScriptedReply reply) { env.server.enqueue(kGet, recordsPath(id), std::move(reply)); }
    // Counts requests made so far to the records path, answered or still held.
    int recordLoads(qint64 id) const { return env.server.countTo(recordsPath(id)); }
};

// A held reply is kept by the server until release is called, which lets a test act while a
// request is still in flight.
ScriptedReply held(ScriptedReply reply)
{
    reply.held = true;
    return reply;
}
} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows its namesake runs once
// per row.
class EventDetailTest : public QObject
{
    Q_OBJECT

public:
    // Fixed zone with no daylight saving, so that the UTC rows read the same everywhere.
    static void initMain() { qputenv("TZ", "Asia/Shanghai"); }

private slots:
    // The rows bear out weeks as days divided by 7 and months as days divided by 30, e.g. 415 days
    // gives 59.29 weeks and 13.83 months, and 1095 days gives 36.50 months.
    void counters_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QDate>("reference");
        QTest::addColumn<QStringList>("expected"); // days, weeks, months, years

        // Past rows use the elapsed wording and future rows the remaining wording; a zero
        // difference from exactly midnight still counts as remaining.
        QTest::newRow("today at midnight, seen at 10:00")
            << "2025-03-10T10:00:00" << QDate(2025, 3, 10)
            << QStringList{"已过去 0 天", "已过去 0.00 周", "已过去 0.00 个月", "已过去 0.02 年"};
        QTest::newRow("now is exactly the reference midnight")
            << "2025-03-10T00:00:00" << QDate(2025, 3, 10)
            << QStringList{"还有 0 天", "还有 0.00 周", "还有 0.00 个月", "还有 0.06 年"};
        // Only 14 hours remain before the reference midnight, so whole days truncate to 0.
        QTest::newRow("tomorrow: less than a whole day")
            << "2025-03-10T10:00:00" << QDate(2025, 3, 11)
            << QStringList{"还有 0 天", "还有 0.00 周", "还有 0.00 个月", "还有 0.06 年"};
        QTest::newRow("100 days ago")
            << "2025-03-10T10:00:00" << QDate(2024, 11, 30)
            << QStringList{"已过去 100 天", "已过去 14.29 周", "已过去 3.33 个月", "已过去 0.36 年"};
        // 2024-01-20 to 2025-01-20 spans 366 days in the leap year, plus 31 to 2025-02-20 and 18
        // to 2025-03-10, giving 415.
        QTest::newRow("worked example, past: 2024-01-20")
            << "2025-03-10T10:00:00" << QDate(2024, 1, 20)
            << QStringList{"已过去 415 天", "已过去 59.29 周", "已过去 13.83 个月", "已过去 1.19 年"};
        QTest::newRow("worked example, future: 2025-05-01")
            << "2025-03-10T10:00:00" << QDate(2025, 5, 1)
            << QStringList{"还有 51 天", "还有 7.29 周", "还有 1.70 个月", "还有 0.23 年"};
        QTest::newRow("last day of a 31-day month, reference a month-end")
            << "2025-01-31T23:00:00" << QDate(2024, 12, 31)
            << QStringList{"已过去 31 天", "已过去 4.43 周", "已过去 1.03 个月", "已过去 0.16 年"};
        QTest::newRow("on 29 February: the month has 29 days")
            << "2024-02-29T12:00:00" << QDate(2023, 2, 28)
            << QStringList{"已过去 366 天", "已过去 52.29 周", "已过去 12.20 个月", "已过去 1.08 年"};
        QTest::newRow("towards a 29 February")
            << "2025-02-28T08:00:00" << QDate(2028, 2, 29)
            << QStringList{"还有 1095 天", "还有 156.43 周", "还有 36.50 个月", "还有 3.00 年"};
    }
    // All four helpers take the same reference date and clock value, so one row checks them
    // together.
    void counters()
    {
        QFETCH(QString, now);
        QFETCH(QDate, reference);
        QFETCH(QStringList, expected);
        const DateTime t = at(now);
        QCOMPARE((QStringList{dayCount(reference, t), weekCount(reference, t), monthCount(reference, t), yearCount(reference, t)}),
                 expected);
    }

    void twoDecimalTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // 0.5 / 12 is about 0.0417, which rounds down to 0.04.
        QTest::newRow("half a month in years") << 0.5 / 12 << "0.04";
        QTest::newRow("zero") << 0.0 << "0.00";
        // Negative zero and values that round to negative zero print without a minus sign, while
        // -0.006 rounds away from zero and keeps it.
        QTest::newRow("negative zero") << -0.0 << "0.00";
        QTest::newRow("tiny negative") << -0.004 << "0.00";
        QTest::newRow("small negative keeps its sign") << -0.006 << "-0.01";
    }
    void twoDecimalTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(twoDecimals(value), text);
    }

    void nextReminder_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("text");
        // Now is 2025-03-06 10:00 (a Thursday).
        QTest::newRow("in three days") << "2025-03-09T08:00:00" << "2025-03-09 周日（3天后）";
        QTest::newRow("later today") << "2025-03-06T23:30:00" << "2025-03-06 周四（今天）";
        QTest::newRow("earlier today") << "2025-03-06T00:00:00" << "2025-03-06 周四（今天）";
        QTest::newRow("tomorrow just after midnight") << "2025-03-07T00:05:00" << "2025-03-07 周五（明天）";
        QTest::newRow("yesterday") << "2025-03-05T23:59:00" << "2025-03-05 周三（1天前）";
        QTest::newRow("in seven days") << "2025-03-13T09:00:00" << "2025-03-13 周四（7天后）";
        // 2024-12-31 to 2025-03-06 is 31 days of January, 28 of February and 6 of March, so 65
        // days before.
        QTest::newRow("across a year end") << "2024-12-31T09:00:00" << "2024-12-31 周二（65天前）";
        // 20:00 UTC is 04:00 the next morning in the fixed UTC+8 zone set by initMain, so the date
        // moves to the 7th.
        QTest::newRow("UTC evening is tomorrow here") << "2025-03-06T20:00:00Z" << "2025-03-07 周五（明天）";
    }
    void nextReminder()
    {
        QFETCH(QString, when);
        QFETCH(QString, text);
        // Now is fixed here rather than read from the clock, so the rows depend only on their
        // reminder time.
        QCOMPARE(formatNextReminder(at(when), at(QStringLiteral("2025-03-06T10:00:00"))), text);
    }

    void dateTimeAndDateLine_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("dateLine");
        QTest::addColumn<QString>("created");
        QTest::newRow("solar with year, local time")
            << R"({"id":1,"solarYear":2025,"solarMonth":3,"solarDay":9,"createdAt":"2025-01-05T08:03:09"})"
            << "阳历 · 3月9日 2025年 · 星期日" << "创建时间: 2025-01-05 08:03:09";
        // A lunar date with a year shows the weekday of its converted solar date, and the Z
        // createdAt is shown in local time, eight hours later.
        QTest::newRow("lunar with year: weekday of the solar date")
            << R"({"id":1,"lunarYear":1990,"lunarMonth":1,"lunarDay":1,"createdAt":"2025-01-05T00:03:09Z"})"
            << "农历 · 正月初一 1990年 · 星期六" << "创建时间: 2025-01-05 08:03:09";
        // With both calendars present the lunar fields win, and the weekday is Saturday, which is
        // not the weekday of solar 2027-01-01.
        QTest::newRow("lunar and solar: lunar text, lunar weekday")
            << R"({"id":1,"lunarYear":2027,"lunarMonth":1,"lunarDay":1,"solarYear":2027,"solarMonth":1,"solarDay":1})"
            << "农历 · 正月初一 2027年 · 星期六" << "";
        // Without a year no weekday can be found, so the line ends in a trailing space after the
        // month and day.
        QTest::newRow("lunar without a year: no weekday")
            << R"({"id":1,"lunarMonth":12,"lunarDay":30})" << "农历 · 腊月三十 " << "";
        QTest::newRow("solar without a year: no weekday")
            << R"({"id":1,"solarMonth":10,"solarDay":1})" << "阳历 · 10月1日 " << "";
    }
    void dateTimeAndDateLine()
    {
        QFETCH(QString, json);
        QFETCH(QString, dateLine);
        QFETCH(QString, created);
        const Event e = eventFrom(json);
        QCOMPARE(EventDetailTexts::dateLine(e), dateLine);
        // The created line is composed here the same way the screen composes it, to check
        // formatDateTime on both local and UTC inputs.
        QCOMPARE(e.createdAt ? QStringLiteral("创建时间: ") + formatDateTime(*e.createdAt) : QString(), created);
    }

    void reminderRules_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        // The label numbers the rule by reminderOrder; the value joins timing, time and channels
        // with single spaces, the channels in full-width brackets.
        QTest::newRow("three days ahead, SMS and call")
            << R"({"reminderOrder":1,"reminderDays":3,"reminderTime":"09:00","sendSms":1,"sendVoice":1,"sendEmail":0})"
            << "提醒1：" << "提前3天 09:00 （短信、电话）";
        // A missing order gives 0, and with no time and no channels both separating spaces remain,
        // leaving two trailing blanks.
        QTest::newRow("on the day, nothing else: two blanks")
            << R"({"reminderDays":0})" << "提醒0：" << "当天  ";
        // sendSms of 2 leaves SMS off, so only a flag equal to exactly 1 enables a channel.
        QTest::newRow("only the value 1 turns a channel on")
            << R"({"reminderOrder":2,"reminderTime":"20:30","sendSms":2,"sendEmail":1,"sendWechat":1})"
            << "提醒2：" << "当天 20:30 （邮件、微信）";
    }
    void reminderRules()
    {
        QFETCH(QString, json);
        QFETCH(QString, label);
        QFETCH(QString, value);
        const ReminderConfig c = ReminderConfig::fromJson(Json::parse(json.toStdString()));
        QCOMPARE(reminderConfigLabel(c), label);
        QCOMPARE(reminderConfigValue(c), value);
    }

    void recordEntries_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("status");
        // An invalid QVariant marks a row where HasSummaryRole is false and SummaryRole reads as
        // empty.
        QTest::addColumn<QVariant>("summary"); // invalid: no summary line
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QString>("reading"); // the entry whole, for a screen reader

        const QVariant none;
        // Each row is one record serialised back to JSON text, so the model is fed through
        // ReminderRecord::fromJson.
        auto row = [](Json extra) { return qs(record(1, std::move(extra)).dump()); };
        QTest::newRow("sent with a summary")
            << row({{"resultSummary", "短信已送达"}, {"reminderDays", 1}, {"reminderTime", "09:00"}, {"reminderOrder", 2}})
            << "2025-03-10 09:00 · 短信" << "成功" << QVariant("短信已送达") << "提前1天 09:00|第2次提醒"
            << "2025-03-10 09:00 · 短信，成功，短信已送达，提前1天 09:00，第2次提醒";
        // A submitted record with no summary gets a fixed waiting text, while a failed one with no
        // summary gets none.
        QTest::newRow("submitted without a summary")
            << row({{"status", "SUBMITTED"}, {"reminderDays", 0}})
            << "2025-03-10 09:00 · 短信" << "发送中" << QVariant("已提交运营商，等待送达回执") << "当天 "
            << "2025-03-10 09:00 · 短信，发送中，已提交运营商，等待送达回执，当天";
        QTest::newRow("submitted with a summary: the summary")
            << row({{"status", "SUBMITTED"}, {"resultSummary", "网关已受理"}})
            << "2025-03-10 09:00 · 短信" << "发送中" << QVariant("网关已受理") << "当天 "
            << "2025-03-10 09:00 · 短信，发送中，网关已受理，当天";
        // An empty resultSummary counts as absent, so the errorMessage is shown; reminderOrder 0
        // adds no order text to the footer.
        QTest::newRow("failed with an error message")
            << row({{"status", "FAILED"}, {"resultSummary", ""}, {"errorMessage", "号码无效"}, {"reminderOrder", 0}})
            << "2025-03-10 09:00 · 短信" << "失败" << QVariant("号码无效") << "当天 "
            << "2025-03-10 09:00 · 短信，失败，号码无效，当天";
        QTest::newRow("failed without anything: no summary line")
            << row({{"status", "FAILED"}}) << "2025-03-10 09:00 · 短信" << "失败" << none << "当天 "
            << "2025-03-10 09:00 · 短信，失败，当天";
        // A summary of blanks counts as present, yet the reading leaves it out along with the
        // trailing blank of the timing text.
        QTest::newRow("a summary of blanks is not empty")
            << row({{"status", "FAILED"}, {"resultSummary", " "}}) << "2025-03-10 09:00 · 短信" << "失败" << QVariant(" ") << "当天 "
            << "2025-03-10 09:00 · 短信，失败，当天";
        // A reminderDate that does not parse as a date-time is shown as given, and the status text
        // still follows the status field.
        QTest::newRow("a date that is not a date-time is shown as sent")
            << row({{"reminderDate", "昨天上午"}, {"reminderTypeText", "电话"}, {"reminderType", "voice"}})
            << "昨天上午 · 电话" << "成功" << none << "当天 " << "昨天上午 · 电话，成功，当天";
        QTest::newRow("a date alone")
            << row({{"reminderDate", "2025-03-10"}, {"reminderTypeText", "微信"}}) << "2025-03-10 · 微信" << "成功" << none << "当天 " << "2025-03-10 · 微信，成功，当天";
    }
    void recordEntries()
    {
        QFETCH(QString, json);
        QFETCH(QString, heading);
        QFETCH(QString, status);
        QFETCH(QVariant, summary);
        QFETCH(QString, footer);
        QFETCH(QString, reading);
        ReminderRecordModel model;
        // The model is fed a single record, so row 0 is the entry under test.
        model.setRecords({ReminderRecord::fromJson(Json::parse(json.toStdString()))});
        const QModelIndex i = model.index(0);
        using M = ReminderRecordModel;
        QCOMPARE(i.data(M::HeadingRole).toString(), heading);
        QCOMPARE(i.data(M::StatusTextRole).toString(), status);
        QCOMPARE(i.data(M::HasSummaryRole).toBool(), summary.isValid());
        QCOMPARE(i.data(M::SummaryRole).toString(), summary.toString());
        QStringList foot{i.data(M::TimingTextRole).toString()};
        // The footer pairs the timing text with the order text, and the order part is dropped when
        // empty.
        if (!i.data(M::OrderTextRole).toString().isEmpty())
            foot << i.data(M::OrderTextRole).toString();
        QCOMPARE(foot.join(QLatin1Char('|')), footer);
        QCOMPARE(i.data(M::ReadingRole).toString(), reading);
        // 12 percent of a full alpha of 255 is 30.6, which rounds to 31, whatever the status
        // colour.
        QCOMPARE(i.data(M::StatusTintRole).value<QColor>().alpha(), 31); // 12 % of the status colour
    }

    // The screen shows the given event at once, then the service's fresh copy.
    void showsGivenEventThenFreshCopy()
    {
        DetailFixture f;
        f.env.clock.set(at(QStringLiteral("2025-03-06T10:00:00")));
        f.answerRecords(7, ScriptedReply::json(200, Json::array()));
        // The fresh copy is held so the test can check what the screen shows from the given event
        // before the refresh lands.
        f.answerEvent(7, held(ScriptedReply::json(200, Json::parse(R"({"id":7,"title":"新标题","solarYear":2025,"solarMonth":3,
            "solarDay":1,"repeatType":"WEEKLY","repeatInterval":2,"description":"  ","daysDisplayText":"已过去 5 天",
            "nextReminderDate":"2025-03-09T09:00:00","createdAt":"2025-01-05T08:03:09","updatedAt":"2025-02-01T20:00:00",
            "reminderConfigs":[{"reminderOrder":1,"reminderDays":0,"sendSms":1},{"reminderOrder":2,"reminderDays":0}],
            "customDataList":[{"dataKey":"礼物","dataValue":"围巾"},{"dataValue":"无名"}]})"))));

        EventDetailScreenState state;
        state.setEvent(eventFrom(R"({"id":7,"title":"旧标题","solarYear":2025,"solarMonth":3,"solarDay":1})"));
        // The given event has no repeat type, so the info lines read as not repeating; fields it
        // lacks add no lines.
        QCOMPARE(texts(state.infoLines()), (QStringList{"旧标题", "阳历 · 3月1日 2025年 · 星期六", "不重复"}));
        // Before the fresh copy there are four timing rows, years down to days, and no reminder
        // rules.
        QCOMPARE(texts(state.timingItems(), "label"), (QStringList{"按年计时：", "按月计时：", "按周计时：", "按天计时："}));
        QVERIFY(state.reminderItems().isEmpty());

        // Waits until the event request has actually reached the server and is held, so release
        // has something to let go.
        QVERIFY(waitFor([&] { return f.env.server.heldCount(kGet, eventPath(7)) == 1; }));
        QVERIFY(f.env.server.release(kGet, eventPath(7)));
        QVERIFY(waitFor([&] { return state.event().title == QStringLiteral("新标题"); }));
        QCOMPARE(texts(state.infoLines()),
                 (QStringList{"新标题", "阳历 · 3月1日 2025年 · 星期六", "每隔2周重复", "  ", "下次: 2025-03-09 周日（3天后）",
                              "创建时间: 2025-01-05 08:03:09", "更新时间: 2025-02-01 20:00:00"}));
        QCOMPARE(texts(state.infoLines(), "copyText")[3], QStringLiteral("  "));
        // daysDisplayText from the service becomes an extra first row; 5 days since 2025-03-01
        // give 5/7 = 0.71 weeks and 5/30 = 0.17 months.
        QCOMPARE(texts(state.timingItems(), "value"),
                 (QStringList{"已过去 5 天", "已过去 0.01 年", "已过去 0.17 个月", "已过去 0.71 周", "已过去 5 天"}));
        QCOMPARE(texts(state.reminderItems(), "label"), (QStringList{"提醒1：", "提醒2："}));
        QCOMPARE(texts(state.reminderItems(), "value"), (QStringList{"当天  （短信）", "当天  "}));
        // copyText drops the trailing blanks that the shown value keeps, so the second rule copies
        // as the bare timing text.
        QCOMPARE(texts(state.reminderItems(), "copyText"), (QStringList{"当天  （短信）", "当天"}));
        // A custom entry without a dataKey still gets a label, consisting of the colon alone.
        QCOMPARE(texts(state.customItems(), "label"), (QStringList{"礼物：", "："}));
        QCOMPARE(texts(state.customItems(), "value"), (QStringList{"围巾", "无名"}));
        // A screen reader reads each line as shown (a blank one still has a
        // name) and each labelled value as "label value"; pressing copies.
        QCOMPARE(texts(state.infoLines(), "accessibleName"),
                 (QStringList{"新标题", "阳历 · 3月1日 2025年 · 星期六", "每隔2周重复", "空白", "下次: 2025-03-09 周日（3天后）",
                              "创建时间: 2025-01-05 08:03:09", "更新时间: 2025-02-01 20:00:00"}));
        QCOMPARE(texts(state.timingItems(), "accessibleName").first(), QStringLiteral("常规计时：已过去 5 天"));
        QCOMPARE(texts(state.reminderItems(), "accessibleName"), (QStringList{"提醒1：当天  （短信）", "提醒2：当天  "}));
        QCOMPARE(texts(state.customItems(), "accessibleName"), (QStringList{"礼物：围巾", "：无名"}));
        QCOMPARE(texts(state.customItems(), "accessibleDescription"), (QStringList{"点按复制", "点按复制"}));
        // Only one fresh-copy request goes out per setEvent.
        QCOMPARE(f.env.server.requestsTo(eventPath(7)).size(), 1);
    }

    // Each rebuild reads the clock again; an event without a year counts from 1 January.
    void countersFollowTheClock()
    {
        DetailFixture f;
        // With no year on the event the count starts from 1 January of the current year:
        // 2025-01-01 to 2025-01-11 10:00 is 10 whole days.
        f.env.clock.set(at(QStringLiteral("2025-01-11T10:00:00")));
        f.answerRecords(3, ScriptedReply::json(200, Json::array()));
        // The refresh fails with 404, so the counters are computed from the given event alone.
        f.answerEvent(3, ScriptedReply::json(404, Json{{"message", "不存在"}}));
        EventDetailScreenState state;
        state.setEvent(eventFrom(R"({"id":3,"lunarMonth":8,"lunarDay":15})"));
        QCOMPARE(texts(state.timingItems(), "value").last(), QStringLiteral("已过去 10 天"));
        // Moving the clock changes the next timingItems result without another setEvent, so the
        // rows are rebuilt from the clock on each read.
        f.env.clock.set(at(QStringLiteral("2025-01-13T10:00:00")));
        QCOMPARE(texts(state.timingItems(), "value").last(), QStringLiteral("已过去 12 天"));
    }

    // A failed refresh leaves the given event on screen and says nothing.
    void failedRefreshKeepsTheGivenEvent_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::newRow("server error") << 500 << R"({"message":"服务器错误"})";
        // Any field that fails to parse, including an id given as text, rejects the whole answer
        // rather than applying part of it.
        QTest::newRow("date-time that does not parse") << 200 << R"({"id":7,"title":"新","updatedAt":"昨天"})";
        QTest::newRow("id as text") << 200 << R"({"id":"7","title":"新"})";
        QTest::newRow("not JSON") << 200 << "<html>";
    }
    void failedRefreshKeepsTheGivenEvent()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        DetailFixture f;
        f.answerRecords(7, ScriptedReply::json(200, Json::array()));
        f.answerEvent(7, ScriptedReply::text(status, body.toUtf8(), "application/json"));
        QSignalSpy snack(&SnackBarCenter::instance(), &SnackBarCenter::requested);
        EventDetailScreenState state;
        QSignalSpy changed(&state, &EventDetailScreenState::changed);
        state.setEvent(eventFrom(R"({"id":7,"title":"旧"})"));
        // Waits for both the event request and the records outcome so the failed answer has been
        // read before the checks.
        QVERIFY(waitFor([&] { return f.env.server.countTo(eventPath(7)) == 1 && state.recordsStatus() == EventDetailScreenState::RecordsEmpty; }));
        QVERIFY(waitForNetworkIdle()); // the failed refresh has been handled
        QCOMPARE(state.event().title, QStringLiteral("旧"));
        // No snack bar is requested for a failed refresh.
        QCOMPARE(snack.size(), 0);
    }

    void recordLoadOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QList<qint64>>("ids");
        using S = EventDetailScreenState;
        // The records are sent out of id order to show the model keeps the service's order and
        // does not sort.
        const QString three = qs(Json::array({record(30), record(10), record(20)}).dump());
        QTest::newRow("three records, in the service's order") << 200 << three << int(S::RecordsLoaded) << "3 条" << QList<qint64>{30, 10, 20};
        QTest::newRow("empty list") << 200 << "[]" << int(S::RecordsEmpty) << "0 条" << QList<qint64>{};
        // A JSON object where a list is expected counts as an empty list, not a failure, while a
        // record with a status of the wrong type fails the whole load.
        QTest::newRow("not a list: treated as empty") << 200 << R"({"records":[]})" << int(S::RecordsEmpty) << "0 条" << QList<qint64>{};
        QTest::newRow("failure") << 500 << R"({"message":"x"})" << int(S::RecordsFailed) << "" << QList<qint64>{};
        QTest::newRow("a record that does not parse") << 200 << R"([{"id":1,"status":5}])" << int(S::RecordsFailed) << "" << QList<qint64>{};
    }
    void recordLoadOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(int, outcome);
        QFETCH(QString, pill);
        QFETCH(QList<qint64>, ids);
        DetailFixture f;
        f.answerEvent(7, ScriptedReply::json(404, Json{{"message", "x"}}));
        f.answerRecords(7, ScriptedReply::text(status, body.toUtf8(), "application/json"));
        EventDetailScreenState state;
        // The tester checks every model signal the state emits while rows are reset, failing the
        // test on any inconsistency.
        QAbstractItemModelTester tester(state.records(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        state.setEvent(eventFrom(R"({"id":7})"));
        // setEvent marks the records as loading before returning, and the count pill stays empty
        // until a load ends in a list.
        QCOMPARE(state.recordsStatus(), EventDetailScreenState::RecordsLoading);
        QCOMPARE(state.recordCountText(), QString());
        QVERIFY(waitFor([&] { return state.recordsStatus() != EventDetailScreenState::RecordsLoading; }));
        QCOMPARE(int(state.recordsStatus()), outcome);
        QCOMPARE(state.recordCountText(), pill);
        QList<qint64> shown;
        for (const ReminderRecord &r : state.records()->records())
            shown << r.id;
        QCOMPARE(shown, ids);
    }

    // A reload shows the ring until the newest load ends; an older answer is dropped.
    void reloadsFollowTheNewest_data()
    {
        QTest::addColumn<bool>("olderFirst");
        QTest::newRow("older answers first") << true;
        QTest::newRow("older answers last") << false;
    }
    void reloadsFollowTheNewest()
    {
        QFETCH(bool, olderFirst);
        DetailFixture f;
        f.answerEvent(7, ScriptedReply::json(404, Json{{"message", "x"}}));
        // Three answers are queued in order: the first load answers at once with one record, and
        // the two reloads are held.
        f.answerRecords(7, ScriptedReply::json(200, Json::array({record(1)})));
        f.answerRecords(7, held(ScriptedReply::json(200, Json::array({record(2), record(3), record(4)}))));
        f.answerRecords(7, held(ScriptedReply::json(200, Json::array({record(5), record(6)}))));
        EventDetailScreenState state;
        state.setEvent(eventFrom(R"({"id":7})"));
        QVERIFY(waitFor([&] { return state.recordsStatus() == EventDetailScreenState::RecordsLoaded; }));
        QCOMPARE(state.recordCountText(), QStringLiteral("1 条"));

        state.loadRecords();
        QCOMPARE(state.recordsStatus(), EventDetailScreenState::RecordsLoading);
        QCOMPARE(state.recordCountText(), QString());
        // A reload clears the rows at once instead of showing the previous list while waiting.
        QCOMPARE(state.records()->rowCount(), 0); // the old list is not shown meanwhile
        // The second request must have reached the server before the third is sent, so the held
        // answers keep a known order.
        QVERIFY(waitFor([&] { return f.recordLoads(7) == 2; }));
        state.loadRecords();
        QVERIFY(waitFor([&] { return f.env.server.heldCount(kGet, recordsPath(7)) == 2; }));
        // Held answers in arrival order: 0 the older, 1 the newer.
        QVERIFY(f.env.server.release(kGet, recordsPath(7), olderFirst ? 0 : 1));
        // Waiting for one request left in flight makes sure the released answer has been handled
        // before the check.
        QVERIFY(waitFor([] { return HttpClient::shared().requestsInFlight() == 1; }));
        // Released first, the older answer is dropped and the ring stays; released first, the
        // newer one is shown right away.
        if (olderFirst)
            QCOMPARE(state.recordsStatus(), EventDetailScreenState::RecordsLoading);
        else
            QCOMPARE(state.recordCountText(), QStringLiteral("2 条"));
        // Releases whichever answer is still held; the final checks show the older three-record
        // answer never replaces the newer list.
        QVERIFY(f.env.server.release(kGet, recordsPath(7)));
        QVERIFY(waitForNetworkIdle());
        QCOMPARE(state.recordsStatus(), EventDetailScreenState::RecordsLoaded);
        QCOMPARE(state.recordCountText(), QStringLiteral("2 条"));
        QCOMPARE(state.records()->records().front().id, qint64(5));
    }

    void copyPutsTheTextOnTheClipboard()
    {
        DetailFixture f;
        f.answerEvent(7, ScriptedReply::json(404, Json{{"message", "x"}}));
        f.answerRecords(7, ScriptedReply::json(200, Json::array()));
        QSignalSpy snack(&SnackBarCenter::instance(), &SnackBarCenter::requested);
        EventDetailScreenState state;
        state.setEvent(eventFrom(R"({"id":7,"title":"妈妈的生日"})"));
        QVERIFY(waitFor([&] { return state.recordsStatus() == EventDetailScreenState::RecordsEmpty; }));
        // Copies the title line, the first info line of the given event.
        state.copyToClipboard(texts(state.infoLines(), "copyText").first());
        QVERIFY(waitFor([&] { return !snack.isEmpty(); }));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("妈妈的生日"));
        const QList<QVariant> shown = snack.last();
        QCOMPARE(shown[0].toString(), QStringLiteral("复制成功"));
        // The snack bar request carries the text, the green colour, a 2000 ms duration and a flag
        // that is true.
        QCOMPARE(shown[1].value<QColor>(), QColor::fromRgba(SnackBarCenter::kGreen));
        QCOMPARE(shown[2].toInt(), 2000);
        QCOMPARE(shown[3].toBool(), true);
    }

    // The screen is closed while the event and the records are still on their way.
    void closedWhileLoading()
    {
        DetailFixture f;
        f.answerEvent(7, held(ScriptedReply::json(200, Json{{"id", 7}, {"title", "新"}})));
        f.answerRecords(7, held(ScriptedReply::json(200, Json::array({record(1)}))));
        // Two held record answers, the second a failure, so both a reload and an error arrive
        // after the screen is gone.
        f.answerRecords(7, held(ScriptedReply::json(500, Json{{"message", "x"}})));
        {
            EventDetailScreenState state;
            state.setEvent(eventFrom(R"({"id":7})"));
            QVERIFY(waitFor([&] { return f.recordLoads(7) == 1; }));
            // A reload and a copy are started so that every kind of pending work is outstanding
            // when the state goes out of scope.
            state.loadRecords();
            state.copyToClipboard(QStringLiteral("x"));
            QVERIFY(waitFor([&] {
                return f.env.server.heldCount(kGet, recordsPath(7)) == 2 && f.env.server.heldCount(kGet, eventPath(7)) == 1;
            }));
        }
        // Every answer reaches a closed screen.
        while (f.env.server.release(kGet, recordsPath(7)) || f.env.server.release(kGet, eventPath(7))) {
        }
        // The test passes if every answer is handled after the state is destroyed without a crash.
        QVERIFY(waitForNetworkIdle());
    }

    // The list and the calendar open the screen with one call that carries the event.
    void openCarriesTheEvent()
    {
        TestEnv env;
        // open pushes the EventDetail route with the event in its props rather than building a
        // screen state itself.
        EventDetailScreenState::open(eventFrom(R"({"id":9,"title":"体检"})"));
        QCOMPARE(env.navigator.routes(), QStringList{QStringLiteral("EventDetail")});
        EventDetailScreenState state;
        // Handlers answer every request to these paths, instead of queued one-shot replies.
        env.server.on(kGet, eventPath(9), [](const RecordedRequest &) { return ScriptedReply::json(404, Json::object()); });
        env.server.on(kGet, recordsPath(9), [](const RecordedRequest &) { return ScriptedReply::json(200, Json::array()); });
        // Setting the event property from the route's props is how a screen receives the event; it
        // shows at once and starts the loads like setEvent.
        state.setProperty("event", env.navigator.topProps().value(QStringLiteral("event")));
        QCOMPARE(state.event().title, QStringLiteral("体检"));
        QVERIFY(waitFor([&] { return state.recordsStatus() == EventDetailScreenState::RecordsEmpty; }));
    }
};

// Creates the application object, which initMain runs before, so TZ is set before any time zone is
// read.
QTEST_MAIN(EventDetailTest)
#include "tst_event_detail.moc"
