#pragma once

#include "Json.h"

#include <QString>

#include <optional>

// Reads the payload of a three-part token. Nothing is verified: the app only
// needs the lifetime and the user id the server put there.
namespace JwtUtils {
// "exp" minus "iat", or none.
std::optional<qint64> getExpiresInFromToken(const QString &token);
// "userId", else "id" (integer or null), else "sub" (integer or decimal text); the first present key decides.
std::optional<qint64> getUserIdFromToken(const QString &token);
// The decoded payload object; throws Error on any failure.
Json decodePayload(const QString &token);
} // namespace JwtUtils
