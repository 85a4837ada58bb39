/*
 * Builds the whole application window over a scripted HTTP server and lets tests query its live
 * QML item tree. The constructor installs the payment service, signs in unless told not to, and
 * scripts an answer for each route the screens request. It then loads the window, unless the
 * caller asked to start it later. The lookups search under root() with findInItems, matching on
 * visibility, class ancestry, object name or accessibility interface, and the waiting helpers poll
 * them until the tree has settled. The destructor deletes the window first, then waits for pending
 * network replies before clearing the payment instance.
 */
#include "FullApp.h"

#include "HomeScreenState.h"
#include "HttpClient.h"
#include "ListScreenState.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QNetworkReply>
#include <QQuickItem>
#include <QTest>

namespace {
// Builds one event whose title carries the id and whose category is id % 7, so id 4 gets category
// 4 and id 9 would get 2. Id 2 is reshaped below, so the page of ids 1 to 4 holds both solar and
// lunar events.
Json eventJson(int id)
{
    Json e{{"id", id}, {"title", "生日 " + std::to_string(id)}, {"category", id % 7}, {"solarYear", 2026},
           {"solarMonth", 3}, {"solarDay", 1}, {"repeatType", "YEARLY"}, {"description", "描述"}};
    if (id == 2) { // a lunar one-off that has passed
        e.erase("solarYear");
        e.erase("solarMonth");
        e.erase("solarDay");
        e["lunarYear"] = 2025;
        e["lunarMonth"] = 8;
        e["lunarDay"] = 15;
        e["repeatType"] = "NONE";
        e["status"] = "COMPLETED";
    }
    return e;
}

// Answer for event 7's detail, with one reminder config and one custom key/value pair so those
// sections have something to show.
const char *kDetail = R"({"id":7,"title":"妈妈的生日","lunarYear":1965,"lunarMonth":8,"lunarDay":15,
    "repeatType":"YEARLY","description":"订蛋糕","daysDisplayText":"还有 12 天","nextReminderDate":"2026-03-12T09:00:00",
    "createdAt":"2025-01-05T08:03:09","updatedAt":"2025-02-01T20:00:00",
    "reminderConfigs":[{"reminderOrder":1,"reminderDays":1,"reminderTime":"09:00","sendSms":1,"sendEmail":1}],
    "customDataList":[{"dataKey":"礼物","dataValue":"围巾"}]})";

// Two delivery records for the same reminder: an SMS marked SENT with a summary, and an email
// marked FAILED with an error message.
const char *kRecords = R"([
    {"id":1,"reminderDate":"2026-03-09T09:00:00","reminderType":"SMS","reminderTypeText":"短信","status":"SENT",
     "reminderOrder":1,"reminderDays":1,"reminderTime":"09:00","resultSummary":"已送达"},
    {"id":2,"reminderDate":"2026-03-09T09:00:00","reminderType":"EMAIL","reminderTypeText":"邮件","status":"FAILED",
     "reminderOrder":1,"reminderDays":1,"reminderTime":"09:00","errorMessage":"邮箱地址无效"}])";

// Article HTML with headings, bold text, a list, a link and an image, so the article view meets
// each of these kinds of content.
const char *kArticle = "<h1>第一次使用</h1><p>添加你的<b>第一个</b>事件。</p><h2>提醒</h2>"
                       "<ul><li>短信提醒</li><li>电话提醒</li></ul><p><a href=\"https://example.com\">了解更多</a></p>"
                       "<img src=\"x.png\">";
} // namespace

