// Accounts: tokens, SMS codes, registration, names and numbers, password changes, the data files.
#include "DevFixture.h"

class DevServerAccountsTest : public QObject
{
    Q_OBJECT

private slots:
    void tokensAreSignedAndExpire()
    {
        Dev dev;
        const QString token = dev.signUp(QStringLiteral("13900000001"));
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), token).statusCode, 200);
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me")).statusCode, 401);
        QString forged = token;
        // Flips the second-to-last character between 'A' and 'B', which alters the signature part
        // of the token. The last character of base64url text can carry unused low bits, so
        // changing only that character might decode to the same bytes.
        forged[forged.size() - 2] = forged[forged.size() - 2] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), forged).statusCode, 401);
        const Json payload = JwtUtilsPayload(token);
        // The lifetime is exactly one day: exp minus iat is 86400 seconds.
        QCOMPARE(payload["exp"].get<qint64>() - payload["iat"].get<qint64>(), qint64(86400));
        dev.clock += 3600;
        // One hour in, still inside the first token's day, so the refresh succeeds and issues a
        // token whose day counts from now.
        const auto refreshed = dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"), token);
        QCOMPARE(refreshed.statusCode, 200);
        // Elapsed time is now 3600 + 84600 = 88200 s. That is 1800 s past the first token's 86400
        // s, while the refreshed token, issued at 3600, lasts until 90000.
        dev.clock += 86400 - 1800;
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), token).statusCode, 401);
        // The refreshed token has 1800 s left, so it still opens /api/auth/me where the original
        // no longer does.
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), qs(dev.json(refreshed)["token"].get<std::string>())).statusCode, 200);
    }

    void smsCodesAreSingleUseAndExpire()
    {
        Dev dev;
        const QString phone = QStringLiteral("13900000002");
        dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/send-sms"), {}, Json{{"phoneNumber", ss(phone)}});
        const QString code = dev.service->lastCodeFor(phone);
        QCOMPARE(code.size(), 6);
        // Asking again for the same number at once is throttled with 429.
        QCOMPARE(dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/send-sms"), {}, Json{{"phoneNumber", ss(phone)}}).statusCode, 429);
        const Json reg{{"username", ss(phone)}, {"password", "abcdefg1"}, {"phoneNumber", ss(phone)}, {"verificationCode", ss(code)}};
        // A reset for a number with no account is refused with the not-registered message although
        // the code is fresh, so the reset checks the account as well as the code.
        const auto first = dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/reset-password"), {},
                                    Json{{"phoneNumber", ss(phone)}, {"verificationCode", ss(code)}, {"newPassword", "x1234567"}});
        QCOMPARE(qs(dev.json(first)["message"].get<std::string>()), QStringLiteral("该手机号未注册"));
        // 301 s is one second past a five-minute code lifetime, so the registration below with the
        // first code is refused as wrong or expired.
        dev.clock += 301;
        QCOMPARE(qs(dev.json(dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/register-with-sms"), {}, reg))["message"].get<std::string>()),
                 QStringLiteral("验证码错误或已过期"));
        // The clock has already moved 301 s, beyond the one-request-a-minute rule, so this request
        // issues a new code.
        dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/send-sms"), {}, Json{{"phoneNumber", ss(phone)}});
        Json again = reg;
        again["verificationCode"] = ss(dev.service->lastCodeFor(phone));
        QCOMPARE(qs(dev.json(dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/register-with-sms"), {}, again))["message"].get<std::string>()),
                 QStringLiteral("用户注册成功"));
        // Repeating the registration that just succeeded, same code and all, is refused with 400.
        QCOMPARE(dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/register-with-sms"), {}, again).statusCode, 400);
    }

    void loginByNameOrNumber_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        // Every row costs one key derivation: an unknown name answers no faster than a known one.
        QTest::newRow("demo by number") << "13800138000" << "demo1234" << 200;
        QTest::newRow("wrong password") << "13800138000" << "demo12345" << 401;
        // SQL text in the name is matched as a literal name, finds no account and fails like any
        // unknown name.
        QTest::newRow("injection in the name") << "' OR '1'='1" << "demo1234" << 401;
        QTest::newRow("unknown") << "nobody" << "demo1234" << 401;
    }
    void loginByNameOrNumber()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(int, status);
        Dev dev;
        // Only the difference across this one login is compared, so derivations done while the
        // fixture was set up don't count.
        const quint64 before = dev.service->keyDerivations();
        const auto r = dev.login(name, password);
        QCOMPARE(r.statusCode, status);
        // Exactly one derivation per login, success or failure, known name or not.
        QCOMPARE(dev.service->keyDerivations() - before, quint64(1));
        // Every failure gives the same message, so the text doesn't tell a wrong password from an
        // unknown name.
        if (status != 200)
            QCOMPARE(qs(dev.json(r)["message"].get<std::string>()), QStringLiteral("用户名或密码错误"));
    }

    void wrongCodesKillTheCode()
    {
        Dev dev;
        const QString phone = QStringLiteral("13900000010");
        dev.requestCode(phone);
        const QString code = dev.service->lastCodeFor(phone);
        // Picks a guess that cannot equal the real code: 000000, or 111111 if the real code
        // happens to be 000000.
        const QString wrong = code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
        for (int i = 0; i < 5; ++i)
            QCOMPARE(dev.message(dev.registerWith(phone, wrong)), QStringLiteral("验证码错误或已过期"));
        // The right code no longer works: a guesser has five tries per code, not a million.
        QCOMPARE(dev.message(dev.registerWith(phone, code)), QStringLiteral("验证码错误或已过期"));
        // 61 s clears the one-code-a-minute rule. The fresh code then registers, so the lock was
        // on the old code, not on the number.
        dev.clock += 61;
        dev.requestCode(phone);
        QCOMPARE(dev.message(dev.registerWith(phone, dev.service->lastCodeFor(phone))), QStringLiteral("用户注册成功"));
    }

    void codesAreThrottled_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("allowed");
        QTest::newRow("code requests of one number") << "request-number" << 3;
        QTest::newRow("code requests of one address") << "request-address" << 4;
        QTest::newRow("code checks of one number") << "check-number" << 3;
        QTest::newRow("code checks of one address") << "check-address" << 4;
        QTest::newRow("password resets of one number") << "reset-number" << 3;
    }
    void codesAreThrottled()
    {
        QFETCH(QString, what);
        QFETCH(int, allowed);
        // Small limits keep the loops short. Wrong tries per code are set to 100 so the per-code
        // lock, five tries by default in the test above, never fires before the throttle under
        // test.
        Dev dev([](DevService::Options &o) {
            o.throttle.codeRequestsPerNumber = 3;
            o.throttle.codeRequestsPerAddress = 4;
            o.throttle.codeChecksPerNumber = 3;
            o.throttle.codeChecksPerAddress = 4;
            o.throttle.wrongTriesPerCode = 100;
        });
        auto attempt = [&](int i) {
            // Parses as cond ? 100 : (200 + i), padded to four digits. Rows ending in "number"
            // always use 13900000100, so one number collects every attempt. The other rows use
            // 13900000200, 13900000201 and so on, so only the per-address count can fill.
            const QString number = QStringLiteral("1390000%1").arg(what.endsWith(QLatin1String("number")) ? 100 : 200 + i, 4, 10, QLatin1Char('0'));
            if (what.startsWith(QLatin1String("request"))) {
                dev.clock += 61; // past the one-a-minute rule
                return dev.requestCode(number).statusCode;
            }
            // Resets with a guessed code count against the per-number check limit: the reset row
            // expects 3, the codeChecksPerNumber value.
            if (what.startsWith(QLatin1String("reset")))
                return dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/reset-password"), {},
                                Json{{"phoneNumber", ss(number)}, {"verificationCode", "123456"}, {"newPassword", "abcdefg1"}}).statusCode;
            // A registration with a guessed code counts as one code check.
            return dev.registerWith(number, QStringLiteral("123456")).statusCode;
        };
        // The first `allowed` attempts may fail for other reasons but must not be throttled.
        // Attempt number allowed + 1 must get 429.
        for (int i = 0; i < allowed; ++i)
            QVERIFY(attempt(i) != 429);
        QCOMPARE(attempt(allowed), 429);
        dev.clock += 901; // the window has passed
        // Index allowed + 1 gives the address rows yet another new number. The call must pass the
        // throttle once the window is over.
        QVERIFY(attempt(allowed + 1) != 429);
    }

    // An empty key file in the data directory must stop the service from starting. The refusal is
    // an exception whose text names the 32 minimum.
    void shortSecretIsRefused()
    {
        QTemporaryDir dir;
        QFile secret(dir.filePath(QStringLiteral("token-secret.key")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        // Opening write-only and closing at once leaves a zero-length file.
        secret.close();
        DevService::Options o;
        o.dataDir = dir.path();
        o.quiet = true;
        try {
            DevService service(o);
            // Reached only if the constructor returned instead of throwing.
            QFAIL("an empty secret was accepted");
        } catch (const std::exception &e) {
            QVERIFY(QString::fromUtf8(e.what()).contains(QLatin1String("at least 32")));
        }
    }

    // A password change through the profile keeps the session that made it and ends the account's
    // other sessions, which can't be refreshed either.
    void passwordChangesEndOtherSessions()
    {
        Dev dev;
        const QString phone = QStringLiteral("13900000013");
        const QString phoneToken = dev.signUp(phone);
        // A second login gives a separate token for the same account.
        const QString laptopToken = qs(dev.json(dev.login(phone, QStringLiteral("abcdefg1")))["token"].get<std::string>());
        const auto changed = dev.call(QStringLiteral("PUT"), QStringLiteral("/api/auth/profile"), phoneToken,
                                      Json{{"oldPassword", "abcdefg1"}, {"newPassword", "newpass12"}});
        QCOMPARE(changed.statusCode, 200);
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), phoneToken).statusCode, 200);
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), laptopToken).statusCode, 401);
        QCOMPARE(dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"), laptopToken).statusCode, 401);
        // A reset by SMS code ends every session, the changer's too.
        dev.clock += 61;
        dev.requestCode(phone);
        QCOMPARE(dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/reset-password"), {},
                          Json{{"phoneNumber", ss(phone)}, {"verificationCode", ss(dev.service->lastCodeFor(phone))}, {"newPassword", "again123"}})
                     .statusCode,
                 200);
        // Even the token that made the profile change is now refused.
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), phoneToken).statusCode, 401);
        QCOMPARE(dev.login(phone, QStringLiteral("again123")).statusCode, 200);
    }

    void filesAreTheOwnersAlone()
    {
        QTemporaryDir parent;
        const QString data = parent.filePath(QStringLiteral("data"));
        // The data directory doesn't exist yet under the temporary parent, so the service itself
        // creates it.
        Dev dev({}, data);
        // Owner, group and others; Qt's "user" bits repeat the owner's for us.
        auto mode = [](const QString &path) { return int(QFileInfo(path).permissions()) & 0x7077; };
        // The mask 0x7077 keeps the owner bits (0x7000: read, write, execute) and the group and
        // other bits (0x0077). 0x7000 means the directory is rwx for its owner and closed to
        // everyone else. 0x6000 means each file is read-write for its owner only.
        QCOMPARE(mode(data), 0x7000);
        QCOMPARE(mode(data + QStringLiteral("/devserver.sqlite")), 0x6000);
        QCOMPARE(mode(data + QStringLiteral("/token-secret.key")), 0x6000);
    }

    // Input checks end at the end of the text: a trailing newline is no match.
    void trailingNewlinesAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        // The \n inside the raw string is a JSON escape, so the server decodes a real newline
        // after the digits.
        QTest::newRow("code for a number") << "/api/auth/send-sms" << QByteArray(R"({"phoneNumber":"13900000041\n","purpose":"REGISTER"})");
        QTest::newRow("registration") << "/api/auth/register-with-sms"
                                      << QByteArray(R"({"username":"newline","password":"abcdefg1","phoneNumber":"13900000041\n","verificationCode":"123456"})");
        // The demo account's number is registered, so a refusal here comes from the number format
        // and not from an unknown account.
        QTest::newRow("password reset")
            << "/api/auth/reset-password" << QByteArray(R"({"phoneNumber":"13800138000\n","verificationCode":"123456","newPassword":"abcdefg1"})");
    }
    void trailingNewlinesAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        Dev dev;
        // send passes the body text exactly as written, instead of building it from a Json value.
        const auto r = dev.send(QStringLiteral("POST"), path, {}, QString::fromUtf8(body));
        QCOMPARE(r.statusCode, 400);
        QCOMPARE(dev.message(r), QStringLiteral("请输入有效的手机号"));
    }

    // A user name that is a mobile number could shadow the sign-in of the
    // number's owner: only the account's own number may be its name.
    void aNumberIsOnlyItsOwnersName_data()
    {
        QTest::addColumn<bool>("registering");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QString numberAsName = QStringLiteral("用户名不能是手机号（本人手机号除外）");
        QTest::newRow("register with another's number") << true << "13900000051" << 400 << numberAsName;
        QTest::newRow("register with nobody's number") << true << "13700000000" << 400 << numberAsName;
        QTest::newRow("register with one's own number") << true << "13900000052" << 200 << "用户注册成功";
        // Renaming to another account's number is answered as a taken name. Registering with it
        // gets the number-as-name message instead.
        QTest::newRow("rename to another's number") << false << "13900000051" << 400 << "用户名已被占用";
        QTest::newRow("rename to nobody's number") << false << "13700000000" << 400 << numberAsName;
        // An empty message means only the status is checked.
        QTest::newRow("rename to one's own number") << false << "13900000052" << 200 << "";
        QTest::newRow("rename to another's name") << false << "alice" << 400 << "用户名已被占用";
    }
    void aNumberIsOnlyItsOwnersName()
    {
        QFETCH(bool, registering);
        QFETCH(QString, name);
        QFETCH(int, status);
        QFETCH(QString, message);
        Dev dev;
        const QString alicePhone = QStringLiteral("13900000051"), bobPhone = QStringLiteral("13900000052");
        const QString alice = dev.signUp(alicePhone);
        const qint64 aliceId = dev.idOf(alice);
        // The first account renames itself, so its number is no longer its name. The sign-in at
        // the end must still reach it by that number.
        QCOMPARE(dev.call(QStringLiteral("PUT"), QStringLiteral("/api/auth/profile"), alice, Json{{"username", "alice"}, {"email", "alice@example.com"}})
                     .statusCode,
                 200);
        HttpResponse r;
        if (registering) {
            dev.requestCode(bobPhone);
            r = dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/register-with-sms"), {},
                         Json{{"username", ss(name)}, {"password", "abcdefg2"}, {"phoneNumber", ss(bobPhone)},
                              {"verificationCode", ss(dev.service->lastCodeFor(bobPhone))}});
        } else {
            // In rename rows the second account first signs up with its own number and a different
            // password, then renames.
            const QString bob = dev.signUp(bobPhone, QStringLiteral("abcdefg2"));
            r = dev.call(QStringLiteral("PUT"), QStringLiteral("/api/auth/profile"), bob, Json{{"username", ss(name)}, {"email", "bob@example.com"}});
        }
        QCOMPARE(r.statusCode, status);
        if (!message.isEmpty())
            QCOMPARE(dev.message(r), message);
        // Alice still signs in with her number, into her own account.
        const auto signedIn = dev.login(alicePhone, QStringLiteral("abcdefg1"));
        QCOMPARE(signedIn.statusCode, 200);
        // The token's account id must be the first account's, not that of whichever account holds
        // a matching name.
        QCOMPARE(dev.idOf(qs(dev.json(signedIn)["token"].get<std::string>())), aliceId);
    }

    // Data from before the rule may hold a name that is another account's
    // number: the number wins.
    void signInTriesTheNumberFirst()
    {
        Dev dev;
        const QString alicePhone = QStringLiteral("13900000053");
        const qint64 aliceId = dev.idOf(dev.signUp(alicePhone));
        const qint64 bobId = dev.idOf(dev.signUp(QStringLiteral("13900000054"), QStringLiteral("abcdefg2")));
        {
            // Opens the service's SQLite file on a separate connection name to write rows the
            // service's own checks would refuse.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older-version"));
            db.setDatabaseName(dev.dir.filePath(QStringLiteral("devserver.sqlite")));
            QVERIFY(db.open());
            QSqlQuery q(db);
            // The first account takes a plain name, and the next statement gives the second
            // account the first account's number as its name.
            QVERIFY(q.exec(QStringLiteral("UPDATE users SET username = 'alice' WHERE id = %1").arg(aliceId)));
            QVERIFY(q.exec(QStringLiteral("UPDATE users SET username = '%1' WHERE id = %2").arg(alicePhone).arg(bobId)));
            db.close();
        }
        // Called after the block so db and q are already destroyed. Qt warns when a connection is
        // removed while a QSqlDatabase handle to it still exists.
        QSqlDatabase::removeDatabase(QStringLiteral("older-version"));
        const auto asAlice = dev.login(alicePhone, QStringLiteral("abcdefg1"));
        QCOMPARE(asAlice.statusCode, 200);
        QCOMPARE(dev.idOf(qs(dev.json(asAlice)["token"].get<std::string>())), aliceId);
        // The second account's password fails with that number: the number found the first
        // account, and no match by name is tried instead.
        QCOMPARE(dev.login(alicePhone, QStringLiteral("abcdefg2")).statusCode, 401);
    }

    // A user back after a day holds an expired token: it is refreshed while its
    // session lives and the refresh window lasts; it opens nothing else.
    void expiredTokensAreRefreshed_data()
    {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<int>("status");
        QTest::newRow("an hour old") << qint64(3600) << false << 200;
        QTest::newRow("expired a day ago") << qint64(2 * 86400) << false << 200;
        // 86400 + 30 × 86400 − 1 = 2678399 s, one second before the window closes at 2678400 s
        // after issue.
        QTest::newRow("a second before the window closes") << qint64(86400 + 30 * 86400 - 1) << false << 200;
        QTest::newRow("when the window has closed") << qint64(86400 + 30 * 86400) << false << 401;
        QTest::newRow("its session ended by a reset") << qint64(2 * 86400) << true << 401;
    }
    // An expired token opens nothing but refresh. Refresh works until 31 days after issue (a day
    // of life plus 30) and never after a reset.
    void expiredTokensAreRefreshed()
    {
        QFETCH(qint64, age);
        QFETCH(bool, reset);
        QFETCH(int, status);
        Dev dev;
        const QString phone = QStringLiteral("13900000071");
        const QString token = dev.signUp(phone);
        dev.clock += age;
        // A reset by SMS code ends every session, including the one this token belongs to.
        if (reset) {
            dev.requestCode(phone);
            QCOMPARE(dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/reset-password"), {},
                              Json{{"phoneNumber", ss(phone)}, {"verificationCode", ss(dev.service->lastCodeFor(phone))}, {"newPassword", "again123"}})
                         .statusCode,
                     200);
        }
        // /api/auth/me accepts the old token only while it is younger than a day and no reset came
        // in between, which is the hour-old row alone.
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), token).statusCode, age < 86400 && !reset ? 200 : 401);
        const auto refreshed = dev.call(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"), token);
        QCOMPARE(refreshed.statusCode, status);
        if (status == 200) {
            const QString fresh = qs(dev.json(refreshed)["token"].get<std::string>());
            QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), fresh).statusCode, 200);
            // The new token's expiry is a full day from the current clock, not from the old
            // token's issue.
            QCOMPARE(JwtUtilsPayload(fresh)["exp"].get<qint64>(), dev.clock + 86400);
        }
    }

    // The app's own session service, two days after signing in.
    void aUserBackAfterTwoDaysStaysSignedIn()
    {
        Dev dev;
        TestEnv env;
        signUpInTheApp(dev, env, QStringLiteral("13900000072"));
        const QString before = env.auth->token()->accessToken;
        dev.clock += 2 * 86400;
        // Keeps the app's clock in step with the server's: dev.clock counts seconds,
        // DateTime::fromMicros takes microseconds.
        env.clock.set(DateTime::fromMicros(dev.clock * 1000000));
        // Any authenticated request will do. Its page is empty because the account has no events,
        // and on the way the app swaps its expired token for a fresh one.
        const EventPage page = awaitBlocking(ApiService::getActiveEventsWithPagination(std::nullopt, 0, std::nullopt)).value;
        QVERIFY(page.events.empty());
        QVERIFY(env.auth->token().has_value());
        QVERIFY(env.auth->token()->accessToken != before);
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), env.auth->token()->accessToken).statusCode, 200);
    }
};

QTEST_GUILESS_MAIN(DevServerAccountsTest)
#include "tst_devserver_accounts.moc"
