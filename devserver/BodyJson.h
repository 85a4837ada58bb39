#pragma once

#include "Json.h"
#include "JsonLimits.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

// Request bodies are parsed into plain nlohmann::json (look-up by key is
// logarithmic; the service needs no key order on input), bounded in nesting
// depth and the number of values while they are read.
using In = nlohmann::json;

// The body as a JSON object, or the refusal's message.
std::variant<In, QString> parseBodyObject(const QByteArray &body, JsonLimits limits = {16, 4096});

namespace body {
// Readers of one field: absent and null are "absent"; a wrong type is reported.
enum class Kind { Absent, Ok, WrongType };

template <typename T>
struct Field
{
    Kind kind = Kind::Absent;
    T value{};
    bool ok() const { return kind == Kind::Ok; }
    bool absent() const { return kind == Kind::Absent; }
    bool wrong() const { return kind == Kind::WrongType; }
};

Field<QString> text(const In &obj, const char *key);
Field<qint64> integer(const In &obj, const char *key);
Field<bool> flag(const In &obj, const char *key);
// Text or empty when absent or of another type.
QString textOr(const In &obj, const char *key, const QString &fallback = {});
} // namespace body
