// Renders the screens at 390 × 844 with sample data into PNG files.
//   xvfb-run -a build/tools/screenshots/vantelo_screenshots [--text-scale 1.3] [--strip docs/screens.png] OUTDIR
// Run under xvfb with the xcb platform: the offscreen platform draws in
// software and drops the Material style's shadowed parts.
#include "AlipayQrDialogState.h"
#include "AlipayService.h"
#include "ArticleShots.h"
#include "ReminderShots.h"
#include "ContactsShots.h"
#include "CalendarScreenState.h"
#include "DatePickerState.h"
#include "DevPaymentBridge.h"
#include "EditProfileScreenState.h"
#include "Event.h"
#include "EventDetailScreenState.h"
#include "EventFormState.h"
#include "ListScreenState.h"
#include "LoginScreenState.h"
#include "PaymentScreens.h"
#include "CalendarExportState.h"
#include "ProfileScreenState.h"
#include "RechargeSheetState.h"
#include "RegisterScreenState.h"
#include "Startup.h"
#include "TestSupport.h"
#include "VipSubscribePageState.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QMap>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QUrlQuery>

#include <cstdio>

// Makes the statically linked Vantelo QML module's types available to the engine, so the
// qrc:/Vantelo files below can be loaded.
Q_IMPORT_QML_PLUGIN(VanteloPlugin)

