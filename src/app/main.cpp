#include "Await.h"
#include "AuthService.h"
#include "ExportCommand.h"
#include "HttpClient.h"
#include "ImportCommand.h"
#include "FirstFrameProbe.h"
#include "Logging.h"
#include "Navigator.h"
#include "ReadCache.h"
#include "ReminderAgent.h"
#include "SelfTestLog.h"
#include "KeyValueStore.h"
#include "Startup.h"
#include "TextScale.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(VanteloPlugin)

namespace {
QElapsedTimer g_sinceStart;
bool g_selfTest = false;
int g_qmlProblems = 0;
QtMessageHandler g_previousHandler = nullptr;

// In self-test mode every warning of the app or its QML fails the test; each
// one is printed again at the end, after the figures.
QStringList g_problems;
void selfTestHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (SelfTestLog::counts(type, context.category, message)) {
        ++g_qmlProblems;
        g_problems << message;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

void installTranslations(QGuiApplication &app)
{
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char *name : {"qtbase", "qtdeclarative"}) {
        auto *translator = new QTranslator(&app);
        if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QString::fromLatin1(name), QStringLiteral("_"), dir))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}
} // namespace

int main(int argc, char *argv[])
{
    g_sinceStart.start();
    Logging::applyDebugSwitch();
    if (ExportCommand::requested(argc, argv))
        return ExportCommand::run(argc, argv);
    if (ReminderAgent::requested(argc, argv))
        return ReminderAgent::run(argc, argv);
    if (ImportCommand::requested(argc, argv))
        return ImportCommand::run(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--self-test") == 0)
            g_selfTest = true;
    }
    if (g_selfTest)
        g_previousHandler = qInstallMessageHandler(selfTestHandler);

    Startup::identifyApplication();

    // 1. The toolkit first: the store and the session need it.
    QGuiApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    // 2. The root view and its imports compile on the QML loader's thread; the
    // engine keeps the result for the load below.
    const QUrl mainUrl(QStringLiteral("qrc:/Vantelo/app/Main.qml"));
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/")); // the module lives at qrc:/Vantelo
    AuthService &auth = AuthService::instance();
    // The answers of the first reads are kept once the first frame is up:
    // the cache's file and SQLite are only needed offline. The first requests
    // go out then too (within two seconds if no frame comes): the first
    // screens are built without the network manager, its thread and code.
    ReadCache::instance().holdWrites();
    HttpClient::shared().holdRequests();
    QTimer::singleShot(2000, &app, [] { HttpClient::shared().releaseRequests(); });
    QCoro::Task<QString> sessionRead;
    {
        QQmlComponent compiled(&engine);
        compiled.loadUrl(mainUrl, QQmlComponent::Asynchronous);
        // The first screens compile beside it; the load would otherwise stop
        // for each of them in turn while the root view is built.
        const bool home = AuthService::hasSavedUser(KeyValueStore::shared());
        std::vector<std::unique_ptr<QQmlComponent>> firstScreens;
        std::vector<QQmlComponent *> compiling{&compiled};
        for (const QUrl &file : Startup::firstScreenFiles(home)) {
            firstScreens.push_back(std::make_unique<QQmlComponent>(&engine, file, QQmlComponent::Asynchronous));
            compiling.push_back(firstScreens.back().get());
        }
        // 3. Meanwhile: the saved session, which decides the first route (a
        // secret store's libraries load and its D-Bus answer arrives while the
        // compile goes on), the font, and what the first screens' texts and
        // images need.
        sessionRead = Startup::prepare(auth, &Startup::restorePendingOrder);
        Startup::useThemeFont();
        Startup::waitForCompile(compiling, TextScale().factor(), home);
    }
    // 4. The root application, on the route the session decided.
    const QString initialRoute = awaitBlocking(std::move(sessionRead));
    engine.setInitialProperties({{QStringLiteral("initialRoute"), initialRoute}});
    engine.load(mainUrl);
    if (engine.rootObjects().isEmpty())
        return 1;
    // A token kept in the private file moves into the secret store once the
    // first frame is up: reaching the store loads its libraries. The device
    // reminders start then too (their notification service is on D-Bus), and
    // Qt's own texts (file and network errors a screen may quote) load in
    // Chinese: no text of the first screens comes from them.
    if (auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst())) {
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &app,
            [&auth, &app] {
                HttpClient::shared().releaseRequests();
                ReadCache::instance().releaseWrites();
                installTranslations(app);
                auth.moveTokenToSecretStore();
                ReminderAgent::startInApp(&app, QCoreApplication::arguments());
            },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    }

    if (g_selfTest) {
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        if (!window)
            return 1;
        // The figure is the first frame; the exit waits 200 ms more for late
        // warnings (longer when asked: a profile of what follows the frame).
        bool settleGiven = false;
        const int settleMs = qEnvironmentVariableIntValue("VANTELO_SELF_TEST_SETTLE_MS", &settleGiven);
        auto *probe = new FirstFrameProbe(window, [] { return g_sinceStart.elapsed(); },
                                          std::chrono::milliseconds(settleGiven ? settleMs : 200), &app);
        QObject::connect(probe, &FirstFrameProbe::finished, &app, [](qint64 firstFrameMs, qint64 peakRssKiB) {
            std::printf("first frame after %lld ms\npeak RSS %lld KiB\n", static_cast<long long>(firstFrameMs),
                        static_cast<long long>(peakRssKiB));
            std::fflush(stdout);
            for (const QString &problem : std::as_const(g_problems))
                std::fprintf(stderr, "self-test failed on: %s\n", qPrintable(problem));
            QCoreApplication::exit(g_qmlProblems == 0 ? 0 : 2);
        });
        QTimer::singleShot(20000, [] {
            std::fprintf(stderr, "no frame within 20 s\n");
            QCoreApplication::exit(3);
        });
    }
    return app.exec();
}
