// "vantelo --import-vcf FILE [--dry-run]" as a script runs it: the program
// itself, without a display, against the local development service in this
// process, with the session the app saved.
#include "DevService.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {
// Runs the built program as a child process with no display and no reachable session bus.
// Environment variables point it at a DevService listening in this process. Setup owns one
// temporary folder holding both the service's data and the app's data folder. It can write a saved
// session there, and it can point the program at a closed port instead of the service. run
// collects the exit code and both output streams. events() reads the account's events back through
// the list API, so tests compare what the service holds before and after a run.
const QString kPhoneFile = QStringLiteral(VANTELO_TEST_DATA "/contacts-30.vcf");

struct Run
{
    // Stays -1 when the program times out or does not exit normally, so any exit code check then
    // fails.
    int exitCode = -1;
    QString out;
    QString err;
};

// A service with the demo account, and the app's data folder holding its session.
struct Setup
{
    QTemporaryDir dir;
    std::unique_ptr<DevService> service;
    QString base;
    QString data;

    // session false leaves no saved login. reachable false leaves the service unbound and points
    // base at a closed port.
    explicit Setup(bool session = true, bool reachable = true)
    {
        DevService::Options o;
        o.dataDir = dir.filePath(QStringLiteral("service"));
        o.quiet = true;
        o.remindEverySeconds = 0;
        o.passwordIterations = 1000;
        service = std::make_unique<DevService>(o);
        if (reachable) {
            service->listen(QHostAddress::LocalHost, 0);
            base = QStringLiteral("http://127.0.0.1:%1").arg(service->port());
        } else {
            // The server takes a free port and closes it when it goes out of scope at the end of
            // this block, so the program finds nothing listening there.
            QTcpServer closed; // a port on which nothing listens once it is gone
            closed.listen(QHostAddress::LocalHost, 0);
            base = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
        }
        data = dir.filePath(QStringLiteral("app"));
        QDir().mkpath(data);
        if (session) {
            // As the app saves it where no secret store answers.
            KeyValueStore store(QDir(data).filePath(QStringLiteral("vantelo.ini")));
            store.write(QStringLiteral("user"), jsonText(makeUser(1, QStringLiteral("13800138000")).toJson()));
            store.write(QStringLiteral("token"),
                        jsonText(Json{{"accessToken", ss(service->issueToken(1))}, {"refreshToken", ""}, {"tokenType", "Bearer"},
                                      {"expiresIn", 86400}, {"createdAt", ss(DateTime::fromQDateTime(QDateTime::currentDateTime()).toIso8601())}}));
        }
    }

    Run run(const QStringList &args)
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With no display variables the program has to run without a window. Removing the logging
        // variables keeps stderr to the program's own messages, which the dry run expects to be
        // empty.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_LOGGING_RULES", "VANTELO_DEBUG"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("VANTELO_DATA_DIR"), data);
        env.insert(QStringLiteral("VANTELO_API_BASE_URL"), base);
        // The bus address names a socket that does not exist, so no secret store answers.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(dir.path());
        QSignalSpy finished(&program, &QProcess::finished);
        program.start(QStringLiteral(VANTELO_BINARY), args);
        Run r;
        // Waits up to 120 seconds; on a timeout or crash the Run keeps -1 and empty output.
        if (!finished.wait(120000) || program.exitStatus() != QProcess::NormalExit)
            return r;
        r.exitCode = program.exitCode();
        r.out = QString::fromUtf8(program.readAllStandardOutput());
        r.err = QString::fromUtf8(program.readAllStandardError());
        return r;
    }

    // The account's events, as the list pages them (at most 100 a page).
    Json events()
    {
        // Reads with a token issued on the spot, independent of the program's saved session.
        HttpHeaders headers{{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + service->issueToken(1)}};
        Json all = Json::array();
        // Pages of 100 until the service reports no next page; every page's content is appended in
        // order.
        for (int page = 0;; ++page) {
            const QString url = base + QStringLiteral("/api/event/getActive/page?page=%1&size=100&userId=1").arg(page);
            const Json answer = parseJson(awaitBlocking(HttpClient::shared().send({QStringLiteral("GET"), url, headers, std::nullopt, std::nullopt})).body);
            for (const Json &e : answer["content"])
                all.push_back(e);
            if (!answer.value("hasNext", false))
                return all;
        }
    }
};

// Returns the first event with that exact title, or nullptr. The pointer points into `events` and
// is valid only while it lives.
const Json *byTitle(const Json &events, const char *title)
{
    for (const Json &e : events) {
        if (e["title"] == title)
            return &e;
    }
    return nullptr;
}
} // namespace

