// The HTTP layer: time-outs, limits, framing, connections and hostile bodies.
#include "DevFixture.h"

namespace {
// gzip of the bytes, by hand around zlib's deflate (qCompress): what a client
// would send with "Content-Encoding: gzip".
QByteArray gzipped(const QByteArray &data)
{
    const QByteArray zlib = qCompress(data).mid(4); // a length, then a zlib stream
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    auto le32 = [](quint32 v) {
        const char bytes[] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        return QByteArray(bytes, 4);
    };
    return QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + zlib.mid(2, zlib.size() - 6) + le32(crc) + le32(quint32(data.size()));
}

// A client that opens a connection and holds it the way a slow client does.
std::unique_ptr<RawClient> slowClient(quint16 port, const QHostAddress &from, const QString &how)
{
    auto client = std::make_unique<RawClient>(port, from);
    if (how == QLatin1String("slow head")) {
        client->write("GET /api/index?id=1 HTTP/1.1\r\nHost: x\r\nX-Slow: a");
    } else if (how == QLatin1String("slow body")) {
        client->write("POST /api/feedback HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{");
    } else if (how == QLatin1String("never reading")) {
        // Asks for answers it never reads, so they pile up until the server's writes stall.
        client->socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        QByteArray requests;
        for (int i = 0; i < 24; ++i) // about 20 KB of answers: more than the socket buffers take
            requests += "GET /api/index/articleInfo/?id=1 HTTP/1.1\r\nHost: x\r\n\r\n";
        client->write(requests);
    }
    return client;
}
} // namespace

