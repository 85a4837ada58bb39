// The floor of the start-up figures: a bare Qt Quick Controls window as a
// user would first see one, Qt alone (nothing of the app is linked or
// loaded): Material style, 390 × 844, Chinese text in the font the app uses
// on the desktop (Noto Sans CJK SC, where PingFang SC is missing), a few
// Material icon-font glyphs, a button, a switch and a text field. Timed as
// `vantelo --self-test` times the app: the first frame after `main` starts,
// and the peak resident set at that frame.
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
import QtQuick.Controls.Material
ApplicationWindow {
    width: 390
    height: 844
    visible: true
    title: "Vantelo"
    font.family: "Noto Sans CJK SC"
    Material.theme: Material.Light
    Material.primary: "#E84C3D"
    Material.accent: "#2575FC"
    Column {
        anchors.centerIn: parent
        spacing: 16
        Label { text: "纪念日提醒"; font.pixelSize: 28; font.bold: true }
        Label { text: "生日、纪念日，农历公历都不忘" }
        Row {
            spacing: 12
            Repeater {
                model: ["home", "event", "person", "phone", "lock"]
                Text {
                    required property string modelData
                    text: modelData
                    font.family: "Material Icons"
                    font.pixelSize: 24
                    renderType: Text.NativeRendering
                }
            }
        }
        TextField { width: 300; placeholderText: "请输入手机号" }
        Switch { text: "记住登录状态" }
        Button { width: 300; text: "登 录"; highlighted: true }
    }
})");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    FirstFrameProbe probe(window, [&] { return sinceStart.elapsed(); }, std::chrono::milliseconds(200));
    QObject::connect(&probe, &FirstFrameProbe::finished, &app, [](qint64 ms, qint64 peakRssKiB) {
        std::printf("first frame after %lld ms\npeak RSS %lld KiB\n", static_cast<long long>(ms),
                    static_cast<long long>(peakRssKiB));
        QCoreApplication::exit(0);
    });
    return app.exec();
}
