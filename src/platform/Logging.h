#pragma once

#include <QLoggingCategory>

// The app's categories. Their debug lines carry phone numbers, e-mail
// addresses and event texts, and on a phone the system log is shared: they
// print only when asked, through QT_LOGGING_RULES or VANTELO_DEBUG=1.
Q_DECLARE_LOGGING_CATEGORY(lcHttp)
Q_DECLARE_LOGGING_CATEGORY(lcStore)
Q_DECLARE_LOGGING_CATEGORY(lcAuth)
Q_DECLARE_LOGGING_CATEGORY(lcApi)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcScreen)
Q_DECLARE_LOGGING_CATEGORY(lcAlipay)
Q_DECLARE_LOGGING_CATEGORY(lcDevPay)

namespace Logging {
// Turns the debug lines of every "vantelo.*" category on or off. Rules in
// QT_LOGGING_RULES still take precedence.
void setDebugLines(bool on);
// At start: on when VANTELO_DEBUG is 1.
void applyDebugSwitch();
} // namespace Logging
