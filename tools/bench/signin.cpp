// Signs an account in against a running service and keeps the session in
// VANTELO_DATA_DIR exactly as the app does, so that a later launch opens
// signed in (the start-up figures of the home screen use it).
//   vantelo_signin MOBILE < password
#include "Await.h"
#include "AuthService.h"
#include "Error.h"

#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Vantelo"));
    QGuiApplication::setOrganizationName(QStringLiteral("Vantelo"));
    if (argc != 2) {
        std::fprintf(stderr, "usage: vantelo_signin MOBILE < password\n");
        return 2;
    }
    QTextStream in(stdin);
    const QString password = in.readLine();
    try {
        AuthService &auth = AuthService::instance();
        awaitBlocking(auth.initialize());
        awaitBlocking(auth.login(QString::fromLocal8Bit(argv[1]), password));
    } catch (const Error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.textForm()));
        return 1;
    }
    return 0;
}
