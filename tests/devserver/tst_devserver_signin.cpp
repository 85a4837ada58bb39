// Sign-in under pressure: throttles, guessers, bursts and floods.
#include "DevFixture.h"

namespace {
// Holds the hashing pool's threads while `hold` is set, until the test releases them.
struct HeldHashing
{
    QSemaphore entered, release;
    std::atomic<bool> hold = false;
    std::function<void(DevService::Options &)> options()
    {
        return [this](DevService::Options &o) {
            o.onHashingThread = [this] {
                if (hold) {
                    entered.release();
                    release.tryAcquire(1, 10000);
                }
            };
        };
    }
};

// One request from the address on a connection of its own; the answer.
QByteArray postFrom(Dev &dev, const QString &address, const QString &path, const Json &body)
{
    RawClient client(dev.service->port(), QHostAddress(address));
    const QByteArray text = jsonText(body).toUtf8();
    client.write("POST " + path.toLatin1() + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: "
                 + QByteArray::number(text.size()) + "\r\n\r\n" + text);
    return client.answer(5000);
}
} // namespace

class DevServerSignInTest : public QObject
{
    Q_OBJECT

private slots:
    void failedLoginsAreThrottled()
    {
        Dev dev([](DevService::Options &o) { o.throttle.loginFailuresPerAddress = 8; });
        for (int i = 0; i < 5; ++i)
            QCOMPARE(dev.login(QStringLiteral("13800138000"), QStringLiteral("wrong-%1").arg(i)).statusCode, 401);
        // Delayed: even the right password waits, and no key is derived for it.
        const quint64 before = dev.service->keyDerivations();
        const auto locked = dev.login(QStringLiteral("13800138000"), QStringLiteral("demo1234"));
        QCOMPARE(locked.statusCode, 429);
        QCOMPARE(dev.message(locked), QStringLiteral("登录失败次数过多，请1秒后再试"));
        QCOMPARE(dev.service->keyDerivations(), before);
        // Other names from this address have what is left of the address's budget.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(dev.login(QStringLiteral("nobody%1").arg(i), QStringLiteral("x")).statusCode, 401);
        QCOMPARE(dev.login(QStringLiteral("nobody9"), QStringLiteral("x")).statusCode, 429);
        dev.clock += 901;
        QCOMPARE(dev.login(QStringLiteral("13800138000"), QStringLiteral("demo1234")).statusCode, 200);
    }

