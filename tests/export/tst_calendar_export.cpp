// The calendar export on its own: the RRULE forms against the shared
// recurrence rules (expanded by libical and by a second reader), the contents
// of an event, the paging of the export service and its screen state,
// against the scripted server.
#include "CalendarExport.h"
#include "CalendarExportState.h"
#include "FileSheetState.h"
#include "CalendarPlan.h"
#include "IcsReading.h"
#include "IcsWriter.h"
#include "PlatformShare.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUrlQuery>

namespace {
const QString kGet = QStringLiteral("GET");
const QString kPage = QStringLiteral("/api/event/getActive/page");
const QString kMe = QStringLiteral("/api/auth/me");
// kNow and kToday name the same day: the clock is set to kNow, and kToday opens the listed-day
// windows and gives the year for Recurrence::ruleOf.
const DateTime kNow = DateTime::local(2027, 12, 20, 12, 0, 0);
const QDate kToday(2027, 12, 20);

// id and title always replace whatever fields holds; createdAt is filled only when absent.
Event eventFrom(const Json &fields, qint64 id = 1, const char *title = "纪念日")
{
    Json json = fields;
    json["id"] = id;
    json["title"] = title;
    if (!json.contains("createdAt"))
        json["createdAt"] = "2026-11-30T10:00:00";
    return Event::fromJson(json);
}

// Planned at kNow, so DTSTAMP is derived from kNow, which eventContents checks.
QByteArray calendarText(const std::vector<Event> &events)
{
    return IcsWriter::write(CalendarPlan::calendarOf(events, kNow));
}

QString saved(const QTemporaryDir &dir, const QByteArray &text)
{
    const QString path = dir.filePath(QStringLiteral("calendar.ics"));
    QFile f(path);
    // A failed or short write aborts the run, since both readers need the whole file on disk; the
    // second reader takes a path, not text.
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray fileText(const QString &path)
{
    QFile f(path);
    // A missing file reads as an empty array, which lets tests tell "nothing written" from "old
    // content kept".
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Events of a page: ids first to last, on a solar day each, yearly.
Json eventsJson(int first, int last)
{
    Json list = Json::array();
    // Month is 1 + id % 12 and day 1 + id % 28, so the day exists in every month: id 11 falls on
    // 12 December, id 12 on 13 January.
    for (int id = first; id <= last; ++id)
        list.push_back(Json{{"id", id}, {"title", ss(QStringLiteral("事件%1").arg(id))}, {"solarYear", 2027}, {"solarMonth", 1 + id % 12},
                            {"solarDay", 1 + id % 28}, {"repeatType", "YEARLY"}, {"repeatInterval", 0}, {"status", "ACTIVE"}});
    return list;
}

// The list endpoint answering a script of pages: "1-10+" is a page of the
// events 1 to 10 with more to come, "1-3" a last page, "none" an empty one, a
// number alone an error status. With ignoringPage every request gets the
// first page.
struct PagedService
{
    TestEnv env;
    // One spec per page index, split on commas.
    QStringList pages;
    bool ignoringPage = false;
    // Called with the page index before each reply is built, so a test can act while that request
    // is in flight.
    std::function<void(int page)> onRequest;

    explicit PagedService(const QString &script, bool ignoring = false)
        : pages(script.split(QLatin1Char(',')))
        , ignoringPage(ignoring)
    {
        env.clock.set(kNow);
        env.signIn(makeUser(12, QStringLiteral("ann")), QStringLiteral("tok"));
        env.server.on(kGet, kMe, [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"id", 12}, {"username", "ann"}, {"phone", "13800138000"}});
        });
        env.server.on(kGet, kPage, [this](const RecordedRequest &r) {
            // A missing or unreadable page parameter reads as 0; ignoringPage forces 0 for every
            // request.
            const int page = ignoringPage ? 0 : QUrlQuery(r.query).queryItemValue(QStringLiteral("page")).toInt();
            if (onRequest)
                onRequest(page);
            // Asking past the script gets an empty last page instead of an error.
            if (page >= pages.size())
                return ScriptedReply::json(200, Json{{"content", Json::array()}, {"hasNext", false}, {"totalElements", 0}});
            QString spec = pages[page];
            if (spec == QLatin1String("none"))
                return ScriptedReply::json(200, Json{{"content", Json::array()}, {"hasNext", false}, {"totalElements", 0}});
            // A spec without a dash is a status code: "500" answers status 500 with a message
            // body.
            if (!spec.contains(QLatin1Char('-')))
                return ScriptedReply::json(spec.toInt(), Json{{"message", "服务器维护中"}});
            // "11-20+": more is true and the ids are 11 to 20.
            const bool more = spec.endsWith(QLatin1Char('+'));
            spec.remove(QLatin1Char('+'));
            const Json content = eventsJson(spec.section(QLatin1Char('-'), 0, 0).toInt(), spec.section(QLatin1Char('-'), 1, 1).toInt());
            // totalElements is the same on every page: the largest last id of the script.
            return ScriptedReply::json(200, Json{{"content", content}, {"hasNext", more}, {"totalElements", totalEvents()}});
        });
    }
    int totalEvents() const
    {
        int last = 0;
        // spec is a copy, so remove leaves pages untouched. "none" or "500" give an empty second
        // section, read as 0; "1-10+,10-12" gives 12.
        for (QString spec : pages)
            last = std::max(last, spec.remove(QLatin1Char('+')).section(QLatin1Char('-'), 1, 1).toInt());
        return last;
    }
    // Counts recorded requests to the page endpoint, whatever their page number.
    int pageRequests() const { return env.server.countTo(kPage); }
};

