/*
 * Turns a request body into a JSON object and reads typed fields out of it. parseBodyObject parses
 * within depth and value-count limits and maps each kind of failure to a user-facing message; the
 * body readers then classify one key as absent, ok or of the wrong type.
 */
#include "BodyJson.h"

std::variant<In, QString> parseBodyObject(const QByteArray &bytes, JsonLimits limits)
{
    In parsed;
    JsonExcess excess = JsonExcess::None;
    try {
        // A syntax error arrives as a library exception and becomes the generic format message.
        excess = parseWithin(std::string_view(bytes.constData(), size_t(bytes.size())), limits, parsed);
    } catch (const nlohmann::json::exception &) {
        return QStringLiteral("请求格式错误");
    }
    if (excess == JsonExcess::TooDeep)
        return QStringLiteral("请求数据嵌套过深");
    if (excess == JsonExcess::TooMany)
        return QStringLiteral("请求数据过多");
    if (!parsed.is_object())
        return QStringLiteral("请求格式错误");
    return parsed;
}

namespace body {
Field<QString> text(const In &obj, const char *key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return {};
    if (!it->is_string())
        return {Kind::WrongType, {}};
    return {Kind::Ok, QString::fromStdString(it->get<std::string>())};
}

Field<qint64> integer(const In &obj, const char *key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return {};
    if (it->is_number_integer()) {
        // An unsigned value above the signed range is no integer of ours.
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            return {Kind::WrongType, 0};
        return {Kind::Ok, it->get<qint64>()};
    }
    return {Kind::WrongType, 0};
}

Field<bool> flag(const In &obj, const char *key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return {};
    if (!it->is_boolean())
        return {Kind::WrongType, false};
    return {Kind::Ok, it->get<bool>()};
}

QString textOr(const In &obj, const char *key, const QString &fallback)
{
    const auto f = text(obj, key);
    return f.ok() ? f.value : fallback;
}
} // namespace body
