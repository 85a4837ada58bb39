#pragma once

// Strict readers shared by every record. A key that is absent or null reads
// as "absent"; a value of the wrong type raises Error(Type), a malformed
// date-time Error(Format).

#include "DateTime.h"
#include "Json.h"

#include <QString>

#include <optional>

namespace jsonread {

// The value under key, or nullptr when absent or null. obj must be an object.
const Json *field(const Json &obj, const char *key);
const Json &requireObject(const Json &value, const char *what);

// A JSON integer that fits in 64 bits (the reader keeps larger ones unsigned).
bool isInt64(const Json &value);
// Only a JSON integer: 7.0, "7" and integers beyond 64 bits fail.
std::optional<qint64> optInt(const Json &obj, const char *key);
inline qint64 intOr(const Json &obj, const char *key, qint64 fallback) { return optInt(obj, key).value_or(fallback); }
// Any JSON number, its fraction dropped; beyond 64 bits it fails.
std::optional<qint64> optTruncatedInt(const Json &obj, const char *key);
// Text or null only.
std::optional<QString> optString(const Json &obj, const char *key);
inline QString stringOr(const Json &obj, const char *key, const QString &fallback = {})
{
    return optString(obj, key).value_or(fallback);
}
std::optional<bool> optBool(const Json &obj, const char *key);
inline bool boolOr(const Json &obj, const char *key, bool fallback) { return optBool(obj, key).value_or(fallback); }
// Strict ISO-8601 text.
std::optional<DateTime> optDateTime(const Json &obj, const char *key);
// Unparsable or non-text gives absent.
std::optional<DateTime> lenientDateTime(const Json &obj, const char *key);

// Writers: absent values become null.
inline Json orNull(const std::optional<qint64> &v) { return v ? Json(*v) : Json(nullptr); }
inline Json orNull(const std::optional<QString> &v) { return v ? Json(ss(*v)) : Json(nullptr); }
inline Json orNull(const std::optional<DateTime> &v) { return v ? Json(ss(v->toIso8601())) : Json(nullptr); }

QString typeName(const Json &value);
// The value as text the way an interpolated string shows it ("null" for null).
QString display(const Json &value);
// An entry's value as a reader sees it: text as it is, other values as their
// JSON text, nothing for an absent or null value.
QString entryText(const Json &entry, const char *key);

} // namespace jsonread