// A phone's share sheet: remembers what it was handed.
class RecordingShare : public PlatformShare
{
public:
    // Returning false puts the export state on the share path: stateHandsTheFileToTheShareSheet
    // expects no save-location request.
    bool savesToChosenFile() const override { return false; }
    QCoro::Task<> share(QString path, QString mimeType) override
    {
        sharedPath = path;
        sharedType = mimeType;
        // The file is read before a refusal is thrown, so its content can be checked in both rows.
        sharedText = fileText(path);
        // A non-empty refusal fails the share; the state is expected to show that text as its
        // detail.
        if (!refusal.isEmpty())
            throw appError(refusal);
        co_return;
    }
    QString sharedPath, sharedType, refusal;
    QByteArray sharedText;
};

struct ShareInstalled
{
    RecordingShare share;
    ShareInstalled() { PlatformShare::setShared(&share); }
    // The global share is cleared on destruction, so no later test reaches the destroyed
    // RecordingShare.
    ~ShareInstalled() { PlatformShare::setShared(nullptr); }
};
} // namespace

class CalendarExportTest : public QObject
{
    Q_OBJECT

private slots:
    // The phone's cache and documents folders of a test stay out of the user's.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Each solar repeat as its RRULE: libical's recurrence iterator and the
    // second reader give exactly the days of the app's rule.
    void repeatRules_data()
    {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QString>("rrule");
        QTest::newRow("yearly 1990-03-05") << QByteArray(R"({"solarYear":1990,"solarMonth":3,"solarDay":5,"repeatType":"YEARLY"})")
                                           << "FREQ=YEARLY";
        // BYMONTHDAY=-1 with BYMONTH=2 is the last day of February: the 29th in leap years, the
        // 28th otherwise.
        QTest::newRow("29 February: the 28th in common years")
            << QByteArray(R"({"solarYear":2024,"solarMonth":2,"solarDay":29,"repeatType":"YEARLY"})") << "FREQ=YEARLY;BYMONTHDAY=-1;BYMONTH=2";
        QTest::newRow("29 February every third year")
            << QByteArray(R"({"solarYear":2020,"solarMonth":2,"solarDay":29,"repeatType":"YEARLY","repeatInterval":3})")
            << "FREQ=YEARLY;INTERVAL=3;BYMONTHDAY=-1;BYMONTH=2";
        QTest::newRow("31 April is always the 30th")
            << QByteArray(R"({"solarYear":2025,"solarMonth":4,"solarDay":31,"repeatType":"YEARLY"})") << "FREQ=YEARLY;BYMONTHDAY=-1;BYMONTH=4";
        QTest::newRow("yearly 31 December") << QByteArray(R"({"solarYear":2001,"solarMonth":12,"solarDay":31,"repeatType":"YEARLY"})")
                                            << "FREQ=YEARLY";
        QTest::newRow("every second month on the 31st")
            << QByteArray(R"({"solarYear":2026,"solarMonth":1,"solarDay":31,"repeatType":"MONTHLY","repeatInterval":2})")
            << "FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=-1";
        // A start on 31 February is read as the last day of each month.
        QTest::newRow("the 31st from a short month")
            << QByteArray(R"({"solarYear":2027,"solarMonth":2,"solarDay":31,"repeatType":"MONTHLY"})") << "FREQ=MONTHLY;BYMONTHDAY=-1";
        // BYSETPOS=-1 takes the latest of the 28th, 29th and 30th that exists: 28 February 2027,
        // 30 March 2027.
        QTest::newRow("monthly on the 30th")
            << QByteArray(R"({"solarYear":2027,"solarMonth":1,"solarDay":30,"repeatType":"MONTHLY"})")
            << "FREQ=MONTHLY;BYMONTHDAY=28,29,30;BYSETPOS=-1";
        QTest::newRow("every fifth month on the 29th")
            << QByteArray(R"({"solarYear":2023,"solarMonth":11,"solarDay":29,"repeatType":"MONTHLY","repeatInterval":5})")
            << "FREQ=MONTHLY;INTERVAL=5;BYMONTHDAY=28,29;BYSETPOS=-1";
        // Every month has a 28th, so no BYMONTHDAY is needed.
        QTest::newRow("monthly on the 28th") << QByteArray(R"({"solarYear":2024,"solarMonth":1,"solarDay":28,"repeatType":"MONTHLY"})")
                                             << "FREQ=MONTHLY";
        QTest::newRow("weekly") << QByteArray(R"({"solarYear":2026,"solarMonth":11,"solarDay":2,"repeatType":"WEEKLY"})") << "FREQ=WEEKLY";
        QTest::newRow("every third week")
            << QByteArray(R"({"solarYear":2023,"solarMonth":12,"solarDay":30,"repeatType":"WEEKLY","repeatInterval":3})")
            << "FREQ=WEEKLY;INTERVAL=3";
        QTest::newRow("every third day")
            << QByteArray(R"({"solarYear":2026,"solarMonth":12,"solarDay":30,"repeatType":"DAILY","repeatInterval":3})")
            << "FREQ=DAILY;INTERVAL=3";
        QTest::newRow("no year and no repeat comes back every year")
            << QByteArray(R"({"solarMonth":12,"solarDay":20,"repeatType":"NONE"})") << "FREQ=YEARLY";
        // Beyond what calendar tools hold as INTERVAL: its days are listed instead.
        QTest::newRow("every 40000 days")
            << QByteArray(R"({"solarYear":1920,"solarMonth":3,"solarDay":1,"repeatType":"DAILY","repeatInterval":40000})") << "";
        // An empty rrule means the days are listed; 1 June 2028 must fall inside the listed
        // window.
        QTest::newRow("once") << QByteArray(R"({"solarYear":2028,"solarMonth":6,"solarDay":1,"repeatType":"NONE"})") << "";
    }
    void repeatRules()
    {
        QFETCH(QByteArray, fields);
        QFETCH(QString, rrule);
        const Event event = eventFrom(parseJson(QString::fromUtf8(fields)));
        // The rule is built for the current year, the same year the export plans with.
        const auto rule = Recurrence::ruleOf(Recurrence::fieldsOf(event), kToday.year());
        QVERIFY(rule);
        QTemporaryDir dir;
        const QString path = saved(dir, calendarText({event}));
        const ReadCalendar read = readWithLibical(fileText(path));
        QVERIFY(read.parsed);
        QCOMPARE(read.eventCount, 1);
        // With eventCount 1, the map's only entry is the event.
        const ReadEvent &e = read.events.begin()->second;

        // A rule is compared over six decades from its first day; listed days over the years listed.
        const QDate from = rrule.isEmpty() ? kToday : rule->first;
        const QDate to = rrule.isEmpty() ? kToday.addYears(CalendarPlan::kYearsAhead).addDays(-1) : from.addYears(60);
        const QStringList expected = isoDays(Recurrence::occurrences(*rule, from, to));
        QVERIFY(!expected.isEmpty());
        // Both sides are ISO strings; the libical side is sorted by its set.
        QCOMPARE(isoDays(expandWithLibical(e, from, to)), expected);
        const Json second = readWithPython(path, from, to);
        QVERIFY(second.is_object());
        // The second reader keys its events by the UID libical read.
        QCOMPARE(isoDays(second["events"][ss(e.uid)]["days"]), expected);
        // The RRULE text is compared last, so a day mismatch is reported first.
        QCOMPARE(e.ruleText, rrule);
    }

