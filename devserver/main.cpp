// The local development service.
//   devserver [--port 8787] [--data DIR] [--listen 127.0.0.1] [--auto-pay SECONDS]
//             [--token-lifetime SECONDS] [--demo-password TEXT] [--remind-every SECONDS]
#include "DevService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {
// A slow or idle client costs a descriptor and little else: take as many as the system allows.
void raiseDescriptorLimit()
{
    // Zeroed, so nothing is used when getrlimit fails.
    rlimit limit{};
    // Only the soft limit is raised, and only while it is below the hard one; a failing setrlimit
    // is ignored.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        // Example: a hard limit of 1048576 gives 65536, and a hard limit of 4096 gives 4096.
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 65536);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}
} // namespace

// Parses the options, builds the service, listens, then runs the event loop until quit. Exits with
// 1 when listening fails or setup throws.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantelo-devserver"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vantelo local development service (API and content host)"));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port (default 8787)."), QStringLiteral("port"), QStringLiteral("8787"));
    // The default location depends on the application name, so the name must be set before this
    // line.
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Data directory (default: the user's data location)."),
                                  QStringLiteral("dir"), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address to listen on (default 127.0.0.1, loopback only)."),
                                    QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    // No default value: when the option is not given, autoPaySeconds becomes -1.
    const QCommandLineOption autoPay(QStringLiteral("auto-pay"), QStringLiteral("Pay every new order after SECONDS."), QStringLiteral("seconds"));
    const QCommandLineOption lifetime(QStringLiteral("token-lifetime"), QStringLiteral("Token lifetime in seconds (default 86400)."),
                                      QStringLiteral("seconds"), QStringLiteral("86400"));
    const QCommandLineOption demo(QStringLiteral("demo-password"), QStringLiteral("Password of the demo account made at first start."),
                                  QStringLiteral("text"), QStringLiteral("demo1234"));
    const QCommandLineOption remind(QStringLiteral("remind-every"), QStringLiteral("How often due reminders are sent, in seconds (default 60)."),
                                    QStringLiteral("seconds"), QStringLiteral("60"));
    parser.addOptions({port, data, listen, autoPay, lifetime, demo, remind});
    // process() ends the program itself on --help or on an option it does not know.
    parser.process(app);

    raiseDescriptorLimit();
    DevService::Options options;
    options.dataDir = parser.value(data);
    // Text that is not a number gives 0 here, and it is not checked.
    options.tokenLifetime = parser.value(lifetime).toLongLong();
    options.autoPaySeconds = parser.isSet(autoPay) ? parser.value(autoPay).toInt() : -1;
    options.demoPassword = parser.value(demo);
    // A non-numeric, zero or negative value becomes 1 second.
    options.remindEverySeconds = std::max(1, parser.value(remind).toInt());
    try {
        DevService service(options);
        const QHostAddress address(parser.value(listen));
        if (!service.listen(address, quint16(parser.value(port).toUInt()))) {
            std::fprintf(stderr, "devserver: cannot listen on %s:%s\n", qPrintable(parser.value(listen)), qPrintable(parser.value(port)));
            return 1;
        }
        std::printf("[devserver] listening on http://%s:%u (data in %s)\n", qPrintable(address.toString()), service.port(),
                    qPrintable(QDir(options.dataDir).absolutePath()));
        // Flushed at once, so a script reading a pipe sees the line before exec blocks.
        std::fflush(stdout);
        return app.exec();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "devserver: %s\n", e.what());
        return 1;
    }
}