    void aLoginDoesNotStallOthers()
    {
        HeldDerivations held;
        Dev dev(held.options());
        held.hold = true;
        RawClient slow(dev.service->port());
        const QByteArray body = R"({"username":"13800138000","password":"demo1234"})";
        slow.write("POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: "
                   + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QVERIFY(held.entered.tryAcquire(1, 5000)); // the login is inside key derivation now
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/index?id=1")).statusCode, 200);
        held.release.release();
        QVERIFY(slow.answer().startsWith("HTTP/1.1 200"));
    }

    // The name is refused before it becomes a key, and the keys kept are bounded.
    void loginKeysAreBounded()
    {
        Dev dev([](DevService::Options &o) {
            o.throttle.maxKeys = 16;
            o.throttle.loginFailuresPerAddress = 1000;
        });
        const quint64 before = dev.service->keyDerivations();
        const auto huge = dev.login(QString(200'000, QLatin1Char('a')), QStringLiteral("x"));
        QCOMPARE(huge.statusCode, 400);
        QCOMPARE(dev.message(huge), QStringLiteral("用户名长度不能超过50个字符"));
        QCOMPARE(dev.service->keyDerivations(), before);
        QCOMPARE(dev.service->throttleKeys(), size_t(0));
        for (int i = 0; i < 100; ++i)
            QCOMPARE(dev.login(QStringLiteral("nobody%1").arg(i), QStringLiteral("x")).statusCode, 401);
        QVERIFY2(dev.service->throttleKeys() <= 16, qPrintable(QString::number(dev.service->throttleKeys())));
    }

    // Guesses count against the account, however it is named, and at once:
    // a concurrent burst gets no more tries than a patient guesser.
    void aBurstOfGuessesGetsNoMoreTries()
    {
        HeldDerivations held;
        Dev dev(held.options());
        const QString phone = QStringLiteral("13900000061");
        const QString token = dev.signUp(phone);
        dev.call(QStringLiteral("PUT"), QStringLiteral("/api/auth/profile"), token, Json{{"username", "zhangsan"}, {"email", "z@example.com"}});
        const quint64 before = dev.service->keyDerivations();
        held.hold = true;
        std::vector<std::unique_ptr<RawClient>> guessers;
        for (int i = 0; i < 8; ++i) {
            guessers.push_back(std::make_unique<RawClient>(dev.service->port(), QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i))));
            guessers.back()->write(loginRequest(i % 2 ? phone : QStringLiteral("zhangsan"), QStringLiteral("guess%1").arg(i)));
        }
        QVERIFY(held.entered.tryAcquire(5, 5000));
        held.release.release(8);
        QStringList answers;
        for (auto &g : guessers)
            answers << statusesIn(g->answer(5000));
        answers.sort();
        QCOMPARE(answers, (QStringList{"401", "401", "401", "401", "401", "429", "429", "429"}));
        QCOMPARE(dev.service->keyDerivations() - before, quint64(5));
    }

    // After a few failures an account's next try waits a delay that doubles
    // with each failure, from any address: the owner waits seconds, not a
    // quarter of an hour, and a guesser gets few tries.
    void failedSignInsDelayTheNextTry()
    {
        Dev dev([](DevService::Options &o) { o.throttle.loginDelayCap = 8; });
        const QString phone = QStringLiteral("13900000062");
        dev.signUp(phone);
        auto from = [&](const QString &address, const QString &password) {
            RawClient client(dev.service->port(), QHostAddress(address));
            client.write(loginRequest(phone, password));
            return client.answer(5000);
        };
        for (int i = 0; i < 5; ++i)
            QVERIFY(from(QStringLiteral("127.0.0.2"), QStringLiteral("wrong%1").arg(i)).startsWith("HTTP/1.1 401"));
        // The owner, elsewhere: one second, and no key derived for a refused try.
        const quint64 before = dev.service->keyDerivations();
        const auto early = dev.login(phone, QStringLiteral("abcdefg1"));
        QCOMPARE(early.statusCode, 429);
        QCOMPARE(dev.message(early), QStringLiteral("登录失败次数过多，请1秒后再试"));
        QCOMPARE(dev.service->keyDerivations(), before);
        dev.clock += 1;
        QCOMPARE(dev.login(phone, QStringLiteral("abcdefg1")).statusCode, 200);
        // A success clears the count; a guesser then waits 1, 2, 4, 8, 8 seconds.
        for (int i = 0; i < 5; ++i)
            QVERIFY(from(QStringLiteral("127.0.0.3"), QStringLiteral("wrong%1").arg(i)).startsWith("HTTP/1.1 401"));
        for (const int delay : {1, 2, 4, 8, 8}) {
            dev.clock += delay - 1;
            QVERIFY(from(QStringLiteral("127.0.0.4"), QStringLiteral("wrong")).startsWith("HTTP/1.1 429"));
            dev.clock += 1;
            QVERIFY(from(QStringLiteral("127.0.0.4"), QStringLiteral("wrong")).startsWith("HTTP/1.1 401"));
        }
    }

    // Key derivations of sign-ins run on a small pool of their own with a
    // short queue: beyond it, and beyond one address's share, a sign-in is
    // told at once to come back, and requests that need no key never wait.
    void signInFloodsWaitOnTheirOwnPool_data()
    {
        QTest::addColumn<QList<int>>("addresses"); // 127.0.0.N of each sign-in, in order
        QTest::newRow("more than the pool holds") << QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        QTest::newRow("more than one address's share") << QList<int>{2, 2, 2, 3};
    }
    void signInFloodsWaitOnTheirOwnPool()
    {
        QFETCH(QList<int>, addresses);
        HeldHashing held;
        Dev dev(held.options());
        const QString token = dev.signUp(QStringLiteral("13900000063"));
        held.hold = true;
        std::vector<std::unique_ptr<RawClient>> clients;
        for (qsizetype i = 0; i < addresses.size(); ++i) {
            clients.push_back(std::make_unique<RawClient>(dev.service->port(), QHostAddress(QStringLiteral("127.0.0.%1").arg(addresses[i]))));
            clients.back()->write(loginRequest(QStringLiteral("flood%1").arg(i), QStringLiteral("guess")));
            if (i == 1)
                QVERIFY(held.entered.tryAcquire(2, 5000)); // both threads are busy now
        }
        // Exactly one is turned away, at once, while the others wait for a thread.
        QByteArray refused;
        QVERIFY(waitFor([&] {
            for (auto &c : clients) {
                if (c->socket.bytesAvailable() > 0 || c->socket.waitForReadyRead(5))
                    refused += c->answer(1000);
            }
            return !refused.isEmpty();
        }));
        QCOMPARE(statusesIn(refused), QStringList{"503"});
        QVERIFY(refused.contains("服务器繁忙，请稍后再试"));
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/index?id=1")).statusCode, 200);
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), token).statusCode, 200);
        held.hold = false;
        held.release.release(2);
        QStringList answers;
        for (auto &c : clients)
            answers << statusesIn(c->socket.readAll() + c->answer(5000));
        answers.sort();
        QCOMPARE(answers, QStringList(addresses.size() - 1, QStringLiteral("401")));
    }

    // A sign-in whose client has gone is dropped from the queue, not computed.
    void workForAClientThatLeftIsDropped()
    {
        HeldHashing held;
        Dev dev(held.options());
        const quint64 before = dev.service->keyDerivations();
        held.hold = true;
        std::vector<std::unique_ptr<RawClient>> staying, leaving;
        for (int i = 0; i < 2; ++i) {
            staying.push_back(std::make_unique<RawClient>(dev.service->port(), QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i))));
            staying.back()->write(loginRequest(QStringLiteral("staying%1").arg(i), QStringLiteral("guess")));
        }
        QVERIFY(held.entered.tryAcquire(2, 5000));
        for (int i = 0; i < 4; ++i) {
            leaving.push_back(std::make_unique<RawClient>(dev.service->port(), QHostAddress(QStringLiteral("127.0.0.%1").arg(4 + i))));
            leaving.back()->write(loginRequest(QStringLiteral("leaving%1").arg(i), QStringLiteral("guess")));
        }
        QVERIFY(waitFor([&] { return dev.service->connections() == 6; }));
        leaving.clear();
        QVERIFY(waitFor([&] { return dev.service->connections() == 2; }));
        held.hold = false;
        held.release.release(2);
        for (auto &c : staying)
            QVERIFY(c->answer(5000).startsWith("HTTP/1.1 401"));
        QCOMPARE(dev.service->keyDerivations() - before, quint64(2));
    }

    // A guesser who keeps on guessing one account from one address waits
    // longer and longer; the owner, from another address, still signs in
    // within the longest delay of the account.
    void theOwnerGetsInWhileAGuesserKeepsOn()
    {
        Dev dev;
        const QString phone = QStringLiteral("13900000064");
        dev.signUp(phone);
        const qint64 start = dev.clock;
        QList<qint64> guesses; // seconds after the start at which a guess was checked
        qint64 ownerIn = -1;
        for (qint64 t = 0; t <= 330 && ownerIn < 0; ++t) {
            dev.clock = start + t;
            // Each second the guesser tries first, as soon as it may.
            for (int again = 0; again < (t == 0 ? 5 : 1); ++again) {
                if (postFrom(dev, QStringLiteral("127.0.0.2"), QStringLiteral("/api/auth/login"),
                             Json{{"username", ss(phone)}, {"password", "wrong-guess"}})
                        .startsWith("HTTP/1.1 401"))
                    guesses << t;
            }
            if (t % 30 == 0
                && postFrom(dev, QStringLiteral("127.0.0.3"), QStringLiteral("/api/auth/login"), Json{{"username", ss(phone)}, {"password", "abcdefg1"}})
                       .startsWith("HTTP/1.1 200"))
                ownerIn = t;
        }
        QVERIFY2(ownerIn >= 0 && ownerIn <= 300, qPrintable(QString::number(ownerIn)));
        // After the free tries, each guess waits longer than the one before.
        QVERIFY(guesses.size() > 8);
        for (qsizetype i = 7; i < guesses.size(); ++i)
            QVERIFY2(guesses[i] - guesses[i - 1] > guesses[i - 1] - guesses[i - 2], qPrintable(QString::number(i)));
    }

    // An account's failures are kept apart from the counts of numbers, names
    // and addresses: a flood of new ones never pushes them out.
    void anAccountsFailuresOutlastFloodsOfOtherKeys_data()
    {
        QTest::addColumn<QString>("flood");
        QTest::newRow("code requests for new numbers") << "/api/auth/send-sms";
        QTest::newRow("code checks for new numbers") << "/api/auth/register-with-sms";
        QTest::newRow("sign-ins of names no account has") << "/api/auth/login";
    }
    void anAccountsFailuresOutlastFloodsOfOtherKeys()
    {
        QFETCH(QString, flood);
        Dev dev([](DevService::Options &o) { o.throttle.maxKeys = 16; });
        const qint64 start = dev.clock;
        // Five failures, then four more, each as soon as it may: the account then waits 16 s.
        int guesser = 100;
        for (const qint64 t : {0, 0, 0, 0, 0, 1, 3, 7, 15}) {
            dev.clock = start + t;
            QVERIFY(postFrom(dev, QStringLiteral("127.0.0.%1").arg(guesser++), QStringLiteral("/api/auth/login"),
                             Json{{"username", "13800138000"}, {"password", "wrong"}})
                        .startsWith("HTTP/1.1 401"));
        }
        // Keys of another kind, each newer than the account's count.
        for (int i = 0; i < 40; ++i) {
            dev.clock = start + 16 + i / 4;
            const QString number = QStringLiteral("1370000%1").arg(i, 4, 10, QLatin1Char('0'));
            const Json body = flood.endsWith(QLatin1String("login"))    ? Json{{"username", ss(QStringLiteral("nobody%1").arg(i))}, {"password", "x"}}
                            : flood.endsWith(QLatin1String("send-sms")) ? Json{{"phoneNumber", ss(number)}, {"purpose", "REGISTER"}}
                                                                        : Json{{"username", ss(number)}, {"password", "abcdefg1"},
                                                                               {"phoneNumber", ss(number)}, {"verificationCode", "123456"}};
            QVERIFY(!postFrom(dev, QStringLiteral("127.0.0.%1").arg(2 + i / 10), flood, body).isEmpty());
        }
        dev.clock = start + 26;
        // The account's delay still holds: not a key is derived for the try.
        const quint64 before = dev.service->keyDerivations();
        QCOMPARE(dev.login(QStringLiteral("13800138000"), QStringLiteral("demo1234")).statusCode, 429);
        QCOMPARE(dev.service->keyDerivations(), before);
    }
};

QTEST_GUILESS_MAIN(DevServerSignInTest)
#include "tst_devserver_signin.moc"
