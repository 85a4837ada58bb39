#pragma once

#include <QString>

#include <functional>

class Navigator;
class QQuickWindow;
class ScriptedServer;

// Sample answers for the article, feedback, directory and record endpoints.
void installArticleRoutes(ScriptedServer &server);
// Opens those screens in their states and shoots each.
void shootArticleScreens(Navigator &navigator, QQuickWindow *window, const std::function<void(const QString &)> &shoot);
