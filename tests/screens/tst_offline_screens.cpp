// The screens without a network: what was seen shows again under the offline
// banner, a refusal or a malformed answer still shows as one, writes never
// pretend, and what the user changed or signed out of is not shown again.
#include "AlipayService.h"
#include "ApiService.h"
#include "ArticleDetailScreenState.h"
#include "ArticleListScreenState.h"
#include "CalendarExport.h"
#include "CalendarScreenState.h"
#include "EditProfileScreenState.h"
#include "EventDetailScreenState.h"
#include "EventFormState.h"
#include "EventListModel.h"
#include "FeedbackScreenState.h"
#include "ListScreenState.h"
#include "ProfileScreenState.h"
#include "RechargeSheetState.h"
#include "SnackBarCenter.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

namespace {
const QString kGet = QStringLiteral("GET");
const QString kMe = QStringLiteral("/api/auth/me");
const QString kPage = QStringLiteral("/api/event/getActive/page");
// The id used both for the signed-in user and for the "me" answer, so the service's reply
// describes the same account as the session; the second account later uses 13 so the two never
// match.
const qint64 kAnn = 12;

// Builds one event answer with a fixed yearly solar date and a title made of a fixed prefix plus
// the id; each key in extra overwrites or adds a field, so eventJson(5, {{"daysDisplayText", "还有
// 10 天"}}) is event 5 with that one field added.
Json eventJson(int id, Json extra = Json::object())
{
    Json e{{"id", id}, {"title", "事件" + std::to_string(id)}, {"solarYear", 2020}, {"solarMonth", 3}, {"solarDay", 20},
           {"repeatType", "YEARLY"}};
    for (auto &[k, v] : extra.items())
        e[k] = v;
    return e;
}

// Wraps the given ids in one page answer whose totalElements is simply the number of ids, e.g.
// pageOf({1, 2, 3}) reports 3; hasNext is passed through so a test can claim a further page
// exists.
Json pageOf(std::initializer_list<int> ids, bool hasNext = false)
{
    Json content = Json::array();
    for (int id : ids)
        content.push_back(eventJson(id));
    return Json{{"content", content}, {"hasNext", hasNext}, {"totalElements", int(ids.size())}};
}

// An address where nothing listens: every request is refused.
QString refusingBase()
{
    // Listening on port 0 lets the system pick a free local port; closing the server straight
    // after leaves that port with no listener, so connections to it are refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// Answers a TLS client hello with plain text, as a captive portal does.
struct PlainTextPort
{
    QTcpServer server;
    // Each accepted connection gets a plain HTTP redirect and is then closed, so a client that
    // opened it for HTTPS reads cleartext where it expected a TLS handshake and fails at that
    // layer, not with an HTTP status.
    PlainTextPort()
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            // Drains every pending connection on each signal, since one newConnection emission can
            // stand for several waiting sockets.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                socket->write("HTTP/1.1 302 Found\r\nLocation: http://portal.example/\r\nContent-Length: 0\r\n\r\n");
                socket->disconnectFromHost();
            }
        });
    }
    // Same port as the listener but with the https scheme, which is what makes the client attempt
    // TLS against the plain-text answer.
    QString httpsBase() const { return QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort()); }
};

// The events the list holds (its rows while it shows them).
QList<qint64> shownIds(const EventListModel &m)
{
    QList<qint64> ids;
    for (const Event &e : m.items())
        ids << e.id;
    return ids;
}

struct Snacks
{
    // The spy starts recording only when a Snacks is built, so snack requests made before that
    // point are not seen; lastText reads the first argument of the latest emission and is empty
    // while none has come.
    QSignalSpy spy{&SnackBarCenter::instance(), &SnackBarCenter::requested};
    QString lastText() const { return spy.isEmpty() ? QString() : spy.constLast().at(0).toString(); }
};

