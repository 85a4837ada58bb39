/*
 * Smoke-tests the app's QML screens end to end by driving them through their C++ state objects and
 * the navigator, and failing on any QML warning they log. Each test builds a FullApp, which holds
 * an engine, a window and a TestEnv with the navigator and a scripted fake server. It then waits,
 * through waitFor, on server call counts or state properties before taking the next step. A
 * process-wide message handler installed in initTestCase appends warnings and errors to the shared
 * g_problems list. Most tests clear that list first and assert it is empty last. Slots run in
 * declaration order, so the list's contents depend on which tests ran earlier.
 */
#include "FullApp.h"
#include "ReminderFakes.h"
#include "TestSupport.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngineExtensionPlugin>
#include <QQmlExpression>

#include "Event.h"
#include "EventFormState.h"
#include "CalendarExportState.h"
#include "ContactsImportScreenState.h"
#include <QFile>
#include "CalendarScreenState.h"
#include "EditProfileScreenState.h"
#include "EventDetailScreenState.h"
#include "AlipayQrDialogState.h"
#include "AlipayService.h"
#include "DevPaymentBridge.h"
#include "HomeScreenState.h"
#include "PaymentResultPageState.h"
#include "PaymentScreens.h"
#include "RechargeSheetState.h"
#include "VipSubscribePageState.h"
#include "ListScreenState.h"
#include "LoginScreenState.h"
#include "ProfileScreenState.h"
#include "RegisterScreenState.h"
#include "SnackBarCenter.h"
#include "Startup.h"
#include <QFontInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <functional>

// Registers the statically linked QML module's plugin in this executable, so its imports and qrc
// files resolve without a plugin search.
Q_IMPORT_QML_PLUGIN(VanteloPlugin)

namespace {
// Filled by strictHandler for the whole run; tests print it joined by newlines as the failure
// text.
QStringList g_problems;
// The handler active before initTestCase; strictHandler forwards to it, and cleanupTestCase puts
// it back.
QtMessageHandler g_previous = nullptr;

// Qt's own view bookkeeping, not a fault of a screen: a list whose rows change
// while it still builds a row in the background (the calendar's cards below the
// month, a day picked meanwhile) cancels that row against the new row count and
// says so (Qt 6.4). The row is dropped all the same; seen only on a loaded machine.
bool isQtViewNoise(const QString &message)
{
    // Matched by prefix only, so the rest of the message may vary.
    return message.startsWith(QLatin1String("DelegateModel::cancel: index out range"));
}

// Warnings, criticals and fatals other than the view noise are recorded. Every message except
// debug is passed on, including info and the filtered noise, so the log still shows them.
void strictHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && !isQtViewNoise(message))
        g_problems << message;
    if (type != QtDebugMsg && g_previous)
        g_previous(type, context, message);
}

// True when some object of type T can be reached from item through findObject.
template<typename T>
bool hasObject(QQuickItem *item) { return findObject<T>(item) != nullptr; }

} // namespace

