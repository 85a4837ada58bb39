// The calendar export end to end against the local development service in
// this process: one truth for the app's date code, the service's stored
// events and reminder sender, and two readers of the exported file. Then the
// command line, run as a separate program without a display.
#include "ApiService.h"
#include "CalendarExport.h"
#include "CalendarPlan.h"
#include "DevRecurrence.h"
#include "DevService.h"
#include "IcsReading.h"
#include "LunarCalendar.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {
const QDate kToday(2026, 12, 20);
const QDate kHorizon = kToday.addYears(CalendarPlan::kYearsAhead).addDays(-1);
// The reminder sender runs day by day over this many days, so that a leap
// day and a lunar month with a leap twin fall inside.
constexpr int kSenderDays = 800;

const QStringList kMidAutumn{"2027-09-15", "2028-10-03", "2029-09-22", "2030-09-12", "2031-10-01",
                             "2032-09-19", "2033-09-08", "2034-09-27", "2035-09-16", "2036-10-04"};

qint64 secsAt(const QDate &day, const QTime &time) { return QDateTime(day, time).toSecsSinceEpoch(); }

Json reminder(int days, const char *time, int order, const char *channel = "sendSms")
{
    return Json{{"reminderDays", days}, {"reminderTime", time}, {"reminderOrder", order}, {channel, 1}};
}

// The body the event form sends.
Json formBody(const char *title, const Json &fields, const Json &reminders)
{
    Json body{{"title", title}, {"description", nullptr}, {"category", 1}, {"solarYear", nullptr}, {"solarMonth", nullptr},
              {"solarDay", nullptr}, {"lunarYear", nullptr}, {"lunarMonth", nullptr}, {"lunarDay", nullptr},
              {"repeatType", "YEARLY"}, {"repeatInterval", 0}, {"status", "ACTIVE"}, {"reminderConfigs", reminders},
              {"customDataList", Json::array()}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        body[it.key()] = it.value();
    return body;
}

// The table: every kind of date the app has, each with reminders.
std::vector<Json> tableEvents()
{
    return {
        formBody("阳历生日", {{"solarYear", 1990}, {"solarMonth", 3}, {"solarDay", 5}},
                 Json::array({reminder(1, "09:00", 1), reminder(0, "08:30", 2, "sendEmail")})),
        formBody("闰日纪念", {{"solarYear", 2024}, {"solarMonth", 2}, {"solarDay", 29}}, Json::array({reminder(0, "08:00", 1)})),
        formBody("双月结算", {{"solarYear", 2026}, {"solarMonth", 1}, {"solarDay", 31}, {"repeatType", "MONTHLY"}, {"repeatInterval", 2}},
                 Json::array({reminder(0, "09:00", 1, "sendWechat")})),
        formBody("周会", {{"solarYear", 2026}, {"solarMonth", 11}, {"solarDay", 2}, {"repeatType", "WEEKLY"}},
                 Json::array({reminder(0, "07:00", 1, "sendEmail")})),
        formBody("浇花", {{"solarYear", 2026}, {"solarMonth", 12}, {"solarDay", 1}, {"repeatType", "DAILY"}, {"repeatInterval", 3}},
                 Json::array({reminder(0, "06:00", 1, "sendEmail")})),
        formBody("中秋", {{"lunarMonth", 8}, {"lunarDay", 15}},
                 Json::array({reminder(3, "20:00", 2, "sendEmail"), reminder(0, "07:00", 1, "sendVoice")})),
        formBody("农历二月三十", {{"lunarYear", 2020}, {"lunarMonth", 2}, {"lunarDay", 30}}, Json::array({reminder(1, "09:00", 1)})),
        // 2028 has a leap fifth month: the regular one counts.
        formBody("闰月里的日子", {{"lunarYear", 2028}, {"lunarMonth", 5}, {"lunarDay", 10}}, Json::array({reminder(0, "09:00", 1)})),
        formBody("一次性", {{"solarYear", 2028}, {"solarMonth", 6}, {"solarDay", 1}, {"repeatType", "NONE"}},
                 Json::array({reminder(2, "10:00", 1)})),
    };
}

qint64 idOf(const ReadEvent &e) { return e.uid.section(QLatin1Char('-'), 1).section(QLatin1Char('@'), 0, 0).toLongLong(); }

HttpResponse get(const QString &url, const QString &token)
{
    HttpHeaders headers{{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token}};
    return awaitBlocking(HttpClient::shared().send({QStringLiteral("GET"), url, headers, std::nullopt, std::nullopt}));
}

// The days the local service's own adapter gives, one next occurrence after another.
QStringList serviceDays(const Json &stored, const QDate &from, const QDate &to)
{
    std::vector<QDate> days;
    const std::optional<Recurrence::Rule> rule = recurrence::ruleOf(stored, from);
    if (!rule)
        return {};
    for (auto d = Recurrence::nextOccurrence(*rule, from); d && *d <= to; d = Recurrence::nextOccurrence(*rule, d->addDays(1)))
        days.push_back(*d);
    return isoDays(days);
}

QStringList sorted(QStringList list)
{
    list.sort();
    list.removeDuplicates();
    return list;
}
} // namespace

