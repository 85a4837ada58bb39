// What a screen reader and a keyboard get from the screens: every control
// that takes a tap or keys is named in the accessibility tree, accessible
// actions change the screen as taps do, and the forms work from the keyboard.
#include "AlipayQrDialogState.h"
#include "AlipayService.h"
#include "CalendarScreenState.h"
#include "EditProfileScreenState.h"
#include "Event.h"
#include "EventDetailScreenState.h"
#include "EventFormState.h"
#include "HomeScreenState.h"
#include "ListScreenState.h"
#include "PaymentResultPageState.h"
#include "PaymentScreens.h"
#include "RechargeSheetState.h"
#include "VipSubscribePageState.h"
#include "LoginScreenState.h"
#include "ProfileScreenState.h"
#include "TestSupport.h"
#include "TextScale.h"

#include <QAccessible>
#include <QMetaMethod>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

Q_IMPORT_QML_PLUGIN(VanteloPlugin)

namespace {
bool isA(const QObject *o, const char *className)
{
    for (const QMetaObject *mo = o->metaObject(); mo; mo = mo->superClass()) {
        if (qstrcmp(mo->className(), className) == 0)
            return true;
    }
    return false;
}

// "LoginScreen_QMLTYPE_12" → "LoginScreen", "QQuickMouseArea" → "MouseArea".
QString typeName(const QObject *o)
{
    QString name = QString::fromLatin1(o->metaObject()->className());
    const qsizetype cut = name.indexOf(QLatin1String("_QML"));
    if (cut > 0)
        name.truncate(cut);
    if (name.startsWith(QLatin1String("QQuick")))
        name.remove(0, 6);
    if (!o->objectName().isEmpty())
        name += QLatin1Char('#') + o->objectName();
    const QString text = o->property("text").toString();
    if (!text.isEmpty() && !isA(o, "QQuickTextInput") && !isA(o, "QQuickTextEdit"))
        name += QStringLiteral("[%1]").arg(text.left(12));
    return name;
}

QString pathOf(QQuickItem *item, QQuickItem *root)
{
    QStringList parts;
    for (QQuickItem *i = item; i && i != root; i = i->parentItem())
        parts.prepend(typeName(i));
    return parts.join(QLatin1Char('/'));
}

// Roles a screen reader offers an action for.
bool isActionable(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button: case QAccessible::CheckBox: case QAccessible::RadioButton: case QAccessible::PageTab:
    case QAccessible::Link: case QAccessible::ListItem: case QAccessible::Cell: case QAccessible::MenuItem:
    case QAccessible::ComboBox: case QAccessible::ButtonMenu: case QAccessible::ButtonDropDown: case QAccessible::EditableText:
    case QAccessible::SpinBox: case QAccessible::Slider: case QAccessible::List: case QAccessible::Table:
    case QAccessible::PageTabList:
        return true;
    default:
        return false;
    }
}

// Everything a screen reader reaches from the window: the objects behind the
// interfaces of the accessibility tree.
void collect(QAccessibleInterface *iface, QSet<QObject *> &out, int depth = 0)
{
    if (!iface || depth > 200)
        return;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        if (!child)
            continue;
        if (QObject *o = child->object())
            out.insert(o);
        collect(child, out, depth + 1);
    }
}

// Qt 6.4 runs a screen reader's press on a button only through an
// Accessible.onPressAction handler (and on a check box sets "checked").
struct SignalProbe : QObject
{
    // isSignalConnected is protected: reached through a pointer to member,
    // which needs no cast of the object.
    static bool connected(const QObject *object, const QMetaMethod &signal)
    {
        const auto isConnected = &SignalProbe::isSignalConnected;
        return (object->*isConnected)(signal);
    }
};
bool pressReachesTheControl(QQuickItem *item, QAccessibleInterface *iface)
{
    switch (iface->role()) {
    case QAccessible::CheckBox: case QAccessible::RadioButton:
        if (item->property("checkable").toBool())
            return true; // the default toggle sets checked; views follow the value
        break;
    case QAccessible::Button: case QAccessible::Link: case QAccessible::PageTab: case QAccessible::MenuItem:
    case QAccessible::ListItem: case QAccessible::Cell: case QAccessible::ComboBox:
        break;
    default:
        return true;
    }
    for (QObject *o : item->children()) {
        if (isA(o, "QQuickAccessibleAttached")) {
            const QMetaMethod press = o->metaObject()->method(o->metaObject()->indexOfSignal("pressAction()"));
            return SignalProbe::connected(o, press);
        }
    }
    return false;
}

bool hasEnabledTapHandler(QQuickItem *item)
{
    for (QObject *o : item->children()) {
        if ((isA(o, "QQuickTapHandler") || isA(o, "QQuickDragHandler")) && o->property("enabled").toBool())
            return true;
    }
    return false;
}

// Inner parts of composite controls take their name from the control.
bool insideCompositeControl(QQuickItem *item)
{
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (isA(p, "QQuickComboBox") || isA(p, "QQuickSpinBox") || isA(p, "QQuickTumbler"))
            return true;
    }
    return false;
}