// A signed-in user, the service answering "me", and a way to lose and find
// the network (the API host moves to an address that refuses).
struct Device
{
    TestEnv env;
    // Kept as a member rather than a constant because the handler below reads it on every request,
    // so a test can change a balance (the profile test sets 4) and the next "me" answer carries
    // it.
    Json me{{"id", kAnn}, {"username", "ann"}, {"phone", "13800138000"}, {"remainingSmsCount", 5}};
    Device()
    {
        env.signIn(makeUser(kAnn, QStringLiteral("ann")), QStringLiteral("tok"));
        // Registered with on(), not enqueue(), so every "me" request is answered, however many
        // screens ask.
        env.server.on(kGet, kMe, [this](const RecordedRequest &) { return ScriptedReply::json(200, me); });
    }
    ~Device()
    {
        // Screens start refreshes they do not wait for (the profile's "me"):
        // their answers land while the services they resume in still exist.
        waitForRequestsToLand(env.server);
        HttpClient::shared().setDefaultTimeout(HttpClient::kDefaultTimeout);
        qputenv("VANTELO_CONTENT_BASE_URL", env.server.baseUrl().toUtf8());
    }
    // The app as it starts again on another address: the saved session, the same cache.
    void useBase(const QString &base)
    {
        // The auth initialisation is awaited so the saved session is restored on the new address
        // before any screen is built and starts its requests.
        env.useApiBase(base);
        awaitBlocking(env.auth->initialize());
    }
    void goOffline()
    {
        // One refusing address serves both the API base and the content base, so requests through
        // either one are refused.
        const QString base = refusingBase();
        useBase(base);
        qputenv("VANTELO_CONTENT_BASE_URL", base.toUtf8());
    }
    void goOnline()
    {
        useBase(env.server.baseUrl());
        qputenv("VANTELO_CONTENT_BASE_URL", env.server.baseUrl().toUtf8());
    }
    QStringList cacheFiles() const
    {
        // Hidden and system entries are listed too, so a leftover dot-file still counts as a file
        // left behind.
        return QDir(env.cache.directory()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
};

// A list screen counts as loaded as soon as its own loading flag is off; the model's status is
// checked separately where it matters.
bool loaded(const ListScreenState &list) { return !list.loading(); }
} // namespace

class OfflineScreensTest : public QObject
{
    Q_OBJECT

private slots:
    // Which failures let the kept first page stand in, and which still show
    // the service's answer (the list's error view, with its text).
    void failureKinds_data()
    {
        // Four transport failures are expected to fall back to the kept first page with the
        // banner; a 401, a 500 and a malformed body are answers from the service and must show the
        // error view with their text.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("fromCache");
        QTest::addColumn<QString>("errorText");
        QTest::newRow("connection refused") << "refused" << true << "";
        QTest::newRow("closed without an answer") << "hang-up" << true << "";
        QTest::newRow("time-out") << "time-out" << true << "";
        QTest::newRow("TLS-style failure") << "tls" << true << "";
        // Two 401 replies are queued in this case below, so the request and its repeat after the
        // refresh both meet 401 rather than an unscripted reply.
        QTest::newRow("401 after a refresh") << "401" << false << "Token已过期，请重新登录";
        QTest::newRow("500 with a message") << "500" << false << "服务器维护中";
        QTest::newRow("malformed JSON") << "malformed" << false << "服务器返回的数据格式错误";
    }
    void failureKinds()
    {
        QFETCH(QString, failure);
        QFETCH(bool, fromCache);
        QFETCH(QString, errorText);
        Device d;
        PlainTextPort portal;
        // Only one page is queued, so this first screen is the only request answered with data; it
        // is what the second screen can fall back on.
        d.env.server.enqueue(kGet, kPage, ScriptedReply::json(200, pageOf({1, 2, 3})));
        ListScreenState first;
        QVERIFY(waitFor([&] { return loaded(first); }));
        QCOMPARE(shownIds(first.events()), (QList<qint64>{1, 2, 3}));
        QVERIFY(!first.offline()->shown());

        // The clock moves 30 minutes past the moment the page was kept; the banner must still read
        // 10:00, the time the data was stored, not the advanced time.
        d.env.clock.advance(std::chrono::minutes(30));
        if (failure == QLatin1String("refused")) {
            d.goOffline();
        } else if (failure == QLatin1String("tls")) {
            d.useBase(portal.httpsBase());
        } else if (failure == QLatin1String("hang-up")) {
            ScriptedReply cut;
            cut.hangUp = true;
            d.env.server.enqueue(kGet, kPage, cut);
            // Each hang-up reply answers one request with a closed connection and no answer.
            d.env.server.enqueue(kGet, kPage, cut); // a GET is sent once more by Qt after such a close
        } else if (failure == QLatin1String("time-out")) {
            // 50 ms against a reply delayed by 2000 ms makes the client give up long before the
            // answer; ~Device restores the default timeout afterwards.
            HttpClient::shared().setDefaultTimeout(std::chrono::milliseconds(50));
            ScriptedReply late = ScriptedReply::json(200, pageOf({9}));
            late.delayMs = 2000;
            d.env.server.enqueue(kGet, kPage, late);
        } else if (failure == QLatin1String("401")) {
            d.env.server.enqueue(kGet, kPage, ScriptedReply::json(401, Json{{"message", "未登录"}}));
            d.env.server.enqueue(kGet, kPage, ScriptedReply::json(401, Json{{"message", "未登录"}}));
        } else if (failure == QLatin1String("500")) {
            d.env.server.enqueue(kGet, kPage, ScriptedReply::json(500, Json{{"message", "服务器维护中"}}));
        } else {
            // Status 200 with a JSON content type but a body cut off after the opening bracket, so
            // transport and status succeed and only parsing fails.
            d.env.server.enqueue(kGet, kPage, ScriptedReply::text(200, R"({"content": [)", "application/json"));
        }

        // A fresh screen instance, so anything it shows without a network comes from what the
        // first screen's load left in the cache.
        ListScreenState again;
        QVERIFY(waitFor([&] { return loaded(again); }));
        if (fromCache) {
            QCOMPARE(again.events().status(), PagedListModel::Ready);
            QCOMPARE(shownIds(again.events()), (QList<qint64>{1, 2, 3}));
            QVERIFY(again.offline()->shown());
            QCOMPARE(again.offline()->text(), QStringLiteral("离线 · 显示 10:00 的数据"));
        } else {
            QCOMPARE(again.events().status(), PagedListModel::Failed);
            // displayText turns the error into the shown wording; on a mismatch the raw errorText
            // is printed to ease diagnosis.
            QVERIFY2(displayText(again.events().errorText()).contains(errorText), qPrintable(again.events().errorText()));
            QVERIFY(!again.offline()->shown());
        }
    }

