// The reminder sender and an event's reminder records.
#include "DevFixture.h"

class DevServerRemindersTest : public QObject
{
    Q_OBJECT

private slots:
    // What fell due while the service was down is sent after the port opens:
    // requests are answered while it runs.
    void catchUpRunsAfterThePortOpens()
    {
        // One data directory is shared by both Dev instances, so the second service starts on the
        // first one's stored data.
        QTemporaryDir data;
        // The semaphores hand control between the hook running on the reminder pass and the test
        // thread.
        QSemaphore entered, release;
        std::atomic<bool> hold = false, passed = false;
        {
            // The first service lives only in this scope, so it has stopped before the second
            // starts 30 days later.
            Dev before({}, data.path(), at(QStringLiteral("2027-03-01T12:00:00")));
        }
        Dev after(
            [&](DevService::Options &o) {
                // Set before the service starts, so the very first reminder pass, the catch-up, is
                // the one held.
                hold = true;
                o.beforeReminderPass = [&] {
                    // exchange(false) makes only the first pass wait; every later pass runs
                    // straight through the hook.
                    if (hold.exchange(false)) {
                        entered.release();
                        // The held pass waits at most 5 seconds for the test's release, then goes
                        // on regardless.
                        release.tryAcquire(1, 5000);
                        passed = true;
                    }
                };
            },
            data.path(), at(QStringLiteral("2027-03-31T12:00:00")));
        // The catch-up pass is now inside the hook, blocked.
        QVERIFY(entered.tryAcquire(1, 5000));
        // A request is answered with 200 while the catch-up is blocked, so the port is already
        // open and serving.
        QCOMPARE(after.call(QStringLiteral("GET"), QStringLiteral("/api/index?id=1")).statusCode, 200);
        // passed still false shows the answer came while the pass was held, not after it.
        QVERIFY(!passed);
        release.release();
        // The test requires this call to return only after the held pass has finished; it sends 0
        // because no user or event was ever created.
        QCOMPARE(after.service->sendRemindersUntil(at(QStringLiteral("2027-03-31T12:00:00"))), 0);
        QVERIFY(passed);
    }

