// The contacts import against a scripted server: the candidates a file
// gives, those the user already has, the create requests (bodies exact, in
// order), a refused card, a lost network, cancel, and the screen's state.
#include "ContactsImport.h"
#include "ContactsImportScreenState.h"
#include "ImportBody.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryFile>
#include <QUrlQuery>
#include <QTest>

using ContactsImport::Candidate;
using ContactsImport::ReminderChoice;

namespace {
// Runs the contacts import against a scripted server that plays a signed-in user's event store.
// Fixture answers the paged list and the create call from its own `stored` vector, so every create
// shows up in later list reads. The pure steps are called directly: candidatesOf, markExisting,
// limitProblem and summaryText. createAll runs through importAll and is awaited blocking.
// ContactsImportScreenState is driven phase by phase with waitFor. Several tests rely on enqueued
// replies answering the next matching requests in order, with the `on` handler answering once the
// queue is used up.
const QString kGet = QStringLiteral("GET");
const QString kPost = QStringLiteral("POST");
// The list handler reads only the `page` query item and always pages by ten, whatever size the
// client asks for.
const QString kPage = QStringLiteral("/api/event/getActive/page");
const QString kCreate = QStringLiteral("/api/event/create");

// Four dates on three cards and a fourth card of another writer.
const QByteArray kFile = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:张伟\r\nBDAY:1990-03-05\r\nEND:VCARD\r\n"
                         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:李娜和王强\r\nitem1.X-ABDATE:2012-10-01\r\nitem1.X-ABLabel:结婚纪念日\r\n"
                         "X-ANNIVERSARY:2013-05-20\r\nEND:VCARD\r\n"
                         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:王芳\r\nX-ALTBDAY;CALSCALE=chinese:--08-15\r\nEND:VCARD\r\n"
                         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:赵敏\r\nBDAY:--0229\r\nEND:VCARD\r\n";

// One reminder config in the exact key order the add form sends, with every channel off; %1 is the
// days before the date (0, 1 or 3 in the rows below).
const char *kRule = R"({"reminderDays":%1,"reminderTime":"09:00","reminderOrder":1,"sendEmail":0,"sendSms":0,"sendVoice":0,"sendWechat":0,"sendAppPush":0})";

// Builds the exact create body expected for one candidate, compared as text, so key order matters.
// dateFields is spliced in raw as the six solar/lunar keys. rules fills reminderConfigs, and an
// empty rules gives "[]" for the no-reminder choice.
QString body(const char *title, const char *dateFields, const QString &rules)
{
    return QStringLiteral(R"({"title":"%1","description":null,"category":1,%2,"repeatType":"YEARLY","repeatInterval":0,)"
                          R"("status":"ACTIVE","userId":12,"reminderConfigs":[%3],"customDataList":[]})")
        .arg(QString::fromUtf8(title), QString::fromUtf8(dateFields), rules);
}

// Sets only the title, calendar and date; every other Candidate field keeps its default, including
// its state.
Candidate candidate(const QString &title, bool lunar, std::optional<int> year, int month, int day)
{
    Candidate c;
    c.title = title;
    c.lunar = lunar;
    c.year = year;
    c.month = month;
    c.day = day;
    return c;
}

// A signed-in user (id 12) whose events the server keeps: the list pages
// them ten at a time and every create adds one.
struct Fixture
{
    TestEnv env;
    std::vector<Json> stored;
    // Ids start at 100 and rise by one for each store call, whether a test seeds an event or a
    // create request stores one.
    qint64 nextId = 100;