    // Everything a calendar shows of one event, as both readers read it back.
    void eventContents()
    {
        // A long title forces line folding, which both readers must undo.
        const QString title = QStringLiteral("外婆八十大寿，全家在老家摆酒席，提前一周订好酒店和蛋糕，记得给表姐打电话确认人数");
        const Json fields = parseJson(QStringLiteral(R"({
            "solarYear": 1947, "solarMonth": 5, "solarDay": 4, "repeatType": "YEARLY", "category": 6,
            "description": "记得订蛋糕",
            "customDataList": [
                {"dataKey": "礼物", "dataValue": "花", "dataOrder": 0, "dataType": "text"},
                {"dataKey": "预算", "dataValue": 300, "dataOrder": 1, "dataType": "number"},
                {"dataKey": "地址", "dataValue": {"city": "杭州"}, "dataOrder": 2},
                {"dataKey": "备注", "dataValue": null, "dataOrder": 3}
            ],
            "reminderConfigs": [
                {"reminderDays": 1, "reminderTime": "09:00", "reminderOrder": 2},
                {"reminderDays": 0, "reminderTime": "08:30", "reminderOrder": 1},
                {"reminderDays": 2, "reminderTime": "25:00", "reminderOrder": 3},
                {"reminderDays": 7, "reminderTime": "00:00"},
                {"reminderDays": 3, "reminderOrder": 4}
            ]})"));
        const Event event = eventFrom(fields, 7, "");
        Event titled = event;
        titled.title = title;
        // No category and no reminders: expected to get the default category and no alarms.
        Event plain = eventFrom(parseJson(QStringLiteral(R"({"solarYear":2028,"solarMonth":1,"solarDay":2})")), 8, "无分类");
        // No day at all: nothing a calendar can show.
        Event dateless = eventFrom(parseJson(QStringLiteral(R"({"repeatType":"YEARLY"})")), 9, "无日期");

        QTemporaryDir dir;
        const QString path = saved(dir, calendarText({titled, plain, dateless}));
        const ReadCalendar read = readWithLibical(fileText(path));
        QVERIFY(read.parsed);
        QCOMPARE(read.productId, QStringLiteral("-//Vantelo//Vantelo 1.0.3//ZH"));
        QCOMPARE(read.version, QStringLiteral("2.0"));
        QCOMPARE(read.calscale, QStringLiteral("GREGORIAN"));
        QCOMPARE(read.name, QStringLiteral("Vantelo"));
        QCOMPARE(read.eventCount, 2);

        const ReadEvent &e = read.events.at(QStringLiteral("event-7@vantelo"));
        QCOMPARE(e.summary, title);
        // The description line, then each custom field as key, full-width colon, value in
        // dataOrder: 300 as written, an object as compact JSON, null as nothing.
        const QString description = QStringLiteral("记得订蛋糕\n礼物：花\n预算：300\n地址：{\"city\":\"杭州\"}\n备注：");
        QCOMPARE(e.description, description);
        QCOMPARE(e.categories, QStringLiteral("社交/家庭"));
        QCOMPARE(e.start, QDate(1947, 5, 4));
        QVERIFY(e.startIsDate);
        QVERIFY(e.startSaysDate);
        // DTSTAMP is kNow in UTC, in the basic form with a trailing Z.
        QCOMPARE(e.stamp, kNow.toUtc().toQDateTime().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
        // In the rules' order; a time that is not "HH:mm" makes no alarm, as the service sends none.
        QStringList triggers;
        for (const ReadAlarm &a : e.alarms) {
            triggers << a.triggerText;
            QCOMPARE(a.action, QStringLiteral("DISPLAY"));
            QCOMPARE(a.description, title);
        }
        // Ordered by reminderOrder, the unordered one last. Day 0 at 08:30 gives PT8H30M (+30600
        // s); 1 day at 09:00 gives -PT15H; "25:00" gives nothing; 3 days without a time gives
        // -P2DT15H, i.e. -(72-9) h = -226800 s; 7 days at 00:00 gives -P7D.
        QCOMPARE(triggers, (QStringList{"PT8H30M", "-PT15H", "-P2DT15H", "-P7D"}));
        QCOMPARE(read.events.at(QStringLiteral("event-8@vantelo")).categories, QStringLiteral("未分类"));
        QVERIFY(read.events.at(QStringLiteral("event-8@vantelo")).alarms.empty());

        // The second reader: the same texts (long lines folded by libical
        // come back whole, characters intact) and the same alarms.
        const Json second = readWithPython(path, kToday, kToday.addYears(1));
        QVERIFY(second.is_object());
        QCOMPARE(qs(second["X-WR-CALNAME"].get<std::string>()), QStringLiteral("Vantelo"));
        QCOMPARE(second["events"].size(), size_t(2));
        const Json &again = second["events"]["event-7@vantelo"];
        QCOMPARE(qs(again["summary"].get<std::string>()), title);
        QCOMPARE(qs(again["description"].get<std::string>()), description);
        // The same four alarms as signed seconds, matching the libical triggers above.
        QCOMPARE(qs(again["alarms"].dump()), QStringLiteral("[30600,-54000,-226800,-604800]"));
    }

    // The service fetches every page, each event once, and writes the file
    // whole, or leaves what was there.
    void exportPages_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("ignoringPage");
        QTest::addColumn<int>("cancelAtPage"); // 0: never
        QTest::addColumn<int>("exported");     // -1: the export fails
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("progress");
        QTest::addColumn<int>("requests");
        // 23 events at ten a page gives three pages; each progress entry is fetched/total.
        QTest::newRow("three pages") << "1-10+,11-20+,21-23" << false << 0 << 23 << "" << QStringList{"1/3", "2/3", "3/3"} << 3;
        // Event 10 appears on both pages but is exported once: 12 events.
        QTest::newRow("an event on two pages counts once") << "1-10+,10-12" << false << 0 << 12 << "" << QStringList{"1/2", "2/2"} << 2;
        // Every request gets page 0 with more still announced; the row expects the export to stop
        // after the second, repeated page, with ten events and a total raised from 1 to 2.
        QTest::newRow("a service that ignores the page number ends")
            << "1-10+" << true << 0 << 10 << "" << QStringList{"1/1", "2/2"} << 2;
        QTest::newRow("no events") << "none" << false << 0 << 0 << "" << QStringList{"1/1"} << 1;
        // The 500 on page 1 stops the export: page 2 is never requested, and the file keeps its
        // old content.
        QTest::newRow("a failing page writes nothing")
            << "1-10+,500,21-23" << false << 0 << -1 << "获取事件列表失败: 服务器维护中" << QStringList{"1/3"} << 2;
        // The callback returns false after page 1, so no second request is made.
        QTest::newRow("cancelled after the first page")
            << "1-10+,11-20+,21-23" << false << 1 << -1 << "已取消导出" << QStringList{"1/3"} << 1;
    }
    void exportPages()
    {
        QFETCH(QString, script);
        QFETCH(bool, ignoringPage);
        QFETCH(int, cancelAtPage);
        QFETCH(int, exported);
        QFETCH(QString, failure);
        QFETCH(QStringList, progress);
        QFETCH(int, requests);
        PagedService service(script, ignoringPage);
        QTemporaryDir dir;
        const QString path = dir.filePath(CalendarExport::kDefaultFileName);
        // An older file is put in place first, to show that a failed export leaves it as it was.
        QFile before(path);
        QVERIFY(before.open(QIODevice::WriteOnly));
        before.write("an older export");
        before.close();

        QStringList seen;
        auto task = CalendarExport::exportTo(path, [&](const CalendarExport::Progress &p) {
            seen << QStringLiteral("%1/%2").arg(p.pagesFetched).arg(p.pagesTotal);
            // Returning false asks the export to stop.
            return p.pagesFetched != cancelAtPage;
        });
        if (exported < 0) {
            QCOMPARE(displayText(failureOf(std::move(task))), failure);
            QCOMPARE(fileText(path), QByteArray("an older export"));
        } else {
            const auto result = awaitBlocking(std::move(task));
            QCOMPARE(result.exported, exported);
            // Every scripted event has a solar day, so none is skipped for lacking a date.
            QCOMPARE(result.withoutDate, 0);
            const ReadCalendar read = readWithLibical(fileText(path));
            QVERIFY(read.parsed);
            QCOMPARE(read.eventCount, exported);
        }
        QCOMPARE(seen, progress);
        QCOMPARE(service.pageRequests(), requests);
        // No temporary file stays behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{CalendarExport::kDefaultFileName});
    }

