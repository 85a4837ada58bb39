#pragma once

#include <QString>

#include <functional>

class Navigator;
class QQuickWindow;
class ScriptedServer;

// The create requests of the contacts import: stored, one refused, one slow.
void installContactsRoutes(ScriptedServer &server);
// "从通讯录导入" in its steps: the first, a preview, the import under way, its outcome, a file refused.
void shootContactsScreens(Navigator &navigator, QQuickWindow *window, const std::function<void(const QString &)> &shoot);