    // With nothing kept (never seen, or a search), the error view stays and no banner shows.
    void nothingKeptShowsTheErrorView_data()
    {
        QTest::addColumn<QString>("search");
        // Category 4 is never opened while online, and a search's results are expected not to be
        // kept, so in both rows there is nothing to fall back on.
        QTest::newRow("chip never seen") << "";
        QTest::newRow("search") << "生日";
    }
    void nothingKeptShowsTheErrorView()
    {
        QFETCH(QString, search);
        Device d;
        // on() answers every page request with event 1, so the online search below succeeds too;
        // it still must not be available offline.
        d.env.server.on(kGet, kPage, [](const RecordedRequest &) { return ScriptedReply::json(200, pageOf({1})); });
        ListScreenState first;
        QVERIFY(waitFor([&] { return loaded(first); }));
        first.onSearchChanged(search);
        QVERIFY(waitFor([&] { return loaded(first); }));
        d.goOffline();
        ListScreenState again;
        if (search.isEmpty())
            again.onCategoryChanged(4);
        else
            again.onSearchChanged(search);
        // Waits until both the screen's flag and the model's status have left loading, so the
        // Failed check reads the settled result.
        QVERIFY(waitFor([&] { return loaded(again) && again.events().status() != PagedListModel::Loading; }));
        QCOMPARE(again.events().status(), PagedListModel::Failed);
        QVERIFY(!again.offline()->shown());
    }

    // "重试" with the network back: fresh data and no banner. Under a kept
    // first page no further page is asked for, so fresh and kept never mix.
    void retryBringsFreshData()
    {
        Device d;
        // hasNext is true, yet the list built offline from this kept page must report it cannot
        // load more.
        d.env.server.enqueue(kGet, kPage, ScriptedReply::json(200, pageOf({1, 2}, true)));
        {
            ListScreenState first;
            QVERIFY(waitFor([&] { return loaded(first); }));
        }
        d.goOffline();
        ListScreenState list;
        QVERIFY(waitFor([&] { return list.offline()->shown(); }));
        QVERIFY(!list.events().canLoadMore());
        d.goOnline();
        // The number of page requests so far; a scroll to the end must not raise it, since no
        // further page is requested while the kept first page is shown, even with the network
        // back.
        const int asked = d.env.server.countTo(kPage);
        list.onScroll(1000, 0);
        QCOMPARE(d.env.server.countTo(kPage), asked);

        d.env.server.enqueue(kGet, kPage, ScriptedReply::json(200, pageOf({5, 6, 7})));
        // Only the retry fetches again; the queued reply replaces all kept rows, so the rows are
        // exactly 5, 6, 7 with nothing from the kept 1, 2.
        list.offline()->retry();
        QVERIFY(waitFor([&] { return loaded(list) && shownIds(list.events()) == QList<qint64>{5, 6, 7}; }));
        QVERIFY(!list.offline()->shown());
    }

