/*
 * Resolves the app's settings: each one takes its environment variable when that is set and
 * non-empty, and otherwise the value built in.
 */
#include "AppConfig.h"

#include <QStandardPaths>

namespace {
QString setting(const char *name, const char *builtIn)
{
    const QString env = qEnvironmentVariable(name);
    return env.isEmpty() ? QString::fromUtf8(builtIn) : env;
}

QString origin(QString url)
{
    // Removes every trailing slash, so a base given with "/" or "//" at its end yields the same
    // string.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}
} // namespace

QString AppConfig::apiBaseUrl() { return origin(setting("VANTELO_API_BASE_URL", VANTELO_API_BASE_URL)); }
QString AppConfig::contentBaseUrl() { return origin(setting("VANTELO_CONTENT_BASE_URL", VANTELO_CONTENT_BASE_URL)); }
QString AppConfig::companyName() { return setting("VANTELO_COMPANY_NAME", VANTELO_COMPANY_NAME); }
// Has no built-in value: empty unless the variable is set.
QString AppConfig::paymentBridge() { return qEnvironmentVariable("VANTELO_PAYMENT_BRIDGE"); }

QString AppConfig::dataDir()
{
    const QString env = qEnvironmentVariable("VANTELO_DATA_DIR");
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}
