/*
 * Checks the platform layer the app stands on: the HTTP client against a local ScriptedServer that
 * answers queued or handled requests and records each one, the settings KeyValueStore, the debug
 * switch of the logging categories, DateTime parsing and local conversion measured against Qt, and
 * Navigator results. Asynchronous calls are driven by awaitBlocking, or by coroutine lambdas whose
 * tasks stay alive while waitFor spins the event loop. Failures arrive as thrown Error values,
 * which sendExpectingFailure turns into a return value for inspection. The time-zone test restores
 * TZ through a scope guard, while the debug test leaves its variable unset and debug off.
 */
#include "Await.h"
#include "DateTime.h"
#include "Error.h"
#include "HttpClient.h"
#include "KeyValueStore.h"
#include "Logging.h"
#include "Navigator.h"
#include "ScriptedServer.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

class PlatformTest : public QObject
{
    Q_OBJECT

    static Error sendExpectingFailure(HttpRequest request)
    {
        try {
            awaitBlocking(HttpClient::shared().send(request));
        } catch (const Error &e) {
            return e;
        }
        return appError(QStringLiteral("no failure"));
    }

private slots:
    void decodesBodyByCharset_data()
    {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // Rows: JSON media types, +json included, default to UTF-8; other or absent types default
        // to Latin-1; a declared charset wins, quoted or not, even on JSON. For example the single
        // byte 0xE9 reads as é under Latin-1.
        const QByteArray utf8 = QStringLiteral("中文é").toUtf8();
        QTest::newRow("json without charset is UTF-8") << "application/json" << utf8 << QStringLiteral("中文é");
        QTest::newRow("+json without charset is UTF-8") << "application/problem+json" << utf8 << QStringLiteral("中文é");
        QTest::newRow("text without charset is Latin-1") << "text/plain" << QByteArray("caf\xe9") << QStringLiteral("café");
        QTest::newRow("no content type is Latin-1") << "" << QByteArray("\xe9") << QStringLiteral("é");
        QTest::newRow("declared UTF-8") << "text/html; charset=UTF-8" << utf8 << QStringLiteral("中文é");
        QTest::newRow("declared Latin-1 on JSON") << "application/json; charset=iso-8859-1" << QByteArray("\xe9") << QStringLiteral("é");
        QTest::newRow("quoted charset") << "text/plain; charset=\"utf-8\"" << utf8 << QStringLiteral("中文é");
    }
    void decodesBodyByCharset()
    {
        QFETCH(QString, contentType);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        // An empty column means no Content-Type header at all, passed as nullopt rather than as an
        // empty string.
        const std::optional<QString> type = contentType.isEmpty() ? std::nullopt : std::optional(contentType);
        QCOMPARE(HttpClient::decodeBody(bytes, type), expected);
    }