    // "重试" with the network still gone: the button is busy for a moment,
    // the banner stays and the user hears that it failed again.
    void retryStillOffline()
    {
        Device d;
        d.env.server.enqueue(kGet, kPage, ScriptedReply::json(200, pageOf({1, 2})));
        {
            ListScreenState first;
            QVERIFY(waitFor([&] { return loaded(first); }));
        }
        d.goOffline();
        ListScreenState list;
        QVERIFY(waitFor([&] { return list.offline()->shown() && loaded(list); }));
        Snacks snacks;
        list.offline()->retry();
        // Checked right after the tap, before the refused request has completed, so the busy state
        // is visible for that moment.
        QVERIFY(list.offline()->retrying());
        list.offline()->retry(); // a second tap while busy starts nothing more
        QVERIFY(waitFor([&] { return !list.offline()->retrying(); }));
        QVERIFY(list.offline()->shown());
        // The kept rows must survive the failed retry unchanged, next to the snack.
        QCOMPARE(snacks.lastText(), QStringLiteral("仍然无法连接"));
        QCOMPARE(shownIds(list.events()), (QList<qint64>{1, 2}));
    }

    // A screen with nothing kept says what failed in the user's words: its
    // own prefix and "网络不可用", never the address or the transport's class.
    void failureWithoutKeptDataHidesTheTransport()
    {
        Device d;
        // Going offline before any load means no page was ever kept for this user.
        d.goOffline();
        ListScreenState list;
        QVERIFY(waitFor([&] { return loaded(list) && list.events().status() == PagedListModel::Failed; }));
        const QString shown = displayText(list.events().errorText());
        QVERIFY2(shown.endsWith(QStringLiteral("网络不可用，请稍后重试")), qPrintable(shown));
        // Neither the local address of the refusing port nor a URL scheme may reach the shown
        // text.
        QVERIFY2(!shown.contains(QStringLiteral("127.0.0.1")) && !shown.contains(QStringLiteral("http")), qPrintable(shown));
    }

    // An export is all the events now: a kept first page would make a file
    // that looks whole and is not, so without a network nothing is written.
    void exportNeedsTheNetwork()
    {
        Device d;
        d.env.server.enqueue(kGet, kPage, ScriptedReply::json(200, pageOf({1, 2})));
        {
            ListScreenState first;
            QVERIFY(waitFor([&] { return loaded(first); }));
        }
        d.goOffline();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("vantelo-events.ics"));
        QString failure;
        try {
            // The export is expected to throw a library Error when the network is gone; its shown
            // text is captured for the check below.
            awaitBlocking(CalendarExport::exportTo(path, {}));
        } catch (const Error &e) {
            failure = displayText(e);
        }
        QVERIFY2(failure.contains(QStringLiteral("网络不可用")), qPrintable(failure));
        // Not even a partial file may exist at the target path after the failure.
        QVERIFY(!QFile::exists(path));
    }

    // Day counts of a kept answer are the device's own, from today; the
    // service's text is shown only on the day it came.
    void dayCountsFromToday_data()
    {
        QTest::addColumn<int>("hoursLater");
        QTest::addColumn<bool>("serviceText");
        QTest::newRow("same day") << 5 << true;
        QTest::newRow("next day") << 24 << false;
    }
    void dayCountsFromToday()
    {
        QFETCH(int, hoursLater);
        QFETCH(bool, serviceText);
        Device d;
        // One event whose answer carries the service's own day-count text, which later checks
        // compare against.
        d.env.server.enqueue(kGet, kPage, ScriptedReply::json(200, Json{{"content", {eventJson(1, {{"daysDisplayText", "还有 10 天"}})}}}));
        {
            ListScreenState first;
            QVERIFY(waitFor([&] { return loaded(first); }));
        }
        // With the data kept at 10:00, 5 hours later is still the same day (15:00) and the service
        // text may stay; 24 hours later is the next day, so the count must be computed on the
        // device instead.
        d.env.clock.advance(std::chrono::hours(hoursLater));
        d.goOffline();
        ListScreenState list;
        QVERIFY(waitFor([&] { return list.offline()->shown(); }));
        const QString days = list.events().data(list.events().index(1), EventListModel::DaysTextRole).toString();
        QCOMPARE(days == QStringLiteral("还有 10 天"), serviceText);
        // On the next day the row still has a day count, just not the service's stale one.
        QVERIFY(!days.isEmpty());
    }

