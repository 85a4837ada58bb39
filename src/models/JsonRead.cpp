/*
 * Reads typed values from JSON objects for the record parsers. A wrong type or an out-of-range
 * number throws typeError, and a malformed date-time throws formatError. Each reader goes through
 * field, which first requires an object and treats a missing key and a null alike; error texts
 * name types through typeName and values through display.
 */
#include "JsonRead.h"

#include "Error.h"

#include <cmath>
#include <cstdint>
#include <limits>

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
    // A string comes back without the quotes dump would add. Example: "abc" gives abc, 7 gives 7,
    // and null gives null.
    if (value.is_string())
        return qs(value.get_ref<const std::string &>());
    return qs(value.dump());
}

QString entryText(const Json &entry, const char *key)
{
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null())
        return {};
    return display(*it);
}

namespace {
[[noreturn]] void wrongType(const char *key, const Json &value, const char *wanted)
{
    throw typeError(QStringLiteral("type '%1' is not a subtype of type '%2' of \"%3\"")
                        .arg(typeName(value), QLatin1String(wanted), QLatin1String(key)));
}
// A range failure is raised as typeError too, not as a separate kind.
[[noreturn]] void outOfRange(const char *key, const Json &value)
{
    throw typeError(QStringLiteral("%1 is out of range for \"%2\"").arg(display(value), QLatin1String(key)));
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
    // The key doubles as the name in the error, so a non-object reports the key being read.
    requireObject(obj, key);
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

bool isInt64(const Json &value)
{
    // 9223372036854775808 fails here while every signed integer passes; a float never passes.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max());
    return value.is_number_integer();
}

std::optional<qint64> optInt(const Json &obj, const char *key)
{
    const Json *v = field(obj, key);
    if (!v)
        return std::nullopt;
    // Checked before the type test, since a too-large unsigned value still passes
    // is_number_integer and get<qint64> would wrap it.
    if (v->is_number_unsigned() && !isInt64(*v))
        outOfRange(key, *v);
    if (!v->is_number_integer())
        wrongType(key, *v, "int?");
    return v->get<qint64>();
}

std::optional<qint64> optTruncatedInt(const Json &obj, const char *key)
{
    const Json *v = field(obj, key);
    if (!v)
        return std::nullopt;
    if (isInt64(*v))
        return v->get<qint64>();
    if (v->is_number_unsigned())
        outOfRange(key, *v);
    // Examples: 7.9 gives 7 and -7.9 gives -7. NaN and both infinities fail a comparison and count
    // as out of range. A string or bool reaches the type error.
    if (v->is_number_float()) {
        // 2^63 is exact as a double; converting anything at or beyond it is undefined.
        const double t = std::trunc(v->get<double>());
        if (t >= -9223372036854775808.0 && t < 9223372036854775808.0)
            return qint64(t);
        outOfRange(key, *v);
    }
    wrongType(key, *v, "num?");
}

std::optional<QString> optString(const Json &obj, const char *key)
{
    const Json *v = field(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongType(key, *v, "String?");
    return qs(v->get_ref<const std::string &>());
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
    // The failing text follows the message after a line break.
    if (!parsed)
        throw formatError(QStringLiteral("Invalid date format\n") + *text);
    return parsed;
}

std::optional<DateTime> lenientDateTime(const Json &obj, const char *key)
{
    const Json *v = field(obj, key);
    // Only a non-object obj still throws, from field; DateTime::parse's result is returned as it
    // is.
    if (!v || !v->is_string())
        return std::nullopt;
    return DateTime::parse(qs(v->get_ref<const std::string &>()));
}

} // namespace jsonread
