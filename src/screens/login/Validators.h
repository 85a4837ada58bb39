#pragma once

#include <QString>

// Field validators of the sign-in forms. Each returns the message shown under
// its field, or an empty text when the value is valid.
namespace Validators {
QString loginMobile(const QString &text);
QString loginPassword(const QString &text);

QString code(const QString &text);
QString registerMobile(const QString &text);
QString registerPassword(const QString &text);
QString registerConfirmation(const QString &text, const QString &password);
QString resetMobile(const QString &text);
QString resetPassword(const QString &text);
QString resetConfirmation(const QString &text, const QString &password);

bool isMobileNumber(const QString &trimmed);
} // namespace Validators
