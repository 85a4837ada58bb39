/*
 * Hides secrets in log and cache JSON by walking the tree and rebuilding every object and array
 * with masked values. maskSecrets masks by a broad key match and also any string shaped like a
 * three-part token; maskSecretFields masks only an exact list of field names and leaves all other
 * strings. The text overload parses first and falls back to two regular expressions when the text
 * is not JSON.
 */
#include "LogMask.h"

#include "Error.h"

#include <QRegularExpression>
#include <QStringList>

namespace {
const char kMask[] = "***";

bool isSecretKey(const std::string &key)
{
    const QString k = qs(key).toLower();
    // Exempt by name: without this the substring test below would mask it.
    if (k == QLatin1String("tokentype"))
        return false;
    // Substring match, so "accessToken", "refresh_token" and "passwordHash" are all masked;
    // verificationcode must match whole.
    return k.contains(QLatin1String("token")) || k.contains(QLatin1String("password"))
        || k.contains(QLatin1String("secret")) || k == QLatin1String("verificationcode");
}

// The fields that hold a secret wherever they appear, by name.
bool isSecretField(const std::string &key)
{
    static const QStringList names{QStringLiteral("token"),       QStringLiteral("accesstoken"),      QStringLiteral("refreshtoken"),
                                   QStringLiteral("password"),    QStringLiteral("oldpassword"),      QStringLiteral("newpassword"),
                                   QStringLiteral("secret"),      QStringLiteral("verificationcode"), QStringLiteral("smscode")};
    // Exact match after lowering: "accessToken" matches, "access_token" does not.
    return names.contains(qs(key).toLower());
}

// header.payload.signature in base64url: a bearer token under any key.
bool looksLikeToken(const std::string &text)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]*\\z"));
    // Both first segments need eight characters and the third may be empty, so 8+1+8+1 is 18 and
    // the 20-character minimum asks for two more: "aaaaaaaa.bbbbbbbb.cc" is masked.
    return text.size() >= 20 && re.match(qs(text)).hasMatch();
}
} // namespace

Json maskSecrets(const Json &value)
{
    if (value.is_object()) {
        Json out = Json::object();
        for (const auto &item : value.items())
            out[item.key()] = isSecretKey(item.key()) ? Json(kMask) : maskSecrets(item.value());
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json &item : value)
            out.push_back(maskSecrets(item));
        return out;
    }
    // Only strings are tested for the token shape; numbers and booleans pass unchanged.
    if (value.is_string() && looksLikeToken(value.get<std::string>()))
        return kMask;
    return value;
}

Json maskSecretFields(const Json &value)
{
    if (value.is_object()) {
        Json out = Json::object();
        for (const auto &item : value.items())
            out[item.key()] = isSecretField(item.key()) ? Json(kMask) : maskSecretFields(item.value());
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json &item : value)
            out.push_back(maskSecretFields(item));
        return out;
    }
    return value;
}

QString maskSecrets(const QString &body)
{
    try {
        // Parsed input comes back as compact JSON, so its original spacing is lost.
        return jsonText(maskSecrets(parseJson(body)));
    } catch (const Error &) {
        // Not JSON (cut short, an error page, plain text): mask by pattern.
    }
    // Group 1 keeps the key, separator and opening quote; the value is cut at a quote, space,
    // comma, semicolon, ampersand, brace or angle bracket: "password=abc&x=1" becomes
    // "password=***&x=1".
    static const QRegularExpression pair(
        QStringLiteral(R"(((?:token|password|secret|verificationcode)\w*"?\s*[:=>]\s*"?)[^"\s,;&}<]*)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression longRun(QStringLiteral(R"([A-Za-z0-9_.~+/=-]{24,})"));
    QString text = body;
    text.replace(pair, QStringLiteral("\\1***"));
    // Runs after the pair pass; dots are in the class, so a whole dotted token of 24 or more
    // characters goes at once.
    text.replace(longRun, QStringLiteral("***"));
    return text;
}
