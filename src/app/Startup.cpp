#include "Startup.h"

#include "AuthService.h"

namespace Startup {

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

void restorePendingOrder() {}

} // namespace Startup