    // The detail of an event seen before opens with its rules and history;
    // an event from a kept list whose detail was never seen still says how old it is.
    void detailWithoutNetwork()
    {
        Device d;
        // The detail answer carries one reminder rule, which the list-level event given below
        // lacks, so reminder items on screen can only come from the kept detail.
        const Json detail = eventJson(5, {{"reminderConfigs", {{{"reminderOrder", 1}, {"reminderDays", 1}, {"reminderTime", "09:00"}, {"sendSms", 1}}}}});
        d.env.server.enqueue(kGet, QStringLiteral("/api/event/get/5"), ScriptedReply::json(200, detail));
        d.env.server.enqueue(kGet, QStringLiteral("/api/event/5/reminder-records"),
                             ScriptedReply::json(200, Json::array({{{"id", 1}, {"status", "SENT"}, {"reminderType", "SMS"}}})));
        const Event given = Event::fromJson(eventJson(5));
        {
            EventDetailScreenState online;
            online.setEvent(given);
            // Waits for both the records and the reminder items from the detail before going
            // offline, so both answers are in the cache.
            QVERIFY(waitFor([&] { return online.recordsStatus() == EventDetailScreenState::RecordsLoaded
                                         && !online.reminderItems().isEmpty(); }));
            QVERIFY(!online.offline()->shown());
        }
        // Two hours later the banner must still show 10:00, the time the detail was kept.
        d.env.clock.advance(std::chrono::hours(2));
        d.goOffline();

        EventDetailScreenState seen;
        seen.setEvent(given);
        QVERIFY(waitFor([&] { return seen.recordsStatus() == EventDetailScreenState::RecordsLoaded
                                     && !seen.reminderItems().isEmpty(); }));
        QCOMPARE(seen.recordCountText(), QStringLiteral("1 条"));
        QCOMPARE(seen.offline()->text(), QStringLiteral("离线 · 显示 10:00 的数据"));

        EventDetailScreenState fromList;
        // The list's stored time is handed in, and event 6's detail was never fetched: the records
        // fail, the event from the list is still shown, and the banner reports the list's 09:00.
        fromList.setEventStoredAt(QVariant::fromValue(DateTime::local(2026, 3, 10, 9, 0)));
        fromList.setEvent(Event::fromJson(eventJson(6)));
        QVERIFY(waitFor([&] { return fromList.recordsStatus() == EventDetailScreenState::RecordsFailed; }));
        QCOMPARE(fromList.event().id, qint64(6));
        QCOMPARE(fromList.offline()->text(), QStringLiteral("离线 · 显示 09:00 的数据"));

        d.goOnline();
        d.env.server.enqueue(kGet, QStringLiteral("/api/event/get/5"), ScriptedReply::json(200, detail));
        // An empty records array on the retry must leave the records empty rather than fall back
        // to the kept one, and the banner goes away.
        d.env.server.enqueue(kGet, QStringLiteral("/api/event/5/reminder-records"), ScriptedReply::json(200, Json::array()));
        seen.offline()->retry();
        QVERIFY(waitFor([&] { return seen.recordsStatus() == EventDetailScreenState::RecordsEmpty && !seen.offline()->shown(); }));
    }

    void calendarWithoutNetwork()
    {
        Device d;
        // on() answers every month request with the same three days, so whichever month is open
        // online is marked.
        d.env.server.on(kGet, QStringLiteral("/api/event/calendar/days"),
                        [](const RecordedRequest &) { return ScriptedReply::json(200, Json{{"days", {3, 10, 24}}}); });
        d.env.server.on(kGet, QStringLiteral("/api/event/calendar/events"),
                        [](const RecordedRequest &) { return ScriptedReply::json(200, Json::array({eventJson(8)})); });
        {
            CalendarScreenState online;
            // Waiting for the day's event also lets the month's marks load before the screen is
            // destroyed.
            QVERIFY(waitFor([&] { return online.dayEvents()->rowCount() == 1; }));
        }
        d.goOffline();
        CalendarScreenState calendar;
        QVERIFY(waitFor([&] { return calendar.dayEvents()->rowCount() == 1 && calendar.markedDays().size() == 3; }));
        QVERIFY(calendar.offline()->shown());
        // A month never seen has no marks and says nothing about them.
        calendar.nextMonth();
        QVERIFY(waitFor([&] { return calendar.markedDays().empty(); }));
        QVERIFY(!calendar.offline()->shown());

        d.goOnline();
        // Back to the kept month, then retry with the network restored; fresh marks and events
        // must replace the kept ones and the banner must hide.
        calendar.previousMonth();
        calendar.offline()->retry();
        QVERIFY(waitFor([&] { return calendar.markedDays().size() == 3 && calendar.dayEvents()->rowCount() == 1; }));
        QVERIFY(!calendar.offline()->shown());
    }

