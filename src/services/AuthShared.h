#pragma once

// What the files of the session service share; not for other units.

#include "Json.h"
#include "User.h"

#include <QString>

namespace auth {
// "message" of an answer object as text, or the fallback. Raises when the
// answer is no object.
QString messageOr(const Json &data, const QString &fallback);
// A user of that id and name with empty contact texts and nothing else.
User blankUser(qint64 id, const QString &name = {});
// The lifetime of a token from a sign-in or refresh answer: the token's own
// "exp" minus "iat", else the answer's "expiresIn", else "expires_in", else one day.
qint64 tokenLifetime(const QString &token, const Json &answer);
} // namespace auth