    Fixture()
    {
        env.signIn(makeUser(12, QStringLiteral("ann")), QStringLiteral("tok"));
        env.server.on(kGet, QStringLiteral("/api/auth/me"),
                      [](const RecordedRequest &) { return ScriptedReply::json(200, Json{{"id", 12}, {"username", "ann"}}); });
        // Page p returns stored[10p .. 10p+9]. With 13 stored, page 0 gives items 0-9 with hasNext
        // true (10 < 13), and page 1 gives items 10-12 with hasNext false (20 < 13 is false).
        env.server.on(kGet, kPage, [this](const RecordedRequest &r) {
            const int page = QUrlQuery(r.query).queryItemValue(QStringLiteral("page")).toInt();
            Json content = Json::array();
            for (size_t i = size_t(page) * 10; i < stored.size() && i < size_t(page + 1) * 10; ++i)
                content.push_back(stored[i]);
            return ScriptedReply::json(200, Json{{"content", content}, {"totalElements", stored.size()},
                                                 {"hasNext", size_t(page + 1) * 10 < stored.size()}});
        });
        // A create is answered with the stored event, which is the sent body plus its new id.
        env.server.on(kPost, kCreate, [this](const RecordedRequest &r) { return ScriptedReply::json(200, store(parseJson(QString::fromUtf8(r.body)))); });
    }

    // Gives the event the next id and drops customDataList so it looks like a list result. Tests
    // also call this to build enqueued replies, and that call stores the event too, so later list
    // reads see it.
    Json store(Json event)
    {
        event["id"] = nextId++;
        event.erase("customDataList");
        stored.push_back(event);
        return event;
    }

    // Raw UTF-8 bodies of every create request in the order sent, for exact string comparison.
    QStringList createBodies() const
    {
        QStringList out;
        for (const RecordedRequest &r : env.server.requestsTo(kCreate))
            out << QString::fromUtf8(r.body);
        return out;
    }

    // Four cards give five candidates, because the second card holds two dates.
    static std::vector<Candidate> fileCandidates() { return ContactsImport::candidatesOf(VCard::read(kFile)); }

    // Creates every candidate from the file with no markExisting step, so nothing is skipped, and
    // blocks until the outcome arrives. onStep is empty unless a test passes one.
    ContactsImport::Outcome importAll(ReminderChoice reminder = ContactsImport::kDefaultReminder, ContactsImport::StepListener onStep = {})
    {
        return awaitBlocking(ContactsImport::createAll(fileCandidates(), reminder, &ImportBody::build, std::move(onStep)));
    }
};

// Joins titles with '|' so a whole list compares as one string.
QString titlesOf(const std::vector<Candidate> &candidates)
{
    QStringList out;
    for (const Candidate &c : candidates)
        out << c.title;
    return out.join(QLatin1Char('|'));
}
} // namespace

// Needed so Candidate and ReminderChoice can be QFETCH columns.
Q_DECLARE_METATYPE(Candidate)
Q_DECLARE_METATYPE(ReminderChoice)

class ContactsImportTest : public QObject
{
    Q_OBJECT

private slots:
    void titlesFromCards()
    {
        const std::vector<Candidate> c = Fixture::fileCandidates();
        // The labelled X-ABDATE takes its label into the title; the plain X-ANNIVERSARY on the
        // same card becomes the generic anniversary title.
        QCOMPARE(titlesOf(c), QStringLiteral("张伟的生日|李娜和王强的结婚纪念日|李娜和王强的纪念日|王芳的生日|赵敏的生日"));
        // Candidate 3 is the yearless lunar 8-15, so the event takes its month in the lunar
        // fields.
        QCOMPARE(ContactsImport::asEvent(c[3]).lunarMonth, 8);
    }

