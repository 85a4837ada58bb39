// How long a big account holds the interface thread: runs the whole app
// against a running local service, signed in (vantelo_signin), and walks
// through what a user with 2,000 events does: the list opens, is scrolled to
// its end by a hard fling, the calendar opens and steps through days, an
// event's detail opens. Meanwhile a 2 ms timer measures how late the event
// loop comes back to it: every gap beyond one frame (16 ms) is a stall the
// user sees. Prints the worst stall of each step and every stall over 16 ms.
//   VANTELO_API_BASE_URL=… VANTELO_DATA_DIR=… vantelo_big_account_probe [--seed N]
// --seed N first adds N events of 20 reminder rules each to the account
// (birthdays, anniversaries, monthly, weekly and daily chores, one-off dates).
#include "Await.h"
#include "BigAccountEvent.h"
#include "AppConfig.h"
#include "ApiService.h"
#include "AuthService.h"
#include "CalendarScreenState.h"
#include "EventDetailScreenState.h"
#include "HomeScreenState.h"
#include "HttpClient.h"
#include "Json.h"
#include "ListScreenState.h"
#include "Navigator.h"
#include "ReminderRecordModel.h"
#include "Startup.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <map>
#include <vector>

Q_IMPORT_QML_PLUGIN(VanteloPlugin)

namespace {
bool seed(int count)
{
    for (int i = 0; i < count; ++i) {
        const HttpHeaders headers = awaitBlocking(ApiService::getHeaders());
        const HttpResponse r = awaitBlocking(HttpClient::shared().post(AppConfig::apiBaseUrl() + QStringLiteral("/api/event/create"),
                                                                        headers, QString::fromStdString(bigAccountEvent(i).dump())));
        if (r.statusCode != 200) {
            std::fprintf(stderr, "seed: event %d: %d %s\n", i, r.statusCode, qPrintable(r.body.left(200)));
            return false;
        }
    }
    return true;
}

// Measures how late a 2 ms timer fires, step by step.
class StallProbe : public QObject
{
public:
    explicit StallProbe(QObject *parent = nullptr)
        : QObject(parent)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const double gapMs = double(now - m_last) / 1e6 - 2.0;
            m_last = now;
            Step &step = m_steps[m_step];
            step.worst = std::max(step.worst, gapMs);
            if (gapMs > 16.0)
                step.stalls.push_back(gapMs);
        });
        m_clock.start();
        m_last = m_clock.nsecsElapsed();
        m_timer.start();
    }
    void step(const QString &name)
    {
        m_step = name;
        m_order.push_back(name);
        m_steps[name];
        m_last = m_clock.nsecsElapsed();
    }
    void report() const
    {
        for (const QString &name : m_order) {
            const Step &s = m_steps.at(name);
            QString stalls;
            for (double ms : s.stalls)
                stalls += QStringLiteral(" %1").arg(ms, 0, 'f', 1);
            std::printf("%-44s worst %6.1f ms, %2zu stalls over 16 ms%s\n", qPrintable(name), s.worst, s.stalls.size(),
                        s.stalls.empty() ? "" : qPrintable(QStringLiteral(":") + stalls));
        }
    }

private:
    struct Step
    {
        double worst = 0;
        std::vector<double> stalls;
    };
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    QString m_step = QStringLiteral("start");
    std::vector<QString> m_order{QStringLiteral("start")};
    std::map<QString, Step> m_steps{{QStringLiteral("start"), {}}};
};

template<typename T>
T *find(QQuickWindow *window)
{
    T *found = nullptr;
    waitFor([&] { return (found = findObject<T>(window->contentItem())) != nullptr; }, 20000);
    return found;
}

QQuickItem *listViewOf(QQuickWindow *window, QObject *model)
{
    return static_cast<QQuickItem *>(findInItems(window->contentItem(), [model](QObject *o) {
        return o->inherits("QQuickListView") && o->property("model").value<QObject *>() == model;
    }));
}
} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    Startup::identifyApplication();
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    Startup::useThemeFont();
    AuthService &auth = AuthService::instance();
    if (awaitBlocking(Startup::prepare(auth, {})) != QStringLiteral("/")) {
        std::fprintf(stderr, "not signed in: sign in first with vantelo_signin\n");
        return 1;
    }
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--seed") == 0 && !seed(QByteArray(argv[i + 1]).toInt()))
            return 1;
    }

    StallProbe probe;
    probe.step(QStringLiteral("open the app (list's first page)"));
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine, QStringLiteral("/"));
    if (!window)
        return 1;
    ListScreenState *list = find<ListScreenState>(window);
    if (!list || !waitFor([&] { return list->model()->count() > 0; }, 20000))
        return 1;

    // A hard fling: 200 px a frame (12,000 px/s), until the last page is in.
    constexpr qreal kStepPx = 200;
    probe.step(QStringLiteral("scroll the list to its end"));
    QQuickItem *view = listViewOf(window, list->model());
    if (!view)
        return 1;
    const bool reachedEnd = waitFor([&] {
        const qreal end = view->property("originY").toReal() + view->property("contentHeight").toReal()
                          + view->property("bottomMargin").toReal() - view->height();
        view->setProperty("contentY", std::min(view->property("contentY").toReal() + kStepPx, end));
        QTest::qWait(16);
        return !list->model()->hasMore() && view->property("atYEnd").toBool();
    }, 600000);
    std::printf("list: %d events%s\n", list->model()->count(), reachedEnd ? "" : " (the end was not reached)");

    probe.step(QStringLiteral("open the calendar (month and today)"));
    find<HomeScreenState>(window)->onItemTapped(2);
    CalendarScreenState *calendar = find<CalendarScreenState>(window);
    if (!calendar || !waitFor([&] { return calendar->dayEvents()->rowCount() > 0; }, 20000))
        return 1;
    QTest::qWait(500);
    probe.step(QStringLiteral("step through 10 days"));
    for (int d = 0; d < 10; ++d) {
        calendar->moveSelection(1);
        waitFor([&] { return calendar->dayEvents()->rowCount() > 0; }, 20000);
        QTest::qWait(100);
    }
    std::printf("calendar: %d events on the last day\n", calendar->dayEvents()->rowCount());

    probe.step(QStringLiteral("open an event's detail and history"));
    calendar->openEvent(0);
    EventDetailScreenState *detail = find<EventDetailScreenState>(window);
    if (!detail || !waitFor([&] { return detail->recordsStatus() != EventDetailScreenState::RecordsLoading; }, 20000))
        return 1;
    QTest::qWait(500);
    probe.report();
    return 0;
}