    void remindersFallDue_data()
    {
        // event holds fields merged over the default event body, rule is one reminder config, from
        // and to bound the days the sender runs, and due lists the expected reminder times.
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("due");
        // A monthly event on the 31st falls on each shorter month's last day: 28 February, 31
        // March, 30 April.
        QTest::newRow("monthly on the 31st")
            << QByteArray(R"({"solarYear":2027,"solarMonth":1,"solarDay":31,"repeatType":"MONTHLY","repeatInterval":0})")
            << QByteArray(R"({"reminderDays":0,"reminderTime":"09:00","reminderOrder":1,"sendSms":1})") << QDate(2027, 2, 1) << QDate(2027, 4, 30)
            << QStringList{"2027-02-28T09:00:00", "2027-03-31T09:00:00", "2027-04-30T09:00:00"};
        // One reminder day before 1 May lands on 30 April, across the month end.
        QTest::newRow("a day before the 1st, across the month end")
            << QByteArray(R"({"solarYear":2027,"solarMonth":5,"solarDay":1,"repeatType":"NONE","repeatInterval":0})")
            << QByteArray(R"({"reminderDays":1,"reminderTime":"20:30","reminderOrder":1,"sendSms":1})") << QDate(2027, 4, 25) << QDate(2027, 5, 5)
            << QStringList{"2027-04-30T20:30:00"};
        // A yearly 29 February reminds on 28 February in 2027, which has no 29th, and on 29
        // February in the leap year 2028.
        QTest::newRow("29 February")
            << QByteArray(R"({"solarYear":2024,"solarMonth":2,"solarDay":29,"repeatType":"YEARLY","repeatInterval":0})")
            << QByteArray(R"({"reminderDays":0,"reminderTime":"08:00","reminderOrder":1,"sendEmail":1})") << QDate(2027, 2, 20) << QDate(2028, 3, 5)
            << QStringList{"2027-02-28T08:00:00", "2028-02-29T08:00:00"};
        // A yearly lunar event with one reminder day before: the expected 14 September means the
        // event falls on 15 September 2027; this row uses reminderOrder 2.
        QTest::newRow("lunar 15th of the 8th month")
            << QByteArray(R"({"solarYear":null,"solarMonth":null,"solarDay":null,"lunarYear":1965,"lunarMonth":8,"lunarDay":15,"repeatType":"YEARLY","repeatInterval":0})")
            << QByteArray(R"({"reminderDays":1,"reminderTime":"09:00","reminderOrder":2,"sendWechat":1})") << QDate(2027, 8, 1) << QDate(2027, 10, 31)
            << QStringList{"2027-09-14T09:00:00"};
        // An unclosed JSON prefix ending in a comma; each row below appends its lunar fields and
        // the closing brace.
        const QByteArray lunar = R"({"solarYear":null,"solarMonth":null,"solarDay":null,"repeatType":"YEARLY","repeatInterval":0,)";
        // 腊月 of the lunar year 2026 has 29 days: its 30th is 除夕, the 29th, 5 February 2027.
        QTest::newRow("lunar 30th of a 29-day 腊月")
            << lunar + R"("lunarYear":2020,"lunarMonth":12,"lunarDay":30})"
            << QByteArray(R"({"reminderDays":0,"reminderTime":"09:00","reminderOrder":1,"sendSms":1})") << QDate(2027, 1, 20) << QDate(2027, 2, 10)
            << QStringList{"2027-02-05T09:00:00"};
        // 腊八 of the lunar year 2026 is 15 January 2027, in the next solar year.
        QTest::newRow("腊月 in the next solar year")
            << lunar + R"("lunarYear":1990,"lunarMonth":12,"lunarDay":8})"
            << QByteArray(R"({"reminderDays":1,"reminderTime":"09:00","reminderOrder":1,"sendSms":1})") << QDate(2026, 12, 20) << QDate(2027, 1, 31)
            << QStringList{"2027-01-14T09:00:00"};
        // 2028 has a leap fifth month: 端午 falls once, in the regular month.
        QTest::newRow("a year with a leap month")
            << lunar + R"("lunarYear":1990,"lunarMonth":5,"lunarDay":5})"
            << QByteArray(R"({"reminderDays":0,"reminderTime":"09:00","reminderOrder":1,"sendSms":1})") << QDate(2028, 5, 1) << QDate(2028, 7, 31)
            << QStringList{"2028-05-28T09:00:00"};
        // A weekly interval of 2 gives every other Monday from 1 March: 1, 15 and 29 March.
        QTest::newRow("every second week")
            << QByteArray(R"({"solarYear":2027,"solarMonth":3,"solarDay":1,"repeatType":"WEEKLY","repeatInterval":2})")
            << QByteArray(R"({"reminderDays":0,"reminderTime":"07:00","reminderOrder":1,"sendVoice":1})") << QDate(2027, 3, 1) << QDate(2027, 3, 31)
            << QStringList{"2027-03-01T07:00:00", "2027-03-15T07:00:00", "2027-03-29T07:00:00"};
    }
    void remindersFallDue()
    {
        QFETCH(QByteArray, event);
        QFETCH(QByteArray, rule);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, due);
        // The fixture clock starts at noon the day before the window, so no occurrence in the
        // window has passed when the event is created.
        Dev dev({}, {}, QDateTime(from.addDays(-1), QTime(12, 0)).toSecsSinceEpoch());
        const QString token = dev.signUp(QStringLiteral("13900000020"));
        // The row's fields overwrite the default body key by key, keeping explicit nulls for the
        // unused solar date.
        Json body = eventBody(QStringLiteral("提醒"));
        const Json fields = parseJson(QString::fromUtf8(event));
        for (auto it = fields.begin(); it != fields.end(); ++it)
            body[it.key()] = it.value();
        body["reminderConfigs"] = Json::array({parseJson(QString::fromUtf8(rule))});
        const auto created = dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, body);
        QCOMPARE(created.statusCode, 200);
        // The sender looks once a day here, so every occurrence has a window of its own.
        for (QDate d = from; d <= to; d = d.addDays(1))
            dev.service->sendRemindersUntil(QDateTime(d, QTime(23, 59, 59)).toSecsSinceEpoch());
        // The whole list is compared, so a missing, doubled or extra reminder fails the row.
        QCOMPARE(reminderDates(dev, token, dev.json(created)["id"].get<qint64>()), due);
    }

    void aMissedReminderIsSentOnceAtTheNextStart()
    {
        QTemporaryDir data;
        QString token;
        // The event ids must outlive the first service's scope for the checks after restart.
        qint64 yearly = 0, daily = 0;
        {
            Dev before({}, data.path(), at(QStringLiteral("2027-03-01T12:00:00")));
            token = before.signUp(QStringLiteral("13900000021"));
            Json body = eventBody(QStringLiteral("纪念日"));
            body["solarYear"] = 2027;
            body["solarMonth"] = 3;
            body["solarDay"] = 5;
            // One rule with both SMS and email yields two records at the same time, one per
            // channel.
            body["reminderConfigs"] = Json::array({Json{{"reminderDays", 0}, {"reminderTime", "09:00"}, {"reminderOrder", 1}, {"sendSms", 1}, {"sendEmail", 1}}});
            yearly = before.json(before.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, body))["id"].get<qint64>();
            // The body is reused: a daily event from 1 March at 08:00, so nine of its times pass
            // while the service is down.
            body["title"] = "打卡";
            body["solarDay"] = 1;
            body["repeatType"] = "DAILY";
            body["reminderConfigs"] = Json::array({Json{{"reminderDays", 0}, {"reminderTime", "08:00"}, {"reminderOrder", 1}, {"sendSms", 1}}});
            daily = before.json(before.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, body))["id"].get<qint64>();
        }
        // Down for nine days: the start sends what fell due, each rule once, not once per missed day.
        for (int start = 0; start < 2; ++start) {
            Dev after({}, data.path(), at(QStringLiteral("2027-03-10T12:00:00")));
            // The start has already sent what fell due, so an explicit send at the same moment
            // returns 0.
            QCOMPARE(after.service->sendRemindersUntil(at(QStringLiteral("2027-03-10T12:00:00"))), 0);
            // The first service's token is replaced by a fresh login on the restarted service.
            token = qs(after.json(after.login(QStringLiteral("13900000021"), QStringLiteral("abcdefg1")))["token"].get<std::string>());
            QStringList types;
            // The yearly event's single missed time, 5 March 09:00, appears once per channel.
            QCOMPARE(reminderDates(after, token, yearly, &types), (QStringList{"2027-03-05T09:00:00", "2027-03-05T09:00:00"}));
            QCOMPARE(types, (QStringList{"SMS", "EMAIL"}));
            // The daily event gets only its latest due time, 10 March 08:00, not one record per
            // missed day.
            QCOMPARE(reminderDates(after, token, daily), QStringList{"2027-03-10T08:00:00"});
        }
    }

    // The sender runs by itself on its timer, with the service's clock, and
    // sends each reminder once however often it looks.
    void theReminderTimerSendsByItself()
    {
        // The clock starts at 08:00 on 1 June, an hour before the reminder is due.
        Dev dev({}, {}, at(QStringLiteral("2027-06-01T08:00:00")));
        const QString token = dev.signUp(QStringLiteral("13900000023"));
        const Json body = oneOffEvent(QStringLiteral("体检"), QDate(2027, 6, 1),
                                      Json{{"reminderDays", 0}, {"reminderTime", "09:00"}, {"reminderOrder", 1}, {"sendSms", 1}});
        const qint64 id = dev.json(dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, body))["id"].get<qint64>();
        // Each remindersChecked emission carries the pass's clock time and the number it sent.
        QSignalSpy checked(dev.service.get(), &DevService::remindersChecked);
        // A 1 ms interval makes the timer run passes back to back.
        dev.service->setReminderInterval(std::chrono::milliseconds(1));
        QVERIFY(checked.wait(5000));
        // The first pass runs at the fixture's 08:00 and sends nothing.
        QCOMPARE(checked.last().at(0).toLongLong(), at(QStringLiteral("2027-06-01T08:00:00")));
        QCOMPARE(checked.last().at(1).toInt(), 0);
        // Sums the sent counts over every pass recorded so far.
        auto sent = [&] {
            int n = 0;
            for (const QList<QVariant> &pass : checked)
                n += pass.at(1).toInt();
            return n;
        };
        // Moving the clock 30 seconds past 09:00 makes the reminder due for the next pass.
        dev.clock = at(QStringLiteral("2027-06-01T09:00:30"));
        QVERIFY(waitFor([&] { return sent() == 1; }));
        const qsizetype passes = checked.size();
        // At least three further passes must run after the send, and the total stays at 1, so no
        // pass sends it again.
        QVERIFY(waitFor([&] { return checked.size() >= passes + 3; }));
        QCOMPARE(sent(), 1);
        // Each pass reads the fixture clock afresh: the last one reports its current value.
        QCOMPARE(checked.last().at(0).toLongLong(), dev.clock.load());
        QCOMPARE(reminderDates(dev, token, id), QStringList{"2027-06-01T09:00:00"});
    }

    void reminderRecordsHaveTheirWireForm()
    {
        Dev dev({}, {}, at(QStringLiteral("2027-06-01T08:00:00")));
        const QString token = dev.signUp(QStringLiteral("13900000022"));
        // An event on 3 June with two reminder days at 08:30 is due on 1 June at 08:30.
        const Json body = oneOffEvent(QStringLiteral("体检"), QDate(2027, 6, 3),
                                      Json{{"reminderDays", 2}, {"reminderTime", "08:30"}, {"reminderOrder", 1}, {"sendSms", 1}});
        const qint64 id = dev.json(dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, body))["id"].get<qint64>();
        // Sending up to exactly 08:30 sends 1, so a reminder due at that very second is included.
        QCOMPARE(dev.service->sendRemindersUntil(at(QStringLiteral("2027-06-01T08:30:00"))), 1);
        const Json list = dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/event/%1/reminder-records").arg(id), token));
        QCOMPARE(list.size(), size_t(1));
        const Json &r = list[0];
        std::vector<std::string> keys;
        for (auto it = r.begin(); it != r.end(); ++it)
            keys.push_back(it.key());
        const std::vector<std::string> expected = {"id", "eventId", "eventTitle", "reminderDate", "reminderType", "reminderTypeText", "status",
                                                   "reminderConfigId", "reminderDays", "reminderTime", "reminderOrder", "smsResult", "voiceResult",
                                                   "emailResult", "wechatResult", "errorMessage", "resultSummary", "createdAt", "updatedAt"};
        // The record must carry exactly these keys, in this iteration order.
        QCOMPARE(keys, expected);
        QCOMPARE(r["status"].get<std::string>(), std::string("SENT"));
        QCOMPARE(r["reminderType"].get<std::string>(), std::string("SMS"));
        QCOMPARE(r["reminderTypeText"].get<std::string>(), std::string("短信"));
        QCOMPARE(r["reminderOrder"].get<qint64>(), qint64(1));
        QCOMPARE(r["reminderDays"].get<qint64>(), qint64(2));
        QCOMPARE(r["reminderTime"].get<std::string>(), std::string("08:30"));
        // The summary begins with the masked phone: the first three digits, four stars, then the
        // last four of 13900000022.
        QVERIFY(qs(r["resultSummary"].get<std::string>()).startsWith(QStringLiteral("短信已送达 139****0022")));
        // The app's own reader takes it.
        const ReminderRecord record = ReminderRecord::fromJson(r);
        QVERIFY(record.isSent());
        // The app reader renders the reminder date as yyyy-MM-dd HH:mm.
        QCOMPARE(record.formattedReminderDate(), QStringLiteral("2027-06-01 08:30"));
    }
};

QTEST_GUILESS_MAIN(DevServerRemindersTest)
#include "tst_devserver_reminders.moc"
