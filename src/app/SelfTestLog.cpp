/*
 * Decides whether a Qt log message fails the self-test. Debug and info never count, criticals and
 * fatals always count, and warnings count unless they come from Qt's platform categories or begin
 * with one of the listed startup notes.
 */
#include "SelfTestLog.h"

#include <QLatin1StringView>

namespace SelfTestLog {

bool counts(QtMsgType type, const char *category, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return false;
    if (type == QtCriticalMsg || type == QtFatalMsg)
        return true;
    const QLatin1StringView cat(category ? category : "");
    if (cat.startsWith(QLatin1StringView("qt.qpa.")) || cat == QLatin1StringView("qt.glx"))
        return false;
    // Printed by Qt before any QML loads, in the default category.
    for (const char *note : {"QStandardPaths: ", "Qt: Session management error"}) {
        if (message.startsWith(QLatin1StringView(note)))
            return false;
    }
    return true;
}

} // namespace SelfTestLog
