#pragma once

#include "Json.h"

#include <limits>
#include <string_view>

// Bounds on what one JSON text may hold, checked while it is read: reading
// stops at the first container past the depth or the first value past the
// count, so a hostile text costs a scan up to there, never a tree. Copying,
// printing and comparing values recurse once per level; the depth keeps that
// off the end of the stack.
struct JsonLimits
{
    int maxDepth = 64;
    int maxValues = std::numeric_limits<int>::max(); // values, keys and containers
};

enum class JsonExcess { None, TooDeep, TooMany };

// Reads `text` into `out` within the limits; which limit it passed, if any
// (`out` is then unspecified). Malformed text throws what J::parse throws.
// J is the app's ordered Json or plain nlohmann::json.
template <typename J>
JsonExcess parseWithin(std::string_view text, const JsonLimits &limits, J &out);

extern template JsonExcess parseWithin<Json>(std::string_view, const JsonLimits &, Json &);
extern template JsonExcess parseWithin<nlohmann::json>(std::string_view, const JsonLimits &, nlohmann::json &);
