#pragma once

#include "AlipayService.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

class HomeScreenState;
class ListScreenState;

// The whole app's root window against a scripted service that answers every
// screen with a little of everything it can show (events of each kind, a
// history with a failure, balances, products, records, articles). The smoke
// test, the accessibility walk and the view tests load it; a test re-scripts
// a route (env.server.on) for another state, before start() when the first
// screen asks for it at once.
class FullApp
{
public:
    enum class Session { UnlessLogin, SignedIn, SignedOut };
    enum class Start { Now, Later };

    explicit FullApp(const QString &route = QStringLiteral("/"), Session session = Session::UnlessLogin,
                     Start start = Start::Now);
    ~FullApp();

    // Loads the window at the route given; the window, or null when the QML did not load.
    QQuickWindow *start();

    QQuickItem *root() const { return window->contentItem(); }
    // Keys go to the active window only.
    bool activate();

    // The object once it exists and no page is still being built: a tab is
    // built over a few frames, its state object first.
    template<typename T>
    T *wait()
    {
        T *found = nullptr;
        waitFor([&] { return (found = findObject<T>(root())) != nullptr && !building(); });
        return found;
    }
    // True while an asynchronous Loader is still building its page.
    bool building() const;
    HomeScreenState *home() { return wait<HomeScreenState>(); }
    // The event list once its first page has loaded; null when it never did.
    ListScreenState *loadedList();

    // The first visible item with the object name, or with the accessible name.
    QQuickItem *byName(const QString &objectName) const;
    QQuickItem *byAccessibleName(const QString &name) const;
    // The same, of a role (a field, not its label of the same name).
    QQuickItem *byAccessibleName(QAccessible::Role role, const QString &name) const;

    // The names a screen reader gives the pages on screen, once the stack has
    // settled: the top page, and the tab page inside it on the home screen.
    QStringList pagesShowing() const;
    bool showsPage(const QString &name) const { return pagesShowing().contains(name); }
    bool waitForPage(const QString &name) { return waitFor([&] { return showsPage(name); }); }
    // Opens a route and waits until the page of that name shows.
    bool open(const QString &route, const QVariantMap &props, const QString &pageName);
    // The open popup (dialog, sheet) whose QML type or object name is the one
    // given, once its opening transition has ended; null when none.
    QObject *popupShowing(const QString &name) const;
    bool waitForPopup(const QString &name) { return waitFor([&] { return popupShowing(name) != nullptr; }); }

    TestEnv env;
    AlipayService payments{AlipayService::Options{&env.store, nullptr, std::chrono::milliseconds(120000)}};
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;

private:
    QString m_route;
};

// "LoginScreen_QMLTYPE_12" → "LoginScreen", "QQuickMouseArea" → "MouseArea".
QString qmlTypeName(const QObject *o);
// Whether the object is of the class (QML types built on it included).
bool inheritsClass(const QObject *o, const char *className);
