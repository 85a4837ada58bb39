/*
 * Returns the installed share implementation when one is set, otherwise a function-local desktop
 * one whose share() always raises an error.
 */
#include "PlatformShare.h"

#include "Error.h"

namespace {
PlatformShare *g_installed = nullptr;
}

QCoro::Task<> DesktopShare::share(QString, QString)
{
    throw appError(QStringLiteral("此设备没有分享面板"));
    // The co_return makes the body a coroutine, so the throw comes out of the returned task rather
    // than the call itself.
    co_return;
}

PlatformShare &PlatformShare::shared()
{
    if (g_installed)
        return *g_installed;
    static DesktopShare desktop;
    return desktop;
}

void PlatformShare::setShared(PlatformShare *share) { g_installed = share; }
