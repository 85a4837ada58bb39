#include "Startup.h"

#include "AlipayService.h"
#include "AuthService.h"

#include <QCoreApplication>

namespace Startup {

void identifyApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Vantelo"));
    QCoreApplication::setOrganizationName(QStringLiteral("Vantelo"));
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
