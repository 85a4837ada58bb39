// Events and the calendar: ownership, validation, pages, limits, order, the app end to end.
#include "DevFixture.h"

class DevServerEventsTest : public QObject
{
    Q_OBJECT

private slots:
    // Another account's event answers 404 to read, update and delete, the same as a missing one.
    // Asking for another user's list by id is refused outright with 403.
    void usersSeeOnlyTheirOwnEvents()
    {
        Dev dev;
        const QString ann = dev.signUp(QStringLiteral("13900000003"));
        const QString bob = dev.signUp(QStringLiteral("13900000004"));
        const auto created = dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), ann, eventBody(QStringLiteral("生日")));
        QCOMPARE(created.statusCode, 200);
        const qint64 id = dev.json(created)["id"].get<qint64>();
        const QString path = QStringLiteral("/api/event/get/%1").arg(id);
        QCOMPARE(dev.call(QStringLiteral("GET"), path, ann).statusCode, 200);
        QCOMPARE(dev.call(QStringLiteral("GET"), path, bob).statusCode, 404);
        QCOMPARE(dev.call(QStringLiteral("PUT"), QStringLiteral("/api/event/update/%1").arg(id), bob, eventBody(QStringLiteral("x"))).statusCode, 404);
        QCOMPARE(dev.call(QStringLiteral("DELETE"), QStringLiteral("/api/event/delete/%1").arg(id), bob).statusCode, 404);
        QCOMPARE(dev.call(QStringLiteral("GET"), QStringLiteral("/api/event/getActive/page?page=0&size=10&userId=%1").arg(dev.idOf(ann)), bob).statusCode, 403);
        // The owner still reads it, so the refused update and delete changed nothing.
        QCOMPARE(dev.call(QStringLiteral("GET"), path, ann).statusCode, 200);
    }

    void badEventsAreRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty title") << "title" << R"("  ")" << "请输入事件标题";
        QTest::newRow("category 9") << "category" << "9" << "事件分类无效";
        QTest::newRow("month as text") << "solarMonth" << R"("3")" << "字段 solarMonth 应为整数";
        QTest::newRow("month 13") << "solarMonth" << "13" << "日期无效";
        QTest::newRow("unknown repeat") << "repeatType" << R"("HOURLY")" << "重复类型无效";
        QTest::newRow("bad reminder time") << "reminderConfigs" << R"([{"reminderDays":1,"reminderTime":"25:00","reminderOrder":1}])" << "提醒配置无效";
        // Refused before anything is stored, so the owner's list keeps working.
        QTest::newRow("channel flag as text") << "reminderConfigs" << R"([{"reminderDays":1,"reminderTime":"09:00","sendSms":"yes"}])" << "提醒配置无效";
        QTest::newRow("channel flag 2") << "reminderConfigs" << R"([{"reminderDays":1,"reminderTime":"09:00","sendSms":2}])" << "提醒配置无效";
        // 2147483648 is 2^31, one more than the largest 32-bit signed integer.
        QTest::newRow("days past 32 bits") << "reminderConfigs" << R"([{"reminderDays":2147483648,"reminderTime":"09:00"}])" << "提醒配置无效";
        QTest::newRow("rule not an object") << "reminderConfigs" << "[7]" << "提醒配置无效";
        QTest::newRow("description as list") << "description" << "[[[]]]" << "字段 description 应为文本";
        // A number as title gets the same message as a blank title.
        QTest::newRow("title as number") << "title" << "7" << "请输入事件标题";
        QTest::newRow("custom value as object") << "customDataList" << R"([{"dataKey":"a","dataValue":{"b":1}}])" << "自定义信息格式错误";
        QTest::newRow("year 99999") << "solarYear" << "99999" << "日期无效";
        QTest::newRow("lunar year before the table") << "lunarYear" << "1850" << "日期无效";
        QTest::newRow("30 February") << "solarDay" << "30" << "日期无效";
        // 10^12 is far past what 32 bits hold.
        QTest::newRow("interval 10^12") << "repeatInterval" << "1000000000000" << "重复间隔无效";
        // A pattern's end is the text's end: a trailing newline is no match.
        QTest::newRow("reminder time and a newline") << "reminderConfigs" << R"([{"reminderDays":1,"reminderTime":"09:00\n"}])" << "提醒配置无效";
        QTest::newRow("status and a newline") << "status" << R"("ACTIVE\n")" << "事件状态无效";
    }
    // Each row puts one bad JSON value into an otherwise valid event. Creation fails with 400 and
    // the row's message, and the account's list still answers 200 with nothing stored.
    void badEventsAreRefused()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, message);
        Dev dev;
        const QString token = dev.signUp(QStringLiteral("13900000005"));
        Json body = eventBody(QStringLiteral("t"));
        // Day 30 is invalid only in a short month, so this row sets the month to 2 first.
        if (key == QLatin1String("solarDay"))
            body["solarMonth"] = 2;
        if (key == QLatin1String("lunarYear")) {
            // The lunar row drops the solar date and supplies a valid lunar month and day, leaving
            // the year 1850 as the only fault.
            body["solarYear"] = body["solarMonth"] = body["solarDay"] = nullptr;
            body["lunarMonth"] = 8;
            body["lunarDay"] = 15;
        }
        // parseJson turns the row's text into a JSON value, so a quoted "3" arrives as a string
        // and a bare 3 as a number.
        body[ss(key)] = parseJson(value);
        const auto r = dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, body);
        QCOMPARE(r.statusCode, 400);
        QCOMPARE(qs(dev.json(r)["message"].get<std::string>()), message);
        const auto page = dev.call(QStringLiteral("GET"), QStringLiteral("/api/event/getActive/page?page=0&size=10&userId=%1").arg(dev.idOf(token)), token);
        QCOMPARE(page.statusCode, 200);
        QCOMPARE(dev.json(page)["totalElements"].get<qint64>(), qint64(0));
    }

    // A date from a family history, before 1900, is kept and counted like any other.
    void solarYearsBefore1900AreKept()
    {
        Dev dev;
        const QString token = dev.signUp(QStringLiteral("13900000015"));
        Json body = eventBody(QStringLiteral("曾祖父生日"));
        body["solarYear"] = 1850;
        // Year 1850 is accepted on create, on update, and read back unchanged.
        const auto created = dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, body);
        QCOMPARE(created.statusCode, 200);
        const qint64 id = dev.json(created)["id"].get<qint64>();
        body["title"] = "曾祖父的生日";
        QCOMPARE(dev.call(QStringLiteral("PUT"), QStringLiteral("/api/event/update/%1").arg(id), token, body).statusCode, 200);
        const Json stored = dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/event/get/%1").arg(id), token));
        QCOMPARE(stored["solarYear"].get<qint64>(), qint64(1850));
        // The countdown text is computed for it as for a recent date.
        QVERIFY(stored["daysDisplayText"].get<std::string>().starts_with("还有"));
    }

    void pagesSearchAndCategories()
    {
        Dev dev;
        const QString token = dev.signUp(QStringLiteral("13900000006"));
        const qint64 me = dev.idOf(token);
        // Twelve events: odd i in category 1, even i in category 2, so six in each.
        for (int i = 1; i <= 12; ++i)
            dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, eventBody(QStringLiteral("事件%1").arg(i), i % 2 ? 1 : 2));
        // The first character of extra picks page 0 or 1; the rest is appended to the query
        // unchanged.
        auto page = [&](const QString &extra) {
            return dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/event/getActive/page?page=%1&size=10&userId=%2%3&showDailyData=false")
                                                                .arg(extra.startsWith(QLatin1String("1")) ? 1 : 0).arg(me).arg(extra.mid(1)), token));
        };
        QCOMPARE(page(QStringLiteral("0"))["content"].size(), size_t(10));
        QCOMPARE(page(QStringLiteral("0"))["hasNext"].get<bool>(), true);
        // Twelve events at 10 per page leave 2 on page 1, the last page.
        QCOMPARE(page(QStringLiteral("1"))["content"].size(), size_t(2));
        QCOMPARE(page(QStringLiteral("1"))["hasNext"].get<bool>(), false);
        QCOMPARE(page(QStringLiteral("0&category=2"))["totalElements"].get<qint64>(), qint64(6));
        QCOMPARE(page(QStringLiteral("0&search=%E4%BA%8B%E4%BB%B61"))["totalElements"].get<qint64>(), qint64(4)); // 1, 10, 11, 12
        // The decoded search ' OR 1=1 -- is matched as plain text and finds nothing.
        QCOMPARE(page(QStringLiteral("0&search=%27%20OR%201%3D1%20--"))["totalElements"].get<qint64>(), qint64(0));
    }

    // The app's own services against the service, over loopback.
    void endToEnd()
    {
        Dev dev;
        TestEnv env;
        // Signs up through the app's own services, which then hold the token every ApiService call
        // below sends.
        const LoginResponse signedIn = signUpInTheApp(dev, env, QStringLiteral("13900000008"));
        QVERIFY(signedIn.user.id > 0);
        // expiresIn is the one-day lifetime in seconds.
        QCOMPARE(signedIn.token.expiresIn, qint64(86400));

        // The second argument is the category, here 6, which the filtered list below asks for.
        Json body = eventBody(QStringLiteral("纪念日"), 6);
        body["userId"] = signedIn.user.id;
        body["customDataList"] = Json::array({Json{{"dataKey", "地点"}, {"dataValue", "杭州"}, {"dataOrder", 0}, {"dataType", "text"}}});
        const Event created = awaitBlocking(ApiService::createEventFull(body));
        QCOMPARE(created.title, QStringLiteral("纪念日"));

        // A day later the token is about to run out: the next request refreshes it first.
        dev.clock += 86400 - 100;
        // Keeps the app's clock equal to the server's, so the app sees its token with 100 s left.
        env.clock.set(DateTime::fromMicros(dev.clock * 1000000));
        const QString before = env.auth->token()->accessToken;
        // Filters by category 6 and a title fragment; only the one event matches.
        const EventPage page = awaitBlocking(ApiService::getActiveEventsWithPagination(6, 0, QStringLiteral("纪念"))).value;
        QCOMPARE(page.events.size(), size_t(1));
        QVERIFY(env.auth->token()->accessToken != before);

        body["title"] = "结婚纪念日";
        // With deleteOldCustomFields set and an empty list, the earlier custom field is removed
        // rather than kept.
        body["deleteOldCustomFields"] = true;
        body["customDataList"] = Json::array();
        const Event updated = awaitBlocking(ApiService::updateEvent(created.id, body));
        QCOMPARE(updated.title, QStringLiteral("结婚纪念日"));
        QVERIFY(updated.customDataList->empty());

        // The event's only day in March 2027 is the 8th, and that day lists exactly one event.
        const auto days = awaitBlocking(ApiService::getCalendarDays(2027, 3, true)).value;
        QCOMPARE(days, std::vector<int>{8});
        QCOMPARE(awaitBlocking(ApiService::getCalendarEvents(2027, 3, 8, true)).value.size(), size_t(1));

        awaitBlocking(ApiService::deleteEvent(created.id));
        // After the delete the list is empty again.
        QVERIFY(awaitBlocking(ApiService::getActiveEventsWithPagination(std::nullopt, 0, std::nullopt)).value.events.empty());
    }

    void pagesAtTheEdges_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        // 2147483647 is the largest 32-bit signed page. The next row's page no longer fits and is
        // refused.
        QTest::newRow("last 32-bit page") << "/api/event/getActive/page?page=2147483647&size=10&userId=ME" << 200;
        QTest::newRow("page past 32 bits") << "/api/event/getActive/page?page=2147483648&size=10&userId=ME" << 400;
        QTest::newRow("negative page") << "/api/event/getActive/page?page=-1&size=10&userId=ME" << 400;
        QTest::newRow("size 0") << "/api/event/getActive/page?page=0&size=0&userId=ME" << 400;
        // %0A decodes to a newline after the 0, refused like the trailing newlines in bodies.
        QTest::newRow("page and a newline") << "/api/event/getActive/page?page=0%0A&size=10&userId=ME" << 400;
        QTest::newRow("records, last page") << "/api/usage/sms?page=2147483647&size=100" << 200;
        QTest::newRow("records, page as text") << "/api/iap/records?page=x&size=10" << 400;
    }
    void pagesAtTheEdges()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        Dev dev;
        const QString token = dev.signUp(QStringLiteral("13900000012"));
        // With one event stored, the empty answer for the last 32-bit page shows that page × size,
        // about 2.1 × 10^10, did not wrap round to a page holding it.
        dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, eventBody(QStringLiteral("e")));
        // ME in the row becomes the account's own id, so the ownership check passes and only
        // paging is tested.
        const auto r = dev.call(QStringLiteral("GET"), QString(path).replace(QLatin1String("ME"), QString::number(dev.idOf(token))), token);
        QCOMPARE(r.statusCode, status);
        if (status == 200) {
            QVERIFY(dev.json(r)["content"].empty());
            QCOMPARE(dev.json(r)["hasNext"].get<bool>(), false);
        }
    }

    void accountsHaveLimits()
    {
        // Small limits: 3 events per account and 2 reminder rules per event.
        Dev dev([](DevService::Options &o) {
            o.maxEventsPerAccount = 3;
            o.maxRulesPerEvent = 2;
        });
        const QString token = dev.signUp(QStringLiteral("13900000081"));
        std::vector<qint64> ids;
        for (int i = 0; i < 3; ++i) {
            const auto r = dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, eventBody(QStringLiteral("e%1").arg(i)));
            QCOMPARE(r.statusCode, 200);
            ids.push_back(dev.json(r)["id"].get<qint64>());
        }
        const auto full = dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, eventBody(QStringLiteral("e3")));
        QCOMPARE(full.statusCode, 400);
        // The refusal names the configured limit, 3.
        QCOMPARE(dev.message(full), QStringLiteral("事件数量已达上限（3 个），请删除不再需要的事件后再添加"));
        // Another account has room of its own; a deleted event makes room.
        QCOMPARE(dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), dev.signUp(QStringLiteral("13900000082")),
                          eventBody(QStringLiteral("x"))).statusCode, 200);
        // Deleting the first event frees a place, so the next create succeeds.
        QCOMPARE(dev.call(QStringLiteral("DELETE"), QStringLiteral("/api/event/delete/%1").arg(ids[0]), token).statusCode, 200);
        QCOMPARE(dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, eventBody(QStringLiteral("e4"))).statusCode, 200);

        Json body = eventBody(QStringLiteral("rules"));
        const Json rule{{"reminderDays", 0}, {"reminderTime", "09:00"}, {"sendSms", 1}};
        body["reminderConfigs"] = Json::array({rule, rule, rule});
        // Three identical rules exceed the limit of 2 on update too, not only on create; two are
        // then accepted.
        const auto many = dev.call(QStringLiteral("PUT"), QStringLiteral("/api/event/update/%1").arg(ids[1]), token, body);
        QCOMPARE(many.statusCode, 400);
        QCOMPARE(dev.message(many), QStringLiteral("每个事件最多设置 2 条提醒"));
        body["reminderConfigs"] = Json::array({rule, rule});
        QCOMPARE(dev.call(QStringLiteral("PUT"), QStringLiteral("/api/event/update/%1").arg(ids[1]), token, body).statusCode, 200);
    }

    // The list's order (soonest first, then events without a coming date,
    // newest first) stays right as days pass, the clock goes back, and
    // events change.
    void pagesStaySoonestFirst()
    {
        // The clock starts at 2027-03-10 12:00. A 30-day token lifetime keeps the token valid
        // across the jumps below, which reach six days ahead.
        Dev dev([](DevService::Options &o) { o.tokenLifetime = 30 * 86400; }, {}, at(QStringLiteral("2027-03-10T12:00:00")));
        const QString token = dev.signUp(QStringLiteral("13900000083"));
        const qint64 me = dev.idOf(token);
        auto add = [&](const char *title, int year, int month, int day, const char *repeat) {
            Json body = eventBody(QString::fromUtf8(title));
            body["solarYear"] = year;
            body["solarMonth"] = month;
            body["solarDay"] = day;
            body["repeatType"] = repeat;
            // value with a default yields 0 when the create failed, instead of throwing on a
            // missing id.
            return dev.json(dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, body)).value("id", qint64(0));
        };
        add("每日", 2027, 3, 1, "DAILY");
        add("周年", 2020, 3, 12, "YEARLY");
        add("月度", 2027, 1, 11, "MONTHLY");
        const qint64 once = add("一次", 2027, 3, 15, "NONE");
        add("已过", 2027, 3, 1, "NONE");
        auto titles = [&] {
            QStringList list;
            const auto r = dev.call(QStringLiteral("GET"), QStringLiteral("/api/event/getActive/page?page=0&size=10&userId=%1").arg(me), token);
            if (r.statusCode != 200)
                return QStringList{QString::number(r.statusCode)};
            const Json page = dev.json(r);
            for (const Json &e : page.at("content"))
                list << qs(e.at("title").get<std::string>());
            return list;
        };
        // On 10 March the daily event is due today, the monthly on the 11th, the yearly on the
        // 12th and the one-off on the 15th. The passed event has no coming date.
        const QStringList first{"每日", "月度", "周年", "一次", "已过"};
        QCOMPARE(titles(), first);
        dev.clock = at(QStringLiteral("2027-03-12T08:00:00"));
        // On 12 March the yearly and daily events both fall today, the newer of the two first.
        // Then come 15 March and 11 April.
        QCOMPARE(titles(), (QStringList{"周年", "每日", "一次", "月度", "已过"}));
        dev.clock = at(QStringLiteral("2027-03-16T08:00:00"));
        // On 16 March both one-off events have passed. They come last, the later-created 已过 before
        // 一次.
        QCOMPARE(titles(), (QStringList{"每日", "月度", "周年", "已过", "一次"}));
        dev.clock = at(QStringLiteral("2027-03-10T23:00:00"));
        // Turning the clock back restores the first order, so the order follows the current clock
        // and is not kept from an earlier request.
        QCOMPARE(titles(), first);
        Json moved = eventBody(QStringLiteral("一次"));
        moved["solarYear"] = 2027;
        moved["solarMonth"] = 3;
        moved["solarDay"] = 10;
        moved["repeatType"] = "NONE";
        QCOMPARE(dev.call(QStringLiteral("PUT"), QStringLiteral("/api/event/update/%1").arg(once), token, moved).statusCode, 200);
        // Moved to today, the one-off event ties with the daily one and, being newer, comes first.
        QCOMPARE(titles(), (QStringList{"一次", "每日", "月度", "周年", "已过"}));
    }

    // The calendar's days and a day's events, by each event's repeat rule.
    void calendarFollowsTheRules_data()
    {
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<bool>("showDaily");
        QTest::addColumn<QList<int>>("days");
        // From 1 March every 14 days: 1, 15, 29.
        QTest::newRow("every second week") << QByteArray(R"({"solarYear":2027,"solarMonth":3,"solarDay":1,"repeatType":"WEEKLY","repeatInterval":2})")
                                           << 2027 << 3 << false << QList<int>{1, 15, 29};
        // April has 30 days, so a monthly event on the 31st falls on the 30th.
        QTest::newRow("monthly on the 31st in April") << QByteArray(R"({"solarYear":2027,"solarMonth":1,"solarDay":31,"repeatType":"MONTHLY"})")
                                                      << 2027 << 4 << false << QList<int>{30};
        QTest::newRow("daily, hidden") << QByteArray(R"({"solarYear":2027,"solarMonth":2,"solarDay":20,"repeatType":"DAILY"})") << 2027 << 2
                                       << false << QList<int>{};
        // Daily events show only when asked for, and only from their first day, 20 February, to
        // the month's end on the 28th.
        QTest::newRow("daily, shown from its first day")
            << QByteArray(R"({"solarYear":2027,"solarMonth":2,"solarDay":20,"repeatType":"DAILY"})") << 2027 << 2 << true
            << QList<int>{20, 21, 22, 23, 24, 25, 26, 27, 28};
        // From 26 February every 3 days: 1 March, since February 2027 has 28 days, then 4, 7 and
        // so on up to 31.
        QTest::newRow("every third day") << QByteArray(R"({"solarYear":2027,"solarMonth":2,"solarDay":26,"repeatType":"DAILY","repeatInterval":3})")
                                         << 2027 << 3 << true << QList<int>{1, 4, 7, 10, 13, 16, 19, 22, 25, 28, 31};
        QTest::newRow("lunar mid-autumn")
            << QByteArray(R"({"solarMonth":null,"solarDay":null,"lunarYear":1965,"lunarMonth":8,"lunarDay":15,"repeatType":"YEARLY"})") << 2027 << 9
            << false << QList<int>{15};
        // 2027 is not a leap year, so 29 February falls on the 28th.
        QTest::newRow("29 February in a common year")
            << QByteArray(R"({"solarYear":2024,"solarMonth":2,"solarDay":29,"repeatType":"YEARLY"})") << 2027 << 2 << false << QList<int>{28};
        QTest::newRow("once, in its month") << QByteArray(R"({"solarYear":2027,"solarMonth":3,"solarDay":8,"repeatType":"NONE"})") << 2027 << 3
                                            << false << QList<int>{8};
        QTest::newRow("once, a year later") << QByteArray(R"({"solarYear":2027,"solarMonth":3,"solarDay":8,"repeatType":"NONE"})") << 2028 << 3
                                            << false << QList<int>{};
    }
    void calendarFollowsTheRules()
    {
        QFETCH(QByteArray, event);
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(bool, showDaily);
        QFETCH(QList<int>, days);
        // The clock sits at 2027-01-05, before every row's month.
        Dev dev({}, {}, at(QStringLiteral("2027-01-05T12:00:00")));
        const QString token = dev.signUp(QStringLiteral("13900000084"));
        Json body = eventBody(QStringLiteral("日历"));
        const Json fields = parseJson(QString::fromUtf8(event));
        // The row's fields overwrite the default body's; nulls clear the solar month and day for
        // the lunar row.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            body[it.key()] = it.value();
        QCOMPARE(dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, body).statusCode, 200);
        const QString flag = showDaily ? QStringLiteral("true") : QStringLiteral("false");
        const Json answer = dev.json(dev.call(
            QStringLiteral("GET"), QStringLiteral("/api/event/calendar/days?year=%1&month=%2&showDailyData=%3").arg(year).arg(month).arg(flag), token));
        QList<int> got;
        for (const Json &d : answer["days"])
            got << d.get<int>();
        QCOMPARE(got, days);
        // Each day of the month is asked for separately: one event on each listed day, none on the
        // others, so the days list and the day lists agree.
        for (int d = 1; d <= QDate(year, month, 1).daysInMonth(); ++d) {
            const Json list = dev.json(dev.call(
                QStringLiteral("GET"),
                QStringLiteral("/api/event/calendar/events?year=%1&month=%2&day=%3&showDailyData=%4").arg(year).arg(month).arg(d).arg(flag), token));
            QCOMPARE(list.size(), size_t(days.contains(d) ? 1 : 0));
        }
    }

    // "nextReminderDate" is the next moment one of the event's rules falls due
    // that is still ahead; none when no rule has one, or there is no rule.
    void nextReminderIsTheNextDueMomentStillAhead_data()
    {
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<QByteArray>("rules");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("next"); // empty: null
        const QByteArray yearly = R"({"solarYear":2020,"solarMonth":12,"solarDay":17,"repeatType":"YEARLY"})";
        QTest::newRow("no rules") << yearly << QByteArray("[]") << "2026-12-17T10:00:00" << "";
        // Three days before 17 December is 14 December 09:00, already past at 10:00 on the 17th,
        // so the next one is a year on.
        QTest::newRow("this year's reminder has been sent")
            << yearly << QByteArray(R"([{"reminderDays":3,"reminderTime":"09:00","sendSms":1}])") << "2026-12-17T10:00:00"
            << "2027-12-14T09:00:00";
        QTest::newRow("later today") << yearly << QByteArray(R"([{"reminderDays":0,"reminderTime":"20:00","sendSms":1}])")
                                     << "2026-12-17T10:00:00" << "2026-12-17T20:00:00";
        // The 7-day rule's 10 December 09:00 has passed by noon on the 12th, so its next is 10
        // December 2027. The 1-day rule's 16 December 08:00 is sooner and wins.
        QTest::newRow("the sooner of two rules")
            << yearly << QByteArray(R"([{"reminderDays":7,"reminderTime":"09:00","sendSms":1},{"reminderDays":1,"reminderTime":"08:00","sendSms":1}])")
            << "2026-12-12T12:00:00" << "2026-12-16T08:00:00";
        // A one-off event whose day has passed has no next reminder.
        QTest::newRow("a day that has passed")
            << QByteArray(R"({"solarYear":2026,"solarMonth":12,"solarDay":1,"repeatType":"NONE"})")
            << QByteArray(R"([{"reminderDays":0,"reminderTime":"09:00","sendSms":1}])") << "2026-12-17T10:00:00" << "";
    }
    void nextReminderIsTheNextDueMomentStillAhead()
    {
        QFETCH(QByteArray, event);
        QFETCH(QByteArray, rules);
        QFETCH(QString, now);
        QFETCH(QString, next);
        Dev dev({}, {}, at(now));
        const QString token = dev.signUp(QStringLiteral("13900000085"));
        Json body = eventBody(QStringLiteral("下次"));
        const Json fields = parseJson(QString::fromUtf8(event));
        for (auto it = fields.begin(); it != fields.end(); ++it)
            body[it.key()] = it.value();
        body["reminderConfigs"] = parseJson(QString::fromUtf8(rules));
        const auto created = dev.call(QStringLiteral("POST"), QStringLiteral("/api/event/create"), token, body);
        QCOMPARE(created.statusCode, 200);
        const Json read = dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/event/get/%1").arg(dev.json(created)["id"].get<qint64>()), token));
        const Json expected = next.isEmpty() ? Json(nullptr) : Json(ss(next));
        // A missing key reads as null, and comparing JSON texts lets null and a date string
        // compare the same way.
        QCOMPARE(jsonText(read.value("nextReminderDate", Json(nullptr))), jsonText(expected));
        // The app's Event parser agrees on whether a next reminder exists.
        QCOMPARE(Event::fromJson(read).nextReminderDate.has_value(), !next.isEmpty());
    }
};

QTEST_GUILESS_MAIN(DevServerEventsTest)
#include "tst_devserver_events.moc"
