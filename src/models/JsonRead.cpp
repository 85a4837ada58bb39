#include "JsonRead.h"

#include "Error.h"

#include <cmath>

namespace jsonread {

QString typeName(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null: return QStringLiteral("Null");
    case Json::value_t::boolean: return QStringLiteral("bool");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return QStringLiteral("int");
    case Json::value_t::number_float: return QStringLiteral("double");
    case Json::value_t::string: return QStringLiteral("String");
    case Json::value_t::array: return QStringLiteral("List");
    case Json::value_t::object: return QStringLiteral("Map");
    default: return QStringLiteral("unknown");
    }
}

QString display(const Json &value)
{
    if (value.is_string())
        return qs(value.get<std::string>());
    return qs(value.dump());
}

namespace {
[[noreturn]] void wrongType(const char *key, const Json &value, const char *wanted)
{
    throw typeError(QStringLiteral("type '%1' is not a subtype of type '%2' of \"%3\"")
                        .arg(typeName(value), QLatin1String(wanted), QLatin1String(key)));
}
} // namespace

const Json &requireObject(const Json &value, const char *what)
{
    if (!value.is_object())
        wrongType(what, value, "Map<String, dynamic>");
    return value;
}

const Json *field(const Json &obj, const char *key)
{
    requireObject(obj, key);
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<qint64> optInt(const Json &obj, const char *key)
{
    const Json *v = field(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number_integer())
        wrongType(key, *v, "int?");
    return v->get<qint64>();
}

std::optional<qint64> optTruncatedInt(const Json &obj, const char *key)
{
    const Json *v = field(obj, key);
    if (!v)
        return std::nullopt;
    if (v->is_number_integer())
        return v->get<qint64>();
    if (v->is_number_float() && std::isfinite(v->get<double>()))
        return qint64(std::trunc(v->get<double>()));
    wrongType(key, *v, "num?");
}

std::optional<QString> optString(const Json &obj, const char *key)
{
    const Json *v = field(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongType(key, *v, "String?");
    return qs(v->get<std::string>());
}

std::optional<bool> optBool(const Json &obj, const char *key)
{
    const Json *v = field(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        wrongType(key, *v, "bool?");
    return v->get<bool>();
}

std::optional<DateTime> optDateTime(const Json &obj, const char *key)
{
    const auto text = optString(obj, key);
    if (!text)
        return std::nullopt;
    auto parsed = DateTime::parse(*text);
    if (!parsed)
        throw formatError(QStringLiteral("Invalid date format\n") + *text);
    return parsed;
}

std::optional<DateTime> lenientDateTime(const Json &obj, const char *key)
{
    const Json *v = field(obj, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return DateTime::parse(qs(v->get<std::string>()));
}

} // namespace jsonread