FullApp::FullApp(const QString &route, Session session, Start start)
    : m_route(route)
{
    // Installed before any screen loads so screens find this service; the destructor resets it to
    // null.
    AlipayService::setInstance(&payments);
    // With UnlessLogin, every route except "/login" starts signed in: "/" signs in, while "/login"
    // stays signed out.
    if (session == Session::SignedIn || (session == Session::UnlessLogin && route != QLatin1String("/login")))
        env.signIn(makeUser(12, QStringLiteral("ann")), QStringLiteral("tok"));

    const QString get = QStringLiteral("GET");
    // Each handler captures its body by value and always replies 200, so locals such as page and
    // usage can go out of scope after the constructor.
    auto answer = [](const Json &body) { return [body](const RecordedRequest &) { return ScriptedReply::json(200, body); }; };
    env.server.on(get, QStringLiteral("/api/auth/me"),
                  answer(Json{{"id", 12}, {"username", "ann"}, {"email", "ann@example.com"}, {"phone", "13800138000"},
                              {"isVip", true}, {"vipExpireTime", "2030-01-01T00:00:00"}, {"remainingSmsCount", 12},
                              {"remainingPhoneMinutes", 30}}));
    // Four events with hasNext false, so the list stops after its first page.
    Json page = Json::array();
    for (int i = 1; i <= 4; ++i)
        page.push_back(eventJson(i));
    env.server.on(get, QStringLiteral("/api/event/getActive/page"), answer(Json{{"content", page}, {"hasNext", false}}));
    env.server.on(get, QStringLiteral("/api/index"), answer(Json{{"data", {{"info", {{"content", "<p>条款</p>"}}}}}}));
    // Marks days 1 and 16 in the calendar, and the events request returns events 1 and 2.
    env.server.on(get, QStringLiteral("/api/event/calendar/days"), answer(Json{{"days", {1, 16}}}));
    env.server.on(get, QStringLiteral("/api/event/calendar/events"), answer(Json::array({eventJson(1), eventJson(2)})));
    env.server.on(get, QStringLiteral("/api/event/get/7"), answer(Json::parse(kDetail)));
    env.server.on(get, QStringLiteral("/api/event/7/reminder-records"), answer(Json::parse(kRecords)));
    env.server.on(get, QStringLiteral("/api/index/articleList/"),
                  answer(Json{{"code", 0},
                              {"data", {{"list", Json::array({Json{{"id", 1}, {"title", "教程"}, {"desc", "简介"}},
                                                              Json{{"id", 2}, {"title", "第二篇"}}})},
                                        {"total", 2}}}}));
    env.server.on(get, QStringLiteral("/api/index/articleInfo/"), answer(Json{{"code", 0}, {"data", {{"info", {{"content", kArticle}}}}}}));
    // One usage history serves both the SMS and voice routes; its second entry has no balances and
    // carries an error message.
    const Json usage{{"content", Json::array({Json{{"id", 1}, {"type", "SMS"}, {"amount", 1}, {"balanceBefore", 13}, {"balanceAfter", 12},
                                                   {"phone", "13800138000"}, {"eventTitle", "妈妈的生日"}, {"status", "SENT"},
                                                   {"createdAt", "2026-03-09T09:00:00"}},
                                              Json{{"id", 2}, {"type", "SMS"}, {"status", "FAILED"}, {"errorMessage", "停机"}}})},
                     {"hasNext", false}};
    env.server.on(get, QStringLiteral("/api/usage/sms"), answer(usage));
    env.server.on(get, QStringLiteral("/api/usage/voice"), answer(usage));
    env.server.on(get, QStringLiteral("/api/iap/records"),
                  answer(Json{{"content", Json::array({Json{{"id", 1}, {"type", "VIP"}, {"productId", "V1"}, {"amount", 365},
                                                            {"channel", "ALIPAY"}, {"environment", "Sandbox"},
                                                            {"alipayTradeNo", "2026031022001"}, {"status", "SUCCESS"},
                                                            {"purchaseDate", "2026-03-01T10:00:00"}}})}}));
    env.server.on(get, QStringLiteral("/api/user/getAll"), answer(Json::array({Json{{"id", 1}, {"username", "bob"}}})));
    env.server.on(get, QStringLiteral("/api/alipay/products"),
                  answer(Json::array({Json{{"productId", "V1"}, {"type", "VIP"}, {"vipDays", 365}, {"price", "68"}},
                                      Json{{"productId", "S1"}, {"type", "SMS"}, {"amount", 50}, {"price", "9.90"}},
                                      Json{{"productId", "C1"}, {"type", "VOICE"}, {"amount", 30}, {"price", "9.90"}}})));
    env.server.on(QStringLiteral("POST"), QStringLiteral("/api/alipay/order/qr-create"),
                  answer(Json{{"orderNo", "Q1"}, {"qrCode", "https://qr.example/Q1"}}));
    env.server.on(get, QStringLiteral("/api/alipay/order/status"), answer(Json{{"paid", false}, {"status", "WAIT_BUYER_PAY"}}));

    // With Start::Later, a test can re-script a route with env.server.on before the first screen
    // requests it.
    if (start == Start::Now)
        this->start();
}

FullApp::~FullApp()
{
    // The screens go first; then the answers to what they last asked for
    // arrive while the session service they resume in still exists.
    delete window;
    // Waits until the shared HttpClient has no QNetworkReply children left, that is, until every
    // in-flight answer has been handled.
    const QObject &client = HttpClient::shared();
    waitFor([&] { return client.findChildren<QNetworkReply *>().isEmpty(); });
    // Cleared only after that wait, so answers that arrive late still find the payment service
    // installed.
    AlipayService::setInstance(nullptr);
}

QQuickWindow *FullApp::start()
{
    // loadMainWindow may return null when the QML fails to load, and root() dereferences window
    // unchecked.
    window = loadMainWindow(engine, m_route);
    return window;
}

bool FullApp::activate()
{
    if (!window)
        return false;
    window->requestActivate();
    // True only if the window becomes active within QTest's default timeout; keys reach only the
    // active window.
    return QTest::qWaitForWindowActive(window);
}

