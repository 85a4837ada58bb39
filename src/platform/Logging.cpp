/*
 * Defines the app's logging categories, each with info as its default threshold, and a switch that
 * turns debug lines on for all of them through one filter rule.
 */
#include "Logging.h"

// Info and above by default; debug only when asked.
Q_LOGGING_CATEGORY(lcHttp, "vantelo.http", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStore, "vantelo.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAuth, "vantelo.auth", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApi, "vantelo.api", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApp, "vantelo.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcScreen, "vantelo.screen", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAlipay, "vantelo.alipay", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDevPay, "vantelo.devpay", QtInfoMsg)

namespace Logging {
void setDebugLines(bool on)
{
    // setFilterRules replaces the rules set before through it, and an empty string clears them.
    QLoggingCategory::setFilterRules(on ? QStringLiteral("vantelo.*.debug=true") : QString());
}

void applyDebugSwitch()
{
    // Only exactly "1" counts; "true" or "yes" leave debug off.
    if (qEnvironmentVariable("VANTELO_DEBUG") == QLatin1String("1"))
        setDebugLines(true);
}
} // namespace Logging