    // The desktop: the save dialog first, then the pages, then the file and its path.
    void stateSavesWhereTheUserChose()
    {
        PagedService service(QStringLiteral("1-10+,11-12"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("备份.ics"));
        CalendarExportState state;
        QSignalSpy asked(&state, &CalendarExportState::saveLocationRequested);
        QCOMPARE(QFileInfo(state.suggestedFile()).fileName(), QStringLiteral("vantelo-events.ics"));
        // On the desktop, start only asks for a location; nothing is fetched and the phase stays
        // Idle.
        state.start();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(service.pageRequests(), 0);
        QCOMPARE(state.phase(), CalendarExportState::Idle);

        QStringList texts;
        // changed fires often, so each distinct progress text is recorded once.
        connect(&state, &CalendarExportState::changed, this, [&] {
            if (!state.progressText().isEmpty() && !texts.contains(state.progressText()))
                texts << state.progressText();
        });
        // saveTo starts the fetch at once: the phase is Exporting and the button cancels.
        state.saveTo(path);
        QCOMPARE(state.phase(), CalendarExportState::Exporting);
        QCOMPARE(state.buttonText(), QStringLiteral("取消"));
        QVERIFY(waitFor([&] { return state.phase() != CalendarExportState::Exporting; }));
        QCOMPARE(texts, (QStringList{"正在获取事件…", "已获取 1 / 2 页", "已获取 2 / 2 页"}));
        QCOMPARE(state.phase(), CalendarExportState::Done);
        QCOMPARE(state.heading(), QStringLiteral("已导出 12 个事件"));
        QCOMPARE(state.detailText(), path);
        QCOMPARE(state.buttonText(), QStringLiteral("确定"));
        QCOMPARE(readWithLibical(fileText(path)).eventCount, 12);
        state.close();
        QCOMPARE(state.phase(), CalendarExportState::Idle);
    }

    // Every way of naming the file in the save sheet saves there: a name,
    // a name without ".ics", a path below the folder, an absolute path, a
    // name in another folder. A folder that cannot be written or does not
    // exist is said before anything is fetched; nothing is written.
    void sheetNamesTheFile_data()
    {
        QTest::addColumn<QString>("folder"); // where the sheet is; "other" for the second folder
        QTest::addColumn<QString>("typed");  // "OTHER" stands for the second folder's path
        QTest::addColumn<QString>("saved");  // relative to the first folder; empty: nothing chosen
        QTest::addColumn<QString>("message");
        QTest::newRow("the proposed name") << "" << "vantelo-events.ics" << "vantelo-events.ics" << "";
        QTest::newRow("another name") << "" << "my-events.ics" << "my-events.ics" << "";
        QTest::newRow("a name without its extension") << "" << "my-events" << "my-events.ics" << "";
        QTest::newRow("blanks around the name") << "" << "  生日 " << "生日.ics" << "";
        QTest::newRow("a path below the folder") << "" << "sub/x" << "sub/x.ics" << "";
        QTest::newRow("an absolute path") << "" << "OTHER/y.ics" << "other/y.ics" << "";
        QTest::newRow("another folder, then a name") << "other" << "z" << "other/z.ics" << "";
        QTest::newRow("from the home folder") << "" << "~/h" << "h.ics" << "";
        QTest::newRow("a folder's name opens it") << "" << "sub" << "" << "";
        QTest::newRow("a folder that does not exist") << "" << "nowhere/x" << "" << "文件夹不存在";
        QTest::newRow("a folder that cannot be written") << "" << "/proc/x" << "" << "无法写入文件夹 /proc";
    }
    void sheetNamesTheFile()
    {
        QFETCH(QString, folder);
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("other")));
        const QByteArray home = qgetenv("HOME");
        // HOME points at the temporary folder so "~/h" resolves there; the scope guard restores it
        // even when a check returns early.
        qputenv("HOME", dir.path().toUtf8());
        const auto restoreHome = qScopeGuard([&] { qputenv("HOME", home); });

