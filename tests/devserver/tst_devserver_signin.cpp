// Sign-in under pressure: throttles, guessers, bursts and floods.
#include "DevFixture.h"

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
};

QTEST_GUILESS_MAIN(DevServerSignInTest)
#include "tst_devserver_signin.moc"