    // Same title and same date in the same calendar; a year missing on either side matches any.
    void duplicates_data()
    {
        QTest::addColumn<Candidate>("candidate");
        QTest::addColumn<QString>("events");
        QTest::addColumn<bool>("exists");
        const Candidate solar = candidate(QStringLiteral("张伟的生日"), false, 1990, 3, 5);
        const Candidate lunar = candidate(QStringLiteral("王芳的生日"), true, std::nullopt, 8, 15);
        QTest::newRow("same solar date and year") << solar << R"([{"id":1,"title":"张伟的生日","solarYear":1990,"solarMonth":3,"solarDay":5}])" << true;
        // A stored event without solarYear matches the candidate's 1990.
        QTest::newRow("stored without a year") << solar << R"([{"id":1,"title":"张伟的生日","solarMonth":3,"solarDay":5}])" << true;
        QTest::newRow("another year") << solar << R"([{"id":1,"title":"张伟的生日","solarYear":1991,"solarMonth":3,"solarDay":5}])" << false;
        QTest::newRow("another day") << solar << R"([{"id":1,"title":"张伟的生日","solarYear":1990,"solarMonth":3,"solarDay":6}])" << false;
        QTest::newRow("another title") << solar << R"([{"id":1,"title":"张伟生日","solarYear":1990,"solarMonth":3,"solarDay":5}])" << false;
        // The stored title is trimmed before it is compared.
        QTest::newRow("blanks around the stored title") << solar << R"([{"id":1,"title":" 张伟的生日 ","solarMonth":3,"solarDay":5}])" << true;
        // Equal numbers in the other calendar are a different date.
        QTest::newRow("the same numbers in the lunar calendar") << solar << R"([{"id":1,"title":"张伟的生日","lunarMonth":3,"lunarDay":5}])" << false;
        QTest::newRow("lunar against lunar") << lunar << R"([{"id":1,"title":"王芳的生日","lunarYear":1988,"lunarMonth":8,"lunarDay":15}])" << true;
        QTest::newRow("lunar against the solar day") << lunar << R"([{"id":1,"title":"王芳的生日","solarMonth":8,"solarDay":15}])" << false;
        QTest::newRow("no events") << solar << "[]" << false;
    }
    void duplicates()
    {
        QFETCH(Candidate, candidate);
        QFETCH(QString, events);
        QFETCH(bool, exists);
        std::vector<Event> list;
        // Events go through Event::fromJson, as list results would.
        for (const Json &e : parseJson(events))
            list.push_back(Event::fromJson(e));
        std::vector<Candidate> candidates{candidate};
        ContactsImport::markExisting(candidates, list);
        QCOMPARE(candidates[0].state == Candidate::State::Existing, exists);
    }

    void theSameDateTwiceInTheFile()
    {
        // c[2] has no year, so it matches c[0]'s 3-5 and becomes Repeated. c[1] has another year
        // and c[3] is lunar, so both stay New. Two different known years never collide.
        std::vector<Candidate> c{candidate(QStringLiteral("张伟的生日"), false, 1990, 3, 5), candidate(QStringLiteral("张伟的生日"), false, 1991, 3, 5),
                                 candidate(QStringLiteral("张伟的生日"), false, std::nullopt, 3, 5), candidate(QStringLiteral("张伟的生日"), true, 1990, 3, 5)};
        ContactsImport::markExisting(c, {});
        QCOMPARE(c[0].state, Candidate::State::New);
        QCOMPARE(c[1].state, Candidate::State::New);
        QCOMPARE(c[2].state, Candidate::State::Repeated);
        QCOMPARE(c[3].state, Candidate::State::New);
    }