// Loads every screen in its main states and fails on any QML warning or error.
class QmlSmokeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Set before any engine imports QtQuick.Controls, because the style can only be chosen
        // before the first Controls import.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        // Installed once here, so every later slot's QML messages pass through strictHandler; the
        // returned old handler is kept for forwarding and restoring.
        g_previous = qInstallMessageHandler(strictHandler);
    }
    // Restores the handler saved in initTestCase.
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }

    // Plain texts took the platform's default font (Latin from another
    // family, Chinese in Japanese forms) while controls asked for the theme's.
    void plainTextsAndControlsShareTheThemeFont()
    {
        // useThemeFont changes the font for the whole process, so the old font is saved and put
        // back before the family comparisons.
        const QFont before = QGuiApplication::font();
        Startup::useThemeFont();
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // The same mixed CJK-and-digit text appears in a plain Text and in a Controls Label.
        // Inline QML with only module imports loads with an empty URL.
        component.setData("import QtQuick\nimport QtQuick.Controls\n"
                          "Column { Text { text: \"妈妈的生日 1965\" } Label { text: \"妈妈的生日 1965\" } }",
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        // A Column's child items come in declaration order: index 0 is the Text and index 1 is the
        // Label.
        const auto children = qobject_cast<QQuickItem *>(root.get())->childItems();
        QCOMPARE(children.size(), 2);
        // QFontInfo reports the family actually matched, not the one requested, so different
        // fallbacks in the two items show up here.
        const QString text = QFontInfo(children.at(0)->property("font").value<QFont>()).family();
        const QString label = QFontInfo(children.at(1)->property("font").value<QFont>()).family();
        QGuiApplication::setFont(before);
        QCOMPARE(text, label);
        // Beyond matching each other, both must resolve to one of the two accepted families, so a
        // shared fallback to some default family still fails.
        QVERIFY2(text == QLatin1String("PingFang SC") || text == QLatin1String("Noto Sans CJK SC"), qPrintable(text));
    }

    // The start compiles these files ahead; a screen moved or a first tab
    // changed would leave it compiling a file the first frame never shows.
    void firstScreenFilesAreTheFilesTheFirstFrameShows()
    {
        // A state object's QML context base URL is the file its component came from, so this maps
        // a screen to its QML file. A null state from a timed-out wait gives an empty URL, which
        // never matches.
        const auto fileOf = [](QObject *state) { return state ? qmlContext(state)->baseUrl() : QUrl(); };
        {
            FullApp app(QStringLiteral("/"), FullApp::Session::SignedIn);
            QVERIFY(app.window);
            // Signed in, the first frame shows the home screen and then the list tab, so
            // firstScreenFiles(true) must give exactly those two files in that order.
            const QList<QUrl> expected = Startup::firstScreenFiles(true);
            QCOMPARE(expected.size(), 2);
            QCOMPARE(fileOf(app.wait<HomeScreenState>()), expected.at(0));
            QCOMPARE(fileOf(app.wait<ListScreenState>()), expected.at(1));
        }
        {
            FullApp app(QStringLiteral("/login"), FullApp::Session::SignedOut);
            QVERIFY(app.window);
            // Signed out, the only file expected is the one the login screen was loaded from.
            QCOMPARE(Startup::firstScreenFiles(false), QList<QUrl>{fileOf(app.wait<LoginScreenState>())});
        }
    }

    // Every text of the first screens finds its font engine made while the
    // screens compiled: a style left out of the warm-up costs the first frame
    // its engine.
    void firstScreensTextsHaveWarmedFonts()
    {
        // Text styles are pairs of pixel size and weight; the icon font is listed by pixel size
        // alone.
        const QList<Startup::TextStyle> styles = Startup::warmedTextStyles();
        const QList<int> iconSizes = Startup::warmedIconSizes();
        const auto coldTexts = [&](QQuickItem *root) {
            QStringList cold;
            // std::function lets the lambda call itself for each child, which a plain auto lambda
            // cannot do by name.
            const std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
                // These are the C++ classes behind Text, TextInput and TextEdit; inherits also
                // matches subclasses such as Label or TextField.
                const bool isText = item->inherits("QQuickText") || item->inherits("QQuickTextInput")
                                    || item->inherits("QQuickTextEdit");
                const QString text = item->property("text").toString();
                // Empty texts draw no glyphs, so they are skipped.
                if (isText && !text.isEmpty()) {
                    const QFont font = item->property("font").value<QFont>();
                    // A font sized in points has pixelSize -1, so the size then comes from
                    // QFontInfo's resolved pixel size. A font set to 16 px is checked as 16
                    // directly.
                    const int pixelSize = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
                    // Icon-font texts are checked by size only. Every other text must match an
                    // exact size-and-weight pair, so a 14 px text at weight 500 counts as cold
                    // unless that pair is listed.
                    const bool warmed = font.family() == QStringLiteral("Material Icons")
                                            ? iconSizes.contains(pixelSize)
                                            : styles.contains(Startup::TextStyle{pixelSize, font.weight()});
                    if (!warmed)
                        cold << QStringLiteral("\"%1\" %2 px, weight %3").arg(text).arg(pixelSize).arg(font.weight());
                }
                // The walk is depth first over all children and never tests visibility, so hidden
                // subtrees are checked too.
                for (QQuickItem *child : item->childItems())
                    visit(child);
            };
            visit(root);
            return cold;
        };
        {
            FullApp app(QStringLiteral("/"), FullApp::Session::SignedIn);
            QVERIFY(app.window);
            // The tree is walked only after the list has loaded, so texts built from its data are
            // covered as well.
            QVERIFY(app.loadedList());
            const QStringList cold = coldTexts(app.root());
            QVERIFY2(cold.isEmpty(), qPrintable(cold.join(QStringLiteral("; "))));
        }
        {
            FullApp app(QStringLiteral("/login"), FullApp::Session::SignedOut);
            QVERIFY(app.window);
            QVERIFY(app.wait<LoginScreenState>());
            const QStringList cold = coldTexts(app.root());
            QVERIFY2(cold.isEmpty(), qPrintable(cold.join(QStringLiteral("; "))));
        }
    }

    void everyScreenLoadsCleanly()
    {
        // The test waits for the first active-events page request before touching any screen, and
        // the pause lets its reply render.
        FullApp app;
        TestEnv &env = app.env;
        QQmlApplicationEngine &engine = app.engine;
        QQuickWindow *window = app.window;
        QVERIFY(window);
        QVERIFY(waitFor([&] { return env.server.countTo(QStringLiteral("/api/event/getActive/page")) >= 1; }));
        QTest::qWait(100);

        // QML must use the app's own shared objects, not instances of its own.
        auto singleton = [&](const char *name) {
            // Evaluated in the window's context, the name resolves the way QML code in that window
            // would resolve it.
            QQmlExpression expr(qmlContext(window), window, QString::fromLatin1(name));
            return expr.evaluate().value<QObject *>();
        };
        // Compares pointers, so each name must resolve to the app's own instance and not to an
        // equal copy.
        QCOMPARE(singleton("Navigator"), static_cast<QObject *>(&env.navigator));
        QCOMPARE(singleton("SnackBarCenter"), static_cast<QObject *>(&SnackBarCenter::instance()));
        QCOMPARE(singleton("AuthService"), static_cast<QObject *>(env.auth.get()));
        // Finding the register state in the tree shows the screen was actually built before it is
        // popped.
        env.navigator.open(QStringLiteral("/register"));
        QVERIFY(waitFor([&] { return hasObject<RegisterScreenState>(window->contentItem()); }));
        env.navigator.pop();
        QTest::qWait(50);

        // The event forms, the edit form with a loaded event, and the date dialog.
        env.navigator.open(QStringLiteral("EditEvent"),
                           {{QStringLiteral("event"), QVariant::fromValue(Event::fromJson(parseJson(QStringLiteral(
                               R"({"id":3,"title":"t","lunarMonth":2,"lunarDay":30,"reminderConfigs":[{"id":1,"sendVoice":1}],)"
                               R"("customDataList":[{"dataKey":"k","dataValue":"v"}]})"))))}});
        // form is set inside the predicate, so it is ready to use once the wait succeeds.
        EventFormState *form = nullptr;
        QVERIFY(waitFor([&] { return (form = findObject<EventFormState>(window->contentItem())) != nullptr; }));
        // The loaded event has lunar month 2 and day 30, and the form shows them as month-and-day
        // text even though no such solar date exists.
        QCOMPARE(form->dateText(), QStringLiteral("2月30日"));
        // Each call adds to or changes the form: another reminder row, another custom field, the
        // custom repeat option and the date dialog. Their delegates load, and any warning they log
        // is caught.
        form->addReminderConfig();
        form->addCustomField();
        form->chooseRepeat(QStringLiteral("CUSTOM"));
        form->selectDate();
        // QML-defined types get generated class names that start with the type name and carry a
        // suffix, so the dialog is matched by prefix.
        QObject *dateDialog = findInItems(window->contentItem(), [](QObject *o) {
            return QString::fromLatin1(o->metaObject()->className()).startsWith(QLatin1String("DatePickerDialog"));
        });
        QVERIFY(dateDialog);
        // Esc is sent only after the dialog reports opened, so the key reaches the popup rather
        // than the page.
        QVERIFY(waitFor([&] { return dateDialog->property("opened").toBool(); }));
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(waitFor([&] { return !dateDialog->property("visible").toBool(); }));
        QTest::qWait(50);
        QCOMPARE(env.navigator.depth(), 2); // Esc closed the dialog, not the form
        // Pops the edit form, bringing the stack back to the home screen alone.
        env.navigator.pop();
        QTest::qWait(50);

        // Each route is opened and popped with short pauses so the screen builds and tears down.
        // Only logged warnings are checked here.
        for (const QString &route : {QStringLiteral("/register"), QStringLiteral("ForgotPassword"), QStringLiteral("AddEvent"), QStringLiteral("EditEvent"),
                                     QStringLiteral("NewsList"), QStringLiteral("/users")}) {
            env.navigator.open(route);
            QTest::qWait(50);
            env.navigator.pop();
            QTest::qWait(50);
        }
        // The calendar tab with marks and a day of events, its sheets and a card opening the detail.
        findObject<HomeScreenState>(window->contentItem())->onItemTapped(2);
        // Tab index 2 shows the calendar, which must fetch its events exactly once on the way.
        QVERIFY(waitFor([&] { return env.server.countTo(QStringLiteral("/api/event/calendar/events")) == 1; }));
        auto *calendar = findObject<CalendarScreenState>(window->contentItem());
        QVERIFY(calendar);
        // The day list must reach two rows before the pickers are opened.
        QVERIFY(waitFor([&] { return calendar->dayEvents()->rowCount() == 2; }));
        QTest::qWait(50);
        // The year and month pickers each get 400 ms to open before Esc closes them.
        calendar->selectYear();
        QTest::qWait(400);
        QTest::keyClick(window, Qt::Key_Escape);
        calendar->selectMonth();
        QTest::qWait(400);
        QTest::keyClick(window, Qt::Key_Escape);
        // After moving a month forward, paging back by one and jumping to today, the day list must
        // again reach two rows.
        calendar->nextMonth();
        calendar->onPageChanged(-1);
        calendar->goToToday();
        QVERIFY(waitFor([&] { return calendar->dayEvents()->rowCount() == 2; }));
        // Opening the first card must push EventDetail on top of the stack.
        calendar->openEvent(0);
        QTest::qWait(100);
        QCOMPARE(env.navigator.routes().constLast(), QStringLiteral("EventDetail"));
        env.navigator.pop();
        QTest::qWait(100);

        // Clearing the stack to login and then replacing it with the root route rebuilds both
        // screens from an empty stack.
        env.navigator.pushNamedAndRemoveAll(QStringLiteral("/login"));
        QTest::qWait(100);
        env.navigator.replace(QStringLiteral("/"));
        QTest::qWait(100);

        // The shared components on their own.
        QQmlComponent animation(&engine, QUrl(QStringLiteral("qrc:/Vantelo/widgets/CustomLoadingAnimation.qml")));
        // Shared widgets are created straight from their qrc files with initial properties,
        // outside any page. On failure the component's error string is printed.
        std::unique_ptr<QObject> spinner(animation.createWithInitialProperties(
            {{QStringLiteral("message"), QStringLiteral("正在加载...")}, {QStringLiteral("size"), 60}}));
        QVERIFY2(spinner, qPrintable(animation.errorString()));
        QQmlComponent dialog(&engine, QUrl(QStringLiteral("qrc:/Vantelo/widgets/TermsDialog.qml")));
        // The dialog gets the window's content item as parent, so it can show inside the window.
        std::unique_ptr<QObject> terms(dialog.createWithInitialProperties({{QStringLiteral("parent"), QVariant::fromValue(window->contentItem())}}));
        QVERIFY2(terms, qPrintable(dialog.errorString()));
        // Opening a document fetches it from the index endpoint, and exactly one request is
        // expected.
        QMetaObject::invokeMethod(terms.get(), "openDocument", Q_ARG(QString, QStringLiteral("用户协议")));
        QVERIFY(waitFor([&] { return env.server.countTo(QStringLiteral("/api/index")) == 1; }));
        QTest::qWait(100);

        // This list is not cleared at the start of this slot, so messages logged since the handler
        // was installed, including those from the earlier slots, fail here.
        QVERIFY2(g_problems.isEmpty(), qPrintable(g_problems.join(QLatin1Char('\n'))));
    }

    // The profile tab, its dialogs and the pages it opens.
    void profileScreensLoadCleanly()
    {
        // Cleared so messages from earlier slots do not count against this one.
        g_problems.clear();
        FullApp app;
        TestEnv &env = app.env;
        QQuickWindow *window = app.window;
        QVERIFY(window);
        HomeScreenState *home = nullptr;
        QVERIFY(waitFor([&] { return (home = findObject<HomeScreenState>(window->contentItem())) != nullptr; }));
        // Tab index 3 is the profile. vipUser must become true before the menu is driven.
        home->onItemTapped(3);
        ProfileScreenState *profile = nullptr;
        QVERIFY(waitFor([&] { return (profile = findObject<ProfileScreenState>(window->contentItem())) != nullptr; }));
        QVERIFY(waitFor([&] { return profile->vipUser(); }));
        profile->inviteFriends();
        profile->openMenuItem(QStringLiteral("privacy"));
        // The privacy item loads its document through the index endpoint, so one call there shows
        // it opened.
        QVERIFY(waitFor([&] { return env.server.countTo(QStringLiteral("/api/index")) == 1; }));
        QTest::qWait(100);

        // Each key opens a page that is then popped. editProfile also saves, then steps through
        // account deletion, answering the first question yes and the typed-word step no with an
        // empty word.
        for (const QString &key : {QStringLiteral("smsRecords"), QStringLiteral("rechargeRecords"), QStringLiteral("about"),
                                   QStringLiteral("feedback"), QStringLiteral("changePassword"), QStringLiteral("editProfile")}) {
            profile->openMenuItem(key);
            QTest::qWait(50);
            if (key == QLatin1String("editProfile")) {
                // The password editor popped just before may still be on its way out.
                QPointer<EditProfileScreenState> edit;
                // Matched by predicate rather than by type because another object of this state
                // class may still be in the tree; only the one showing the profile section counts.
                // QPointer clears itself if that object is destroyed.
                QVERIFY(waitFor([&] {
                    edit = static_cast<EditProfileScreenState *>(findInItems(window->contentItem(), [](QObject *o) {
                        auto *state = qobject_cast<EditProfileScreenState *>(o);
                        return state && state->showProfileSection();
                    }));
                    return edit != nullptr;
                }));
                edit->saveProfile();
                edit->confirmDeleteAccount();
                QTest::qWait(50);
                edit->answerFirstConfirmation(true);
                QTest::qWait(50);
                edit->answerWordConfirmation(false, QString());
                QTest::qWait(50);
            }
            env.navigator.pop();
            QTest::qWait(50);
        }
        profile->openVipSubscribe();
        // The membership page must appear before it is popped.
        QVERIFY(waitFor([&] { return findObject<VipSubscribePageState>(window->contentItem()) != nullptr; }));
        QTest::qWait(50);
        env.navigator.pop();
        // The sheet opened for voice must start on its voice tab. Emitting closeRequested closes
        // it, and the wait checks that its state leaves the tree.
        profile->openRecharge(QStringLiteral("voice"));
        RechargeSheetState *sheet = nullptr;
        QVERIFY(waitFor([&] { return (sheet = findObject<RechargeSheetState>(window->contentItem())) != nullptr; }));
        QVERIFY(sheet->voiceTab());
        emit sheet->closeRequested();
        QVERIFY(waitFor([&] { return findObject<RechargeSheetState>(window->contentItem()) == nullptr; }));
        // The calendar export: the save dialog, the progress, the outcome.
        profile->openMenuItem(QStringLiteral("exportCalendar"));
        CalendarExportState *exporting = nullptr;
        QVERIFY(waitFor([&] { return (exporting = findObject<CalendarExportState>(window->contentItem())) != nullptr; }));
        // The export asks for a save location by signal, and the spy waits up to five seconds for
        // it.
        QSignalSpy saveDialogAsked(exporting, &CalendarExportState::saveLocationRequested);
        QVERIFY(saveDialogAsked.wait(5000));
        QTest::qWait(100);
        // The temporary directory, and the exported file in it, is removed when the slot ends.
        QTemporaryDir exportDir;
        exporting->saveTo(exportDir.filePath(QStringLiteral("vantelo-events.ics")));
        QVERIFY(waitFor([&] { return exporting->phase() == CalendarExportState::Done; }));
        QTest::qWait(50);
        exporting->close();
        // The count is read first, so reopening /profile must cause exactly one more profile
        // request, whatever the count already was.
        const int meCalls = env.server.countTo(QStringLiteral("/api/auth/me"));
        env.navigator.open(QStringLiteral("/profile"));
        QVERIFY(waitFor([&] { return env.server.countTo(QStringLiteral("/api/auth/me")) == meCalls + 1; }));
        QTest::qWait(200);
        QVERIFY2(g_problems.isEmpty(), qPrintable(g_problems.join(QLatin1Char('\n'))));
    }

    // The contacts import from the profile menu: its first step, a file read, the import and its outcome.
    void contactsImportLoadsCleanly()
    {
        g_problems.clear();
        FullApp app;
        TestEnv &env = app.env;
        // Created events get ids from 500 upward, one per request.
        qint64 nextId = 500;
        // Each created event is echoed back with a new id, except one title, which gets a 400 with
        // a message. The import therefore ends with a mix of successes and one failure.
        env.server.on(QStringLiteral("POST"), QStringLiteral("/api/event/create"), [&](const RecordedRequest &r) {
            Json body = parseJson(QString::fromUtf8(r.body));
            body["id"] = nextId++;
            return ScriptedReply::json(body["title"] == "王芳的生日" ? 400 : 200, body["title"] == "王芳的生日" ? Json{{"message", "日期无效"}} : body);
        });
        QVERIFY(app.window);
        // Tab 3 opens the profile, whose menu starts the contacts import.
        app.home()->onItemTapped(3);
        ProfileScreenState *profile = app.wait<ProfileScreenState>();
        QVERIFY(profile);
        profile->openMenuItem(QStringLiteral("importContacts"));
        ContactsImportScreenState *state = app.wait<ContactsImportScreenState>();
        QVERIFY(state);
        QTest::qWait(50);
        // The file sheet opens on the button, Esc closes it.
        state->chooseSource();
        // The popup is looked up by name. The file sheet must appear, then vanish on Esc while
        // ContactsImport stays the top route.
        QVERIFY(waitFor([&] { return app.popupShowing(QStringLiteral("FileSheet")) != nullptr; }));
        QTest::keyClick(app.window, Qt::Key_Escape);
        QVERIFY(waitFor([&] { return app.popupShowing(QStringLiteral("FileSheet")) == nullptr; }));
        QCOMPARE(env.navigator.routes().constLast(), QStringLiteral("ContactsImport"));
        // The kScreenContacts fixture is written to a temporary vCard file for openFile to read.
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("contacts.vcf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kScreenContacts);
        file.close();

        state->openFile(file.fileName());
        // The phases are awaited in order: Previewing after the file read, then Finished after the
        // import's requests.
        QVERIFY(waitFor([&] { return state->phase() == ContactsImportScreenState::Previewing; }));
        QTest::qWait(50);
        state->startImport();
        QVERIFY(waitFor([&] { return state->phase() == ContactsImportScreenState::Finished; }));
        QTest::qWait(50);
        state->goBack();
        QTest::qWait(100);
        QVERIFY2(g_problems.isEmpty(), qPrintable(g_problems.join(QLatin1Char('\n'))));
    }

    // Signed out, the app opens on the login screen; signing in there shows the home screen.
    void signsInFromTheLoginScreen()
    {
        g_problems.clear();
        FullApp app(QStringLiteral("/login"));
        TestEnv &env = app.env;
        // enqueue supplies this reply once, to the next login POST; its token is made for user id
        // 12.
        env.server.enqueue(QStringLiteral("POST"), QStringLiteral("/api/auth/login"),
                           ScriptedReply::json(200, Json{{"token", ss(makeToken(Json{{"userId", 12}}))}}));
        QQuickWindow *window = app.window;
        QVERIFY(window);
        LoginScreenState *login = nullptr;
        QVERIFY(waitFor([&] { return (login = findObject<LoginScreenState>(window->contentItem())) != nullptr; }));
        login->setMobile(QStringLiteral("13800138000"));
        login->setPassword(QStringLiteral("password123"));
        login->setAgreementAccepted(true);
        login->login();
        QVERIFY(waitFor([&] { return hasObject<HomeScreenState>(window->contentItem()); }));
        // After sign-in the stack holds only the root route, so going back cannot return to login.
        QCOMPARE(env.navigator.routes(), QStringList({QStringLiteral("/")}));
        QVERIFY(env.auth->isSignedIn());
        // The home screen must load the active-events page exactly once after sign-in.
        QVERIFY(waitFor([&] { return env.server.countTo(QStringLiteral("/api/event/getActive/page")) == 1; }));
        QTest::qWait(100);
        QVERIFY2(g_problems.isEmpty(), qPrintable(g_problems.join(QLatin1Char('\n'))));
    }

    // The event detail with all its parts, the history's states, and a copy.
    void eventDetailLoadsCleanly()
    {
        g_problems.clear();
        // Signed in, but started at /login; the detail is opened directly through its static open.
        FullApp app(QStringLiteral("/login"), FullApp::Session::SignedIn);
        TestEnv &env = app.env;
        // This is what the detail fetch returns: a lunar date, repeat, a reminder config and
        // custom data, so every section of the page has content.
        const Json full = Json::parse(R"({"id":7,"title":"妈妈的生日","lunarYear":1965,"lunarMonth":8,"lunarDay":15,
            "repeatType":"YEARLY","description":"订蛋糕","daysDisplayText":"还有 12 天","nextReminderDate":"2026-03-12T09:00:00",
            "createdAt":"2025-01-05T08:03:09","updatedAt":"2025-02-01T20:00:00",
            "reminderConfigs":[{"reminderOrder":1,"reminderDays":1,"reminderTime":"09:00","sendSms":1}],
            "customDataList":[{"dataKey":"礼物","dataValue":"围巾"}]})");
        env.server.on(QStringLiteral("GET"), QStringLiteral("/api/event/get/7"),
                      [&](const RecordedRequest &) { return ScriptedReply::json(200, full); });
        // loads counts calls to the records endpoint. The first call gets two records, one
        // complete and one with only id and status. The second gets a 500, and every later call
        // gets an empty list.
        int loads = 0;
        env.server.on(QStringLiteral("GET"), QStringLiteral("/api/event/7/reminder-records"), [&](const RecordedRequest &) {
            switch (loads++) {
            case 0:
                return ScriptedReply::json(200, Json::array({Json{{"id", 1}, {"reminderDate", "2026-03-09T09:00:00"}, {"reminderType", "SMS"},
                                                                  {"reminderTypeText", "短信"}, {"status", "SENT"}, {"reminderOrder", 1}},
                                                             Json{{"id", 2}, {"status", "SUBMITTED"}}}));
            case 1: return ScriptedReply::json(500, Json{{"message", "x"}});
            default: return ScriptedReply::json(200, Json::array());
            }
        });

        QQuickWindow *window = app.window;
        QVERIFY(window);

        // Opened with only an id and title; the wait needs a custom data list too, which only the
        // full fetch supplies.
        EventDetailScreenState::open(Event::fromJson(Json{{"id", 7}, {"title", "妈妈的生日"}}));
        EventDetailScreenState *detail = nullptr;
        QVERIFY(waitFor([&] { return (detail = findObject<EventDetailScreenState>(window->contentItem())) != nullptr; }));
        QVERIFY(waitFor([&] { return detail->recordsStatus() == EventDetailScreenState::RecordsLoaded && detail->event().customDataList; }));
        QTest::qWait(50);
        // Each reload takes the next scripted reply: the 500 gives RecordsFailed and the empty
        // array gives RecordsEmpty.
        detail->loadRecords();
        QVERIFY(waitFor([&] { return detail->recordsStatus() == EventDetailScreenState::RecordsFailed; }));
        detail->loadRecords();
        QVERIFY(waitFor([&] { return detail->recordsStatus() == EventDetailScreenState::RecordsEmpty; }));
        detail->copyToClipboard(QStringLiteral("妈妈的生日"));
        QTest::qWait(50);
        env.navigator.pop();
        QTest::qWait(50);
        QVERIFY2(g_problems.isEmpty(), qPrintable(g_problems.join(QLatin1Char('\n'))));
    }

    // The purchase screens in their main states: membership page, recharge
    // sheet, QR dialog (code, closed order), result page and the cashier.
    void paymentScreensLoadCleanly()
    {
        g_problems.clear();
        FullApp app;
        TestEnv &env = app.env;
        // Two products, one VIP and one SMS, give both purchase screens something to show; the
        // order status always answers closed and unpaid.
        env.server.on(QStringLiteral("GET"), QStringLiteral("/api/alipay/products"), [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json::array({Json{{"productId", "V1"}, {"type", "VIP"}, {"vipDays", 3650}, {"price", "688"}},
                                                         Json{{"productId", "S1"}, {"type", "SMS"}, {"amount", 50}, {"price", "9.90"}}}));
        });
        env.server.on(QStringLiteral("GET"), QStringLiteral("/api/alipay/order/status"), [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"paid", false}, {"status", "TRADE_CLOSED"}});
        });
        QQuickWindow *window = app.window;
        QVERIFY(window);
        QQuickItem *root = window->contentItem();

        PaymentScreens::instance().openVipSubscribe();
        VipSubscribePageState *vip = nullptr;
        // The wait needs the page to exist and to have finished loading before canPay is checked.
        QVERIFY(waitFor([&] { return (vip = findObject<VipSubscribePageState>(root)) && !vip->loading(); }));
        QVERIFY(vip->canPay());
        QTest::qWait(100);
        env.navigator.pop();
        QTest::qWait(100);

        PaymentScreens::instance().openRechargeSheet(false);
        RechargeSheetState *sheet = nullptr;
        // The sheet must be able to buy before buy() is called; the QR dialog it leads to is
        // expected to reach its Error view, with the status endpoint answering a closed order.
        QVERIFY(waitFor([&] { return (sheet = findObject<RechargeSheetState>(root)) && sheet->canBuy(); }));
        sheet->buy();
        AlipayQrDialogState *dialog = nullptr;
        QVERIFY(waitFor([&] { return (dialog = findObject<AlipayQrDialogState>(root)) && dialog->view() == AlipayQrDialogState::View::Error; }));
        // Esc closes the dialog (no poller runs after a closed order), then the sheet.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Escape);
        // Closing the dialog must also clear the sheet's paying flag; only then does the second
        // Esc reach and close the sheet.
        QVERIFY(waitFor([&] { return !sheet->paying() && findObject<AlipayQrDialogState>(root) == nullptr; }));
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(waitFor([&] { return findObject<RechargeSheetState>(root) == nullptr; }));

        // A successful result of type SMS must label itself with the SMS recharge text checked
        // below.
        PaymentScreens::showResult(PaymentResultData{true, QStringLiteral("充值成功"), QStringLiteral("短信 50 条"), QStringLiteral("9.90"),
                                                     QStringLiteral("Q1"), QStringLiteral("SMS")});
        QVERIFY(waitFor([&] { return findObject<PaymentResultPageState>(root) != nullptr; }));
        QCOMPARE(findObject<PaymentResultPageState>(root)->typeLabel(), QStringLiteral("短信充值"));

        bool answered = false;
        // The coroutine sets answered once the cashier question resolves; its task is kept in
        // asking so it stays alive while suspended.
        auto cashier = [&]() -> QCoro::Task<> {
            co_await SimulatedCashier::instance().ask(QStringLiteral("A1"), QStringLiteral("68"));
            answered = true;
        };
        auto asking = cashier();
        QTest::qWait(100);
        QTest::keyClick(window, Qt::Key_Escape); // cancels, as leaving Alipay would
        QVERIFY(waitFor([&] { return answered; }));
        QTest::qWait(100);
        QVERIFY2(g_problems.isEmpty(), qPrintable(g_problems.join(QLatin1Char('\n'))));
    }

    // "本机提醒" switched on, with its next reminders and both notes, and off again.
    void deviceRemindersLoadCleanly()
    {
        g_problems.clear();
        FullApp app;
        QVERIFY(app.window);
        // The active-events page answers with reminderEventsPage, which the device reminders are
        // built from.
        app.env.server.on(QStringLiteral("GET"), QStringLiteral("/api/event/getActive/page"),
                          [](const RecordedRequest &) { return ScriptedReply::json(200, reminderEventsPage()); });
        // Reminders are kept in the test env's directory, and enabling them is awaited before the
        // screen opens.
        TestReminders reminders(app.env.dir.path());
        QVERIFY(awaitBlocking(reminders.reminders->setEnabled(true)));
        // With answering off, the fake notifications leave the sync started next still running
        // while the screen opens.
        reminders.notifications->answering = false;
        reminders.reminders->syncNow(); // under way while the screen opens
        // open takes the route, its properties and the page title it waits for.
        QVERIFY(app.open(QStringLiteral("DeviceReminders"), {}, QStringLiteral("本机提醒")));
        // A row with this accessible name shows the reminders are listed. Unchecking the switch
        // must disable reminders and remove that row.
        QVERIFY(waitFor([&] { return app.byAccessibleName(QStringLiteral("交房租")) != nullptr; }));
        QQuickItem *toggle = app.byName(QStringLiteral("deviceReminderSwitch"));
        QVERIFY(toggle && toggle->property("checked").toBool());
        toggle->setProperty("checked", false);
        QVERIFY(waitFor([&] { return !reminders.reminders->isEnabled(); }));
        QVERIFY(waitFor([&] { return app.byAccessibleName(QStringLiteral("交房租")) == nullptr; }));
        QVERIFY2(g_problems.isEmpty(), qPrintable(g_problems.join(QLatin1Char('\n'))));
    }

    // The article lists and pages, feedback, the directory and the histories, with data.
    void articleAndRecordScreensLoadCleanly()
    {
        g_problems.clear();
        FullApp app;
        TestEnv &env = app.env;
        const QString get = QStringLiteral("GET");
        // An article entry without a title, a further page of usage, a failing voice history.
        env.server.on(get, QStringLiteral("/api/index/articleList/"), [](const RecordedRequest &) {
            return ScriptedReply::json(200, Json{{"code", 0}, {"data", {{"list", Json::array({Json{{"id", 1}, {"title", "教程"}, {"desc", "简介"}},
                                                                                          Json{{"id", 2}}})}, {"total", 2}}}});
        });
        // One item with hasNext true and 11 in total makes the SMS history offer a further page;
        // the voice history answers 500.
        const Json usage{{"content", Json::array({Json{{"type", "SMS"}, {"status", "FAILED"}, {"errorMessage", "停机"}}})}, {"hasNext", true}, {"totalElements", 11}};
        env.server.on(get, QStringLiteral("/api/usage/sms"), [&](const RecordedRequest &) { return ScriptedReply::json(200, usage); });
        env.server.on(get, QStringLiteral("/api/usage/voice"), [](const RecordedRequest &) { return ScriptedReply::json(500, Json{{"message", "忙"}}); });
        QQuickWindow *window = app.window;
        QVERIFY(window);
        QVERIFY(waitFor([&] { return hasObject<HomeScreenState>(window->contentItem()); }));
        // Tab 1 shows the articles, awaited by the title of the first entry.
        findObject<HomeScreenState>(window->contentItem())->onItemTapped(1);
        QVERIFY(app.waitForPage(QStringLiteral("教程")));
        // Each entry holds a route, the properties it opens with and the page title that must
        // show.
        struct Route
        {
            QString route;
            QVariantMap props;
            QString page;
        };
        // UsageRecords appears twice: once with a title given, and once without, where the voice
        // page must still show its own title.
        const QList<Route> routes{
            {QStringLiteral("NewsList"), {}, QStringLiteral("消息中心")},
            {QStringLiteral("About"), {}, QStringLiteral("关于我们")},
            {QStringLiteral("TutorialDetail"), {{QStringLiteral("articleId"), 1}, {QStringLiteral("title"), QStringLiteral("教程")}}, QStringLiteral("教程")},
            {QStringLiteral("NewsDetail"), {{QStringLiteral("articleId"), 1}, {QStringLiteral("title"), QStringLiteral("新闻")}}, QStringLiteral("新闻")},
            {QStringLiteral("Feedback"), {{QStringLiteral("title"), QStringLiteral("我要反馈")}}, QStringLiteral("我要反馈")},
            {QStringLiteral("/users"), {}, QStringLiteral("用户管理")},
            {QStringLiteral("UsageRecords"), {{QStringLiteral("usageType"), QStringLiteral("sms")}, {QStringLiteral("title"), QStringLiteral("短信记录")}},
             QStringLiteral("短信记录")},
            {QStringLiteral("UsageRecords"), {{QStringLiteral("usageType"), QStringLiteral("voice")}}, QStringLiteral("电话记录")},
            {QStringLiteral("RechargeRecords"), {}, QStringLiteral("充值记录")},
            {QStringLiteral("DeviceReminders"), {}, QStringLiteral("本机提醒")},
        };
        for (const Route &r : routes) {
            // On failure the message names the route and the pages that are showing instead.
            QVERIFY2(app.open(r.route, r.props, r.page), qPrintable(r.route + QStringLiteral(" shows ") + app.pagesShowing().join(QLatin1Char(','))));
            env.navigator.pop();
            // After each pop the home page must show again before the next route opens, so pages
            // never stack.
            QVERIFY(app.waitForPage(QStringLiteral("首页")));
        }
        QVERIFY2(g_problems.isEmpty(), qPrintable(g_problems.join(QLatin1Char('\n'))));
    }
};

// QTEST_MAIN creates the application object and runs the private slots in declaration order. The
// moc include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(QmlSmokeTest)
#include "tst_qml_smoke.moc"