    // The profile shows the user as last answered (balances included), not a blank one.
    void profileWithoutNetwork()
    {
        Device d;
        {
            ProfileScreenState online;
            // 5 comes from remainingSmsCount in the "me" answer, so this wait also means that
            // answer was kept.
            QVERIFY(waitFor([&] { return online.smsText() == QStringLiteral("5 条"); }));
        }
        d.env.restart(); // the app starts again: the session as signed in, balances 0
        d.goOffline();
        ProfileScreenState profile;
        QVERIFY(waitFor([&] { return profile.offline()->shown(); }));
        QCOMPARE(profile.displayName(), QStringLiteral("ann"));
        QCOMPARE(profile.smsText(), QStringLiteral("5 条"));

        d.goOnline();
        // The handler reads me at each request, so the retry's answer reports 4 and the shown
        // balance must follow it.
        d.me["remainingSmsCount"] = 4;
        profile.offline()->retry();
        QVERIFY(waitFor([&] { return !profile.offline()->shown(); }));
        QCOMPARE(profile.smsText(), QStringLiteral("4 条"));
    }

    void articlesWithoutNetwork()
    {
        Device d;
        // One queued answer per article endpoint, each used once by the first screens below.
        d.env.server.enqueue(kGet, QStringLiteral("/api/index/articleList/"),
                             ScriptedReply::json(200, Json{{"code", 0}, {"data", {{"list", {{{"id", 31}, {"title", "如何添加农历生日"}}}}, {"total", 1}}}}));
        d.env.server.enqueue(kGet, QStringLiteral("/api/index/articleInfo/"),
                             ScriptedReply::json(200, Json{{"code", 0}, {"data", {{"info", {{"content", "<p>打开添加页</p>"}}}}}}));
        {
            ArticleListScreenState list(ArticleListScreenState::Tutorials);
            ArticleDetailScreenState article(31, 300);
            // Both screens are built together and waited on together, so both answers are kept
            // before the block destroys them.
            QVERIFY(waitFor([&] { return !list.loading() && !article.loading(); }));
        }
        d.goOffline();
        ArticleListScreenState list(ArticleListScreenState::Tutorials);
        ArticleDetailScreenState article(31, 300);
        QVERIFY(waitFor([&] { return !list.loading() && !article.loading(); }));
        QCOMPARE(list.articles().items().size(), size_t(1));
        QVERIFY(list.offline()->shown());
        QCOMPARE(article.content(), std::optional(QStringLiteral("<p>打开添加页</p>")));
        QVERIFY(article.offline()->shown());
        // The news list was never opened: its error view, with the failure.
        ArticleListScreenState news(ArticleListScreenState::News);
        QVERIFY(waitFor([&] { return !news.loading(); }));
        QVERIFY(!news.errorText().isEmpty());
        QVERIFY(!news.offline()->shown());
    }

    void productsWithoutNetwork()
    {
        Device d;
        const Json products = Json::array({{{"productId", "SMS_50"}, {"type", "SMS"}, {"amount", 50}, {"price", "9.90"}, {"title", "短信 50 条"}}});
        d.env.server.enqueue(kGet, QStringLiteral("/api/alipay/products"), ScriptedReply::json(200, products));
        {
            AlipayService run(AlipayService::Options{&d.env.store, nullptr, std::chrono::milliseconds(120000)});
            // The first run loads online; a fresh answer reports no stored time, which the next
            // check relies on.
            QCOMPARE(awaitBlocking(run.loadProducts(true)).size(), size_t(1));
            QVERIFY(!run.productsStoredAt());
        }
        d.goOffline();
        AlipayService nextRun(AlipayService::Options{&d.env.store, nullptr, std::chrono::milliseconds(120000)});
        // The recharge sheet uses the installed instance, so the second service, built on the same
        // store, is what it reads offline; the instance is cleared at the end because nextRun is
        // destroyed with the test.
        AlipayService::setInstance(&nextRun);
        RechargeSheetState sheet;
        QVERIFY(waitFor([&] { return !sheet.loading(); }));
        QCOMPARE(sheet.packs().size(), 1);
        QVERIFY(sheet.offline()->shown());
        // Products shown from the kept answer do not count as loaded, so the next load still goes
        // to the service.
        QVERIFY(!nextRun.isLoaded()); // the next load asks the service again
        AlipayService::setInstance(nullptr);
    }

