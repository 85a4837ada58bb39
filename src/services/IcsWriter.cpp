#include "IcsWriter.h"

#include "Error.h"

#include <QCoreApplication>
#include <QLibrary>

namespace IcsWriter {
namespace {
using WriteFn = bool (*)(const IcsCalendar *, QByteArray *, QString *);

WriteFn loadWriter()
{
    static WriteFn loaded = nullptr;
    if (loaded)
        return loaded;
    const QString dir = QCoreApplication::applicationDirPath();
    QString failure;
    // Last, where this build put it (tools deeper in the build tree).
    for (const QString &name : {dir + QStringLiteral("/../lib/vantelo_ical"), dir + QStringLiteral("/vantelo_ical"),
                                QStringLiteral("vantelo_ical"), QStringLiteral(VANTELO_ICAL_BUILD_DIR "/vantelo_ical")}) {
        // A loaded library stays loaded when its QLibrary goes.
        QLibrary library(name);
        if (auto fn = reinterpret_cast<WriteFn>(library.resolve("vanteloWriteIcs")))
            return loaded = fn;
        if (failure.isEmpty())
            failure = library.errorString();
    }
    throw appError(QStringLiteral("无法加载日历导出组件: ") + failure);
}
} // namespace

QByteArray write(const IcsCalendar &calendar)
{
    const WriteFn writeIcs = loadWriter();
    QByteArray text;
    QString reason;
    if (!writeIcs(&calendar, &text, &reason))
        throw appError(QStringLiteral("生成日历文件失败: ") + reason);
    return text;
}

} // namespace IcsWriter
