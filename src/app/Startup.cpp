#include "Startup.h"

#include "AlipayService.h"
#include "AuthService.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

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
