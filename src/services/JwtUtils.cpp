/*
 * Reads a three-part token's payload without checking its signature. decodePayload splits on dots,
 * decodes the middle part as base64url, then UTF-8, then JSON, and insists on an object. The two
 * getters wrap it, and any failure along the way (theirs included) is logged at debug level and
 * becomes none.
 */
#include "JwtUtils.h"

#include "Error.h"
#include "JsonRead.h"
#include "Logging.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace JwtUtils {

Json decodePayload(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        throw formatError(QStringLiteral("Invalid token: expected 3 parts, got %1").arg(parts.size()));
    // '+' and '/' are mapped to '-' and '_', so both base64 alphabets decode. Padding brings the
    // length to a multiple of four: 22 characters get two '='.
    QByteArray b64 = parts[1].toLatin1();
    b64.replace('+', '-').replace('/', '_');
    while (b64.size() % 4 != 0)
        b64.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(
        b64, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw formatError(QStringLiteral("Invalid base64 payload"));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(*decoded);
    if (utf8.hasError())
        throw formatError(QStringLiteral("Invalid UTF-8 payload"));
    const Json payload = parseJson(text);
    jsonread::requireObject(payload, "payload");
    return payload;
}

std::optional<qint64> getExpiresInFromToken(const QString &token)
{
    try {
        const Json payload = decodePayload(token);
        // A payload without "exp" is none without a log line. An "exp" without an integer "iat"
        // throws, so it is logged.
        if (!payload.contains("exp"))
            return std::nullopt;
        const auto exp = jsonread::optInt(payload, "exp");
        const auto iat = jsonread::optInt(payload, "iat");
        if (!exp || !iat)
            throw typeError(QStringLiteral("\"exp\" and \"iat\" must both be integers"));
        qint64 lifetime = 0;
        // This guards against extreme values, such as "exp" near the qint64 maximum with a
        // negative "iat", whose difference would overflow.
        if (__builtin_sub_overflow(*exp, *iat, &lifetime))
            throw formatError(QStringLiteral("\"exp\" minus \"iat\" is out of range"));
        return lifetime;
    } catch (...) {
        qCDebug(lcAuth).noquote() << "JWT解析错误: " + toError(std::current_exception()).textForm();
        return std::nullopt;
    }
}

std::optional<qint64> getUserIdFromToken(const QString &token)
{
    try {
        const Json payload = decodePayload(token);
        // The first present key decides: "userId": null returns none without trying "id".
        for (const char *key : {"userId", "id"}) {
            if (payload.contains(key))
                return jsonread::optInt(payload, key);
        }
        if (payload.contains("sub")) {
            const Json &sub = payload["sub"];
            if (jsonread::isInt64(sub))
                return sub.get<qint64>();
            if (sub.is_string()) {
                // Only an optional sign and digits up to the very end match; \z, unlike $, refuses
                // a trailing newline. The ok flag refuses values past qint64.
                static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+\\z"));
                const QString text = qs(sub.get<std::string>());
                bool ok = false;
                const qint64 v = text.toLongLong(&ok);
                if (decimal.match(text).hasMatch() && ok)
                    return v;
            }
            return std::nullopt;
        }
        return std::nullopt;
    } catch (...) {
        qCDebug(lcAuth).noquote() << "JWT解析用户ID错误: " + toError(std::current_exception()).textForm();
        return std::nullopt;
    }
}

} // namespace JwtUtils
