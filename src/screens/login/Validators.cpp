/*
 * Implements the field checks of the login, registration and reset forms. Each function tests its
 * rules in a fixed order (empty, then length, then content) and returns the first failing rule's
 * message, or an empty text. Lengths count Unicode code points through chars, so an emoji counts
 * once.
 */
#include "Validators.h"

#include <QRegularExpression>

namespace {
// toUcs4 joins surrogate pairs, so one emoji counts 1 here though QString::size gives 2.
qsizetype chars(const QString &s) { return s.toUcs4().size(); }
} // namespace

namespace Validators {

bool isMobileNumber(const QString &trimmed)
{
    // Eleven digits: a 1, a digit from 3 to 9, then nine more. \z anchors at the very end, so a
    // trailing newline fails. "13812345678" passes and "12812345678" fails.
    static const QRegularExpression re(QStringLiteral("^1[3-9][0-9]{9}\\z"));
    return re.match(trimmed).hasMatch();
}

QString loginMobile(const QString &text)
{
    // Blanks around the number are ignored for both the empty check and the pattern.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("请输入手机号");
    if (!isMobileNumber(t))
        return QStringLiteral("请输入有效的手机号");
    return {};
}

QString loginPassword(const QString &text)
{
    // The match is case-sensitive and looks only for these exact tags, so "<SCRIPT>" passes.
    static const QRegularExpression forbidden(QStringLiteral("<script>|</script>|<iframe>|</iframe>"));
    if (text.isEmpty())
        return QStringLiteral("请输入密码");
    if (chars(text) < 8)
        return QStringLiteral("密码长度至少为8位");
    if (chars(text) > 50)
        return QStringLiteral("密码长度不能超过50个字符");
    if (forbidden.match(text).hasMatch())
        return QStringLiteral("密码包含非法字符");
    return {};
}

QString code(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("请输入验证码");
    if (chars(text) != 6)
        return QStringLiteral("请输入6位验证码");
    return {};
}

QString registerMobile(const QString &text)
{
    // This text is not trimmed and only its length is checked, so any 11 characters pass.
    if (text.isEmpty())
        return QStringLiteral("请输入手机号");
    if (chars(text) != 11)
        return QStringLiteral("请输入11位手机号");
    return {};
}

QString registerPassword(const QString &text)
{
    // Only lookaheads at the start: it matches when a letter and a digit appear anywhere.
    // "abc12345" passes and "abcdefgh" fails.
    static const QRegularExpression letterAndDigit(QStringLiteral("^(?=.*[A-Za-z])(?=.*[0-9])"));
    if (text.isEmpty())
        return QStringLiteral("请输入密码");
    if (chars(text) < 8)
        return QStringLiteral("密码长度至少为8位");
    if (!letterAndDigit.match(text).hasMatch())
        return QStringLiteral("密码必须包含字母和数字");
    return {};
}

QString registerConfirmation(const QString &text, const QString &password)
{
    if (text.isEmpty())
        return QStringLiteral("请确认密码");
    if (text != password)
        return QStringLiteral("两次输入的密码不一致");
    return {};
}

QString resetMobile(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("请输入手机号");
    // The empty check uses the raw text and the pattern the trimmed text, so blanks alone give the
    // "valid number" message.
    if (!isMobileNumber(text.trimmed()))
        return QStringLiteral("请输入有效的手机号");
    return {};
}

QString resetPassword(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("请输入新密码");
    if (chars(text) < 8)
        return QStringLiteral("密码长度至少为8位");
    // The login sends the password as typed: a blank at either end could
    // never be typed back in if the reset dropped it, so it is refused here.
    if (text != text.trimmed())
        return QStringLiteral("密码首尾不能包含空格");
    return {};
}

QString resetConfirmation(const QString &text, const QString &password)
{
    if (text.isEmpty())
        return QStringLiteral("请确认新密码");
    if (text != password)
        return QStringLiteral("两次输入的密码不一致");
    return {};
}

} // namespace Validators
