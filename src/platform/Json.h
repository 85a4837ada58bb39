#pragma once

#include <nlohmann/json.hpp>

#include <QString>

// Ordered: request bodies have a required key order, and 7 stays apart from 7.0.
using Json = nlohmann::ordered_json;

inline QString qs(const std::string &s) { return QString::fromStdString(s); }
inline std::string ss(const QString &s) { return s.toStdString(); }

// Compact JSON text, UTF-8 kept as is.
inline QString jsonText(const Json &j) { return qs(j.dump()); }

// Parses JSON text; throws Error(Format) when it is not JSON, holds a number
// beyond the double range, or nests deeper than 64 levels.
Json parseJson(const QString &text);