        FileSheetState sheet;
        sheet.setMode(FileSheetState::Save);
        sheet.setSuffix(QStringLiteral("ics"));
        // Starting with a full path opens its folder and proposes its file name.
        sheet.start(dir.filePath(QStringLiteral("vantelo-events.ics")));
        QCOMPARE(sheet.fileName(), QStringLiteral("vantelo-events.ics"));
        if (folder == QLatin1String("other")) {
            sheet.openFolder(dir.filePath(folder));
            QCOMPARE(sheet.fileName(), QStringLiteral("vantelo-events.ics")); // the name stays when the folder changes
        }
        QSignalSpy chosen(&sheet, &FileSheetState::chosen);
        // "OTHER" becomes the absolute path of the second folder.
        sheet.setFileName(QString(typed).replace(QStringLiteral("OTHER"), dir.filePath(QStringLiteral("other"))));
        sheet.accept();
        // Only a message prefix is checked, since the rest may name the path.
        QVERIFY2(message.isEmpty() ? sheet.message().isEmpty() : sheet.message().startsWith(message), qPrintable(sheet.message()));
        if (saved.isEmpty()) {
            QCOMPARE(chosen.size(), 0);
            // Typing a folder's name opens it instead of choosing a file.
            if (typed == QLatin1String("sub"))
                QCOMPARE(sheet.folder(), dir.filePath(QStringLiteral("sub")));
            QVERIFY(!QFile::exists(QStringLiteral("/proc/x.ics")));
            return;
        }
        QCOMPARE(chosen.size(), 1);
        const QString path = chosen.first().first().toString();
        QCOMPARE(path, dir.filePath(saved));