    // The bodies the add form would send, one request after another in the file's order.
    void bodiesExactInOrder_data()
    {
        QTest::addColumn<ReminderChoice>("reminder");
        QTest::addColumn<QString>("rules");
        // Row names are the screen's own reminder labels.
        QTest::newRow("当天 09:00, no channel") << ReminderChoice::OnTheDay << QString::fromLatin1(kRule).arg(0);
        QTest::newRow("提前1天") << ReminderChoice::OneDayBefore << QString::fromLatin1(kRule).arg(1);
        QTest::newRow("提前3天") << ReminderChoice::ThreeDaysBefore << QString::fromLatin1(kRule).arg(3);
        QTest::newRow("不提醒") << ReminderChoice::None << QString();
    }
    void bodiesExactInOrder()
    {
        QFETCH(ReminderChoice, reminder);
        QFETCH(QString, rules);
        Fixture fx;
        // All five candidates are sent, since this path checks nothing against existing events.
        const ContactsImport::Outcome outcome = fx.importAll(reminder);
        QCOMPARE(outcome.created, 5);
        // The second argument is the candidate count; skipped is that count minus created and
        // failed, here 5 - 5 - 0 = 0.
        QCOMPARE(ContactsImport::summaryText(outcome, 5), QStringLiteral("已导入 5 个，跳过 0 个，失败 0 个"));
        const QStringList expected{
            body("张伟的生日", R"("solarYear":1990,"solarMonth":3,"solarDay":5,"lunarYear":null,"lunarMonth":null,"lunarDay":null)", rules),
            body("李娜和王强的结婚纪念日", R"("solarYear":2012,"solarMonth":10,"solarDay":1,"lunarYear":null,"lunarMonth":null,"lunarDay":null)", rules),
            body("李娜和王强的纪念日", R"("solarYear":2013,"solarMonth":5,"solarDay":20,"lunarYear":null,"lunarMonth":null,"lunarDay":null)", rules),
            body("王芳的生日", R"("solarYear":null,"solarMonth":null,"solarDay":null,"lunarYear":null,"lunarMonth":8,"lunarDay":15)", rules),
            body("赵敏的生日", R"("solarYear":null,"solarMonth":2,"solarDay":29,"lunarYear":null,"lunarMonth":null,"lunarDay":null)", rules),
        };
        QCOMPARE(fx.createBodies(), expected);
    }

    void aRefusedCardDoesNotStopTheOthers()
    {
        Fixture fx;
        // The first create gets this queued success. The second gets a 400 whose message becomes
        // the failure reason. The remaining three fall through to the store handler.
        fx.env.server.enqueue(kPost, kCreate, ScriptedReply::json(200, fx.store(Json{{"title", "张伟的生日"}})));
        fx.env.server.enqueue(kPost, kCreate, ScriptedReply::json(400, Json{{"message", "事件标题过长"}}));
        QStringList steps;
        const ContactsImport::Outcome outcome = fx.importAll(ContactsImport::kDefaultReminder, [&](const ContactsImport::Progress &p) {
            // Each step prints done/total, the title and the failure text, which is empty on
            // success.
            steps << QStringLiteral("%1/%2 %3 %4").arg(p.done).arg(p.total).arg(p.title, p.failure);
            return true;
        });
        QCOMPARE(outcome.created, 4);
        QCOMPARE(outcome.failed, 1);
        QCOMPARE(outcome.failures.size(), size_t(1));
        QCOMPARE(outcome.failures[0].title, QStringLiteral("李娜和王强的结婚纪念日"));
        QCOMPARE(outcome.failures[0].reason, QStringLiteral("事件标题过长"));
        // done counts a failed card as finished too, so the refused second card reports 2/5.
        QCOMPARE(steps.at(1), QStringLiteral("2/5 李娜和王强的结婚纪念日 事件标题过长"));
        // The refusal does not stop the import: all five requests are still sent.
        QCOMPARE(fx.env.server.countTo(kCreate), 5);
        // With 7 as the count, skipped is 7 - 4 - 1 = 2.
        QCOMPARE(ContactsImport::summaryText(outcome, 7), QStringLiteral("已导入 4 个，跳过 2 个，失败 1 个"));
    }

    // No retry: the event may have been stored while its answer was lost.
    void aLostNetworkStopsTheImport_data()
    {
        QTest::addColumn<bool>("cutMidBody");
        QTest::newRow("connection dropped before an answer") << false;
        QTest::newRow("answer cut off") << true;
    }
    void aLostNetworkStopsTheImport()
    {
        QFETCH(bool, cutMidBody);
        Fixture fx;
        fx.env.server.enqueue(kPost, kCreate, ScriptedReply::json(200, fx.store(Json{{"title", "张伟的生日"}})));
        ScriptedReply lost = ScriptedReply::json(200, Json{{"id", 5}, {"title", "李娜和王强的结婚纪念日"}});
        (cutMidBody ? lost.cutMidBody : lost.hangUp) = true;
        fx.env.server.enqueue(kPost, kCreate, lost);
        const ContactsImport::Outcome outcome = fx.importAll();
        // Only two requests go out: the import stops at the lost answer and does not retry or go
        // on.
        QVERIFY(outcome.networkStopped);
        QCOMPARE(outcome.created, 1);
        QCOMPARE(fx.env.server.countTo(kCreate), 2);
        QCOMPARE(ContactsImport::summaryText(outcome, 5), QStringLiteral("网络不可用，已导入 1 个"));
        // The unanswered card is recorded last among the failures.
        QCOMPARE(outcome.failures.back().title, QStringLiteral("李娜和王强的结婚纪念日"));
    }

