#pragma once

#include "Json.h"

#include <QString>

// Bodies for the debug log with every secret hidden, whatever their shape.
// In JSON, the value of any key that names a token, a password, a secret or
// a verification code becomes "***" at any depth, and so does any text that
// looks like a token. Text that is not JSON gets the same for "key: value"
// and "key=value" pairs, and every long run of token characters is hidden.
QString maskSecrets(const QString &body);
Json maskSecrets(const Json &value);

// What is stored on the device (the read cache): only the values of the
// fields that hold a secret by their name ("token", "accessToken",
// "refreshToken", "password", "verificationCode" …) become "***", at any
// depth. Every other value is kept as it came: a note that happens to look
// like a token or a host name is the user's own text.
Json maskSecretFields(const Json &value);
