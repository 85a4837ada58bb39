// A bare Qt Quick Controls window (Material, 390 × 844, a label and a
// button), timed as `vantelo --self-test` times the app: the first frame
// after process start. It is the floor the app's start-up is set beside.
//   build/tools/bench/vantelo_bare_window
#include "FirstFrameProbe.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(import QtQuick
import QtQuick.Controls
ApplicationWindow {
    width: 390
    height: 844
    visible: true
    Column {
        anchors.centerIn: parent
        spacing: 12
        Label { text: "Vantelo" }
        Button { text: "登 录" }
    }
})");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    FirstFrameProbe probe(window, [&] { return sinceStart.elapsed(); }, std::chrono::milliseconds(200));
    QObject::connect(&probe, &FirstFrameProbe::finished, &app, [](qint64 ms) {
        std::printf("first frame after %lld ms\n", static_cast<long long>(ms));
        QCoreApplication::exit(0);
    });
    return app.exec();
}