class DevServerHttpTest : public QObject
{
    Q_OBJECT

private slots:
    // One reader decides where a head ends and what it says: a line end or a
    // byte that readers could take differently is refused, and the connection
    // ends, so nothing hidden behind it runs.
    void headsReadersCouldSplitDifferentlyAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray smuggled = "GET /api/index?id=9 HTTP/1.1\r\nHost: x\r\n\r\n"; // 404 if it runs
        const QByteArray length = QByteArray::number(smuggled.size());
        QTest::newRow("a length after a bare LF")
            << "POST /api/feedback HTTP/1.1\r\nHost: x\r\nX-A: 1\nContent-Length: " + length + "\r\n\r\n" + smuggled;
        QTest::newRow("a chunked body after a bare LF")
            << "POST /api/feedback HTTP/1.1\r\nHost: x\r\nX-A: 1\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n" + smuggled;
        QTest::newRow("a length after a bare CR")
            << "GET /api/index?id=1 HTTP/1.1\r\nHost: x\r\nX-A: 1\rContent-Length: " + length + "\r\n\r\n" + smuggled;
        QTest::newRow("a length in a folded line")
            << "GET /api/index?id=1 HTTP/1.1\r\nHost: x\r\nX-A: 1\r\n Content-Length: " + length + "\r\n\r\n" + smuggled;
        QTest::newRow("a NUL before a length")
            << QByteArray("GET /api/index?id=1 HTTP/1.1\r\nHost: x\r\nX-A: 1") + '\0' + "\r\nContent-Length: " + length + "\r\n\r\n" + smuggled;
        QTest::newRow("a head of bare LFs") << QByteArray("GET /api/index?id=1 HTTP/1.1\nHost: x\n\n");
    }
    void headsReadersCouldSplitDifferentlyAreRefused()
    {
        QFETCH(QByteArray, bytes);
        // A long head time-out: the refusal comes from what was sent, not from waiting.
        Dev dev([](DevService::Options &o) {
            o.http.idleTimeoutMs = 300;
            o.http.headTimeoutMs = 20'000;
        });
        RawClient client(dev.service->port());
        client.write(bytes);
        QCOMPARE(statusesIn(client.untilClosed()), QStringList{"400"});
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/index?id=1")).statusCode, 200);
    }

    // The service never inflates a body: any coding but identity is refused
    // wherever it is named, so a small compressed body never becomes a large
    // one in a handler.
    void compressedBodiesAreNeverInflated_data()
    {
        QTest::addColumn<QByteArray>("codingHeader");
        QTest::addColumn<bool>("compressed");
        QTest::addColumn<QStringList>("statuses");
        QTest::newRow("identity") << QByteArray("Content-Encoding: identity\r\n") << false << QStringList{"200"};
        QTest::newRow("gzip") << QByteArray("Content-Encoding: gzip\r\n") << true << QStringList{"415"};
        QTest::newRow("GZIP") << QByteArray("Content-Encoding: GZIP\r\n") << true << QStringList{"415"};
        QTest::newRow("brotli") << QByteArray("Content-Encoding: br\r\n") << true << QStringList{"415"};
        QTest::newRow("gzip after identity in a list") << QByteArray("Content-Encoding: identity, gzip\r\n") << true << QStringList{"415"};
        QTest::newRow("gzip in a second field") << QByteArray("Content-Encoding: identity\r\nContent-Encoding: gzip\r\n") << true
                                                << QStringList{"415"};
        QTest::newRow("gzip after a bare LF") << QByteArray("X-A: 1\nContent-Encoding: gzip\r\n") << true << QStringList{"400"};
        QTest::newRow("gzip in a folded line") << QByteArray("X-A: 1\r\n Content-Encoding: gzip\r\n") << true << QStringList{"400"};
    }
    void compressedBodiesAreNeverInflated()
    {
        QFETCH(QByteArray, codingHeader);
        QFETCH(bool, compressed);
        QFETCH(QStringList, statuses);
        Dev dev;
        const QString token = dev.signUp(QStringLiteral("13900000091"));
        const QByteArray json = R"({"type":"bug","content":"解压后才读得懂的反馈"})";
        const QByteArray body = compressed ? gzipped(json) : json;
        RawClient client(dev.service->port());
        client.write("POST /api/feedback HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAuthorization: Bearer " + token.toLatin1()
                     + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + codingHeader + "\r\n"
                     + body);
        QCOMPARE(statusesIn(client.untilClosed()), statuses);
    }

    // Clients from many addresses that connect and then wait (idle, or sending
    // a head or a body slowly, or never reading their answers) cost a small
    // buffer each and no worker: a fresh client is answered at once.
    void slowClientsFromManyAddressesLeaveRoom_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("idle") << "idle";
        QTest::newRow("slow head") << "slow head";
        QTest::newRow("slow body") << "slow body";
        QTest::newRow("never reading") << "never reading";
    }
    void slowClientsFromManyAddressesLeaveRoom()
    {
        QFETCH(QString, how);
        Dev dev;
        std::vector<std::unique_ptr<RawClient>> slow;
        for (int address = 0; address < 50; ++address) {
            for (int i = 0; i < 6; ++i)
                slow.push_back(slowClient(dev.service->port(), QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + address)), how));
        }
        RawClient fresh(dev.service->port());
        fresh.write("GET /api/index?id=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QVERIFY(fresh.answer(5000).startsWith("HTTP/1.1 200"));
    }

    // When every place is taken, the connection that has sent least of its
    // request for longest makes room; one just admitted never does, so a
    // crowd waiting for a place is served, not closed unanswered.
    void aFullTableMakesRoomFromTheSlowest()
    {
        Dev dev([](DevService::Options &o) {
            o.http.maxConnections = 8;
            o.http.admissionGraceMs = 100;
            o.http.headTimeoutMs = 20'000;
            o.http.idleTimeoutMs = 20'000;
        });
        const quint16 port = dev.service->port();
        auto from = [](int n) { return QHostAddress(QStringLiteral("127.0.0.%1").arg(n)); };
        std::vector<std::unique_ptr<RawClient>> idle, started;
        for (int i = 0; i < 4; ++i) {
            idle.push_back(slowClient(port, from(2 + i), QStringLiteral("idle")));
            started.push_back(slowClient(port, from(6 + i), QStringLiteral("slow head")));
        }
        QTest::qWait(200); // past the time a new connection is kept whatever it does
        auto arrive = [&](int first, int count) {
            std::vector<std::unique_ptr<RawClient>> clients;
            for (int i = 0; i < count; ++i) {
                clients.push_back(std::make_unique<RawClient>(port, from(first + i)));
                clients.back()->write("GET /api/index?id=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
            }
            return clients;
        };
        auto answered = [](std::vector<std::unique_ptr<RawClient>> &clients) {
            int n = 0;
            for (auto &c : clients)
                n += c->answer(5000).startsWith("HTTP/1.1 200") ? 1 : 0;
            return n;
        };
        auto few = arrive(20, 4);
        QCOMPARE(answered(few), 4);
        for (auto &c : idle)
            QVERIFY(c->closedWithin(3000)); // they had sent nothing
        for (auto &c : started)
            QCOMPARE(c->socket.state(), QAbstractSocket::ConnectedState);
        // Every place taken by a head under way, and a crowd waiting in the backlog.
        for (int i = 0; i < 4; ++i)
            started.push_back(slowClient(port, from(10 + i), QStringLiteral("slow head")));
        QTest::qWait(200);
        auto crowd = arrive(30, 20);
        started.front()->socket.abort(); // one place comes free
        QCOMPARE(answered(crowd), 20);
    }

    void hostileBodiesAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QByteArray manyKeys = "{";
        for (int i = 0; i < 90000; ++i)
            manyKeys += "\"k" + QByteArray::number(i) + "\":0,";
        manyKeys += "\"username\":\"a\"}";
        QByteArray someKeys = "{";
        for (int i = 0; i < 5000; ++i)
            someKeys += "\"k" + QByteArray::number(i) + "\":0,";
        someKeys += "\"username\":\"a\"}";
        const QByteArray deep = R"({"title":"t","solarMonth":1,"solarDay":1,"repeatType":"NONE","description":)"
            + nested(100000).toLatin1() + "}";
        const QByteArray lessDeep = R"({"title":"t","solarMonth":1,"solarDay":1,"repeatType":"NONE","description":)"
            + nested(20000).toLatin1() + "}";
        QTest::newRow("90 000 keys") << "/api/auth/login" << manyKeys << 413 << "请求过大";
        QTest::newRow("5 000 keys") << "/api/auth/login" << someKeys << 400 << "请求数据过多";
        QTest::newRow("100 000 nested arrays") << "/api/event/create" << deep << 400 << "请求数据嵌套过深";
        QTest::newRow("20 000 nested arrays") << "/api/event/create" << lessDeep << 400 << "请求数据嵌套过深";
        QTest::newRow("not JSON") << "/api/event/create" << QByteArray("{\"title\":") << 400 << "请求格式错误";
        QTest::newRow("a list") << "/api/auth/login" << QByteArray("[1,2]") << 400 << "请求格式错误";
    }
    void hostileBodiesAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        Dev dev;
        const QString token = dev.signUp(QStringLiteral("13900000011"));
        const auto r = dev.send(QStringLiteral("POST"), path, token, QString::fromLatin1(body));
        QCOMPARE(r.statusCode, status);
        QCOMPARE(dev.message(r), message);
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), token).statusCode, 200);
    }

    void slowClientsAreCutOff_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("trickleMs");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("half a request") << QByteArray("GET /api/index?id=1 HTTP/1.1\r\nHost: x\r\n") << 0 << QByteArray();
        QTest::newRow("a byte at a time") << QByteArray("GET /api/index?id=1 HTTP/1.1\r\nHost: x\r\nX-Slow: aaaaaaaaaaaaaaaaaaaa") << 40 << QByteArray();
        QTest::newRow("no request at all") << QByteArray() << 0 << QByteArray();
        QTest::newRow("1 MB head") << "GET /api/index?id=1 HTTP/1.1\r\n" + QByteArray(1 << 20, 'a') << 0 << QByteArray();
        QTest::newRow("1 MB body announced") << QByteArray("POST /api/feedback HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n\r\n") << 0
                                             << QByteArray("HTTP/1.1 413");
        QTest::newRow("chunked body") << QByteArray("POST /api/feedback HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")
                                      << 0 << QByteArray("HTTP/1.1 411");
        QTest::newRow("compressed body") << QByteArray("POST /api/feedback HTTP/1.1\r\nHost: x\r\nContent-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd")
                                         << 0 << QByteArray("HTTP/1.1 415");
    }
    void slowClientsAreCutOff()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, trickleMs);
        QFETCH(QByteArray, answer);
        Dev dev([](DevService::Options &o) {
            o.http.headTimeoutMs = 300;
            o.http.requestTimeoutMs = 600;
            o.http.idleTimeoutMs = 300;
        });
        RawClient client(dev.service->port());
        if (trickleMs > 0) {
            // Each byte well inside the time-out; the head as a whole is not.
            for (char byte : head) {
                if (client.socket.state() != QAbstractSocket::ConnectedState)
                    break;
                client.write(QByteArray(1, byte));
                QTest::qWait(trickleMs);
            }
        } else if (!head.isEmpty()) {
            client.write(head);
        }
        QVERIFY(client.answer(3000).startsWith(answer));
        QVERIFY(client.closedWithin(3000));
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/index?id=1")).statusCode, 200);
    }

    void aSecondServiceCannotShareThePort()
    {
        Dev first;
        QTemporaryDir other;
        DevService::Options o;
        o.dataDir = other.path();
        o.quiet = true;
        o.passwordIterations = 1000;
        DevService second(o);
        QVERIFY(!second.listen(QHostAddress::LocalHost, first.service->port()));
    }

    void oneClientCannotTakeEveryConnection()
    {
        Dev dev([](DevService::Options &o) {
            o.http.workers = 4;
            o.http.maxConnections = 8;
            o.http.maxConnectionsPerAddress = 2;
            o.http.idleTimeoutMs = 5000;
        });
        // Twenty idle connections from one address: two are held, the rest turned away at once.
        std::vector<std::unique_ptr<RawClient>> idle;
        for (int i = 0; i < 20; ++i)
            idle.push_back(std::make_unique<RawClient>(dev.service->port()));
        RawClient other(dev.service->port(), QHostAddress(QStringLiteral("127.0.0.2")));
        other.write("GET /api/index?id=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QVERIFY(other.answer().startsWith("HTTP/1.1 200"));
        int refused = 0;
        for (auto &c : idle)
            refused += c->answer(200).startsWith("HTTP/1.1 503") ? 1 : 0;
        QVERIFY(refused >= 10);
    }

    // Clients that wait (an idle connection, a body sent slowly) hold no worker:
    // a fresh client is answered at once.
    void aFewClientsCannotHoldEveryWorker_data()
    {
        QTest::addColumn<bool>("slowBody");
        QTest::addColumn<int>("addresses");
        QTest::addColumn<int>("each");
        QTest::addColumn<int>("maxConnections");
        QTest::newRow("bodies sent slowly from two addresses") << true << 2 << 4 << 64;
        QTest::newRow("idle connections from many addresses") << false << 10 << 1 << 64;
        QTest::newRow("idle connections in every place") << false << 4 << 2 << 8;
    }
    void aFewClientsCannotHoldEveryWorker()
    {
        QFETCH(bool, slowBody);
        QFETCH(int, addresses);
        QFETCH(int, each);
        QFETCH(int, maxConnections);
        Dev dev([&](DevService::Options &o) {
            o.http.workers = 4;
            o.http.maxConnections = maxConnections;
            o.http.idleTimeoutMs = 20'000;
            o.http.headTimeoutMs = 20'000;
            o.http.requestTimeoutMs = 20'000;
        });
        std::vector<std::unique_ptr<RawClient>> holders;
        for (int a = 0; a < addresses; ++a) {
            for (int i = 0; i < each; ++i) {
                holders.push_back(std::make_unique<RawClient>(dev.service->port(), QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + a))));
                if (slowBody)
                    holders.back()->write("POST /api/feedback HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{");
            }
        }
        RawClient fresh(dev.service->port());
        fresh.write("GET /api/index?id=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QVERIFY(fresh.answer(5000).startsWith("HTTP/1.1 200"));
    }

    // A connection serves a bounded number of requests for a bounded time; the
    // answer that ends it says so.
    void keepAliveIsBounded_data()
    {
        QTest::addColumn<int>("lifetimeMs");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("answered");
        QTest::newRow("three requests") << 120'000 << 3 << 3;
        QTest::newRow("past its lifetime") << 0 << 100 << 1;
    }
    void keepAliveIsBounded()
    {
        QFETCH(int, lifetimeMs);
        QFETCH(int, requests);
        QFETCH(int, answered);
        Dev dev([&](DevService::Options &o) {
            o.http.connectionLifetimeMs = lifetimeMs;
            o.http.keepAliveRequests = requests;
        });
        RawClient client(dev.service->port());
        QByteArray five;
        for (int i = 0; i < 5; ++i)
            five += "GET /api/index?id=1 HTTP/1.1\r\nHost: x\r\n\r\n";
        client.write(five);
        const QByteArray received = client.untilClosed();
        QCOMPARE(statusesIn(received), QStringList(answered, QStringLiteral("200")));
        QVERIFY(received.mid(received.lastIndexOf("HTTP/1.1 ")).contains("Connection: close\r\n"));
    }

    // A burst of connects waits in the kernel's queue instead of being dropped:
    // the listening socket asks for a normal backlog (the kernel may cap it).
    void theBacklogIsNormal()
    {
        Dev dev;
        QFile somaxconn(QStringLiteral("/proc/sys/net/core/somaxconn"));
        QVERIFY(somaxconn.open(QIODevice::ReadOnly));
        QCOMPARE(listenBacklog(dev.service->port()), std::min(128, somaxconn.readAll().trimmed().toInt()));
    }

    // One request is exactly its head and its length: nothing left over runs
    // as another request, and a refusal ends the connection.
    void requestsAreFramedExactly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("statuses");
        const QByteArray smuggled = "GET /api/index?id=9 HTTP/1.1\r\nHost: x\r\n\r\n"; // 404 if it runs
        const QByteArray length = QByteArray::number(smuggled.size());
        QTest::newRow("two requests in one write") << "GET /api/index?id=1 HTTP/1.1\r\nHost: x\r\n\r\n" + smuggled << QStringList{"200", "404"};
        QTest::newRow("after a refused chunked body")
            << "POST /api/feedback HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + smuggled << QStringList{"411"};
        QTest::newRow("after a refused compressed body")
            << "POST /api/feedback HTTP/1.1\r\nHost: x\r\nContent-Encoding: gzip\r\nContent-Length: " + length + "\r\n\r\n" + smuggled
            << QStringList{"415"};
        QTest::newRow("a GET with a body") << "GET /api/index?id=1 HTTP/1.1\r\nHost: x\r\nContent-Length: " + length + "\r\n\r\n" + smuggled
                                           << QStringList{"200"};
        QTest::newRow("two different lengths")
            << "POST /api/feedback HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: " + length + "\r\n\r\n" + smuggled
            << QStringList{"400"};
        QTest::newRow("a length with a sign") << "POST /api/feedback HTTP/1.1\r\nHost: x\r\nContent-Length: +0\r\n\r\n" + smuggled
                                              << QStringList{"400"};
    }
    void requestsAreFramedExactly()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, statuses);
        Dev dev([](DevService::Options &o) { o.http.idleTimeoutMs = 300; });
        RawClient client(dev.service->port());
        client.write(bytes);
        QCOMPARE(statusesIn(client.untilClosed()), statuses);
    }
};

QTEST_GUILESS_MAIN(DevServerHttpTest)
#include "tst_devserver_http.moc"
