#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

class AuthService;

namespace Startup {
// The names that place the app's data and settings; every way of starting sets them first.
void identifyApplication();
// Loads the saved session and, when signed in, starts the settlement of a
// pending payment order without waiting for it. Completes with the first
// route: "/" with a user and a token, "/login" otherwise.
QCoro::Task<QString> prepare(AuthService &auth, std::function<void()> restorePendingOrder);
// Starts the settlement of the pending payment order and returns at once.
void restorePendingOrder();
} // namespace Startup