// The visible, enabled controls under root that take a tap or keys but have
// no name in the accessibility tree (or no role a screen reader acts on),
// each as its path of item types.
QStringList unnamedControls(QQuickWindow *window)
{
    // A screen reader turned on now: the controls on screen fill in their
    // roles, names and states as they do when one connects.
    QAccessible::setActive(true);
    QSet<QObject *> reachable;
    collect(QAccessible::queryAccessibleInterface(window), reachable);
    QStringList out;
    QQuickItem *root = window->contentItem();
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!item->isVisible() || !item->isEnabled())
            return;
        const bool control = isA(item, "QQuickAbstractButton") || isA(item, "QQuickComboBox") || isA(item, "QQuickSlider")
            || isA(item, "QQuickSpinBox") || isA(item, "QQuickTumbler")
            || (isA(item, "QQuickTextInput") && !item->property("readOnly").toBool())
            || (isA(item, "QQuickTextEdit") && !item->property("readOnly").toBool());
        // MouseArea's own enabled property shadows the item's.
        const bool gesture = (isA(item, "QQuickMouseArea") && item->property("enabled").toBool()
                              && item->acceptedMouseButtons() != Qt::NoButton)
            || hasEnabledTapHandler(item) || (!control && item->activeFocusOnTab());
        if ((control || gesture) && !insideCompositeControl(item)) {
            // A tap area, or a control deliberately left out, stands for the
            // nearest accessible item around it.
            QQuickItem *target = item;
            const bool ignored = QQmlProperty(item, QStringLiteral("Accessible.ignored"), qmlContext(item)).read().toBool();
            if (!control || ignored) {
                while (target && !reachable.contains(target))
                    target = target->parentItem();
            }
            QString why;
            if (!target || !reachable.contains(target)) {
                why = QStringLiteral("not in the accessibility tree");
            } else {
                QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(target);
                // Qt 6.4 hides the name of a password field from screen
                // readers; there the description has to say what it is.
                const QString name = iface->text(iface->state().passwordEdit ? QAccessible::Description : QAccessible::Name);
                if (name.trimmed().isEmpty())
                    why = QStringLiteral("no accessible name");
                else if (!pressReachesTheControl(target, iface))
                    why = QStringLiteral("a screen reader's press does nothing (no Accessible.onPressAction)");
                else if (!isActionable(iface->role()))
                    why = QStringLiteral("role %1 takes no action").arg(int(iface->role()));
            }
            if (!why.isEmpty())
                out << pathOf(item, root) + QStringLiteral(": ") + why;
        }
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    return out;
}