class ExportDevServerTest : public QObject
{
    Q_OBJECT

    // Built once by initTestCase.
    QTemporaryDir m_dir;
    QString m_file;
    CalendarExport::Result m_result;
    int m_pages = 0;
    qint64 m_listed = 0;
    ReadCalendar m_libical;
    Json m_python;
    std::map<qint64, Json> m_stored;     // the service's events, by id
    std::map<qint64, QStringList> m_sent; // the moments the sender sent, by event id
    QDateTime m_sentAfter, m_sentUntil;

    static void addTableRows()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("known");
        for (const char *title : {"阳历生日", "闰日纪念", "双月结算", "周会", "浇花", "农历二月三十", "闰月里的日子", "一次性"})
            QTest::newRow(title) << QString::fromUtf8(title) << QStringList();
        QTest::newRow("中秋") << QStringLiteral("中秋") << kMidAutumn;
        QTest::newRow("the demo account's 八月十五") << QStringLiteral("妈妈的生日") << kMidAutumn;
    }

    const ReadEvent *exported(const QString &title)
    {
        const ReadEvent *e = m_libical.bySummary(title);
        if (!e)
            qWarning().noquote() << "not in the file:" << title;
        return e;
    }

private slots:
    void initTestCase()
    {
        const QDateTime noon(kToday, QTime(12, 0));
        TestEnv env;
        env.clock.set(DateTime::fromQDateTime(noon));
        DevService::Options o;
        o.dataDir = m_dir.filePath(QStringLiteral("service"));
        o.quiet = true;
        o.remindEverySeconds = 0;
        o.passwordIterations = 1000;
        const qint64 serviceNow = noon.toSecsSinceEpoch();
        o.clock = [serviceNow] { return serviceNow; };
        DevService service(o);
        QVERIFY(service.listen(QHostAddress::LocalHost, 0));
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(service.port());
        env.useApiBase(base);

        // The demo account, with its own events, and the table's.
        const QString token = service.issueToken(1);
        env.signIn(makeUser(1, QStringLiteral("13800138000")), token);
        for (const Json &body : tableEvents())
            awaitBlocking(ApiService::createEventFull(body));

        m_file = m_dir.filePath(CalendarExport::kDefaultFileName);
        m_result = awaitBlocking(CalendarExport::exportTo(m_file, [this](const CalendarExport::Progress &p) {
            m_pages = p.pagesFetched;
            return true;
        }));
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_libical = readWithLibical(file.readAll());
        QVERIFY(m_libical.parsed);
        m_python = readWithPython(m_file, kToday, kHorizon);
        QVERIFY(m_python.is_object());

        const Json page = parseJson(
            get(base + QStringLiteral("/api/event/getActive/page?page=0&size=100&userId=1&showDailyData=true"), token).body);
        m_listed = page["totalElements"].get<qint64>();
        for (const Json &e : page["content"])
            m_stored[e["id"].get<qint64>()] = e;

        // The sender, looking once a day; its first look only starts the clock.
        m_sentAfter = noon;
        m_sentUntil = QDateTime(kToday.addDays(kSenderDays), QTime(23, 59, 59));
        service.sendRemindersUntil(noon.toSecsSinceEpoch());
        for (QDate d = kToday; d <= m_sentUntil.date(); d = d.addDays(1))
            service.sendRemindersUntil(secsAt(d, QTime(23, 59, 59)));
        for (const auto &[id, stored] : m_stored) {
            const Json records = parseJson(get(base + QStringLiteral("/api/event/%1/reminder-records").arg(id), token).body);
            // The demo account comes with a record of its own from before.
            for (const Json &r : records) {
                const QString at = qs(r["reminderDate"].get<std::string>());
                if (QDateTime::fromString(at, Qt::ISODate) > m_sentAfter)
                    m_sent[id] << at;
            }
        }
    }

    void theFileHoldsEveryEvent()
    {
        QVERIFY(m_listed > 10); // more than one page
        QCOMPARE(m_pages, int((m_listed + 9) / 10));
        QCOMPARE(m_result.exported, int(m_listed));
        QCOMPARE(m_result.withoutDate, 0);
        QCOMPARE(m_libical.eventCount, int(m_listed));
        QCOMPARE(qint64(m_python["events"].size()), m_listed);
        for (const auto &[id, stored] : m_stored)
            QVERIFY(m_libical.events.count(QStringLiteral("event-%1@vantelo").arg(id)));
        // The fixture has what it claims: a lunar fifth month with a leap twin.
        const auto regular = LunarCalendar::solarDateOf(2028, 5, 10);
        QVERIFY(regular);
        const auto twin = LunarCalendar::solarToLunar(regular->addDays(30));
        QVERIFY(twin && twin->leap && twin->month == 5);
    }

    // The days of the next ten years: libical, the second reader, the app's
    // date code and the service's own adapter agree, day for day.
    void occurrencesAgree_data() { addTableRows(); }
    void occurrencesAgree()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, known);
        const ReadEvent *e = exported(title);
        QVERIFY(e);
        const Json &stored = m_stored.at(idOf(*e));

        const QStringList byLibical = isoDays(expandWithLibical(*e, kToday, kHorizon));
        QVERIFY(!byLibical.isEmpty());
        QCOMPARE(isoDays(m_python["events"][ss(e->uid)]["days"]), byLibical);
        const auto rule = Recurrence::ruleOf(Recurrence::fieldsOf(Event::fromJson(stored)), kToday.year());
        QVERIFY(rule);
        QCOMPARE(isoDays(Recurrence::occurrences(*rule, kToday, kHorizon)), byLibical);
        QCOMPARE(serviceDays(stored, kToday, kHorizon), byLibical);
        if (!known.isEmpty())
            QCOMPARE(byLibical, known);
        if (rule->lunar) {
            // No RRULE: the start is the next occurrence and the later ones are listed.
            QVERIFY(e->ruleText.isEmpty());
            QCOMPARE(e->start.toString(Qt::ISODate), byLibical.first());
            QCOMPARE(int(e->extraDates.size()), byLibical.size() - 1);
        }
    }

    // Each alarm, put on each day the file gives, falls when the service's
    // reminder sender sends that reminder.
    void remindersAgree_data() { addTableRows(); }
    void remindersAgree()
    {
        QFETCH(QString, title);
        const ReadEvent *e = exported(title);
        QVERIFY(e);
        QVERIFY(!e->alarms.empty());
        QStringList byFile;
        for (const QDate &day : expandWithLibical(*e, kToday.addDays(-7), m_sentUntil.date().addDays(7))) {
            for (const ReadAlarm &alarm : e->alarms) {
                const QDateTime at = QDateTime(day, QTime(0, 0)).addSecs(alarm.trigger);
                if (at > m_sentAfter && at <= m_sentUntil)
                    byFile << at.toString(Qt::ISODate);
            }
        }
        QVERIFY(!byFile.isEmpty());
        QCOMPARE(sorted(m_sent[idOf(*e)]), sorted(byFile));
        // The second reader has the same alarms.
        Json triggers = Json::array();
        for (const ReadAlarm &alarm : e->alarms)
            triggers.push_back(alarm.trigger);
        QCOMPARE(qs(m_python["events"][ss(e->uid)]["alarms"].dump()), qs(triggers.dump()));
    }

    // The command line, as a script would run it: no window, no display.
    void commandLine_data()
    {
        QTest::addColumn<bool>("session");
        QTest::addColumn<bool>("service");
        QTest::addColumn<bool>("fileNamed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QString>("file");
        const QString file = QStringLiteral("备份 日历.ics");
        QTest::newRow("exports the saved session's events") << true << true << true << 0 << "已导出 %1 个事件到 备份 日历.ics" << file;
        QTest::newRow("no saved session") << false << true << true << 1 << "没有已保存的登录会话，请先在应用中登录" << file;
        QTest::newRow("no network") << true << false << true << 1 << "导出失败: 获取事件列表失败: " << file;
        QTest::newRow("no file named") << true << true << false << 2 << "用法: vantelo --export-ics FILE" << file;
        // "-": the calendar on standard output, for a pipe; what is said goes to standard error.
        QTest::newRow("to standard output") << true << true << true << 0 << "已导出 %1 个事件到 -" << "-";
    }
    void commandLine()
    {
        QFETCH(bool, session);
        QFETCH(bool, service);
        QFETCH(bool, fileNamed);
        QFETCH(int, exitCode);
        QFETCH(QString, printed);
        QFETCH(QString, file);
        QTemporaryDir dir;
        DevService::Options o;
        o.dataDir = dir.filePath(QStringLiteral("service"));
        o.quiet = true;
        o.remindEverySeconds = 0;
        DevService dev(o);
        QString base;
        if (service) {
            QVERIFY(dev.listen(QHostAddress::LocalHost, 0));
            base = QStringLiteral("http://127.0.0.1:%1").arg(dev.port());
        } else {
            // A port on which nothing listens.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            base = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
        }
        const QString data = dir.filePath(QStringLiteral("app"));
        QVERIFY(QDir().mkpath(data));
        if (session) {
            // The session as the app saves it where no secret store answers.
            KeyValueStore store(QDir(data).filePath(QStringLiteral("vantelo.ini")));
            store.write(QStringLiteral("user"), jsonText(makeUser(1, QStringLiteral("13800138000")).toJson()));
            store.write(QStringLiteral("token"),
                        jsonText(Json{{"accessToken", ss(dev.issueToken(1))}, {"refreshToken", ""}, {"tokenType", "Bearer"},
                                      {"expiresIn", 86400}, {"createdAt", ss(DateTime::fromQDateTime(QDateTime::currentDateTime()).toIso8601())}}));
        }

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_LOGGING_RULES", "VANTELO_DEBUG"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("VANTELO_DATA_DIR"), data);
        env.insert(QStringLiteral("VANTELO_API_BASE_URL"), base);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(dir.path());
        QStringList args{QStringLiteral("--export-ics")};
        if (fileNamed)
            args << file;
        QSignalSpy finished(&program, &QProcess::finished);
        program.start(QStringLiteral(VANTELO_BINARY), args);
        QVERIFY(finished.wait(120000));
        const QByteArray outBytes = program.readAllStandardOutput();
        const QString out = QString::fromUtf8(outBytes);
        const QString err = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(out + err));
        QVERIFY2(program.exitCode() == exitCode, qPrintable(out + err));

        const QString path = dir.filePath(file);
        if (exitCode == 0 && file == QLatin1String("-")) {
            const ReadCalendar read = readWithLibical(outBytes);
            QVERIFY2(read.parsed, qPrintable(out));
            QVERIFY(read.bySummary(QStringLiteral("妈妈的生日")));
            QVERIFY2(err.contains(printed.arg(read.eventCount)), qPrintable(err));
            QVERIFY(!QFile::exists(path)); // no file named "-"
        } else if (exitCode == 0) {
            QFile written(path);
            QVERIFY(written.open(QIODevice::ReadOnly));
            const ReadCalendar read = readWithLibical(written.readAll());
            QVERIFY(read.eventCount > 0);
            QCOMPARE(out.trimmed(), printed.arg(read.eventCount));
            QVERIFY(read.bySummary(QStringLiteral("妈妈的生日")));
            // No request lines in a script's log: they carry phone numbers and event texts.
            QVERIFY2(!err.contains(QStringLiteral("13800138000")), qPrintable(err));
        } else {
            QVERIFY2(err.contains(printed), qPrintable(err));
            QVERIFY(!QFile::exists(path));
            QVERIFY(out.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(ExportDevServerTest)
#include "tst_export_devserver.moc"
