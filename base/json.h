#pragma once
// The JSON value of every program. Objects keep their keys in byte order.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace base {

using Json = nlohmann::json;

// Parses a whole text; nullopt on malformed input or trailing text.
std::optional<Json> parse_json(std::string_view text);
std::string dump_compact(const Json& value);
// Two-space indent, as every file the shell writes for people to read.
std::string dump_pretty(const Json& value);

}  // namespace base

namespace base {

// Like parse_json, and also refuses an object that repeats a key and nesting deeper than
// max_depth levels. Numbers keep nlohmann's three forms (unsigned, signed, float).
std::optional<Json> parse_json_strict(std::string_view text, size_t max_depth = 127);

}  // namespace base
