#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

class AuthService;

namespace Startup {
// Loads the saved session and, when signed in, starts the settlement of a
// pending payment order without waiting for it. Completes with the first
// route: "/" with a user and a token, "/login" otherwise.
QCoro::Task<QString> prepare(AuthService &auth, std::function<void()> restorePendingOrder);
// Stand-in for the payment order settlement until payments exist.
void restorePendingOrder();
} // namespace Startup