ListScreenState *FullApp::loadedList()
{
    ListScreenState *list = wait<ListScreenState>();
    // Null when the list never appears or its loading flag never clears while polling.
    return list && waitFor([&] { return !list->loading(); }) ? list : nullptr;
}

bool FullApp::building() const
{
    constexpr int kLoading = 2; // Loader.Loading
    // Matches any Loader anywhere under the root, so a nested tab still being built counts as
    // well.
    return findInItems(root(), [](QObject *o) {
               return inheritsClass(o, "QQuickLoader") && o->property("status").toInt() == kLoading;
           }) != nullptr;
}

QQuickItem *FullApp::byName(const QString &objectName) const
{
    // Hidden items with the same object name are skipped, so the first visible one wins.
    return qobject_cast<QQuickItem *>(
        findInItems(root(), [&](QObject *o) { return o->objectName() == objectName && o->property("visible").toBool(); }));
}

QQuickItem *FullApp::byAccessibleName(const QString &name) const
{
    return qobject_cast<QQuickItem *>(findInItems(root(), [&](QObject *o) {
        auto *item = qobject_cast<QQuickItem *>(o);
        if (!item || !item->isVisible())
            return false;
        // There may be no accessible interface for an item, and such items are treated as no
        // match.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        return iface && iface->text(QAccessible::Name) == name;
    }));
}

QQuickItem *FullApp::byAccessibleName(QAccessible::Role role, const QString &name) const
{
    return qobject_cast<QQuickItem *>(findInItems(root(), [&](QObject *o) {
        auto *item = qobject_cast<QQuickItem *>(o);
        if (!item || !item->isVisible())
            return false;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        return iface && iface->role() == role && iface->text(QAccessible::Name) == name;
    }));
}

QStringList FullApp::pagesShowing() const
{
    // Takes the first StackView found and reports nothing while it is busy in a transition, so
    // callers keep polling until it settles.
    QObject *stack = findInItems(root(), [](QObject *o) { return inheritsClass(o, "QQuickStackView"); });
    if (!stack || stack->property("busy").toBool())
        return {};
    auto *top = stack->property("currentItem").value<QQuickItem *>();
    if (!top || !top->isVisible())
        return {};
    QStringList names;
    auto nameOf = [](QQuickItem *page) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(page);
        const QString name = iface ? iface->text(QAccessible::Name) : QString();
        // Qt 6.4 names a Page by its title only while a screen reader is
        // connected (over AT-SPI it is a "page tab" with that name); the
        // offscreen platform of the tests never has one.
        return name.isEmpty() && !QAccessible::isActive() ? page->property("title").toString() : name;
    };
    // The top page is listed first, and nested pages follow in tree order.
    names << nameOf(top);
    // Tab pages inside the top page (the home screen's Loader).
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        for (QQuickItem *child : item->childItems()) {
            if (!child->isVisible())
                continue;
            if (inheritsClass(child, "QQuickPage"))
                names << nameOf(child);
            walk(child);
        }
    };
    walk(top);
    return names;
}

bool FullApp::open(const QString &route, const QVariantMap &props, const QString &pageName)
{
    // Navigation is asynchronous, so the result comes from polling for the page name.
    env.navigator.open(route, props);
    return waitForPage(pageName);
}

QObject *FullApp::popupShowing(const QString &name) const
{
    auto isIt = [&](QObject *o) {
        // A popup matches by its QML type name or its object name, and only while its opened
        // property is true.
        return o && inheritsClass(o, "QQuickPopup") && (qmlTypeName(o) == name || o->objectName() == name) && o->property("opened").toBool();
    };
    // A popup made at run time hangs off its maker, not the item tree; its
    // drawn item (in the overlay) belongs to it.
    QObject *found = findInItems(root(), [&](QObject *o) { return isIt(o) || (inheritsClass(o, "QQuickPopupItem") && isIt(o->parent())); });
    // When the match is the drawn popup item, its parent is returned, so callers always get the
    // popup itself.
    return found && !isIt(found) ? found->parent() : found;
}

bool inheritsClass(const QObject *o, const char *className)
{
    // Walks up the superclass chain, so a QML type built on a class, such as a page type deriving
    // from QQuickPage, still matches.
    for (const QMetaObject *mo = o->metaObject(); mo; mo = mo->superClass()) {
        if (qstrcmp(mo->className(), className) == 0)
            return true;
    }
    return false;
}

QString qmlTypeName(const QObject *o)
{
    QString name = QString::fromLatin1(o->metaObject()->className());
    // A cut of 0 is ignored, so a name that starts with "_QML" is kept whole.
    const qsizetype cut = name.indexOf(QLatin1String("_QML"));
    if (cut > 0)
        name.truncate(cut);
    // Applied after the cut: "QQuickItem_QML_3" becomes "QQuickItem" and then "Item".
    if (name.startsWith(QLatin1String("QQuick")))
        name.remove(0, 6);
    return name;
}
