#pragma once

#include <QCoroTask>
#include <QFont>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

class AuthService;
class QQmlComponent;

namespace Startup {
// The names that place the app's data and settings; every way of starting sets them first.
void identifyApplication();
// Every text of the app, controls and plain texts alike, in one family: the
// theme's "PingFang SC" where the system has it, else Noto Sans CJK SC, which
// carries Latin letters and simplified Chinese forms as PingFang does. Left to
// the system's fallback, Latin and digits came from another font and Chinese
// in plain texts took Japanese forms. The icons' family is pinned to its
// TrueType file where the system has one. Call before the first text is made.
void useThemeFont();
// The files of the screens the first frame shows: the sign-in screen, or the
// home and its first tab (`home`: a saved session will most likely open it).
// They must follow Main.qml's routes and HomeScreen.qml's tabs; a file not
// found there only costs its compile in vain.
QList<QUrl> firstScreenFiles(bool home);
// The text styles (at text scale 1) and icon sizes whose font engines
// waitForCompile() makes ahead: every text of the first screens should find
// its engine made.
struct TextStyle {
    int pixelSize;
    QFont::Weight weight;
    bool operator==(const TextStyle &) const = default;
};
QList<TextStyle> warmedTextStyles();
QList<int> warmedIconSizes();
// Runs the event loop until every component of `compiling` (loading
// asynchronously on the QML loader's thread) has loaded, and meanwhile makes
// what the first texts and images of the sign-in and home screens would each
// make on the critical path: their font engines, sized by `textScale` as
// Theme.sp() sizes them, and the image reader's plugins. `home` as above:
// only the home's header shows an emoji.
void waitForCompile(const std::vector<QQmlComponent *> &compiling, qreal textScale, bool home);
// Loads the saved session and, when signed in, starts the settlement of a
// pending payment order without waiting for it. Completes with the first
// route: "/" with a user and a token, "/login" otherwise.
QCoro::Task<QString> prepare(AuthService &auth, std::function<void()> restorePendingOrder);
// Starts the settlement of the pending payment order and returns at once.
void restorePendingOrder();
} // namespace Startup