namespace {
// Set once from OUTDIR before the first shot. Every PNG goes under it.
QString g_out;
// Null until Main.qml has loaded. settle, shoot, find and findDialog all use it, so none may run
// before that.
QQuickWindow *g_window = nullptr;
// Shots kept for the README's strip, by name.
QMap<QString, QImage> g_kept;

// Waits `ms`, then until the window has drawn nothing new for a quarter of a
// second (answers landed, tabs built, animations over), at most 4 s more: on
// a busy machine a fixed wait shot screens half built.
void settle(int ms = 400)
{
    QTest::qWait(ms);
    QElapsedTimer sinceFrame, total;
    sinceFrame.start();
    total.start();
    // The lambda captures the local timer by reference. It is disconnected before the function
    // returns, so it never touches a finished frame.
    const auto connection = QObject::connect(g_window, &QQuickWindow::frameSwapped, [&] { sinceFrame.restart(); });
    // Each pass runs events for 20 ms. With an animation that never stops, the loop ends at the 4
    // s cap, so a call can take ms plus about 4 s.
    while (sinceFrame.elapsed() < 250 && total.elapsed() < 4000)
        QTest::qWait(20);
    QObject::disconnect(connection);
}

// Settles with the default 400 ms, then saves the grab as OUTDIR/name.png. A second shot with the
// same name overwrites both the file and the copy kept for the strip.
void shoot(const QString &name)
{
    settle();
    const QString path = QDir(g_out).filePath(name + QStringLiteral(".png"));
    const QImage image = g_window->grabWindow();
    image.save(path);
    g_kept.insert(name, image);
    std::printf("%s\n", qPrintable(path));
}

// The main screens side by side as thumbnails, for the README.
void saveStrip(const QString &path, const QStringList &names)
{
    // Each thumbnail is 180 px wide with 12 px between them. Seven shots give 7 × 192 − 12 = 1332
    // px, and a 390 × 844 window scales to about 390 px high.
    const int width = 180, gap = 12;
    QList<QImage> thumbs;
    for (const QString &name : names) {
        // Names never shot are skipped, so the strip just has fewer thumbnails.
        if (g_kept.contains(name))
            thumbs << g_kept.value(name).scaledToWidth(width, Qt::SmoothTransformation);
    }
    if (thumbs.isEmpty())
        return;
    // The first thumbnail's height is used for all, because every grab is of the same window.
    const int height = thumbs.constFirst().height();
    QImage strip(int(thumbs.size()) * (width + gap) - gap, height, QImage::Format_RGB32);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    for (int i = 0; i < thumbs.size(); ++i)
        painter.drawImage(i * (width + gap), 0, thumbs.at(i));
    painter.end();
    // Creates the strip's folder if needed, since it may lie outside OUTDIR.
    QDir().mkpath(QFileInfo(path).absolutePath());
    strip.save(path);
    std::printf("%s\n", qPrintable(path));
}

// Seven events, one per case the list and calendar show: lunar, monthly every three months, yearly
// without a year, completed, daily, and categories 1 to 6 plus 9.
Json sampleEvents()
{
    auto event = [](int id, const char *title, int category, Json extra) {
        Json e{{"id", id}, {"title", title}, {"category", category}};
        // Keys in extra are copied over the base ones, so extra could also replace id, title or
        // category.
        for (auto &[k, v] : extra.items())
            e[k] = v;
        return e;
    };
    return Json::array({
        event(1, "妈妈的生日", 1, {{"lunarYear", 1965}, {"lunarMonth", 8}, {"lunarDay", 15}, {"repeatType", "YEARLY"},
                              {"daysDisplayText", "还有 12 天"}, {"description", "记得提前订蛋糕，周末回家吃饭"}}),
        event(2, "项目季度汇报", 2, {{"solarYear", 2026}, {"solarMonth", 12}, {"solarDay", 28}, {"repeatType", "MONTHLY"},
                                {"repeatInterval", 3}, {"tag", "工作"}}),
        event(3, "交物业费", 3, {{"solarMonth", 1}, {"solarDay", 5}, {"repeatType", "YEARLY"}}),
        event(4, "体检复查", 4, {{"solarYear", 2026}, {"solarMonth", 11}, {"solarDay", 2}, {"repeatType", "NONE"}, {"status", "COMPLETED"}}),
        event(5, "英语打卡", 5, {{"solarYear", 2026}, {"solarMonth", 9}, {"solarDay", 1}, {"repeatType", "DAILY"}}),
        event(6, "结婚纪念日", 6, {{"solarYear", 2018}, {"solarMonth", 10}, {"solarDay", 1}, {"repeatType", "YEARLY"}}),
        event(7, "旧手机保修到期", 9, {{"solarYear", 2027}, {"solarMonth", 3}, {"solarDay", 1}}),
    });
}

template<typename T>
T *find() { return findObject<T>(g_window->contentItem()); }

// The agreement dialog is a QML type without a C++ class of its own.
QObject *findDialog()
{
    return findInItems(g_window->contentItem(), [](QObject *o) {
        // A type defined in QML gets a generated meta-object class name that starts with its QML
        // name, so a prefix match finds it.
        return QString::fromLatin1(o->metaObject()->className()).startsWith(QLatin1String("TermsDialog"));
    });
}
} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // Must be set before the engine loads any QML, or the controls keep the default style.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    Startup::useThemeFont();
    // [--text-scale FACTOR] [--strip FILE] OUTDIR: the application font
    // enlarged by FACTOR (1.3 for 130 %), and the main screens in one image.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders every screen with sample data into PNG files."));
    parser.addHelpOption();
    const QCommandLineOption textScale(QStringLiteral("text-scale"),
                                       QStringLiteral("Enlarges the application font by FACTOR (1.3 for 130 %)."),
                                       QStringLiteral("FACTOR"));
    const QCommandLineOption strip(QStringLiteral("strip"), QStringLiteral("Also writes the main screens side by side to FILE."),
                                   QStringLiteral("FILE"));
    parser.addOptions({textScale, strip});
    parser.addPositionalArgument(QStringLiteral("OUTDIR"), QStringLiteral("Where the PNG files go."));
    // Exits on --help or an unknown option.
    parser.process(app); // an unknown option stops here with a message
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.helpText()));
        return 2;
    }
    g_out = parser.positionalArguments().constFirst();
    QDir().mkpath(g_out);
    if (parser.isSet(textScale)) {
        bool ok = false;
        const double scale = parser.value(textScale).toDouble(&ok);
        // Accepts factors in (0, 4]. Anything else, or text that is not a number, stops with exit
        // code 2.
        if (!ok || scale <= 0 || scale > 4) {
            std::fprintf(stderr, "--text-scale wants a factor between 0 and 4, not %s\n", qPrintable(parser.value(textScale)));
            return 2;
        }
        QFont font = QGuiApplication::font();
        // A font sized in pixels reports a point size of -1, so its pixel size is scaled instead:
        // 14 px × 1.3 rounds to 18 px.
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * scale);
        else
            font.setPixelSize(qRound(font.pixelSize() * scale));
        QGuiApplication::setFont(font);
    }
    // Empty when --strip was not given, in which case no strip is written.
    const QString stripPath = parser.value(strip);

    TestEnv env;
    // A fixed date, so date-dependent screens come out the same on every run. The calendar routes
    // below give events on the 16th, the same day.
    env.clock.set(DateTime::local(2026, 12, 16, 9, 0, 0));
    env.signIn(makeUser(12, QStringLiteral("13800138000")), QStringLiteral("tok"));
    // A connection that closes without an answer, as when the network is gone.
    ScriptedReply cutOff;
    cutOff.hangUp = true;
    // The profile answer is read by reference at every request. Assigning a new object below
    // changes what the profile tab loads next.
    Json me{{"id", 12}};
    bool meOffline = false;
    env.server.on(QStringLiteral("GET"), QStringLiteral("/api/auth/me"),
                  [&](const RecordedRequest &) { return meOffline ? cutOff : ScriptedReply::json(200, me); });
    QString listMode = QStringLiteral("data");
    // listMode takes data, offline, empty, error or loading; each list reload reads it.
    env.server.on(QStringLiteral("GET"), QStringLiteral("/api/event/getActive/page"), [&](const RecordedRequest &) {
        if (listMode == QLatin1String("offline"))
            return cutOff; // the page seen before shows under the offline banner
        if (listMode == QLatin1String("empty"))
            return ScriptedReply::json(200, Json{{"content", Json::array()}, {"hasNext", false}});
        if (listMode == QLatin1String("error"))
            return ScriptedReply::json(500, Json{{"message", "服务器错误"}});
        ScriptedReply r = ScriptedReply::json(200, Json{{"content", sampleEvents()}, {"hasNext", false}});
        if (listMode == QLatin1String("loading"))
            r.delayMs = 60000;
        return r;
    });
    // The calendar: marks in every month, events on the 16th and the 24th.
    env.server.on(QStringLiteral("GET"), QStringLiteral("/api/event/calendar/days"), [](const RecordedRequest &) {
        // The same marked days for every month asked for.
        return ScriptedReply::json(200, Json{{"days", {1, 5, 16, 24, 28}}});
    });
    env.server.on(QStringLiteral("GET"), QStringLiteral("/api/event/calendar/events"), [](const RecordedRequest &r) {
        // Events 1, 2 and 6 fall on the 16th and event 4 on the 24th; any other day gets an empty
        // array. Each match gains a reminder text, a different one for event 2.
        const QString day = QUrlQuery(r.query).queryItemValue(QStringLiteral("day"));
        Json events = Json::array();
        for (const Json &e : sampleEvents()) {
            const int id = e["id"].get<int>();
            if ((day == QLatin1String("16") && (id == 1 || id == 2 || id == 6)) || (day == QLatin1String("24") && id == 4)) {
                Json withReminder = e;
                withReminder["reminder"] = id == 2 ? "提前3天 10:00" : "提前1天 09:00";
                events.push_back(withReminder);
            }
        }
        return ScriptedReply::json(200, events);
    });
    // One flag for /api/index, which serves both the sign-in agreement and the profile's privacy
    // document.
    QString termsMode = QStringLiteral("content");
    env.server.on(QStringLiteral("GET"), QStringLiteral("/api/index"), [&](const RecordedRequest &) {
        if (termsMode == QLatin1String("error"))
            return ScriptedReply::text(404, "Not Found");
        ScriptedReply r = ScriptedReply::json(200, Json{{"code", 0}, {"data", {{"info", {{"content",
            "<h3>Vantelo 用户协议</h3><p>欢迎使用 Vantelo！在使用本服务前，请您仔细阅读并充分理解本协议的全部内容。</p>"
            "<p>一、服务内容：Vantelo 为您提供生日、纪念日等重要日子的记录与提醒服务，提醒可通过短信、电话、邮件或微信公众号发送。</p>"
            "<p>二、账号安全：您应妥善保管账号和密码，因您保管不善造成的损失由您自行承担。</p>"
            "<p>三、隐私保护：我们仅在提供服务所必需的范围内使用您的信息，详见《隐私政策》。&nbsp;&nbsp;如有疑问请联系客服 &amp; 反馈。</p>"}}}}}});
        if (termsMode == QLatin1String("loading"))
            r.delayMs = 60000;
        return r;
    });

    // Payments: products, QR orders and their state, by mode.
    AlipayService payments(AlipayService::Options{&env.store, nullptr, std::chrono::milliseconds(120000)});
    // Registered so the payment screens use this object. It lives on main's stack and stays valid
    // until main returns.
    AlipayService::setInstance(&payments);
    // "all" adds the three VIP products; any other value leaves only the five SMS and VOICE
    // products.
    QString productMode = QStringLiteral("all");
    env.server.on(QStringLiteral("GET"), QStringLiteral("/api/alipay/products"), [&](const RecordedRequest &) {
        auto product = [](const char *id, const char *type, int amount, int days, const char *price, const char *title) {
            return Json{{"productId", id}, {"type", type}, {"amount", amount}, {"vipDays", days}, {"price", price}, {"title", title}};
        };
        Json list = Json::array({product("SMS_50", "SMS", 50, 0, "9.90", "短信 50 条"), product("SMS_200", "SMS", 200, 0, "29.90", "短信 200 条"),
                                 product("SMS_500", "SMS", 500, 0, "59.90", "短信 500 条"), product("VOICE_30", "VOICE", 30, 0, "12", "电话 30 分钟"),
                                 product("VOICE_100", "VOICE", 100, 0, "35", "电话 100 分钟")});
        if (productMode == QLatin1String("all")) {
            list.push_back(product("VIP_TEN", "VIP", 0, 3650, "688.00", "十年会员"));
            list.push_back(product("VIP_YEAR", "VIP", 0, 365, "68", "年度会员"));
            list.push_back(product("VIP_MONTH", "VIP", 0, 30, "9.90", "月度会员"));
        }
        return ScriptedReply::json(200, list);
    });
    env.server.on(QStringLiteral("POST"), QStringLiteral("/api/alipay/order/qr-create"), [](const RecordedRequest &) {
        // Every QR order gets the same order number and code.
        return ScriptedReply::json(200, Json{{"success", true}, {"orderNo", "VT202612160930001"},
                                             {"qrCode", "https://qr.alipay.com/bax08431xmkq6ngxz6bo0026"}});
    });
    QString orderState = QStringLiteral("WAIT_BUYER_PAY");
    // Read at each poll, so changing orderState later changes what the QR dialog sees next.
    env.server.on(QStringLiteral("GET"), QStringLiteral("/api/alipay/order/status"), [&](const RecordedRequest &) {
        return ScriptedReply::json(200, Json{{"success", true}, {"paid", false}, {"status", ss(orderState)}});
    });
    // Adds the article, record, directory, feedback and contacts routes to the same server.
    installArticleRoutes(env.server);
    installContactsRoutes(env.server);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The app opens on the sign-in screen even though env has signed a user in.
    engine.setInitialProperties({{QStringLiteral("initialRoute"), QStringLiteral("/login")}});
    engine.load(QUrl(QStringLiteral("qrc:/Vantelo/app/Main.qml")));
    // Exit code 1 when Main.qml fails to load.
    if (engine.rootObjects().isEmpty())
        return 1;
    g_window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    g_window->show();
    g_window->requestActivate(); // keys (Esc on the dialog) go to the active window
    (void)QTest::qWaitForWindowActive(g_window);

    // Sign-in screens.
    shoot(QStringLiteral("login"));
    if (auto *login = find<LoginScreenState>()) {
        // The values are set to fail the screen's own checks, which the shot after login() is
        // named for.
        login->setMobile(QStringLiteral("12345"));
        login->setPassword(QStringLiteral("abc"));
        login->setAgreementAccepted(true);
        login->login();
        shoot(QStringLiteral("login-field-errors"));
        // Queued for the next login POST only: the 401 gives the error banner.
        env.server.enqueue(QStringLiteral("POST"), QStringLiteral("/api/auth/login"),
                           ScriptedReply::json(401, Json{{"message", "用户名或密码错误"}}));
        login->setMobile(QStringLiteral("13800138000"));
        login->setPassword(QStringLiteral("password123"));
        login->login();
        settle(800);
        shoot(QStringLiteral("login-error-banner"));
    }
    // Sets the agreement answer's mode, opens the dialog the way its link does, shoots it and
    // closes it.
    auto terms = [&](const QString &mode, const QString &name) {
        termsMode = mode;
        // The dialog is made at its first opening, as the agreement link does.
        QObject *lazy = findInItems(g_window->contentItem(), [](QObject *o) {
            return QString::fromLatin1(o->metaObject()->className()).startsWith(QLatin1String("LazyTermsDialog"));
        });
        // If the lazy loader is not found, a dialog built earlier is looked for directly.
        if (lazy)
            QMetaObject::invokeMethod(lazy, "openDocument", Q_ARG(QString, QStringLiteral("用户协议")));
        QObject *dialog = findDialog();
        if (!dialog) {
            std::printf("no terms dialog found\n");
            return;
        }
        shoot(name);
        QMetaObject::invokeMethod(dialog, "close");
        settle(300);
    };
    terms(QStringLiteral("content"), QStringLiteral("terms-content"));
    // The 60 s delay holds the dialog in its loading state for the shot.
    terms(QStringLiteral("loading"), QStringLiteral("terms-loading"));
    terms(QStringLiteral("error"), QStringLiteral("terms-error"));

    env.navigator.open(QStringLiteral("/register"));
    shoot(QStringLiteral("register"));
    if (auto *reg = find<RegisterScreenState>()) {
        // One success answer for the next send-sms request, so the countdown starts.
        env.server.enqueue(QStringLiteral("POST"), QStringLiteral("/api/auth/send-sms"),
                           ScriptedReply::json(200, Json{{"message", "验证码发送成功"}}));
        reg->setMobile(QStringLiteral("13800138000"));
        reg->setAgreementAccepted(true);
        reg->sendSmsCode();
        // Running: the request has ended and the first seconds have gone (the
        // test clock runs the countdown a hundred times faster).
        waitFor([&] { return reg->countdown() > 0 && reg->countdown() <= 58; });
        reg->setPassword(QStringLiteral("abcdefgh"));
        // One character short of the password, so submitting shows a mismatch.
        reg->setConfirmation(QStringLiteral("abcdefg"));
        reg->submit();
        // Grabbed directly instead of through shoot: shoot's settle would let the hundredfold
        // countdown run out. This image is not kept for the strip.
        const QString path = QDir(g_out).filePath(QStringLiteral("register-countdown-and-errors.png"));
        g_window->grabWindow().save(path);
        std::printf("%s\n", qPrintable(path));
    }
    env.navigator.pop();
    env.navigator.open(QStringLiteral("ForgotPassword"));
    shoot(QStringLiteral("forgot-password"));
    env.navigator.pop();

    // Home and the event list, once the code's snack-bar message (4 s) is gone.
    settle(4000);
    // Replaces the whole stack with home, so Back cannot return to sign-in.
    env.navigator.pushNamedAndRemoveAll(QStringLiteral("/"));
    settle(800);
    shoot(QStringLiteral("home-list"));
    if (auto *list = find<ListScreenState>()) {
        // Opens the delete confirmation; Escape below closes it without deleting.
        list->requestDelete(2);
        shoot(QStringLiteral("list-delete-dialog"));
        QTest::keyClick(g_window, Qt::Key_Escape);
        // offline shows the page already loaded under the banner, loading keeps its 60 s delay,
        // and empty and error answer at once.
        for (const QString &mode : {QStringLiteral("offline"), QStringLiteral("empty"), QStringLiteral("error"), QStringLiteral("loading")}) {
            listMode = mode;
            list->loadEvents();
            settle(600);
            shoot(QStringLiteral("list-") + mode);
        }
        // Back to data so later list loads get the seven events.
        listMode = QStringLiteral("data");
    }

    // The event detail: a solar event with its history, a lunar one without a year, the history's states.
    const Json solarDetail = Json::parse(R"({"id":6,"title":"结婚纪念日","category":6,"solarYear":2018,"solarMonth":10,"solarDay":1,
        "repeatType":"YEARLY","description":"订好餐厅，准备一束花","daysDisplayText":"还有 289 天",
        "nextReminderDate":"2027-09-30T09:00:00","createdAt":"2024-05-20T13:14:00","updatedAt":"2026-11-02T08:03:09",
        "reminderConfigs":[{"reminderOrder":1,"reminderDays":1,"reminderTime":"09:00","sendSms":1,"sendVoice":1},
                           {"reminderOrder":2,"reminderDays":0,"reminderTime":"08:00","sendWechat":1}],
        "customDataList":[{"dataKey":"餐厅","dataValue":"湖畔小馆"},{"dataKey":"预算","dataValue":"800 元"}]})");
    // Has no lunarYear, giving the lunar date shown without a year.
    const Json lunarDetail = Json::parse(R"({"id":8,"title":"外婆的生日","category":6,"lunarMonth":8,"lunarDay":15,
        "repeatType":"YEARLY","createdAt":"2025-09-01T10:00:00"})");
    QString recordsMode = QStringLiteral("history");
    env.server.on(QStringLiteral("GET"), QStringLiteral("/api/event/get/6"),
                  [&](const RecordedRequest &) { return ScriptedReply::json(200, solarDetail); });
    env.server.on(QStringLiteral("GET"), QStringLiteral("/api/event/get/8"),
                  [&](const RecordedRequest &) { return ScriptedReply::json(200, lunarDetail); });
    // One handler for both events' histories. Its three records run newest first, with the SENT,
    // SUBMITTED and FAILED states.
    auto records = [&](const RecordedRequest &) {
        if (recordsMode == QLatin1String("error"))
            return ScriptedReply::json(500, Json{{"message", "服务器错误"}});
        if (recordsMode == QLatin1String("loading")) {
            ScriptedReply r = ScriptedReply::json(200, Json::array());
            r.delayMs = 60000;
            return r;
        }
        if (recordsMode == QLatin1String("empty"))
            return ScriptedReply::json(200, Json::array());
        return ScriptedReply::json(200, Json::parse(R"([
            {"id":3,"reminderDate":"2026-09-30T09:00:00","reminderType":"SMS","reminderTypeText":"短信","status":"SENT",
             "reminderDays":1,"reminderTime":"09:00","reminderOrder":1,"resultSummary":"短信已送达 138****8000"},
            {"id":2,"reminderDate":"2026-09-30T09:00:00","reminderType":"VOICE","reminderTypeText":"电话","status":"SUBMITTED",
             "reminderDays":1,"reminderTime":"09:00","reminderOrder":1},
            {"id":1,"reminderDate":"2026-10-01T08:00:00","reminderType":"WECHAT","reminderTypeText":"微信","status":"FAILED",
             "reminderDays":0,"reminderTime":"08:00","reminderOrder":2,"errorMessage":"用户未关注公众号，无法推送模板消息"}])"));
    };
    env.server.on(QStringLiteral("GET"), QStringLiteral("/api/event/6/reminder-records"), records);
    env.server.on(QStringLiteral("GET"), QStringLiteral("/api/event/8/reminder-records"), records);
    auto scrollDetailToEnd = [&] {
        QObject *scroller = findInItems(g_window->contentItem(), [](QObject *o) { return o->objectName() == QLatin1String("detailScroller"); });
        if (scroller)
            scroller->setProperty("contentY", std::max(0.0, scroller->property("contentHeight").toDouble() - scroller->property("height").toDouble()));
    };
    EventDetailScreenState::open(Event::fromJson(solarDetail));
    settle(800);
    shoot(QStringLiteral("detail-solar"));
    scrollDetailToEnd();
    shoot(QStringLiteral("detail-solar-history"));
    if (auto *detail = find<EventDetailScreenState>()) {
        for (const QString &mode : {QStringLiteral("loading"), QStringLiteral("error"), QStringLiteral("empty")}) {
            recordsMode = mode;
            // Requests the history again so the new recordsMode is used.
            detail->loadRecords();
            settle(600);
            scrollDetailToEnd();
            shoot(QStringLiteral("detail-records-") + mode);
        }
        // Reset so the history has data again for the next detail screen.
        recordsMode = QStringLiteral("history");
        detail->copyToClipboard(QStringLiteral("结婚纪念日"));
        shoot(QStringLiteral("detail-copy-confirmation"));
    }
    env.navigator.pop();
    settle(300);
    EventDetailScreenState::open(Event::fromJson(lunarDetail));
    settle(800);
    shoot(QStringLiteral("detail-lunar-no-year"));
    env.navigator.pop();
    settle(300);
    // The event forms and their dialogs.
    auto findNamed = [&](const char *prefix) {
        // Matches either a QML type's class-name prefix or an objectName, so one helper finds both
        // kinds.
        return findInItems(g_window->contentItem(), [prefix](QObject *o) {
            return QString::fromLatin1(o->metaObject()->className()).startsWith(QLatin1String(prefix))
                || o->objectName() == QLatin1String(prefix);
        });
    };
    // Scrolls the form; a negative y scrolls to the end.
    auto scrollForm = [&](qreal y) {
        if (QObject *flick = findNamed("eventFormFlickable")) {
            const qreal end = flick->property("contentHeight").toReal() - flick->property("height").toReal();
            // Clamped to the end: with content 1500 and height 780 the end is 720, so 520 stays
            // 520 and 900 becomes 720.
            flick->setProperty("contentY", y < 0 ? end : std::min(y, end));
        }
    };
    // Types into the n-th text field (0-based) whose hint is the given text, as a user would.
    auto typeInto = [&](const QString &hint, int n, const QString &text) {
        int seen = 0;
        QObject *field = findInItems(g_window->contentItem(), [&](QObject *o) {
            // seen++ runs only when the field and hint already match, so it counts matching fields
            // alone; n = 1 picks the second.
            return o->inherits("QQuickTextInput") && o->property("placeholderText").toString() == hint && seen++ == n;
        });
        if (auto *item = qobject_cast<QQuickItem *>(field)) {
            item->forceActiveFocus();
            QInputMethodEvent commit; // how an input method delivers Chinese text
            commit.setCommitString(text);
            QCoreApplication::sendEvent(item, &commit);
        }
    };
    auto form = [&]() { return find<EventFormState>(); };
    env.navigator.open(QStringLiteral("AddEvent"));
    shoot(QStringLiteral("add-form-empty"));
    if (EventFormState *add = form()) {
        add->submitForm();
        shoot(QStringLiteral("add-form-validation-error"));
        add->setTitle(QStringLiteral("外婆的生日"));
        // The calls below set every part of the form through its state object; only the custom
        // fields' text goes through the items themselves.
        add->chooseCategory(6);
        add->setDateType(QStringLiteral("lunar"));
        add->chooseRepeat(QStringLiteral("CUSTOM"));
        add->chooseUnit(QStringLiteral("YEARS"));
        add->addReminderConfig();
        add->addReminderConfig();
        add->changeReminderDays(1, 3);
        add->toggleChannel(1, QStringLiteral("voice"));
        add->toggleChannel(2, QStringLiteral("wechat"));
        add->setReminderTime(2, 8, 5);
        add->addCustomField();
        add->addCustomField();
        // Lets the two new custom-field rows be built before typeInto searches for them.
        settle(200);
        typeInto(QStringLiteral("请输入信息名"), 0, QStringLiteral("礼物"));
        typeInto(QStringLiteral("请输入信息值"), 0, QStringLiteral("羊毛围巾"));
        typeInto(QStringLiteral("请输入信息名"), 1, QStringLiteral("地点"));
        add->setDescription(QStringLiteral("全家一起回老家吃饭 🎂"));
        // Moves focus off the text fields so none is shown with a cursor.
        g_window->contentItem()->forceActiveFocus();
        shoot(QStringLiteral("add-form-filled"));
        scrollForm(520);
        shoot(QStringLiteral("add-form-filled-rules"));
        scrollForm(-1);
        shoot(QStringLiteral("add-form-filled-fields"));
    }
    env.navigator.pop();
    settle(300);

    // The edit form of a lunar event with two rules and two pairs.
    const Event lunar = Event::fromJson(parseJson(QStringLiteral(R"({"id":1,"title":"妈妈的生日","category":1,"description":"记得提前订蛋糕",
        "lunarYear":1965,"lunarMonth":8,"lunarDay":15,"repeatType":"YEARLY","repeatInterval":0,
        "reminderConfigs":[{"id":11,"reminderDays":3,"reminderTime":"09:00","reminderOrder":1,"type":"sms","sendSms":1,"sendVoice":1},
                           {"id":12,"reminderDays":0,"reminderTime":"08:05","reminderOrder":2,"type":"wechat","sendWechat":1,"sendEmail":1}],
        "customDataList":[{"dataKey":"礼物","dataValue":"羊毛围巾","dataOrder":0},{"dataKey":"地点","dataValue":"老家","dataOrder":1}]})")));
    // The edit screen takes the Event itself, wrapped in a QVariant, rather than an id to load.
    env.navigator.open(QStringLiteral("EditEvent"), {{QStringLiteral("event"), QVariant::fromValue(lunar)}});
    shoot(QStringLiteral("edit-form-lunar"));
    scrollForm(560);
    shoot(QStringLiteral("edit-form-lunar-rules"));
    scrollForm(-1);
    shoot(QStringLiteral("edit-form-lunar-fields"));
    // Back to the top before the date dialog is opened.
    scrollForm(0);
    if (EventFormState *edit = form()) {
        edit->selectDate();
        shoot(QStringLiteral("date-picker-lunar"));
        QTest::keyClick(g_window, Qt::Key_Escape);
        settle(300);
        if (QObject *times = findNamed("TimePickerDialog")) {
            // 12 is the id of the second reminder config in the event above.
            QMetaObject::invokeMethod(times, "openFor", Q_ARG(QVariant, QVariant::fromValue(qint64(12))));
            shoot(QStringLiteral("time-picker"));
            QTest::keyClick(g_window, Qt::Key_Escape);
            settle(300);
        }
    }
    env.navigator.pop();
    settle(300);

    // The date dialog of a solar event with and without a year.
    env.navigator.open(QStringLiteral("AddEvent"));
    settle(300);
    if (EventFormState *add = form()) {
        add->selectDate();
        shoot(QStringLiteral("date-picker-with-year"));
        if (auto *picker = find<DatePickerState>())
            picker->chooseYearIndex(0);
        shoot(QStringLiteral("date-picker-without-year"));
        // Return confirms the dialog, so the form shows the date without a year.
        QTest::keyClick(g_window, Qt::Key_Return);
        shoot(QStringLiteral("add-form-date-without-year"));
    }
    env.navigator.pop();
    settle(300);

    // The other tabs, through the bottom bar.
    auto tapTab = [&](int index) {
        // Four tabs of equal width, tapped 30 px above the bottom edge: at 390 px, tab 2 is hit at
        // x 243, y 814.
        const QPoint at(int(g_window->width() * (index + 0.5) / 4), g_window->height() - 30);
        QTest::mouseClick(g_window, Qt::LeftButton, {}, at);
    };
    tapTab(1);
    shoot(QStringLiteral("home-tab-tutorials"));
    tapTab(2);
    shoot(QStringLiteral("calendar-month"));
    if (auto *calendar = find<CalendarScreenState>()) {
        // The 9th has no events in the calendar route; the 24th has event 4.
        calendar->onDaySelected(9);
        shoot(QStringLiteral("calendar-empty-day"));
        calendar->onDaySelected(24);
        shoot(QStringLiteral("calendar-other-day"));
        calendar->selectYear();
        shoot(QStringLiteral("calendar-year-sheet"));
        QTest::keyClick(g_window, Qt::Key_Escape);
        settle(300);
        calendar->selectMonth();
        shoot(QStringLiteral("calendar-month-sheet"));
        QTest::keyClick(g_window, Qt::Key_Escape);
        settle(300);
        calendar->goToToday();
    }
    // The profile tab of a member, then of a non-member whose membership ran out.
    me = Json{{"id", 12}, {"username", "林晓"}, {"phone", "13800138000"}, {"email", "linxiao@example.com"}, {"isVip", true},
              {"vipExpireTime", "2027-03-07T00:00:00"}, {"remainingSmsCount", 12}, {"remainingPhoneMinutes", 30}};
    tapTab(3);
    settle(600);
    shoot(QStringLiteral("profile-member"));
    auto scrollToEnd = [&] {
        QObject *flick = findInItems(g_window->contentItem(), [](QObject *o) {
            // An exact class-name match, so subclasses such as list views are not picked.
            return QString::fromLatin1(o->metaObject()->className()) == QLatin1String("QQuickFlickable");
        });
        if (flick)
            flick->setProperty("contentY", flick->property("contentHeight").toReal() - flick->property("height").toReal());
    };
    scrollToEnd();
    shoot(QStringLiteral("profile-menu-and-footer"));
    // isVip is true but vipExpireTime is before the test clock's date, and both balances are 0.
    me = Json{{"id", 12}, {"username", ""}, {"phone", "13800138000"}, {"isVip", true},
              {"vipExpireTime", "2026-10-01T00:00:00"}, {"remainingSmsCount", 0}, {"remainingPhoneMinutes", 0}};
    tapTab(3);
    settle(600);
    shoot(QStringLiteral("profile-non-member"));
    // The same user without a network: the answer kept an hour ago, under the banner.
    env.clock.advance(std::chrono::hours(1));
    meOffline = true;
    tapTab(3);
    settle(600);
    shoot(QStringLiteral("profile-offline"));
    // Back online for the dialogs: the tab is built afresh and loads again.
    meOffline = false;
    tapTab(0);
    tapTab(3);
    settle(600);
    auto closePopups = [&] {
        // The visitor always returns false, so every item is visited and each open popup is
        // closed.
        findInItems(g_window->contentItem(), [](QObject *o) {
            if (o->inherits("QQuickPopup") && o->property("opened").toBool())
                QMetaObject::invokeMethod(o, "close");
            return false;
        });
        settle(300);
    };
    auto dialogNamed = [&](const QString &heading) {
        // Found by its heading property, since these dialogs have no state class to look up.
        return findInItems(g_window->contentItem(), [&](QObject *o) { return o->property("heading").toString() == heading; });
    };
    if (auto *profile = find<ProfileScreenState>()) {
        profile->inviteFriends();
        shoot(QStringLiteral("profile-invitation-dialog"));
        closePopups();
        if (QObject *logout = dialogNamed(QStringLiteral("退出登录"))) {
            QMetaObject::invokeMethod(logout, "open");
            shoot(QStringLiteral("profile-logout-dialog"));
            closePopups();
        }
        termsMode = QStringLiteral("content");
        profile->openMenuItem(QStringLiteral("privacy"));
        settle(600);
        shoot(QStringLiteral("profile-privacy-dialog"));
        closePopups();
        // The privacy document comes from the same /api/index route, so the error mode applies to
        // it too.
        termsMode = QStringLiteral("error");
        profile->openMenuItem(QStringLiteral("privacy"));
        settle(600);
        shoot(QStringLiteral("profile-privacy-dialog-error"));
        closePopups();
        termsMode = QStringLiteral("content");
        settle(300);
        // The calendar export: the save dialog, then the outcome.
        profile->openMenuItem(QStringLiteral("exportCalendar"));
        settle(600);
        shoot(QStringLiteral("profile-export-save-dialog"));
        if (auto *exporting = find<CalendarExportState>()) {
            // The exported file is removed with the directory at the end of this block.
            QTemporaryDir exportDir;
            exporting->saveTo(exportDir.filePath(QStringLiteral("vantelo-events.ics")));
            settle(800);
            shoot(QStringLiteral("profile-export-done"));
        }
        closePopups();
    }

    // Profile editing: data mode with its deletion card, errors, the two deletion dialogs, password mode.
    me = Json{{"id", 12}, {"username", "林晓"}, {"phone", "13800138000"}, {"email", "linxiao@example.com"}};
    // Loads the new me into the signed-in user, so the edit screen starts from these values.
    awaitBlocking(env.auth->refreshUserInfo());
    env.navigator.open(QStringLiteral("EditProfile"), {{QStringLiteral("showProfileSection"), true},
                                                       {QStringLiteral("showPasswordSection"), false}});
    shoot(QStringLiteral("edit-profile"));
    if (auto *edit = find<EditProfileScreenState>()) {
        // A one-character name with spaces and an address with non-ASCII characters, for the
        // errors shot.
        edit->setUsername(QStringLiteral(" 林 "));
        edit->setEmail(QStringLiteral("林晓@例子.com"));
        edit->saveProfile();
        shoot(QStringLiteral("edit-profile-errors"));
        edit->setUsername(QStringLiteral("林晓晓"));
        edit->setEmail(QStringLiteral("lin@example.com"));
        // Queued for the next profile PUT only, so the save that follows succeeds.
        env.server.enqueue(QStringLiteral("PUT"), QStringLiteral("/api/auth/profile"),
                           ScriptedReply::json(200, Json{{"id", 12}, {"username", "林晓晓"}, {"email", "lin@example.com"}}));
        edit->saveProfile();
        settle(600);
        shoot(QStringLiteral("edit-profile-saved"));
        edit->confirmDeleteAccount();
        shoot(QStringLiteral("edit-profile-delete-first"));
        edit->answerFirstConfirmation(true);
        shoot(QStringLiteral("edit-profile-delete-word"));
        // Answers the word confirmation with false and no word, so the deletion ends without an
        // account request.
        edit->answerWordConfirmation(false, QString());
        settle(300);
    }
    env.navigator.pop();
    env.navigator.open(QStringLiteral("EditProfile"), {{QStringLiteral("showProfileSection"), false},
                                                       {QStringLiteral("showPasswordSection"), true}});
    shoot(QStringLiteral("edit-password"));
    if (auto *edit = find<EditProfileScreenState>()) {
        edit->setOldPassword(QStringLiteral("demo1234"));
        edit->setNewPassword(QStringLiteral("abcdefgh"));
        edit->setConfirmation(QStringLiteral("abcdefgh"));
        // Shows the new password in the shot instead of dots.
        edit->toggleNewPasswordHidden();
        edit->changePassword();
        shoot(QStringLiteral("edit-password-error"));
    }
    env.navigator.pop();
    settle(300);

    // The password error's snack-bar would lie over the next screens.
    settle(4500);

    // Purchase screens, opened from the profile tab as the user does.
    env.navigator.pushNamedAndRemoveAll(QStringLiteral("/"));
    settle(600);
    tapTab(3);
    settle(600);
    auto vipPage = [&](const QString &name) {
        PaymentScreens::instance().openVipSubscribe();
        settle(600);
        shoot(name);
        env.navigator.pop();
        settle(300);
    };
    vipPage(QStringLiteral("vip-non-member"));
    {
        // Signing in as a member with an expiry in 2027 gives the member form of the subscription
        // page.
        User member = makeUser(12, QStringLiteral("13800138000"));
        member.isVip = true;
        member.vipExpireTime = DateTime::local(2027, 6, 30, 23, 59, 59);
        env.signIn(member, QStringLiteral("tok"));
        vipPage(QStringLiteral("vip-member"));
        productMode = QStringLiteral("no-vip");
        // Fetches the list without VIP products before the page opens, so the page shows none to
        // buy.
        awaitBlocking(payments.loadProducts(true));
        vipPage(QStringLiteral("vip-no-products"));
        productMode = QStringLiteral("all");
        // Back to the plain user for the recharge screens.
        env.signIn(makeUser(12, QStringLiteral("13800138000")), QStringLiteral("tok"));
    }
    auto rechargeSheet = [&](bool voice) -> RechargeSheetState * {
        PaymentScreens::instance().openRechargeSheet(voice);
        settle(600);
        // Null if the sheet did not open; closeSheet and the checks below allow for that.
        return find<RechargeSheetState>();
    };
    auto closeSheet = [&](RechargeSheetState *sheet) {
        if (sheet)
            emit sheet->closeRequested();
        settle(400);
    };
    closeSheet(rechargeSheet(true));
    RechargeSheetState *sheet = rechargeSheet(false);
    shoot(QStringLiteral("recharge-sms"));
    if (sheet) {
        // true selects the voice tab; false returns to SMS before buying.
        sheet->selectTab(true);
        shoot(QStringLiteral("recharge-voice"));
        sheet->selectTab(false);
        settle(100);
        sheet->buy();
        shoot(QStringLiteral("qr-dialog-code")); // the test clock runs the countdown a hundred times faster
        if (auto *dialog = find<AlipayQrDialogState>()) {
            waitFor([&] { return dialog->timedOut(); }, 30000);
            shoot(QStringLiteral("qr-dialog-timed-out"));
            // The state the next query reads, so queryAgain ends on the error shot.
            orderState = QStringLiteral("TRADE_CLOSED");
            dialog->queryAgain();
            waitFor([&] { return !dialog->polling(); });
            shoot(QStringLiteral("qr-dialog-error"));
            dialog->close();
            settle(400);
        }
    }
    closeSheet(sheet);
    // The success result of an SMS purchase, then the failure result of a VIP one with an order
    // number.
    PaymentScreens::showResult(PaymentResultData{true, QStringLiteral("充值成功"), QStringLiteral("短信 200 条"), QStringLiteral("29.90"),
                                                 std::nullopt, QStringLiteral("SMS")});
    shoot(QStringLiteral("payment-result-success"));
    env.navigator.pop();
    PaymentScreens::showResult(PaymentResultData{false, QStringLiteral("已取消支付"), QStringLiteral("年度会员"), QStringLiteral("68"),
                                                 QStringLiteral("VT202612160930002"), QStringLiteral("VIP")});
    shoot(QStringLiteral("payment-result-failure"));
    env.navigator.pop();
    settle(300);
    {
        // The value is held until answer(false) so the cashier prompt stays open for the shot.
        auto asking = SimulatedCashier::instance().ask(QStringLiteral("VT202612160930003"), QStringLiteral("68"));
        shoot(QStringLiteral("simulated-cashier"));
        SimulatedCashier::instance().answer(false);
        settle(300);
    }
    // Each helper gets this file's shoot, so its shots settle the same way and can join the strip.
    shootArticleScreens(env.navigator, g_window, [](const QString &name) { shoot(name); });
    shootReminderScreens(env, g_window, [](const QString &name) { shoot(name); });
    shootContactsScreens(env.navigator, g_window, [](const QString &name) { shoot(name); });

    // The loading animation on its own page.
    QQmlComponent page(&engine);
    // The QML is built from an inline string under a qrc URL in the Vantelo tree, and it uses the
    // module's loading animation.
    page.setData(R"(import QtQuick
import Vantelo
Rectangle {
    color: "#F5F5F5"
    Column {
        anchors.centerIn: parent
        spacing: 60
        CustomLoadingAnimation { message: "正在加载..."; size: 60; anchors.horizontalCenter: parent.horizontalCenter }
        CustomLoadingAnimation { message: "加载更多..."; size: 40; anchors.horizontalCenter: parent.horizontalCenter }
    }
})", QUrl(QStringLiteral("qrc:/Vantelo/tools/LoadingPage.qml")));
    // The page is owned here and is deleted when main returns.
    std::unique_ptr<QObject> item(page.create());
    if (auto *quick = qobject_cast<QQuickItem *>(item.get())) {
        quick->setParentItem(g_window->contentItem());
        quick->setSize(g_window->contentItem()->size());
        // Drawn above every item already in the window.
        quick->setZ(10000);
        shoot(QStringLiteral("loading-animation"));
    }
    if (!stripPath.isEmpty()) {
        // Only these seven shots go into the strip; any name missing from the run is left out.
        saveStrip(stripPath, {QStringLiteral("login"), QStringLiteral("home-list"), QStringLiteral("add-form-filled"),
                              QStringLiteral("detail-solar"), QStringLiteral("calendar-month"), QStringLiteral("profile-member"),
                              QStringLiteral("vip-non-member")});
    }
    return 0;
}