class ImportCommandTest : public QObject
{
    Q_OBJECT

private slots:
    // The phones' file: a dry run, the import, and the same file again.
    void importsOnceThenFindsEverything()
    {
        Setup s;
        // The demo account may already hold events, so counts are compared against this baseline.
        const qsizetype before = s.events().size();

        const Run dry = s.run({QStringLiteral("--import-vcf"), kPhoneFile, QStringLiteral("--dry-run")});
        QVERIFY2(dry.exitCode == 0, qPrintable(dry.out + dry.err));
        QVERIFY2(dry.out.contains(QStringLiteral("将导入: 陈晓雨的生日（阳历 · 7月12日 1988年）")), qPrintable(dry.out));
        // A lunar date in a leap month is reported and reminded on the regular month of the same
        // number.
        QVERIFY2(dry.out.contains(QStringLiteral("将导入: 梁小宇的生日（农历 · 四月初八 2020年），闰四月，按四月提醒")), qPrintable(dry.out));
        QVERIFY(dry.out.trimmed().endsWith(QStringLiteral("试运行：将导入 30 个，跳过 0 个")));
        QVERIFY2(dry.err.isEmpty(), qPrintable(dry.err));
        // The dry run prints its plan but creates nothing.
        QCOMPARE(s.events().size(), before);

        const Run first = s.run({QStringLiteral("--import-vcf"), kPhoneFile});
        QVERIFY2(first.exitCode == 0, qPrintable(first.out + first.err));
        // One line per created event.
        QCOMPARE(first.out.count(QStringLiteral("已导入: ")), 30);
        QVERIFY(first.out.trimmed().endsWith(QStringLiteral("已导入 30 个，跳过 0 个，失败 0 个")));
        // No request lines in a script's log: they carry phone numbers and event texts.
        QVERIFY2(!first.err.contains(QStringLiteral("13800138000")), qPrintable(first.err));
        const Json events = s.events();
        QCOMPARE(events.size(), size_t(before + 30));
        // The card has both a solar and a lunar birthday, and it yields one lunar event carrying
        // the year with no solar date.
        const Json *lunar = byTitle(events, "罗秀兰的生日"); // BDAY and X-ALTBDAY: one lunar birthday
        QVERIFY(lunar);
        QCOMPARE((*lunar)["lunarYear"].get<int>(), 1954);
        QCOMPARE((*lunar)["lunarMonth"].get<int>(), 1);
        QVERIFY((*lunar)["solarMonth"].is_null());
        const Json *couple = byTitle(events, "韩冬梅和谢明辉的结婚纪念日");
        QVERIFY(couple);
        QCOMPARE((*couple)["reminderConfigs"].size(), size_t(1));
        // The default reminder sends no SMS.
        QCOMPARE((*couple)["reminderConfigs"][0]["sendSms"].get<int>(), 0);

        const Run second = s.run({QStringLiteral("--import-vcf"), kPhoneFile});
        QVERIFY2(second.exitCode == 0, qPrintable(second.out + second.err));
        // The second run finds every date existing and creates nothing, so the count stays at
        // before + 30.
        QVERIFY(second.out.contains(QStringLiteral("找到 30 个日期，已存在 30 个")));
        QVERIFY(second.out.trimmed().endsWith(QStringLiteral("已导入 0 个，跳过 30 个，失败 0 个")));
        QCOMPARE(s.events().size(), before + 30);
    }

    void exitCodes_data()
    {
        QTest::addColumn<bool>("session");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("printed");
        const QString opt = QStringLiteral("--import-vcf");
        // Usage errors exit with 2; failures at run time exit with 1.
        QTest::newRow("no file named") << true << true << QStringList{opt} << 2 << "用法: vantelo --import-vcf FILE [--dry-run]";
        QTest::newRow("an unknown option") << true << true << QStringList{opt, kPhoneFile, QStringLiteral("--now")} << 2
                                           << "用法: vantelo --import-vcf FILE [--dry-run]";
        QTest::newRow("no saved session") << false << true << QStringList{opt, kPhoneFile} << 1 << "没有已保存的登录会话，请先在应用中登录";
        QTest::newRow("no such file") << true << true << QStringList{opt, QStringLiteral("missing.vcf")} << 1 << "导入失败: 无法打开文件 missing.vcf";
        QTest::newRow("no network") << true << false << QStringList{opt, kPhoneFile} << 1 << "导入失败: 获取事件列表失败: 网络不可用，请稍后重试";
        // One card is refused and the other is created, and the run still exits with 1.
        QTest::newRow("a card the service refuses") << true << true << QStringList{opt, QStringLiteral("refused.vcf")} << 1
                                                    << "已导入 1 个，跳过 0 个，失败 1 个";
    }
    void exitCodes()
    {
        QFETCH(bool, session);
        QFETCH(bool, reachable);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, printed);
        Setup s(session, reachable);
        // A name too long for a title, beside one that goes through.
        QFile refused(s.dir.filePath(QStringLiteral("refused.vcf")));
        QVERIFY(refused.open(QIODevice::WriteOnly));
        // A 120-character name, which the service refuses as a title.
        refused.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + QString(120, QChar(0x957F)).toUtf8() + "\r\nBDAY:1990-03-05\r\nEND:VCARD\r\n"
                      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:张伟\r\nBDAY:1991-04-06\r\nEND:VCARD\r\n");
        refused.close();
        const Run r = s.run(args);
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.out + r.err));
        QVERIFY2((r.out + r.err).contains(printed), qPrintable(r.out + r.err));
        if (exitCode == 1 && args.contains(QStringLiteral("refused.vcf")))
            QVERIFY2(r.err.contains(QStringLiteral("的生日: 事件标题过长")), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(ImportCommandTest)
#include "tst_import_command.moc"