    void limitCountedBeforeStarting_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("accountEvents");
        QTest::addColumn<QString>("problem");
        // The limit is 2000 events per account. 1970 + 30 = 2000 fits, 31 is one over, and the
        // room left is 2000 - 1970 = 30. An empty string means no problem.
        QTest::newRow("fits") << 30 << 1970 << "";
        QTest::newRow("one too many") << 31 << 1970 << "每个账户最多 2000 个事件，已有 1970 个，还能导入 30 个，请减少勾选";
        QTest::newRow("account already full") << 1 << 2000 << "每个账户最多 2000 个事件，已有 2000 个，还能导入 0 个，请减少勾选";
    }
    void limitCountedBeforeStarting()
    {
        QFETCH(int, count);
        QFETCH(int, accountEvents);
        QFETCH(QString, problem);
        QCOMPARE(ContactsImport::limitProblem(count, accountEvents), problem);
    }

    // The screen: the file read against every page of the user's events, the
    // choices, the import, and a second reading that finds everything there.
    void screenImportsThenFindsEverything()
    {
        Fixture fx;
        // Twelve older events plus the matching one make 13, which spreads over two pages of ten;
        // the page count check below proves the screen reads past the first page.
        for (int i = 0; i < 12; ++i) // two pages before the file's events
            fx.store(Json{{"title", QStringLiteral("旧事件%1").arg(i).toStdString()}, {"solarMonth", 1}, {"solarDay", i + 1}});
        // Exactly the file's first date, placed on page 1, so it is found only if the second page
        // is read.
        fx.store(Json{{"title", "张伟的生日"}, {"solarYear", 1990}, {"solarMonth", 3}, {"solarDay", 5}});
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/contacts-XXXXXX.vcf"));
        QVERIFY(file.open());
        file.write(kFile);
        file.close();

        ContactsImportScreenState screen;
        screen.openFile(file.fileName());
        // openFile returns straight away in Reading; the file and the event pages are read
        // asynchronously.
        QCOMPARE(screen.phase(), ContactsImportScreenState::Reading);
        QVERIFY(waitFor([&] { return screen.phase() == ContactsImportScreenState::Previewing; }));
        QCOMPARE(fx.env.server.countTo(kPage), 2);
        QCOMPARE(screen.headerText(), QStringLiteral("找到 5 个日期，已存在 1 个"));
        // Only New candidates start ticked: 5 found, 1 existing, 4 ticked.
        QCOMPARE(screen.tickedCount(), 4);
        QCOMPARE(screen.candidates()->data(screen.candidates()->index(0), ContactsImportModel::StatusTextRole).toString(), QStringLiteral("已存在"));
        QCOMPARE(screen.candidates()->data(screen.candidates()->index(3), ContactsImportModel::DateTextRole).toString(),
                 QStringLiteral("农历 · 八月十五 "));
        QCOMPARE(screen.toggleAllText(), QStringLiteral("全不选"));
        // The first toggle clears every tick; the second ticks the New candidates again but never
        // the existing one.
        screen.toggleAll();
        QCOMPARE(screen.tickedCount(), 0);
        QVERIFY(!screen.canImport());
        screen.toggleAll(); // ticks the new ones, not the one already there
        QCOMPARE(screen.tickedCount(), 4);
        // Unticks the yearless 29 February card, so it is still new at the second reading.
        screen.setTicked(4, false);
        screen.chooseReminder(2);
        QCOMPARE(screen.reminder(), ReminderChoice::OneDayBefore);

        screen.startImport();
        // startImport moves to Importing synchronously, before any answer arrives.
        QCOMPARE(screen.phase(), ContactsImportScreenState::Importing);
        QVERIFY(waitFor([&] { return screen.phase() == ContactsImportScreenState::Finished; }));
        // 3 created out of 5; the existing card and the unticked one count as skipped.
        QCOMPARE(screen.summaryText(), QStringLiteral("已导入 3 个，跳过 2 个，失败 0 个"));
        QCOMPARE(fx.env.server.countTo(kCreate), 3);
        QVERIFY(fx.createBodies().at(0).contains(QLatin1String(R"("reminderDays":1,)")));
        QCOMPARE(screen.candidates()->data(screen.candidates()->index(1), ContactsImportModel::StatusTextRole).toString(), QStringLiteral("已导入"));

        // A fresh screen reads the store again, which now holds the three created events, so four
        // are found existing.
        ContactsImportScreenState again;
        again.openFile(file.fileName());
        QVERIFY(waitFor([&] { return again.phase() == ContactsImportScreenState::Previewing; }));
        QCOMPARE(again.headerText(), QStringLiteral("找到 5 个日期，已存在 4 个"));
        QCOMPARE(again.tickedCount(), 1); // 赵敏, left out the first time
    }

    void screenCancelsAfterTheRequestInFlight()
    {
        Fixture fx;
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/contacts-XXXXXX.vcf"));
        QVERIFY(file.open());
        file.write(kFile);
        file.close();
        ContactsImportScreenState screen;
        screen.openFile(file.fileName());
        QVERIFY(waitFor([&] { return screen.phase() == ContactsImportScreenState::Previewing; }));

        // The held reply is answered only when released. Building it with store already adds the
        // event to the list.
        ScriptedReply held = ScriptedReply::json(200, fx.store(Json{{"title", "李娜和王强的结婚纪念日"}}));
        held.held = true;
        fx.env.server.enqueue(kPost, kCreate, ScriptedReply::json(200, fx.store(Json{{"title", "张伟的生日"}})));
        fx.env.server.enqueue(kPost, kCreate, held);
        screen.startImport();
        // Waits until the second request sits at the server, so exactly one create has finished.
        QVERIFY(waitFor([&] { return fx.env.server.heldCount(kPost, kCreate) == 1; }));
        QCOMPARE(screen.progressText(), QStringLiteral("已导入 1 / 5"));
        // Cancelling while a request is in flight keeps the phase open until that answer comes
        // back; only the progress text changes.
        screen.cancelImport();
        QVERIFY(screen.cancelling());
        QCOMPARE(screen.progressText(), QStringLiteral("正在取消，已导入 1 / 5"));
        QVERIFY(fx.env.server.release(kPost, kCreate));
        QVERIFY(waitFor([&] { return screen.phase() == ContactsImportScreenState::Finished; }));
        // The held request completes and counts as created: 2 created, 5 - 2 = 3 skipped.
        QCOMPARE(screen.summaryText(), QStringLiteral("已取消，已导入 2 个，跳过 3 个，失败 0 个"));
        QVERIFY(waitForNetworkIdle());
        // No create is sent after the cancel.
        QCOMPARE(fx.env.server.countTo(kCreate), 2);
    }

    void screenReportsAFileItCannotRead()
    {
        Fixture fx;
        ContactsImportScreenState screen;
        screen.openFile(QDir::tempPath() + QStringLiteral("/no-such-contacts.vcf"));
        QVERIFY(waitFor([&] { return screen.phase() == ContactsImportScreenState::Failed; }));
        QVERIFY2(screen.errorText().startsWith(QStringLiteral("无法打开文件")), qPrintable(screen.errorText()));
        // Zero list reads show that the file is read before any event is fetched.
        QCOMPARE(fx.env.server.countTo(kPage), 0);
    }
};

QTEST_MAIN(ContactsImportTest)
#include "tst_contacts_import.moc"
