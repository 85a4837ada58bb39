#include "ExportCommand.h"

#include "CommandLine.h"
#include "Await.h"
#include "AuthService.h"
#include "CalendarExport.h"
#include "Error.h"
#include "ReadCache.h"
#include "Startup.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cstdio>

namespace ExportCommand {
namespace {
const char kOption[] = "--export-ics";

using CommandLine::print;

// The reason as a script's log should read it: without the app's own
// "Exception: " markers, but with a library's "ClientException: " whole.
QString reasonOf(const Error &e)
{
    static const QRegularExpression marker(QStringLiteral("(^|: )Exception: "));
    return e.textForm().replace(marker, QStringLiteral("\\1"));
}
} // namespace

bool requested(int argc, char *argv[]) { return CommandLine::has(argc, argv, kOption); }

int run(int argc, char *argv[])
{
    // No QGuiApplication: nothing here needs a display.
    QCoreApplication app(argc, argv);
    Startup::identifyApplication();
    // No event loop runs here, so nothing closes the read cache at the quit:
    // its thread must finish before the application and Qt's statics go, or
    // a write still under way finds its database gone.
    const auto closeCache = qScopeGuard([] { ReadCache::instance().close(); });

    const QStringList args = QCoreApplication::arguments();
    const qsizetype at = args.indexOf(QLatin1String(kOption));
    if (at < 0 || at + 1 >= args.size() || args[at + 1].isEmpty()) {
        print(stderr, QStringLiteral("用法: vantelo --export-ics FILE"));
        return 2;
    }
    const QString file = args[at + 1];

    AuthService &auth = AuthService::instance();
    awaitBlocking(auth.initialize());
    if (!auth.isSignedIn()) {
        print(stderr, QStringLiteral("没有已保存的登录会话，请先在应用中登录"));
        return 1;
    }
    // "-": the calendar goes to standard output, to be piped on; what is said
    // about it goes to standard error then.
    const bool toOutput = file == QLatin1String("-");
    try {
        const CalendarExport::Calendar calendar = awaitBlocking(CalendarExport::makeCalendar({}));
        if (toOutput) {
            if (std::fwrite(calendar.text.constData(), 1, size_t(calendar.text.size()), stdout) != size_t(calendar.text.size())
                || std::fflush(stdout) != 0)
                throw appError(QStringLiteral("无法写入标准输出"));
        } else {
            CalendarExport::writeTo(QFileInfo(file).absoluteFilePath(), calendar.text);
        }
        print(toOutput ? stderr : stdout, QStringLiteral("已导出 %1 个事件到 %2").arg(calendar.result.exported).arg(file));
        if (calendar.result.withoutDate > 0)
            print(stderr, QStringLiteral("%1 个事件没有可用的日期，未导出").arg(calendar.result.withoutDate));
        return 0;
    } catch (const Error &e) {
        print(stderr, QStringLiteral("导出失败: ") + reasonOf(e));
        return 1;
    }
}

} // namespace ExportCommand