// Types plain text as key presses, the way a desktop keyboard sends it.
void typeText(QWindow *window, const QString &text)
{
    for (QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

Json eventJson(int id)
{
    return Json{{"id", id}, {"title", "生日 " + std::to_string(id)}, {"category", id % 7}, {"solarYear", 2026},
                {"solarMonth", 3}, {"solarDay", 1}, {"repeatType", "YEARLY"}, {"description", "描述"}};
}

// The app's root window against a scripted service that answers every screen.
struct App
{
    TestEnv env;
    AlipayService payments{AlipayService::Options{&env.store, nullptr, std::chrono::milliseconds(120000)}};
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;

    ~App()
    {
        // The answers to what the screens last asked for arrive before the
        // session service they resume in goes.
        QTest::qWait(300);
        AlipayService::setInstance(nullptr);
    }
    explicit App(const QString &route)
    {
        AlipayService::setInstance(&payments);
        if (route != QLatin1String("/login"))
            env.signIn(makeUser(12, QStringLiteral("ann")), QStringLiteral("tok"));
        const QString get = QStringLiteral("GET");
        env.server.on(get, QStringLiteral("/api/auth/me"), [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"id", 12}, {"username", "ann"}, {"isVip", true}, {"vipExpireTime", "2030-01-01T00:00:00"}});
        });
        env.server.on(get, QStringLiteral("/api/event/getActive/page"), [](const RecordedRequest &) {
            Json content = Json::array();
            for (int i = 1; i <= 4; ++i)
                content.push_back(eventJson(i));
            return ScriptedReply::json(200, Json{{"content", content}, {"hasNext", false}});
        });
        env.server.on(get, QStringLiteral("/api/index"), [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"data", {{"info", {{"content", "<p>条款</p>"}}}}}});
        });
        env.server.on(get, QStringLiteral("/api/event/calendar/days"),
                      [](const RecordedRequest &) { return ScriptedReply::json(200, Json{{"days", {1, 16}}}); });
        env.server.on(get, QStringLiteral("/api/event/calendar/events"),
                      [](const RecordedRequest &) { return ScriptedReply::json(200, Json::array({eventJson(1), eventJson(2)})); });
        env.server.on(get, QStringLiteral("/api/event/get/7"), [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json::parse(R"({"id":7,"title":"妈妈的生日","lunarYear":1965,"lunarMonth":8,"lunarDay":15,
                "repeatType":"YEARLY","description":"订蛋糕","daysDisplayText":"还有 12 天","createdAt":"2025-01-05T08:03:09",
                "reminderConfigs":[{"reminderOrder":1,"reminderDays":1,"reminderTime":"09:00","sendSms":1}],
                "customDataList":[{"dataKey":"礼物","dataValue":"围巾"}]})"));
        });
        env.server.on(get, QStringLiteral("/api/event/7/reminder-records"), [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json::array({Json{{"id", 1}, {"reminderDate", "2026-03-09T09:00:00"}, {"reminderType", "SMS"},
                                                              {"reminderTypeText", "短信"}, {"status", "SENT"}, {"reminderOrder", 1}}}));
        });
        env.server.on(get, QStringLiteral("/api/index/articleList/"), [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"code", 0}, {"data", {{"list", Json::array({Json{{"id", 1}, {"title", "教程"}, {"desc", "简介"}},
                                                                                          Json{{"id", 2}, {"title", "第二篇"}}})}, {"total", 2}}}});
        });
        env.server.on(get, QStringLiteral("/api/index/articleInfo/"), [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"code", 0}, {"data", {{"info", {{"content", "<h1>标题</h1><p>正文</p>"}}}}}});
        });
        const Json usage{{"content", Json::array({Json{{"type", "SMS"}, {"status", "FAILED"}, {"errorMessage", "停机"}}})}, {"hasNext", false}};
        env.server.on(get, QStringLiteral("/api/usage/sms"), [usage](const RecordedRequest &) { return ScriptedReply::json(200, usage); });
        env.server.on(get, QStringLiteral("/api/iap/records"), [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"content", Json::array({Json{{"type", "VIP"}, {"environment", "Sandbox"}}})}});
        });
        env.server.on(get, QStringLiteral("/api/user/getAll"),
                      [](const RecordedRequest &) { return ScriptedReply::json(200, Json::array({Json{{"id", 1}, {"username", "bob"}}})); });

        env.server.on(get, QStringLiteral("/api/alipay/products"), [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json::array({Json{{"productId", "V1"}, {"type", "VIP"}, {"vipDays", 365}, {"price", "68"}},
                                                         Json{{"productId", "S1"}, {"type", "SMS"}, {"amount", 50}, {"price", "9.90"}},
                                                         Json{{"productId", "C1"}, {"type", "VOICE"}, {"amount", 30}, {"price", "9.90"}}}));
        });
        env.server.on(QStringLiteral("POST"), QStringLiteral("/api/alipay/order/qr-create"), [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"orderNo", "Q1"}, {"qrCode", "https://qr.example/Q1"}});
        });
        env.server.on(get, QStringLiteral("/api/alipay/order/status"), [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"paid", false}, {"status", "WAIT_BUYER_PAY"}});
        });

        window = loadMainWindow(engine, route);
    }

    QQuickItem *root() const { return window->contentItem(); }
    // Keys go to the active window only.
    bool activate()
    {
        if (!window)
            return false;
        window->requestActivate();
        return QTest::qWaitForWindowActive(window);
    }
    // The event list once its first page has loaded; null when it never did.
    ListScreenState *loadedList()
    {
        ListScreenState *list = wait<ListScreenState>();
        return list && waitFor([&] { return !list->loading(); }) ? list : nullptr;
    }
    template<typename T>
    T *wait()
    {
        T *found = nullptr;
        waitFor([&] { return (found = findObject<T>(root())) != nullptr; });
        return found;
    }
    QQuickItem *byName(const QString &name) const
    {
        return qobject_cast<QQuickItem *>(findInItems(root(), [&](QObject *o) { return o->objectName() == name && o->property("visible").toBool(); }));
    }
    // The first visible item of the QML type whose accessible name is the given one.
    QQuickItem *byAccessibleName(const QString &name) const
    {
        return qobject_cast<QQuickItem *>(findInItems(root(), [&](QObject *o) {
            auto *item = qobject_cast<QQuickItem *>(o);
            if (!item || !item->isVisible())
                return false;
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
            return iface && iface->text(QAccessible::Name) == name;
        }));
    }
    void open(const QString &route, const QVariantMap &props = {})
    {
        env.navigator.open(route, props);
        QTest::qWait(400);
    }
    HomeScreenState *home() { return wait<HomeScreenState>(); }
};
} // namespace

class AccessibilityTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        // As when a screen reader runs: controls fill in their roles and names.
        QAccessible::setActive(true);
    }

    // Every visible, enabled control that takes a tap or keys has a name and a
    // role in the accessibility tree, on every screen in its main states.
    void everyControlIsNamed_data()
    {
        QTest::addColumn<QString>("screen");
        for (const char *s : {"login", "login terms dialog", "register", "forgot password", "list", "list delete dialog",
                              "tutorials", "calendar", "calendar year sheet", "calendar month sheet", "profile",
                              "profile invitation dialog", "edit profile", "edit profile deletion dialog", "change password",
                              "add event", "add event with rules and fields", "date picker", "time picker", "edit event",
                              "detail", "news", "about", "article", "feedback", "users", "usage records", "recharge records",
                              "membership", "recharge sheet", "qr dialog", "payment result"})
            QTest::newRow(s) << QString::fromUtf8(s);
    }
    void everyControlIsNamed()
    {
        QFETCH(QString, screen);
        const bool signedOut = screen.startsWith(QLatin1String("login")) || screen == QLatin1String("register")
            || screen == QLatin1String("forgot password");
        App app(signedOut ? QStringLiteral("/login") : QStringLiteral("/"));
        QVERIFY(app.window);
        QTest::qWait(300);

        auto profile = [&] {
            app.home()->onItemTapped(3);
            ProfileScreenState *p = app.wait<ProfileScreenState>();
            waitFor([&] { return p && p->vipUser(); });
            return p;
        };
        auto form = [&](const QString &route, const QVariantMap &props = {}) {
            app.open(route, props);
            return app.wait<EventFormState>();
        };
        const QVariantMap editProps{{QStringLiteral("event"), QVariant::fromValue(Event::fromJson(parseJson(QStringLiteral(
            R"({"id":3,"title":"妈妈的生日","lunarMonth":2,"lunarDay":30,"reminderConfigs":[{"id":1,"sendVoice":1}],)"
            R"("customDataList":[{"dataKey":"k","dataValue":"v"}]})"))))}};

        if (screen == QLatin1String("login terms dialog")) {
            QObject *terms = findInItems(app.root(), [](QObject *o) { return typeName(o).startsWith(QLatin1String("TermsDialog")); });
            QVERIFY(terms);
            QMetaObject::invokeMethod(terms, "openDocument", Q_ARG(QString, QStringLiteral("用户协议")));
        } else if (screen == QLatin1String("register")) {
            app.open(QStringLiteral("/register"));
        } else if (screen == QLatin1String("forgot password")) {
            app.open(QStringLiteral("ForgotPassword"));
        } else if (screen.startsWith(QLatin1String("list"))) {
            ListScreenState *list = app.loadedList();
            QVERIFY(list);
            if (screen.endsWith(QLatin1String("dialog")))
                list->requestDelete(1);
        } else if (screen == QLatin1String("tutorials")) {
            app.home()->onItemTapped(1);
            QVERIFY(waitFor([&] { return app.env.server.countTo(QStringLiteral("/api/index/articleList/")) >= 1; }));
        } else if (screen.startsWith(QLatin1String("calendar"))) {
            app.home()->onItemTapped(2);
            CalendarScreenState *calendar = app.wait<CalendarScreenState>();
            QVERIFY(waitFor([&] { return calendar->dayEvents()->rowCount() == 2; }));
            if (screen.endsWith(QLatin1String("year sheet")))
                calendar->selectYear();
            else if (screen.endsWith(QLatin1String("month sheet")))
                calendar->selectMonth();
        } else if (screen == QLatin1String("profile")) {
            QVERIFY(profile());
        } else if (screen == QLatin1String("profile invitation dialog")) {
            profile()->inviteFriends();
        } else if (screen.startsWith(QLatin1String("edit profile"))) {
            profile()->openMenuItem(QStringLiteral("editProfile"));
            EditProfileScreenState *edit = app.wait<EditProfileScreenState>();
            QVERIFY(edit);
            if (screen.endsWith(QLatin1String("dialog")))
                edit->confirmDeleteAccount();
        } else if (screen == QLatin1String("change password")) {
            profile()->openMenuItem(QStringLiteral("changePassword"));
        } else if (screen == QLatin1String("add event")) {
            QVERIFY(form(QStringLiteral("AddEvent")));
        } else if (screen == QLatin1String("add event with rules and fields")) {
            EventFormState *f = form(QStringLiteral("AddEvent"));
            QVERIFY(f);
            f->chooseRepeat(QStringLiteral("CUSTOM"));
            f->addReminderConfig();
            f->addReminderConfig();
            f->addCustomField();
        } else if (screen == QLatin1String("date picker")) {
            form(QStringLiteral("EditEvent"), editProps)->selectDate();
        } else if (screen == QLatin1String("time picker")) {
            QVERIFY(form(QStringLiteral("EditEvent"), editProps));
            QObject *times = findInItems(app.root(), [](QObject *o) { return typeName(o).startsWith(QLatin1String("TimePickerDialog")); });
            QVERIFY(times);
            QMetaObject::invokeMethod(times, "openFor", Q_ARG(QVariant, QVariant::fromValue(qint64(1))));
        } else if (screen == QLatin1String("edit event")) {
            QVERIFY(form(QStringLiteral("EditEvent"), editProps));
        } else if (screen == QLatin1String("detail")) {
            EventDetailScreenState::open(Event::fromJson(Json{{"id", 7}, {"title", "妈妈的生日"}}));
            EventDetailScreenState *detail = app.wait<EventDetailScreenState>();
            QVERIFY(waitFor([&] { return detail->recordsStatus() == EventDetailScreenState::RecordsLoaded; }));
        } else if (screen == QLatin1String("news")) {
            app.open(QStringLiteral("NewsList"));
        } else if (screen == QLatin1String("about")) {
            app.open(QStringLiteral("About"));
        } else if (screen == QLatin1String("article")) {
            app.open(QStringLiteral("TutorialDetail"), {{QStringLiteral("articleId"), 1}, {QStringLiteral("title"), QStringLiteral("教程")}});
        } else if (screen == QLatin1String("feedback")) {
            app.open(QStringLiteral("Feedback"), {{QStringLiteral("title"), QStringLiteral("我要反馈")}});
        } else if (screen == QLatin1String("users")) {
            app.open(QStringLiteral("/users"));
        } else if (screen == QLatin1String("usage records")) {
            app.open(QStringLiteral("UsageRecords"), {{QStringLiteral("usageType"), QStringLiteral("sms")}, {QStringLiteral("title"), QStringLiteral("短信记录")}});
        } else if (screen == QLatin1String("recharge records")) {
            app.open(QStringLiteral("RechargeRecords"));
        } else if (screen == QLatin1String("membership")) {
            PaymentScreens::instance().openVipSubscribe();
            VipSubscribePageState *vip = app.wait<VipSubscribePageState>();
            QVERIFY(vip && waitFor([&] { return !vip->loading(); }));
        } else if (screen == QLatin1String("recharge sheet") || screen == QLatin1String("qr dialog")) {
            PaymentScreens::instance().openRechargeSheet(false);
            RechargeSheetState *sheet = app.wait<RechargeSheetState>();
            QVERIFY(sheet && waitFor([&] { return sheet->canBuy(); }));
            if (screen == QLatin1String("qr dialog")) {
                sheet->buy();
                AlipayQrDialogState *dialog = nullptr;
                QVERIFY(waitFor([&] { return (dialog = findObject<AlipayQrDialogState>(app.root())) && dialog->view() == AlipayQrDialogState::View::Qr; }));
            }
        } else if (screen == QLatin1String("payment result")) {
            PaymentScreens::showResult(PaymentResultData{true, QStringLiteral("充值成功"), QStringLiteral("短信 50 条"), QStringLiteral("9.90"),
                                                         QStringLiteral("Q1"), QStringLiteral("SMS")});
            QVERIFY(app.wait<PaymentResultPageState>());
        }
        QTest::qWait(500); // pages and popups finish their transitions
        const QStringList problems = unnamedControls(app.window);
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("\n") + problems.join(QLatin1Char('\n'))));
    }

    // A screen reader's action (press, toggle) changes the screen exactly as a
    // tap does: views follow the control's value, not the gesture.
    void accessibleActionsActAsTaps_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("action");
        QTest::newRow("agreement box enables 登 录") << "login" << "同意用户协议和隐私政策" << "toggle";
        QTest::newRow("agreement box pressed") << "login" << "同意用户协议和隐私政策" << "press";
        QTest::newRow("show the password") << "login" << "显示密码" << "press";
        QTest::newRow("tab 日历") << "home" << "日历" << "press";
        QTest::newRow("category chip") << "home" << "按分类筛选：重要日子" << "press";
        QTest::newRow("daily switch") << "calendar" << "每天重复：显示每天重复的事件" << "toggle";
        QTest::newRow("next month") << "calendar" << "下个月" << "press";
        QTest::newRow("feedback kind") << "feedback" << "反馈类型：投诉" << "press";
        QTest::newRow("lunar date") << "editor" << "农历日期" << "press";
        QTest::newRow("sms channel") << "editor" << "提醒1通过短信通知" << "press";
        QTest::newRow("register link") << "login" << "立即注册新账号" << "press";
    }
    void accessibleActionsActAsTaps()
    {
        QFETCH(QString, screen);
        QFETCH(QString, control);
        QFETCH(QString, action);
        App app(screen == QLatin1String("login") ? QStringLiteral("/login") : QStringLiteral("/"));
        QVERIFY(app.window);
        LoginScreenState *login = nullptr;
        CalendarScreenState *calendar = nullptr;
        ListScreenState *list = nullptr;
        EventFormState *form = nullptr;
        if (screen == QLatin1String("login")) {
            QVERIFY(login = app.wait<LoginScreenState>());
        } else if (screen == QLatin1String("home")) {
            QVERIFY(list = app.loadedList());
        } else if (screen == QLatin1String("calendar")) {
            app.home()->onItemTapped(2);
            QVERIFY(calendar = app.wait<CalendarScreenState>());
        } else if (screen == QLatin1String("feedback")) {
            app.open(QStringLiteral("Feedback"), {{QStringLiteral("title"), QStringLiteral("我要反馈")}});
        } else {
            app.open(QStringLiteral("AddEvent"));
            QVERIFY(form = app.wait<EventFormState>());
            form->addReminderConfig();
        }
        QTest::qWait(300);
        QAccessible::setActive(true);
        if (login) { // 登 录 waits for the box, and says so
            auto *button = app.byAccessibleName(QStringLiteral("登 录"));
            QVERIFY(button);
            // Qt 6.4 sends no disabled state; the description carries it.
            QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Description), QStringLiteral("暂不可用"));
        }
        const QString before = calendar ? calendar->dayTitle() : QString();
        QQuickItem *item = app.byAccessibleName(control);
        QVERIFY2(item, qPrintable(control));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        QAccessibleActionInterface *actions = iface->actionInterface();
        QVERIFY(actions);
        const QString name = action == QLatin1String("toggle") ? QAccessibleActionInterface::toggleAction()
                                                               : QAccessibleActionInterface::pressAction();
        QVERIFY2(actions->actionNames().contains(name), qPrintable(actions->actionNames().join(QLatin1Char(','))));
        actions->doAction(name);
        QTest::qWait(50);

        if (control == QStringLiteral("同意用户协议和隐私政策")) {
            QVERIFY(login->agreementAccepted());
            QVERIFY(login->canSubmit());
            QVERIFY(iface->state().checked);
            auto *button = app.byAccessibleName(QStringLiteral("登 录"));
            QVERIFY(button && button->isEnabled());
            QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Description), QString());
        } else if (control == QStringLiteral("立即注册新账号")) {
            QCOMPARE(app.env.navigator.routes().constLast(), QStringLiteral("/register"));
        } else if (control == QStringLiteral("显示密码")) {
            QVERIFY(!login->passwordHidden());
        } else if (control == QStringLiteral("日历")) {
            QCOMPARE(app.home()->selectedIndex(), 2);
            QVERIFY(waitFor([&] { return findObject<CalendarScreenState>(app.root()) != nullptr; }));
            QAccessibleInterface *tab = QAccessible::queryAccessibleInterface(app.byAccessibleName(QStringLiteral("日历")));
            QVERIFY(tab->state().selected);
        } else if (control.startsWith(QStringLiteral("按分类筛选"))) {
            QCOMPARE(list->selectedCategoryOrZero(), 1);
            QVERIFY(iface->state().checked);
        } else if (control == QStringLiteral("下个月")) {
            QVERIFY(calendar->dayTitle() != before);
        } else if (control.startsWith(QStringLiteral("反馈类型"))) {
            QObject *state = findInItems(app.root(), [](QObject *o) { return typeName(o) == QLatin1String("FeedbackScreenState"); });
            QVERIFY(state);
            QCOMPARE(state->property("selectedType").toString(), QStringLiteral("complaint"));
            QVERIFY(iface->state().checked);
        } else if (control.startsWith(QStringLiteral("每天重复"))) {
            QVERIFY(!calendar->showDaily());
        } else if (control == QStringLiteral("农历日期")) {
            QCOMPARE(form->dateType(), QStringLiteral("lunar"));
            QVERIFY(iface->state().checked);
        } else {
            QVERIFY(form->requestBody(12).dump().find("\"sendSms\":1") != std::string::npos);
            QVERIFY(iface->state().checked);
        }
    }

    // Tab walks the form in the order it is drawn, top to bottom.
    void tabFollowsTheVisualOrder_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("login") << "/login"
            << QStringList{"请输入手机号", "请输入密码", "同意用户协议和隐私政策", "查看用户协议", "查看隐私政策", "登 录",
                           "立即注册新账号", "忘记密码，重置密码"};
        QTest::newRow("registration") << "/register"
            << QStringList{"请输入手机号", "请输入验证码", "发送验证码", "请输入密码", "请再次输入密码", "同意用户协议和隐私政策",
                           "查看用户协议", "查看隐私政策", "注 册", "返回登录页面"};
        QTest::newRow("password reset") << "ForgotPassword"
            << QStringList{"请输入手机号", "请输入验证码", "发送验证码", "请输入新密码", "请再次输入新密码", "重置密码", "返回登录"};
    }
    void tabFollowsTheVisualOrder()
    {
        QFETCH(QString, route);
        QFETCH(QStringList, names);
        App app(QStringLiteral("/login"));
        QVERIFY(app.activate());
        if (route != QLatin1String("/login"))
            app.open(route);
        // With the boxes ticked, every button can be reached.
        if (auto *login = findObject<LoginScreenState>(app.root()); login && route == QLatin1String("/login"))
            login->setAgreementAccepted(true);
        if (route == QLatin1String("/register")) {
            QObject *state = findInItems(app.root(), [](QObject *o) { return typeName(o) == QLatin1String("RegisterScreenState"); });
            QVERIFY(state);
            state->setProperty("agreementAccepted", true);
            state->setProperty("mobile", QStringLiteral("13800138000"));
        } else if (route == QLatin1String("ForgotPassword")) {
            QObject *state = findInItems(app.root(), [](QObject *o) { return typeName(o) == QLatin1String("ForgotPasswordScreenState"); });
            QVERIFY(state);
            state->setProperty("mobile", QStringLiteral("13800138000"));
        }
        QTest::qWait(100);
        QStringList seen;
        for (int i = 0; i < names.size(); ++i) {
            QTest::keyClick(app.window, Qt::Key_Tab);
            QQuickItem *focused = app.window->activeFocusItem();
            QAccessibleInterface *iface = focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
            seen << (iface ? iface->text(QAccessible::Name) : QStringLiteral("(none)"));
        }
        QCOMPARE(seen, names);
    }

    // The sign-in form from the keyboard alone: type, Tab, Space on the box,
    // Enter; without the box ticked Enter sends nothing.
    void signInFromTheKeyboard_data()
    {
        QTest::addColumn<bool>("tick");
        QTest::newRow("agreement ticked") << true;
        QTest::newRow("agreement not ticked") << false;
    }
    void signInFromTheKeyboard()
    {
        QFETCH(bool, tick);
        App app(QStringLiteral("/login"));
        app.env.server.enqueue(QStringLiteral("POST"), QStringLiteral("/api/auth/login"),
                               ScriptedReply::json(401, Json{{"message", "用户名或密码错误"}}));
        QVERIFY(app.activate());
        QVERIFY(app.wait<LoginScreenState>());
        QTest::qWait(100);
        QTest::keyClick(app.window, Qt::Key_Tab);
        typeText(app.window, QStringLiteral("13800138000"));
        QTest::keyClick(app.window, Qt::Key_Tab);
        typeText(app.window, QStringLiteral("password123"));
        QTest::keyClick(app.window, Qt::Key_Tab);
        if (tick)
            QTest::keyClick(app.window, Qt::Key_Space);
        QTest::keyClick(app.window, Qt::Key_Return);
        if (tick) {
            QVERIFY(waitFor([&] { return app.env.server.countTo(QStringLiteral("/api/auth/login")) == 1; }));
            const QByteArray body = app.env.server.requestsTo(QStringLiteral("/api/auth/login")).constFirst().body;
            QVERIFY2(body.contains("13800138000") && body.contains("password123"), body.constData());
        } else {
            QTest::qWait(200);
            QCOMPARE(app.env.server.countTo(QStringLiteral("/api/auth/login")), 0);
        }
    }

    // The add form from the keyboard: Tab to the title, type it, Enter sends the event.
    void addEventFromTheKeyboard()
    {
        App app(QStringLiteral("/"));
        app.env.server.on(QStringLiteral("POST"), QStringLiteral("/api/event/create"),
                          [](const RecordedRequest &) { return ScriptedReply::json(200, eventJson(9)); });
        QVERIFY(app.activate());
        app.open(QStringLiteral("AddEvent"));
        QVERIFY(app.wait<EventFormState>());
        QTest::qWait(100);
        QStringList seen;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(app.window, Qt::Key_Tab);
            seen << QAccessible::queryAccessibleInterface(app.window->activeFocusItem())->text(QAccessible::Name);
        }
        QCOMPARE(seen, QStringList({QStringLiteral("返回"), QStringLiteral("事件分类：重要日子"), QStringLiteral("事件标题")}));
        typeText(app.window, QStringLiteral("Exam day"));
        QTest::keyClick(app.window, Qt::Key_Return);
        QVERIFY(waitFor([&] { return app.env.server.countTo(QStringLiteral("/api/event/create")) == 1; }));
        const QByteArray body = app.env.server.requestsTo(QStringLiteral("/api/event/create")).constFirst().body;
        QVERIFY2(body.contains("\"title\":\"Exam day\""), body.constData());
        QVERIFY(waitFor([&] { return app.env.navigator.depth() == 1; }));
    }

    // Esc closes the dialog on top, then the page, and never the home screen.
    void escapeGoesBackOneStep()
    {
        App app(QStringLiteral("/"));
        QVERIFY(app.activate());
        ListScreenState *list = app.loadedList();
        QVERIFY(list);
        app.open(QStringLiteral("Feedback"), {{QStringLiteral("title"), QStringLiteral("我要反馈")}});
        QCOMPARE(app.env.navigator.depth(), 2);
        QTest::keyClick(app.window, Qt::Key_Escape);
        QVERIFY(waitFor([&] { return app.env.navigator.depth() == 1; }));
        QTest::qWait(400);
        list->requestDelete(1);
        QTest::qWait(300);
        QTest::keyClick(app.window, Qt::Key_Escape);
        QTest::qWait(300);
        QVERIFY(!findInItems(app.root(), [](QObject *o) { return o->objectName() == QLatin1String("deleteDialog") && o->property("visible").toBool(); }));
        QTest::keyClick(app.window, Qt::Key_Escape);
        QTest::qWait(200);
        QCOMPARE(app.env.navigator.depth(), 1);
        QVERIFY(findObject<ListScreenState>(app.root()));
    }

    // Arrow keys move through the tab bar, the event list and the calendar grid.
    void arrowKeysMoveThroughListsAndGrids()
    {
        App app(QStringLiteral("/"));
        QVERIFY(app.activate());
        ListScreenState *list = app.loadedList();
        QVERIFY(list);
        QTest::qWait(200);

        // The list: Down to the first card, Down again, Enter opens that event.
        auto *events = app.byAccessibleName(QStringLiteral("事件列表"));
        QVERIFY(events);
        events->forceActiveFocus();
        QTest::keyClick(app.window, Qt::Key_Down);
        QTest::keyClick(app.window, Qt::Key_Down);
        QTest::keyClick(app.window, Qt::Key_Return);
        QVERIFY(waitFor([&] { return app.env.navigator.depth() == 2; }));
        QCOMPARE(app.env.navigator.topProps().value(QStringLiteral("event")).value<Event>().id, std::optional<qint64>(2));
        app.env.navigator.pop();
        QVERIFY(waitFor([&] { return app.env.navigator.depth() == 1; }));
        QTest::qWait(400);

        // The tab bar: Right twice lands on 日历.
        auto *bar = app.byAccessibleName(QStringLiteral("底部导航"));
        QVERIFY(bar);
        bar->forceActiveFocus();
        QTest::keyClick(app.window, Qt::Key_Right);
        QTest::keyClick(app.window, Qt::Key_Right);
        QCOMPARE(app.home()->selectedIndex(), 2);
        CalendarScreenState *calendar = app.wait<CalendarScreenState>();
        QVERIFY(calendar);
        QTest::qWait(200);

        // The grid: from today, Right, Down and Up move by a day and a week.
        const QString before = calendar->dayTitle();
        auto *grid = qobject_cast<QQuickItem *>(findInItems(app.root(), [](QObject *o) {
            auto *item = qobject_cast<QQuickItem *>(o);
            return item && item->activeFocusOnTab() && QAccessible::queryAccessibleInterface(item)
                && QAccessible::queryAccessibleInterface(item)->role() == QAccessible::Table;
        }));
        QVERIFY(grid);
        grid->forceActiveFocus();
        QTest::keyClick(app.window, Qt::Key_Right);
        QTest::keyClick(app.window, Qt::Key_Down);
        QTest::keyClick(app.window, Qt::Key_Up);
        QTest::keyClick(app.window, Qt::Key_Left);
        QCOMPARE(calendar->dayTitle(), before);
        QTest::keyClick(app.window, Qt::Key_Down);
        QVERIFY(calendar->dayTitle() != before);
    }

    // Text grows with the application font against the system's, times the
    // setting, within what a phone screen can hold.
    void textScaleFollowsTheApplicationFont_data()
    {
        QTest::addColumn<qreal>("appPoints");
        QTest::addColumn<int>("appPixels");
        QTest::addColumn<qreal>("systemPoints");
        QTest::addColumn<int>("systemPixels");
        QTest::addColumn<qreal>("setting");
        QTest::addColumn<qreal>("factor");
        QTest::newRow("the system's size") << 10.0 << -1 << 10.0 << -1 << 1.0 << 1.0;
        QTest::newRow("30 % larger") << 13.0 << -1 << 10.0 << -1 << 1.0 << 1.3;
        QTest::newRow("sizes in pixels") << -1.0 << 26 << -1.0 << 20 << 1.0 << 1.3;
        QTest::newRow("points against pixels: no basis") << 13.0 << -1 << -1.0 << 20 << 1.0 << 1.0;
        QTest::newRow("the setting multiplies") << 10.0 << -1 << 10.0 << -1 << 1.5 << 1.5;
        QTest::newRow("at most twice") << 40.0 << -1 << 10.0 << -1 << 1.0 << 2.0;
        QTest::newRow("at least three quarters") << 5.0 << -1 << 10.0 << -1 << 1.0 << 0.75;
    }
    void textScaleFollowsTheApplicationFont()
    {
        QFETCH(qreal, appPoints);
        QFETCH(int, appPixels);
        QFETCH(qreal, systemPoints);
        QFETCH(int, systemPixels);
        QFETCH(qreal, setting);
        QFETCH(qreal, factor);
        auto font = [](qreal points, int pixels) {
            QFont f;
            if (points > 0)
                f.setPointSizeF(points);
            else
                f.setPixelSize(pixels);
            return f;
        };
        QCOMPARE(TextScale::factorFor(font(appPoints, appPixels), font(systemPoints, systemPixels), setting), factor);
    }

    // Enlarging the application font while the app runs scales the text at once.
    void textScaleFollowsFontChanges()
    {
        const QFont before = QGuiApplication::font();
        TextScale scale;
        QSignalSpy changed(&scale, &TextScale::factorChanged);
        const qreal start = scale.factor();
        QFont larger = before;
        larger.setPointSizeF(QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF() * 1.3);
        QGuiApplication::setFont(larger);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(scale.factor(), 1.3);
        QVERIFY(start != scale.factor());
        QGuiApplication::setFont(before);
    }
};

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    AccessibilityTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessibility.moc"