    void sendsRequestAndReadsAnswer()
    {
        ScriptedServer server;
        ScriptedReply reply = ScriptedReply::text(201, QStringLiteral("好").toUtf8(), "text/plain; charset=utf-8");
        // An extra answer header, asked for below as x-THING, to check that header lookup ignores
        // case.
        reply.headers.append(qMakePair(QByteArray("X-Thing"), QByteArray("yes")));
        server.enqueue(QStringLiteral("PUT"), QStringLiteral("/api/x"), reply);
        // The query string must reach the server in the target, the body as UTF-8, and the custom
        // header readable under any case.
        const HttpResponse r = awaitBlocking(HttpClient::shared().put(
            server.baseUrl() + QStringLiteral("/api/x?a=1"),
            {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}, {QStringLiteral("X-Mine"), QStringLiteral("1")}},
            QStringLiteral("{\"t\":\"中\"}")));
        QCOMPARE(r.statusCode, 201);
        QCOMPARE(r.body, QStringLiteral("好"));
        QCOMPARE(r.headers.value(QStringLiteral("x-THING")), std::optional<QString>(QStringLiteral("yes")));
        const RecordedRequest sent = server.requests().constFirst();
        QCOMPARE(sent.method, QStringLiteral("PUT"));
        QCOMPARE(sent.target, QStringLiteral("/api/x?a=1"));
        QCOMPARE(sent.header(QStringLiteral("x-mine")), QStringLiteral("1"));
        QCOMPARE(sent.body, QStringLiteral("{\"t\":\"中\"}").toUtf8());
        QVERIFY(!sent.hasHeader(QStringLiteral("cookie")));
    }

    // The start holds its first requests until its first frame: none may
    // reach the server before, and all go out, in order, after.
    void heldRequestsGoOutInOrderOnRelease()
    {
        ScriptedServer server;
        server.enqueue(QStringLiteral("GET"), QStringLiteral("/a"), ScriptedReply::text(200, "a", "text/plain"));
        server.enqueue(QStringLiteral("POST"), QStringLiteral("/b"), ScriptedReply::text(200, "b", "text/plain"));
        HttpClient client;
        // Held requests count as in flight but are not sent until releaseRequests, which sends
        // them in the order they were made.
        client.holdRequests();
        QStringList answers;
        // Awaits the given task and records its body; first and second keep the coroutines alive
        // until both answers arrive.
        auto askFn = [&](QCoro::Task<HttpResponse> request) -> QCoro::Task<> {
            answers.append((co_await std::move(request)).body);
        };
        auto first = askFn(client.get(server.baseUrl() + QStringLiteral("/a")));
        auto second = askFn(client.post(server.baseUrl() + QStringLiteral("/b"), {}, QStringLiteral("{}")));
        QCOMPARE(client.requestsInFlight(), 2);
        QTest::qWait(50); // ample for a local answer, were anything sent
        QVERIFY(server.requests().isEmpty());
        QVERIFY(answers.isEmpty());

        client.releaseRequests();
        QVERIFY(waitFor([&] { return answers.size() == 2; }));
        // The answers and the server's record both keep the order of the calls, /a before /b.
        QCOMPARE(answers, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.requests().at(0).target, QStringLiteral("/a"));
        QCOMPARE(server.requests().at(1).target, QStringLiteral("/b"));
        QCOMPARE(client.requestsInFlight(), 0);

        // Released, nothing waits: a later request goes at once, and a second
        // release changes nothing.
        client.releaseRequests();
        server.enqueue(QStringLiteral("GET"), QStringLiteral("/c"), ScriptedReply::text(200, "c", "text/plain"));
        QCOMPARE(awaitBlocking(client.get(server.baseUrl() + QStringLiteral("/c"))).body, QStringLiteral("c"));
    }

    // A 404 and a 500 come back as answers with those codes rather than as thrown errors.
    void statusCodesAreAnswersNotFailures()
    {
        ScriptedServer server;
        server.enqueue(QStringLiteral("GET"), QStringLiteral("/missing"), ScriptedReply::text(404, "nope"));
        server.enqueue(QStringLiteral("DELETE"), QStringLiteral("/broken"), ScriptedReply::text(500, ""));
        QCOMPARE(awaitBlocking(HttpClient::shared().get(server.baseUrl() + QStringLiteral("/missing"))).statusCode, 404);
        QCOMPARE(awaitBlocking(HttpClient::shared().del(server.baseUrl() + QStringLiteral("/broken"))).statusCode, 500);
    }

    void timeOutBoundsTheWholeRequest()
    {
        ScriptedServer server;
        ScriptedReply slow = ScriptedReply::text(200, "late");
        // The answer is held back 1500 ms against a 100 ms limit, so the limit fires first and the
        // error is a Timeout, kept apart from connection failures.
        slow.delayMs = 1500;
        server.enqueue(QStringLiteral("GET"), QStringLiteral("/slow"), slow);
        const Error e = sendExpectingFailure({QStringLiteral("GET"), server.baseUrl() + QStringLiteral("/slow"), {}, std::nullopt, 100ms});
        QCOMPARE(e.kind(), Error::Kind::Timeout);
        QVERIFY(!e.isConnectionFailure());
    }

    void connectionFailuresAreTransportFailures_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("refused") << "refused";
        QTest::newRow("cut mid-answer") << "cut";
        QTest::newRow("hung up without answer") << "hangup";
    }
    void connectionFailuresAreTransportFailures()
    {
        QFETCH(QString, scenario);
        ScriptedServer server;
        QString url = server.baseUrl() + QStringLiteral("/x");
        // Listening on port 0 and closing again leaves a local port number this test no longer
        // listens on, so the connection is refused.
        if (scenario == QLatin1String("refused")) {
            QTcpServer closed;
            closed.listen(QHostAddress::LocalHost, 0);
            url = QStringLiteral("http://127.0.0.1:%1/x").arg(closed.serverPort());
            closed.close();
        } else {
            // The 4000-character body leaves room to cut the answer partway through.
            ScriptedReply reply = ScriptedReply::json(200, Json{{"long", std::string(4000, 'x')}});
            reply.cutMidBody = scenario == QLatin1String("cut");
            reply.hangUp = scenario == QLatin1String("hangup");
            // Qt sends a request once more when a connection closes before any answer.
            server.on(QStringLiteral("GET"), QStringLiteral("/x"), [reply](const RecordedRequest &) { return reply; });
        }
        const Error e = sendExpectingFailure({QStringLiteral("GET"), url, {}, std::nullopt, std::nullopt});
        // Each of the three ways ends as a Transport error carrying the URL, a message and the
        // connection-failure flag.
        QVERIFY2(e.kind() == Error::Kind::Transport, qPrintable(e.message()));
        QCOMPARE(e.url(), url);
        QVERIFY(!e.message().isEmpty());
        QVERIFY(e.isConnectionFailure());
    }

    void changesAreSentAtMostOnce_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("withBody");
        QTest::newRow("POST with a body") << "POST" << true;
        QTest::newRow("POST without a body") << "POST" << false;
        QTest::newRow("PUT") << "PUT" << true;
        QTest::newRow("DELETE") << "DELETE" << false;
    }
    void changesAreSentAtMostOnce()
    {
        // A connection that closes before any answer: the server may have acted,
        // so the request must not go out again behind the caller's back.
        QFETCH(QString, method);
        QFETCH(bool, withBody);
        ScriptedServer server;
        ScriptedReply cut;
        cut.hangUp = true;
        // A handler rather than a queued reply, so a second send would still be answered and
        // counted.
        server.on(method, QStringLiteral("/x"), [cut](const RecordedRequest &) { return cut; });
        const QString url = server.baseUrl() + QStringLiteral("/x");
        const Error e = sendExpectingFailure(
            {method, url, {}, withBody ? std::optional<QString>(QStringLiteral("{\"a\":1}")) : std::nullopt, std::nullopt});
        QCOMPARE(e.kind(), Error::Kind::Transport);
        QCOMPARE(e.url(), url);
        QVERIFY(e.isConnectionFailure());
        // One arrival only: these methods are not sent again the way the GET above is.
        QCOMPARE(server.countTo(QStringLiteral("/x")), 1);
        if (withBody)
            QCOMPARE(server.requests().constFirst().body, QByteArray("{\"a\":1}"));
    }

    void changeIsSentWhole()
    {
        ScriptedServer server;
        server.enqueue(QStringLiteral("DELETE"), QStringLiteral("/x"), ScriptedReply::text(204, ""));
        server.enqueue(QStringLiteral("POST"), QStringLiteral("/x"), ScriptedReply::text(200, "ok"));
        QCOMPARE(awaitBlocking(HttpClient::shared().del(server.baseUrl() + QStringLiteral("/x"))).statusCode, 204);
        // All 200000 characters must arrive; the POST is the second recorded request, after the
        // DELETE.
        const QString big(200000, QLatin1Char('x'));
        QCOMPARE(awaitBlocking(HttpClient::shared().post(server.baseUrl() + QStringLiteral("/x"), {}, big)).body, QStringLiteral("ok"));
        QCOMPARE(server.requests().at(1).body.size(), 200000);
    }

    void everyRequestIsBounded_data()
    {
        // Only the stalled row needs a short limit; the others get room for a busy machine.
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("bodySize");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("stalled server") << 100 << 2000 << 10 << "ClientException: No answer within 100 ms";
        QTest::newRow("answer within the limits") << 10000 << 0 << 1000 << "200";
        // The cap is 1000 bytes: a body of exactly 1000 passes, 1001 fails, and so does one of
        // three million.
        QTest::newRow("answer beyond the size cap") << 10000 << 0 << 1001 << "Exception: 服务器返回的数据过大";
        QTest::newRow("large answer beyond the size cap") << 10000 << 0 << 3000000 << "Exception: 服务器返回的数据过大";
    }
    void everyRequestIsBounded()
    {
        QFETCH(int, timeoutMs);
        QFETCH(int, delayMs);
        QFETCH(int, bodySize);
        QFETCH(QString, outcome);
        ScriptedServer server;
        HttpClient client;
        client.setDefaultTimeout(std::chrono::milliseconds(timeoutMs));
        client.setMaxBodySize(1000);
        ScriptedReply reply = ScriptedReply::text(200, QByteArray(bodySize, 'x'));
        reply.delayMs = delayMs;
        server.enqueue(QStringLiteral("GET"), QStringLiteral("/x"), reply);
        QString got;
        // Either outcome becomes text, the status code or the error's textForm, and only its start
        // is compared with the row.
        try {
            got = QString::number(awaitBlocking(client.get(server.baseUrl() + QStringLiteral("/x"))).statusCode);
        } catch (const Error &e) {
            got = e.textForm();
        }
        QVERIFY2(got.startsWith(outcome), qPrintable(got));
    }

    // The app's debug lines carry phone numbers and event texts: off unless
    // asked for, by VANTELO_DEBUG=1 or by the tests' log capture.
    void debugLinesOnlyWhenAsked_data()
    {
        QTest::addColumn<int>("category");
        const char *names[] = {"vantelo.http", "vantelo.store", "vantelo.auth", "vantelo.api",
                               "vantelo.app", "vantelo.screen", "vantelo.alipay", "vantelo.devpay"};
        for (int i = 0; i < int(std::size(names)); ++i)
            QTest::newRow(names[i]) << i;
    }
    void debugLinesOnlyWhenAsked()
    {
        // Logging rules set in the environment would override the defaults checked here.
        if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
            QSKIP("QT_LOGGING_RULES decides here");
        QFETCH(int, category);
        // Same order as the row names, so a row's index picks its category; the name check below
        // keeps the two lists aligned.
        const QLoggingCategory &(*const categories[])() = {lcHttp, lcStore, lcAuth, lcApi, lcApp, lcScreen, lcAlipay, lcDevPay};
        const auto lc = categories[category];
        const QLoggingCategory &c = lc();
        QCOMPARE(QString::fromLatin1(c.categoryName()), QString::fromLatin1(QTest::currentDataTag()));
        // Defaults: debug lines off, warnings on.
        QVERIFY(!c.isDebugEnabled());
        QVERIFY(c.isWarningEnabled());
        // Only the exact value 1 turns debug on; 0, an empty value and yes all leave it off.
        for (const char *value : {"0", "", "yes"}) {
            qputenv("VANTELO_DEBUG", value);
            Logging::applyDebugSwitch();
            QVERIFY2(!c.isDebugEnabled(), value);
        }
        qputenv("VANTELO_DEBUG", "1");
        Logging::applyDebugSwitch();
        QVERIFY(c.isDebugEnabled());
        // setDebugLines(false) switches debug off again; unsetting the variable afterwards does
        // not turn it back on.
        Logging::setDebugLines(false);
        qunsetenv("VANTELO_DEBUG");
        QVERIFY(!c.isDebugEnabled());
        {
            // A LogCapture receives debug lines while debug is otherwise off, and the category is
            // off again once it goes out of scope.
            LogCapture log;
            qCDebug(lc) << "captured";
            QVERIFY(log.contains(QStringLiteral("captured")));
        }
        QVERIFY(!c.isDebugEnabled());
    }

    void storeKeepsTextsInAPrivateFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("vantelo.ini"));
        {
            KeyValueStore store(path);
            // A value with =, ;, quotes and non-ASCII text must come back unchanged; a removed key
            // reads as nullopt.
            store.write(QStringLiteral("token"), QStringLiteral("{\"accessToken\":\"a=b;c\",\"中\":1}"));
            store.write(QStringLiteral("user"), QStringLiteral("x"));
            store.remove(QStringLiteral("user"));
        }
        // No read for the group and no read or write for others; the empty set means none of those
        // three bits is set.
        QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        KeyValueStore reopened(path);
        QCOMPARE(reopened.read(QStringLiteral("token")), std::optional<QString>(QStringLiteral("{\"accessToken\":\"a=b;c\",\"中\":1}")));
        QCOMPARE(reopened.read(QStringLiteral("user")), std::nullopt);
    }

    // Reading the settings touches nothing: the reminder agent watches the
    // file and reads it afresh on each change, so a touch would wake it again.
    void reopeningAPrivateStoreLeavesTheFileAlone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("vantelo.ini"));
        KeyValueStore(path).write(QStringLiteral("user"), QStringLiteral("x"));
        // The watcher is in place before the reopen, so any write caused by reopening or reading
        // would show as fileChanged within the 50 ms wait.
        QFileSystemWatcher watcher({path});
        QSignalSpy changed(&watcher, &QFileSystemWatcher::fileChanged);
        const KeyValueStore reopened(path);
        QCOMPARE(reopened.read(QStringLiteral("user")), std::optional<QString>(QStringLiteral("x")));
        QTest::qWait(50);
        QCOMPARE(changed.count(), 0);
        // A file others can read is still made private.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        const KeyValueStore restricted(path);
        // Opening alone, with no write, clears the read bit for others.
        QCOMPARE(QFileInfo(path).permissions() & QFileDevice::ReadOther, QFileDevice::Permissions());
    }

    void failedStoreWriteIsReported()
    {
        // No directory can be created under /proc, so the write fails and must throw rather than
        // pass silently.
        KeyValueStore store(QStringLiteral("/proc/vantelo-cannot-exist/vantelo.ini"));
        QVERIFY_THROWS_EXCEPTION(Error, store.write(QStringLiteral("user"), QStringLiteral("x")));
    }

    void parsesIso8601_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("utc");
        QTest::addColumn<QString>("written");
        // Rows give the text, whether it parses, whether the result is UTC, and its written form.
        // Written forms keep at least milliseconds and at most microseconds (a nine-digit fraction
        // is cut to six), end in Z only for UTC, and turn any offset into UTC: 08:04:05 at -03
        // becomes 11:04:05Z, and 23:30 at -01:00 on a year's last day becomes 00:30Z on the next.
        QTest::newRow("local with millis") << "2026-01-05T08:03:09.123" << true << false << "2026-01-05T08:03:09.123";
        QTest::newRow("local with micros") << "2026-01-05T08:03:09.123456" << true << false << "2026-01-05T08:03:09.123456";
        QTest::newRow("date alone") << "2026-01-02" << true << false << "2026-01-02T00:00:00.000";
        QTest::newRow("blank separator") << "2026-01-02 13:27:00" << true << false << "2026-01-02T13:27:00.000";
        QTest::newRow("zulu") << "2026-01-02T03:04:05Z" << true << true << "2026-01-02T03:04:05.000Z";
        QTest::newRow("offset becomes UTC") << "2026-01-02T08:04:05+05:00" << true << true << "2026-01-02T03:04:05.000Z";
        QTest::newRow("month 13") << "2026-13-01" << false << false << "";
        QTest::newRow("30 February") << "2026-02-30" << false << false << "";
        QTest::newRow("words") << "yesterday" << false << false << "";
        QTest::newRow("empty") << "" << false << false << "";
        QTest::newRow("hour 25") << "2026-01-01T25:00:00" << false << false << "";
        QTest::newRow("offset without colon") << "2026-01-02T08:04:05+0500" << true << true << "2026-01-02T03:04:05.000Z";
        QTest::newRow("offset in hours") << "2026-01-02T08:04:05-03" << true << true << "2026-01-02T11:04:05.000Z";
        QTest::newRow("lower-case zulu") << "2026-01-02T03:04:05z" << true << true << "2026-01-02T03:04:05.000Z";
        QTest::newRow("comma and nine digits") << "2026-01-05T08:03:09,123456789" << true << false << "2026-01-05T08:03:09.123456";
        QTest::newRow("hour alone") << "2026-01-05T08" << true << false << "2026-01-05T08:00:00.000";
        QTest::newRow("hour and minute in UTC") << "2026-01-05T08:03Z" << true << true << "2026-01-05T08:03:00.000Z";
        QTest::newRow("compact") << "20260105T080309" << true << false << "2026-01-05T08:03:09.000";
        QTest::newRow("compact time") << "2026-01-05T0803" << true << false << "2026-01-05T08:03:00.000";
        QTest::newRow("blank before the offset") << "2026-01-02 08:04:05 +05:00" << true << true << "2026-01-02T03:04:05.000Z";
        QTest::newRow("offset carries into the next year") << "2025-12-31T23:30:00-01:00" << true << true << "2026-01-01T00:30:00.000Z";
        QTest::newRow("colon without minutes") << "2026-01-05T08:" << false << false << "";
        QTest::newRow("point without digits") << "2026-01-05T08:03:09." << false << false << "";
        QTest::newRow("fraction after minutes") << "2026-01-05T08:03.5" << false << false << "";
        QTest::newRow("minute 60") << "2026-01-05T08:60" << false << false << "";
        QTest::newRow("offset of one digit") << "2026-01-05T08:03:09+8" << false << false << "";
        QTest::newRow("offset of three digits") << "2026-01-05T08:03:09+08:001" << false << false << "";
        QTest::newRow("text after the zone") << "2026-01-05T08:03:09Zx" << false << false << "";
        QTest::newRow("lower-case separator") << "2026-01-05t08:03:09" << false << false << "";
        QTest::newRow("full-width digits") << "２０２６-01-05" << false << false << "";
    }
    void parsesIso8601()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(bool, utc);
        QFETCH(QString, written);
        const auto parsed = DateTime::parse(text);
        QCOMPARE(parsed.has_value(), valid);
        // The usual shape is read by hand and every other by the general
        // pattern; a sign before the year sends any text to the pattern.
        if (!text.isEmpty() && text[0] >= u'0' && text[0] <= u'9')
            QVERIFY(DateTime::parse(QLatin1Char('+') + text) == parsed);
        if (!valid)
            return;
        QCOMPARE(parsed->isUtc(), utc);
        QCOMPARE(parsed->toIso8601(), written);
    }

    // Local date-times against Qt's own local conversion, in zones with
    // daylight saving: every half hour of the days around each change of a
    // year, ordinary days, the end of local mean time, and the first and
    // last years the quick conversion takes.
    void localTimeAgreesWithQt_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("New York") << QByteArray("America/New_York");
        QTest::newRow("Berlin") << QByteArray("Europe/Berlin");
        QTest::newRow("Lord Howe, half-hour changes") << QByteArray("Australia/Lord_Howe");
        QTest::newRow("Shanghai") << QByteArray("Asia/Shanghai");
        QTest::newRow("UTC") << QByteArray("UTC");
    }
    void localTimeAgreesWithQt()
    {
        QFETCH(QByteArray, zone);
        // hadZone tells an unset TZ from an empty one, so the guard restores exactly what was
        // there.
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        const QByteArray previous = qgetenv("TZ");
        qputenv("TZ", zone);
        const auto restore = qScopeGuard([&] {
            if (hadZone)
                qputenv("TZ", previous);
            else
                qunsetenv("TZ");
        });

        std::vector<QDateTime> walls;
        // Adds count whole days, from day on, sampled every 30 minutes at 7 seconds past: 48 wall
        // times a day.
        const auto wholeDays = [&](QDate day, int count) {
            for (int i = 0; i < count; ++i, day = day.addDays(1)) {
                for (int minutes = 0; minutes < 24 * 60; minutes += 30)
                    walls.emplace_back(day, QTime(minutes / 60, minutes % 60, 7), Qt::LocalTime);
            }
        };
        for (QDate day(2026, 1, 1); day.year() == 2026; day = day.addDays(1)) {
            const QDateTime midnight(day, QTime(0, 0), Qt::LocalTime);
            const QDateTime next(day.addDays(1), QTime(0, 0), Qt::LocalTime);
            // A day whose midnight offset differs from the next midnight's contains a change, so
            // it and its neighbours are sampled whole; every other day gets one afternoon time.
            if (midnight.offsetFromUtc() != next.offsetFromUtc())
                wholeDays(day.addDays(-1), 3);
            else
                walls.emplace_back(day, QTime(13, 14, 15), Qt::LocalTime);
        }
        wholeDays(QDate(1, 1, 1), 4);
        wholeDays(QDate(1883, 11, 17), 3);
        wholeDays(QDate(1965, 9, 10), 1);
        wholeDays(QDate(1969, 12, 30), 6);
        wholeDays(QDate(2037, 12, 26), 8);
        wholeDays(QDate(9999, 12, 27), 7);

        for (const QDateTime &wall : walls) {
            const QDate d = wall.date();
            const QTime t = wall.time();
            // The year is zero-padded to four digits so the earliest years still form ISO text the
            // parser accepts.
            const QString text = QStringLiteral("%1-%2-%3T%4")
                                     .arg(d.year(), 4, 10, QLatin1Char('0'))
                                     .arg(d.month(), 2, 10, QLatin1Char('0'))
                                     .arg(d.day(), 2, 10, QLatin1Char('0'))
                                     .arg(t.toString(QStringLiteral("HH:mm:ss.zzz")));
            const QByteArray where = text.toLatin1();
            // 250 microseconds past the second, finer than Qt's milliseconds, so the check below
            // expects ms * 1000 + 250.
            const DateTime made = DateTime::local(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), 250);
            // Both must agree on which wall times are valid; the remaining checks run only for
            // valid ones.
            QVERIFY2(made.isValid() == wall.isValid(), where);
            if (!wall.isValid())
                continue;
            QVERIFY2(made.microsSinceEpoch() == wall.toMSecsSinceEpoch() * 1000 + 250, where);
            const auto read = DateTime::parse(text);
            // The text carries only milliseconds, all zero here, so the parsed value must land
            // exactly on Qt's instant.
            QVERIFY2(read && read->microsSinceEpoch() == wall.toMSecsSinceEpoch() * 1000, where);
            // The instant converted back to local time gives Qt's date, which DateTime must match
            // both locally and in UTC.
            const QDateTime shown = QDateTime::fromMSecsSinceEpoch(wall.toMSecsSinceEpoch(), Qt::LocalTime);
            QVERIFY2(made.date() == shown.date(), where);
            QVERIFY2(made.toUtc().date() == shown.toUTC().date(), where);
        }
    }

    // push returns a task that resolves with what its screen closes with: pop(true) gives true,
    // while a screen removed by replace or pushNamedAndRemoveAll resolves with an invalid
    // QVariant.
    void navigatorReportsWhatAScreenClosedWith()
    {
        Navigator nav(nullptr);
        nav.open(QStringLiteral("/"));
        std::optional<QVariant> result;
        auto waitingFn = [&]() -> QCoro::Task<> { result = co_await nav.push(QStringLiteral("EditEvent")); };
        auto waiting = waitingFn();
        QCOMPARE(nav.routes(), QStringList({QStringLiteral("/"), QStringLiteral("EditEvent")}));
        nav.pop(true);
        QVERIFY(waitFor([&] { return result.has_value(); }));
        QCOMPARE(*result, QVariant(true));

        result.reset();
        auto replacedFn = [&]() -> QCoro::Task<> { result = co_await nav.push(QStringLiteral("/register")); };
        auto replaced = replacedFn();
        // replace swaps only the top route, so the stack keeps its length with "/" twice.
        nav.replace(QStringLiteral("/"));
        QVERIFY(waitFor([&] { return result.has_value(); }));
        QVERIFY(!result->isValid());
        QCOMPARE(nav.routes(), QStringList({QStringLiteral("/"), QStringLiteral("/")}));

        result.reset();
        auto resetFn = [&]() -> QCoro::Task<> { result = co_await nav.push(QStringLiteral("AddEvent")); };
        auto reset = resetFn();
        nav.pushNamedAndRemoveAll(QStringLiteral("/login"));
        QVERIFY(waitFor([&] { return result.has_value(); }));
        QVERIFY(!result->isValid());
        QCOMPARE(nav.routes(), QStringList({QStringLiteral("/login")}));
    }
};

// Creates a QCoreApplication only; these tests use no GUI.
QTEST_GUILESS_MAIN(PlatformTest)
#include "tst_platform.moc"
