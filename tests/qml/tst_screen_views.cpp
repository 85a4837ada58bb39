// What the views of the sign-in and list screens do on screen: focus, tabs,
// the drawn size and case of buttons, and the self-test's first-frame figure.
#include "Clock.h"
#include "FirstFrameProbe.h"
#include "FormKeys.h"
#include "SelfTestLog.h"
#include "HomeScreenState.h"
#include "ListScreenState.h"
#include "FullApp.h"
#include "TestSupport.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

Q_IMPORT_QML_PLUGIN(VanteloPlugin)

namespace {
const QString kPage = QStringLiteral("/api/event/getActive/page");

QObject *stackOf(const FullApp &app)
{
    return findInItems(app.root(), [](QObject *o) { return inheritsClass(o, "QQuickStackView"); });
}
bool settled(const FullApp &app) { return !stackOf(app)->property("busy").toBool(); }

// Every button of the screens on the stack (and of open popups).
QList<QQuickItem *> buttons(const FullApp &app)
{
    QList<QQuickItem *> out;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (inheritsClass(item, "QQuickButton") && item->isVisible())
            out << item;
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(app.root());
    return out;
}

// Counts the pages a Loader builds (its item turning into a new object).
class BuildCounter : public QObject
{
    Q_OBJECT
public:
    explicit BuildCounter(QObject *loader) : m_loader(loader)
    {
        connect(loader, SIGNAL(itemChanged()), this, SLOT(onItemChanged()));
    }
    int built = 0;

public slots:
    void onItemChanged()
    {
        if (m_loader->property("item").value<QObject *>())
            ++built;
    }

private:
    QObject *m_loader;
};
} // namespace

class ScreenViewsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }

    // The search field lets go of the focus (and the keyboard) when the app
    // comes back, when the delete dialog opens, and around the screens the
    // list opens; coming back from them does not hand it back.
    void searchFieldGivesUpFocus_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("app resumed") << "resume";
        QTest::newRow("delete dialog") << "delete";
        QTest::newRow("detail and back") << "detail";
        QTest::newRow("edit and back") << "edit";
        QTest::newRow("add and back") << "add";
    }
    void searchFieldGivesUpFocus()
    {
        QFETCH(QString, action);
        FullApp app(QStringLiteral("/"));
        QVERIFY(app.window);
        app.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(app.window));
        ListScreenState *state = nullptr;
        QQuickItem *field = nullptr;
        QVERIFY(waitFor([&] {
            state = findObject<ListScreenState>(app.window->contentItem());
            field = app.byName(QStringLiteral("searchField"));
            return state && field && !state->loading();
        }));
        field->forceActiveFocus();
        QVERIFY(field->hasActiveFocus());

        if (action == QLatin1String("resume")) {
            state->didChangeAppLifecycleState(Qt::ApplicationActive);
        } else if (action == QLatin1String("delete")) {
            state->requestDelete(1);
            QVERIFY(!field->hasActiveFocus());
            QObject *dialog = nullptr;
            QVERIFY(waitFor([&] { return (dialog = app.popupShowing(QStringLiteral("deleteDialog"))) != nullptr; }));
            QTest::keyClick(app.window, Qt::Key_Escape); // the desktop's way out of the dialog
            QVERIFY(waitFor([&] { return !dialog->property("visible").toBool(); }));
        } else {
            if (action == QLatin1String("detail"))
                state->showEventDetail(1);
            else if (action == QLatin1String("edit"))
                state->editEvent(1);
            else
                state->addEvent();
            QVERIFY(!field->hasActiveFocus());
            QVERIFY(waitFor([&] { return app.env.navigator.depth() == 2 && settled(app); }));
            app.env.navigator.pop();
        }
        QVERIFY(waitFor([&] { return app.env.navigator.depth() == 1 && settled(app); }));
        QTest::qWait(50);
        QVERIFY(!field->hasActiveFocus());
    }

    // Only the selected tab is built, once per switch; "我的" anew on every tap.
    void homeBuildsOnlyTheSelectedTab_data()
    {
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<int>("builds");
        QTest::addColumn<int>("pageRequests");
        QTest::newRow("首页 to 我的") << QList<int>{3} << 1 << 1;
        QTest::newRow("我的 twice") << QList<int>{3, 3} << 2 << 1;
        QTest::newRow("首页 while selected") << QList<int>{0} << 0 << 1;
        QTest::newRow("日历 and back to 首页") << QList<int>{2, 0} << 2 << 2;
        QTest::newRow("教程 to 我的 to 首页") << QList<int>{1, 3, 0} << 3 << 2;
    }
    void homeBuildsOnlyTheSelectedTab()
    {
        QFETCH(QList<int>, taps);
        QFETCH(int, builds);
        QFETCH(int, pageRequests);
        FullApp app(QStringLiteral("/"));
        HomeScreenState *home = nullptr;
        QVERIFY(waitFor([&] { return (home = findObject<HomeScreenState>(app.window->contentItem())) != nullptr; }));
        QVERIFY(waitFor([&] { return app.env.server.countTo(kPage) == 1; }));
        QObject *loader = findInItems(app.window->contentItem(), [](QObject *o) { return inheritsClass(o, "QQuickLoader"); });
        QVERIFY(loader);
        BuildCounter counter(loader);
        // Each tab is seen before the next tap (a tab passed over while it is
        // still being built is never finished).
        for (int index : taps) {
            home->onItemTapped(index);
            QVERIFY(waitFor([&] { return loader->property("status").toInt() == 1; })); // Loader.Ready
        }
        // What is due has come (a slow build takes its time), then room for a spare request.
        QVERIFY(waitFor([&] { return counter.built >= builds && app.env.server.countTo(kPage) >= pageRequests; }));
        QTest::qWait(100);
        QCOMPARE(counter.built, builds);
        QCOMPARE(app.env.server.countTo(kPage), pageRequests);
        QCOMPARE(home->selectedIndex(), taps.last());
        QCOMPARE(findObject<ListScreenState>(app.window->contentItem()) != nullptr, taps.last() == 0);
    }

    // Material draws a button 6 px inside its size and in capitals; the app's
    // buttons are drawn at the size set and show their text as written.
    void buttonsAreDrawnAtTheirSizeAndAsWritten_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("minButtons");
        QTest::newRow("login") << "/login" << 3;
        QTest::newRow("registration") << "/register" << 3;
        QTest::newRow("password reset") << "ForgotPassword" << 3;
        QTest::newRow("event list with its delete dialog") << "/" << 3;
    }
    void buttonsAreDrawnAtTheirSizeAndAsWritten()
    {
        QFETCH(QString, route);
        QFETCH(int, minButtons);
        FullApp app(route == QLatin1String("/") ? route : QStringLiteral("/login"));
        if (route == QLatin1String("/")) {
            ListScreenState *state = nullptr;
            QVERIFY(waitFor([&] { return (state = findObject<ListScreenState>(app.window->contentItem())) && !state->loading(); }));
            state->requestDelete(1);
            auto *add = app.byName(QStringLiteral("addButton"));
            QVERIFY(add);
            QCOMPARE(QSizeF(add->width(), add->height()), QSizeF(56, 56));
        } else if (route != QLatin1String("/login")) {
            app.env.navigator.open(route);
        }
        QVERIFY(waitFor([&] { return settled(app); }));
        if (route == QLatin1String("/"))
            QVERIFY(app.waitForPopup(QStringLiteral("deleteDialog"))); // its opening transition has ended
        const QList<QQuickItem *> shown = buttons(app);
        QVERIFY2(shown.size() >= minButtons, qPrintable(QString::number(shown.size())));
        for (QQuickItem *b : shown) {
            const QString name = b->property("text").toString();
            auto *background = b->property("background").value<QQuickItem *>();
            QVERIFY2(background, qPrintable(name));
            QCOMPARE(background->height(), b->height());
            QCOMPARE(background->width(), b->width());
            QCOMPARE(b->property("font").value<QFont>().capitalization(), QFont::MixedCase);
        }
        auto sized = [&](const char *className, qreal height) {
            for (QQuickItem *b : shown) {
                if (QString::fromLatin1(b->metaObject()->className()).startsWith(QLatin1String(className)))
                    QCOMPARE(b->height(), height);
            }
        };
        sized("PrimaryButton", 50);
        sized("OutlinedButton", 50);
        sized("SendCodeButton", 48);
    }

    // The self-test's figure is the time of the first frame, not of the exit
    // 200 ms later that waits for late warnings.
    void firstFrameIsTimedWhenItIsSwapped()
    {
        TestEnv env; // a manual clock: the 200 ms pass at once and move "now" on
        const qint64 start = env.clock.now().microsSinceEpoch();
        auto elapsedMs = [&] { return (env.clock.now().microsSinceEpoch() - start) / 1000; };
        env.clock.advance(std::chrono::milliseconds(120));

        QQuickWindow window;
        window.resize(100, 100);
        qint64 swappedAt = -1;
        connect(&window, &QQuickWindow::frameSwapped, this, [&] {
            if (swappedAt < 0)
                swappedAt = elapsedMs();
        }, Qt::DirectConnection);
        // The settle wait through the manual clock, so that it passes at once.
        auto clockWait = [](std::chrono::milliseconds duration, std::function<void()> then) {
            [](std::chrono::milliseconds d, std::function<void()> f) -> QCoro::Task<> {
                co_await Clock::instance().delay(d);
                f();
            }(duration, std::move(then));
        };
        FirstFrameProbe probe(&window, elapsedMs, std::chrono::milliseconds(200), nullptr, clockWait);
        QSignalSpy finished(&probe, &FirstFrameProbe::finished);
        env.clock.clearDelays();
        window.show();
        QVERIFY(waitFor([&] { return !finished.isEmpty(); }));
        QCOMPARE(swappedAt, 120);
        QCOMPARE(finished.first().first().toLongLong(), swappedAt);
        QVERIFY(std::find(env.clock.delays().begin(), env.clock.delays().end(), std::chrono::milliseconds(200))
                != env.clock.delays().end());
    }

    // Enter in a field of a form moves to the next text field, past the
    // buttons, switches and read-only fields between; after the last one it
    // stays (the chain would wrap round to the first field).
    void enterMovesToTheNextTextField_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("past a button and a switch") << "title" << "note";
        QTest::newRow("past a read-only field into a text area") << "note" << "story";
        QTest::newRow("the last field stays") << "contact" << "contact";
        QTest::newRow("past a hidden field") << "story" << "contact";
    }
    void enterMovesToTheNextTextField()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            Window {
                width: 300; height: 600; visible: true
                Column {
                    TextField { objectName: "title"; focus: true }
                    Button { text: "pick" }
                    Switch {}
                    TextField { objectName: "note" }
                    TextField { objectName: "shown"; readOnly: true; text: "fixed" }
                    TextArea { objectName: "story" }
                    TextField { objectName: "hidden"; visible: false }
                    Button { text: "add" }
                    TextField { objectName: "contact" }
                    Button { text: "send" }
                }
            })", QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *start = root->findChild<QQuickItem *>(from);
        start->forceActiveFocus();
        QQuickItem *next = FormKeys::nextTextField(start);
        QCOMPARE(next ? next->objectName() : from, to);
    }

    // The mouse wheel turns the pickers' wheels a notch at a time and
    // scrolls a drop-down's list, as dragging does.
    void wheelTurnsPickersAndScrollsLists()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Vantelo
            Window {
                width: 360; height: 640; visible: true
                Tumbler { id: tumbler; objectName: "tumbler"; x: 0; y: 0; width: 80; height: 200; model: 24
                          WheelSteps { wheel: tumbler } }
                EditorComboBox { objectName: "years"; x: 100; y: 0; width: 200; accessibleName: "年"
                                 model: Array.from({length: 200}, (_, i) => ({label: String(1900 + i)})) }
            })", QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const auto wheel = [&](QPointF at, int notches) {
            for (int i = 0; i < notches; ++i) {
                QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(window, &event);
            }
        };

        auto *tumbler = root->findChild<QQuickItem *>(QStringLiteral("tumbler"));
        wheel(QPointF(40, 100), 2);
        QCOMPARE(tumbler->property("currentIndex").toInt(), 2);

        auto *years = root->findChild<QQuickItem *>(QStringLiteral("years"));
        QMetaObject::invokeMethod(years->property("popup").value<QObject *>(), "open");
        auto *popup = years->property("popup").value<QObject *>();
        QVERIFY(waitFor([&] { return popup->property("opened").toBool(); }));
        auto *list = popup->property("contentItem").value<QQuickItem *>();
        QVERIFY(list);
        const qreal before = list->property("contentY").toReal();
        const QPointF inside = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
        wheel(inside, 3);
        QVERIFY(waitFor([&] { return list->property("contentY").toReal() > before + 50; }));
    }

    // What fails the self-test: the app's and QML's warnings, not Qt's notes
    // about the machine it runs on.
    void selfTestCountsTheAppsWarnings_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("category");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("counts");
        QTest::newRow("no runtime folder as root") << int(QtWarningMsg) << QByteArray("default")
                                                    << "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'" << false;
        QTest::newRow("the display's remarks") << int(QtWarningMsg) << QByteArray("qt.qpa.xcb") << "XKeyboard not available" << false;
        QTest::newRow("a binding loop") << int(QtWarningMsg) << QByteArray("qml")
                                        << "qrc:/Vantelo/app/Main.qml:10:5: QML Item: Binding loop detected" << true;
        QTest::newRow("the app's own warning") << int(QtWarningMsg) << QByteArray("vantelo.auth") << "no secret store" << true;
        QTest::newRow("a critical, whatever its category") << int(QtCriticalMsg) << QByteArray("qt.qpa.xcb") << "lost" << true;
        QTest::newRow("a debug line") << int(QtDebugMsg) << QByteArray("vantelo.api") << "GET /api" << false;
    }
    void selfTestCountsTheAppsWarnings()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, category);
        QFETCH(QString, message);
        QFETCH(bool, counts);
        QCOMPARE(SelfTestLog::counts(QtMsgType(type), category.constData(), message), counts);
    }
};

int main(int argc, char *argv[])
{
    // Frames on this thread: the probe and the test read the manual clock.
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    ScreenViewsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screen_views.moc"
