#include "Startup.h"

#include "AlipayService.h"
#include "AuthService.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageReader>
#include <QQmlComponent>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {
// Pixel size and weight as the first screens ask, at text scale 1 (a missing
// one costs its first text the time again; a test keeps the list whole). The
// home header's subtitle ends with an emoji, whose colour font only the home
// needs.
struct WarmStyle {
    Startup::TextStyle text;
    bool emoji = false;
};
constexpr WarmStyle textStyles[] = {
    {{11, QFont::Normal}}, {{12, QFont::Normal}}, {{13, QFont::Normal}, true}, {{14, QFont::Normal}},
    {{15, QFont::Normal}}, {{16, QFont::Normal}}, {{14, QFont::Medium}},       {{14, QFont::DemiBold}},
    {{14, QFont::Bold}},   {{16, QFont::Bold}},   {{17, QFont::Bold}},         {{22, QFont::Bold}},
    {{32, QFont::Bold}},
};
// Icons keep their size at any text scale.
constexpr int iconSizes[] = {16, 18, 20, 22, 24, 28};

// What the first texts and images of the two first screens (sign-in and the
// home list) would each make on the critical path, in small steps: the font
// engines of their text styles, sized as Theme.sp() sizes them, and the image
// reader's plugins.
std::vector<std::function<void()>> firstScreensWarmUp(qreal textScale, bool home)
{
    std::vector<std::function<void()>> steps;
    // The first image's reader loads its plugins once per process (it asks
    // each of them before Qt's own PNG reader, even for the PNG logo).
    steps.emplace_back([] { QImageReader::supportedImageFormats(); });
    for (const WarmStyle &style : textStyles) {
        const bool emoji = style.emoji && home;
        steps.emplace_back([style, emoji, textScale] {
            QFont font(QGuiApplication::font().family());
            font.setPixelSize(qRound(style.text.pixelSize * textScale));
            font.setWeight(style.text.weight);
            // Latin and Han text each have an engine of their own.
            QFontMetricsF(font).horizontalAdvance(emoji ? QStringLiteral("A日✨") : QStringLiteral("A日"));
        });
    }
    for (const int size : iconSizes) {
        steps.emplace_back([size] {
            QFont font(QStringLiteral("Material Icons"));
            font.setPixelSize(size);
            QFontMetricsF(font).horizontalAdvance(QStringLiteral("home"));
        });
    }
    return steps;
}
} // namespace

namespace Startup {

void identifyApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Vantelo"));
    QCoreApplication::setOrganizationName(QStringLiteral("Vantelo"));
}

void useThemeFont()
{
    const QString themeFamily = QStringLiteral("PingFang SC");
    const QString desktopFamily = QStringLiteral("Noto Sans CJK SC");
    // The list, not hasFamily(): that asks fontconfig to resolve each name as an alias.
    const QStringList families = QFontDatabase::families();
    const bool useDesktop = !families.contains(themeFamily) && families.contains(desktopFamily);
    QFont font = QGuiApplication::font();
    font.setFamilies({useDesktop ? desktopFamily : themeFamily});
    QGuiApplication::setFont(font);

    // The icon font's package installs it as TrueType, WOFF and WOFF2 under
    // one name, and the database keeps whichever file it read last: opening
    // the WOFF2 one decompresses the whole font, 5 ms before the first icon.
    // The TrueType file, added once the system's fonts are read, is the one
    // used.
    const QString iconFile = QStandardPaths::locate(
        QStandardPaths::GenericDataLocation,
        QStringLiteral("fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"));
    if (!iconFile.isEmpty())
        QFontDatabase::addApplicationFont(iconFile);
}

QList<TextStyle> warmedTextStyles()
{
    QList<TextStyle> styles;
    for (const WarmStyle &style : textStyles)
        styles.append(style.text);
    return styles;
}

QList<int> warmedIconSizes()
{
    return {std::begin(iconSizes), std::end(iconSizes)};
}

QList<QUrl> firstScreenFiles(bool home)
{
    if (home)
        return {QUrl(QStringLiteral("qrc:/Vantelo/screens/home/HomeScreen.qml")),
                QUrl(QStringLiteral("qrc:/Vantelo/screens/list/ListScreen.qml"))};
    return {QUrl(QStringLiteral("qrc:/Vantelo/screens/login/LoginScreen.qml"))};
}

void waitForCompile(const std::vector<QQmlComponent *> &compiling, qreal textScale, bool home)
{
    const auto loading = [&compiling] {
        return std::any_of(compiling.begin(), compiling.end(), [](QQmlComponent *c) { return c->isLoading(); });
    };
    if (!loading())
        return;
    // One step per turn of the loop: the loader's thread needs this thread's
    // loop now and then, and a long warm-up in one go would hold the compile.
    const auto steps = firstScreensWarmUp(textScale, home);
    std::size_t next = 0;
    QEventLoop loop;
    QTimer idle;
    QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
        if (next < steps.size())
            steps[next++]();
        else
            idle.stop();
    });
    for (QQmlComponent *component : compiling)
        QObject::connect(component, &QQmlComponent::statusChanged, &loop, [&] {
            if (!loading())
                loop.quit();
        });
    idle.start(0);
    loop.exec();
}

QCoro::Task<QString> prepare(AuthService &auth, std::function<void()> restore)
{
    co_await auth.initialize();
    if (auth.isSignedIn()) {
        if (restore)
            restore();
        co_return QStringLiteral("/");
    }
    co_return QStringLiteral("/login");
}

void restorePendingOrder()
{
    // Runs on in the background while the interface starts; it never raises.
    AlipayService::instance().restorePendingOrder();
}

} // namespace Startup