        // Exports to the chosen path to show that the sheet's result can be written.
        PagedService service(QStringLiteral("1-3"));
        CalendarExportState state;
        state.saveTo(path);
        QVERIFY(waitFor([&] { return state.phase() != CalendarExportState::Exporting; }));
        QCOMPARE(state.phase(), CalendarExportState::Done);
        QCOMPARE(readWithLibical(fileText(path)).eventCount, 3);
    }

    // An existing file is replaced only after the user says so.
    void sheetAsksBeforeReplacing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.ics"));
        QFile existing(path);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        FileSheetState sheet;
        sheet.setSuffix(QStringLiteral("ics"));
        // Started on the folder, whose only entry is the existing file.
        sheet.start(dir.path());
        QCOMPARE(sheet.entries()->rowCount(), 1);
        QSignalSpy chosen(&sheet, &FileSheetState::chosen);
        QSignalSpy asked(&sheet, &FileSheetState::replaceRequested);
        sheet.activate(0); // tapping the file takes its name
        QCOMPARE(sheet.fileName(), QStringLiteral("old.ics"));
        sheet.accept();
        // An existing name asks first: replaceRequested carries the bare name and chosen waits for
        // confirmReplace.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().first().toString(), QStringLiteral("old.ics"));
        QCOMPARE(chosen.size(), 0);
        sheet.confirmReplace();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().toString(), path);
    }

    // Cancelled while a page is on its way: the dialog closes at once, the
    // late page is dropped and nothing is written.
    void stateCancelledWhileAPageIsOnItsWay()
    {
        PagedService service(QStringLiteral("1-10+,11-20+,21-23"));
        QTemporaryDir dir;
        const QString path = dir.filePath(CalendarExport::kDefaultFileName);
        CalendarExportState state;
        // Closing inside the handler for page 1 cancels while the second page is still on its way.
        service.onRequest = [&](int page) {
            if (page == 1)
                state.close();
        };
        LogCapture log;
        state.saveTo(path);
        // The cancellation is only seen in the log, so the test waits for that line.
        QVERIFY(waitFor([&] { return log.contains(QStringLiteral("导出日历失败: Exception: 已取消导出")); }));
        QCOMPARE(state.phase(), CalendarExportState::Idle);
        // Two requests: the cancelled one was already sent, and no third follows.
        QCOMPARE(service.pageRequests(), 2);
        QVERIFY(!QFile::exists(path));
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    void stateSaysWhyItFailed_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        // Status 403 is expected to be shown as the permission message after the fetch-failure
        // prefix.
        QTest::newRow("refused") << "403" << QString() << "获取事件列表失败: 没有权限执行此操作";
        QTest::newRow("a folder that does not exist")
            << "1-2" << QStringLiteral("/nonexistent-folder/a.ics") << "无法写入文件 /nonexistent-folder/a.ics";
    }
    void stateSaysWhyItFailed()
    {
        QFETCH(QString, script);
        QFETCH(QString, file);
        QFETCH(QString, reason);
        PagedService service(script);
        QTemporaryDir dir;
        CalendarExportState state;
        state.saveTo(file.isEmpty() ? dir.filePath(QStringLiteral("a.ics")) : file);
        QVERIFY(waitFor([&] { return state.phase() == CalendarExportState::Failed; }));
        QCOMPARE(state.heading(), QStringLiteral("导出失败"));
        QVERIFY2(state.detailText().startsWith(reason), qPrintable(state.detailText()));
        // No temporary file is left in the test folder.
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // A phone: no save dialog; the file goes to the share sheet.
    void stateHandsTheFileToTheShareSheet_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::newRow("shared") << "";
        QTest::newRow("the share sheet cannot open") << "无法打开分享面板";
    }
    void stateHandsTheFileToTheShareSheet()
    {
        QFETCH(QString, refusal);
        PagedService service(QStringLiteral("1-3"));
        ShareInstalled installed;
        installed.share.refusal = refusal;
        CalendarExportState state;
        QSignalSpy asked(&state, &CalendarExportState::saveLocationRequested);
        // With a share installed, start exports at once without asking for a location.
        state.start();
        QVERIFY(waitFor([&] { return state.phase() != CalendarExportState::Exporting; }));
        QCOMPARE(asked.size(), 0);
        QVERIFY(installed.share.sharedPath.endsWith(QStringLiteral("/vantelo-events.ics")));
        QCOMPARE(installed.share.sharedType, QStringLiteral("text/calendar"));
        // The shared text was captured when the share sheet got it, so it holds three events even
        // when the sheet refuses.
        QCOMPARE(readWithLibical(installed.share.sharedText).eventCount, 3);
        if (refusal.isEmpty()) {
            QCOMPARE(state.phase(), CalendarExportState::Done);
            QCOMPARE(state.heading(), QStringLiteral("已导出 3 个事件"));
            QCOMPARE(state.detailText(), QStringLiteral("已交给系统分享"));
        } else {
            QCOMPARE(state.phase(), CalendarExportState::Failed);
            QCOMPARE(state.detailText(), refusal);
        }
    }
};

// A GUI-less main runs a core event loop, which the awaited exports need.
QTEST_GUILESS_MAIN(CalendarExportTest)
#include "tst_calendar_export.moc"