    // Without a network a form keeps everything typed, says why, and sends
    // nothing later on its own.
    void writesNeverPretend_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("message");
        // Each message is a form-specific prefix before the network text; the event forms add a
        // second, operation-specific prefix.
        QTest::newRow("add event") << "add" << "添加失败: 创建事件失败: 网络不可用，请稍后重试";
        QTest::newRow("edit event") << "edit" << "更新失败: 更新事件失败: 网络不可用，请稍后重试";
        QTest::newRow("profile") << "profile" << "更新资料失败: 网络不可用，请稍后重试";
        QTest::newRow("feedback") << "feedback" << "提交反馈失败: 网络不可用，请稍后重试";
    }
    void writesNeverPretend()
    {
        QFETCH(QString, form);
        QFETCH(QString, message);
        Device d;
        // Awaits one "me" refresh while online so the profile form has a kept user to start from.
        awaitBlocking(AuthService::instance().refreshUserInfo()); // "me" kept, as after any visit
        d.goOffline();
        Snacks snacks;
        const QString typed = QStringLiteral("外婆的八十大寿");
        // The lambdas read the form through a raw pointer while screen owns it, so the test can
        // wait on and check any of the four forms the same way.
        std::function<QString()> kept;
        std::function<bool()> busy;
        std::unique_ptr<QObject> screen;
        if (form == QLatin1String("add") || form == QLatin1String("edit")) {
            std::unique_ptr<EventFormState> f;
            if (form == QLatin1String("add"))
                f = std::make_unique<AddEventScreenState>();
            else
                f = std::make_unique<EditEventScreenState>(Event::fromJson(eventJson(5)));
            f->setTitle(typed);
            f->submitForm();
            // The pointer is taken before ownership moves into screen; moving the unique_ptr does
            // not move the object, so the pointer stays valid until the test ends.
            kept = [p = f.get()] { return p->title(); };
            busy = [p = f.get()] { return p->submitting(); };
            screen = std::move(f);
        } else if (form == QLatin1String("profile")) {
            auto p = std::make_unique<EditProfileScreenState>();
            p->setUsername(typed);
            p->setEmail(QStringLiteral("ann@example.com"));
            p->saveProfile();
            kept = [q = p.get()] { return q->username(); };
            busy = [q = p.get()] { return q->loading(); };
            screen = std::move(p);
        } else {
            auto p = std::make_unique<FeedbackScreenState>();
            p->setContent(typed);
            p->submit();
            kept = [q = p.get()] { return q->content(); };
            busy = [q = p.get()] { return q->submitting(); };
            screen = std::move(p);
        }
        // Waits until the form is no longer busy and a snack has been requested, so the message
        // checked is the one about this failed write.
        QVERIFY(waitFor([&] { return !busy() && !snacks.lastText().isEmpty(); }));
        QCOMPARE(snacks.lastText(), message);
        QCOMPARE(kept(), typed);
        // No route was pushed, so the form stays open rather than closing as if the write had gone
        // through.
        QVERIFY(d.env.navigator.routes().isEmpty());

        d.goOnline();
        // After going online, 50 ms without new requests shows the failed write was not queued to
        // be sent again on its own.
        const int before = d.env.server.requests().size();
        QTest::qWait(50);
        QCOMPARE(d.env.server.requests().size(), before);
    }

    // A write that succeeded takes the kept answers it made wrong with it:
    // a deleted event never comes back from the cache.
    void writesDropWhatTheyChanged_data()
    {
        QTest::addColumn<QString>("write");
        QTest::newRow("delete") << "delete";
        QTest::newRow("update") << "update";
        QTest::newRow("create") << "create";
    }
    void writesDropWhatTheyChanged()
    {
        QFETCH(QString, write);
        Device d;
        d.env.server.enqueue(kGet, kPage, ScriptedReply::json(200, pageOf({5, 6})));
        d.env.server.enqueue(kGet, QStringLiteral("/api/event/get/5"), ScriptedReply::json(200, eventJson(5)));
        d.env.server.enqueue(kGet, QStringLiteral("/api/event/5/reminder-records"), ScriptedReply::json(200, Json::array()));
        // The list, the detail and the records of event 5 are fetched directly through the API so
        // all three answers are kept before the write.
        awaitBlocking(ApiService::getActiveEventsWithPagination(std::nullopt, 0, std::nullopt));
        awaitBlocking(ApiService::getEventById(5));
        awaitBlocking(ApiService::getEventReminderRecords(5));
        if (write == QLatin1String("delete")) {
            d.env.server.enqueue(QStringLiteral("DELETE"), QStringLiteral("/api/event/delete/5"), ScriptedReply::json(200, Json::object()));
            ListScreenState list;
            QVERIFY(waitFor([&] { return loaded(list); }));
            list.deleteEvent(5);
            // Waits until the delete request was sent once and the list has dropped a row, so the
            // write has finished before going offline.
            QVERIFY(waitFor([&] { return d.env.server.countTo(QStringLiteral("/api/event/delete/5")) == 1 && shownIds(list.events()).size() < 2; }));
        } else if (write == QLatin1String("update")) {
            d.env.server.enqueue(QStringLiteral("PUT"), QStringLiteral("/api/event/update/5"), ScriptedReply::json(200, eventJson(5)));
            awaitBlocking(ApiService::updateEvent(5, eventJson(5)));
        } else {
            d.env.server.enqueue(QStringLiteral("POST"), QStringLiteral("/api/event/create"), ScriptedReply::json(200, eventJson(9)));
            awaitBlocking(ApiService::createEventFull(eventJson(9)));
        }
        d.goOffline();
        // After any of the three writes the kept list is gone, so offline the list call fails at
        // the client instead of serving the old page.
        QVERIFY(failureOf(ApiService::getActiveEventsWithPagination(std::nullopt, 0, std::nullopt)).contains(QStringLiteral("ClientException")));
        const bool eventGone = write != QLatin1String("create");
        // failureOf gives "no failure" when the call succeeds; event 5's kept detail must be
        // dropped by a delete or an update but still be served after a create of event 9.
        QCOMPARE(failureOf(ApiService::getEventById(5)) != QStringLiteral("no failure"), eventGone);
        // The kept records of event 5 are dropped only when the event itself is deleted.
        QCOMPARE(failureOf(ApiService::getEventReminderRecords(5)) != QStringLiteral("no failure"), write == QLatin1String("delete"));
    }

    // Logging out and deleting the account leave no cache file behind.
    void signingOutLeavesNoFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("logout") << "logout";
        QTest::newRow("account deletion") << "deletion";
    }
    void signingOutLeavesNoFile()
    {
        QFETCH(QString, how);
        Device d;
        d.env.server.enqueue(kGet, kPage, ScriptedReply::json(200, pageOf({1})));
        awaitBlocking(ApiService::getActiveEventsWithPagination(std::nullopt, 0, std::nullopt));
        // The flush is awaited so the kept page is on disk before the file check; without it the
        // list could be empty for the wrong reason.
        awaitBlocking(d.env.cache.flush());
        QVERIFY(!d.cacheFiles().isEmpty());
        if (how == QLatin1String("logout")) {
            ProfileScreenState profile;
            profile.logout();
            QVERIFY(waitFor([&] { return !d.env.auth->isSignedIn(); }));
        } else {
            d.env.server.enqueue(QStringLiteral("DELETE"), QStringLiteral("/api/auth/account"), ScriptedReply::json(200, Json{{"message", "账号已注销"}}));
            EditProfileScreenState profile;
            // Deletion goes through both confirmations, the second only with the typed word,
            // before the DELETE request is sent.
            profile.confirmDeleteAccount();
            profile.answerFirstConfirmation(true);
            profile.answerWordConfirmation(true, QStringLiteral("注销"));
            QVERIFY(waitFor([&] { return !d.env.auth->isSignedIn(); }));
        }
        // An empty list: not a single file, hidden or not, may stay in the cache directory.
        QCOMPARE(d.cacheFiles(), QStringList());
    }

    // The next account on the device, offline, sees none of the first one's dates.
    void nextAccountSeesNothingOfTheFirst()
    {
        Device d;
        d.env.server.enqueue(kGet, kPage, ScriptedReply::json(200, pageOf({1, 2})));
        awaitBlocking(ApiService::getActiveEventsWithPagination(std::nullopt, 0, std::nullopt));
        // Bob signs in on the same device after ann's page was kept, with a different id and
        // token.
        d.env.signIn(makeUser(13, QStringLiteral("bob")), QStringLiteral("tok-bob"));
        d.goOffline();
        ListScreenState list;
        QVERIFY(waitFor([&] { return loaded(list); }));
        // With only ann's page kept, bob's list must fail with the error view and no banner, so
        // none of ann's events appear.
        QCOMPARE(list.events().status(), PagedListModel::Failed);
        QVERIFY(!list.offline()->shown());
    }
};

QTEST_MAIN(OfflineScreensTest)
#include "tst_offline_screens.moc"
