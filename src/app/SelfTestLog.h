#pragma once

#include <QString>
#include <QtGlobal>

// What fails `vantelo --self-test`: the app's and QML's warnings, criticals
// and fatals. Qt's notes about the machine it runs on (no XDG_RUNTIME_DIR as
// root, the platform plugin's remarks about the display) say nothing about
// the app and would fail it on a fresh machine.
namespace SelfTestLog {
bool counts(QtMsgType type, const char *category, const QString &message);
}
