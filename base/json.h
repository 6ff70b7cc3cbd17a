#pragma once
// The JSON value of every program. Objects keep their keys in byte order.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

using Json = nlohmann::json;

// Parses a whole text; nullopt on malformed input or trailing text. Not for text read from a file,
// which goes through parse_file_json.
std::optional<Json> parse_json(std::string_view text);

// Whether an object may repeat a key in a file's text.
enum class RepeatedKeys { taken, refused };

// The one reader of JSON text that came from a file (ours, another program's, the user's): a
// file can hold anything, so text nesting deeper than the record codec's limit (k_max_nesting)
// reads as unreadable, like malformed text, before any value holds it. Leading UTF-8
// byte-order marks are skipped. nullopt when the text is unreadable.
std::optional<Json> parse_file_json(std::string_view text,
                                    RepeatedKeys repeated = RepeatedKeys::taken);
// The same (repeated keys taken) with the reason when the text is unreadable: the JSON reader's
// message, or "recursion limit exceeded at line L column C" for text nested too deep.
Result<Json> parse_file_json_or_reason(std::string_view text);
// The member `key` of an object; none when the value is no object or has no such member.
const Json* find_member(const Json& object, std::string_view key);
// The same as a value, a null one in place of none, for reading down a nested answer.
const Json& member_or_null(const Json& object, std::string_view key);

std::string dump_compact(const Json& value);
// Two-space indent, as every file the shell writes for people to read.
std::string dump_pretty(const Json& value);

}  // namespace base

namespace base {

// Like parse_json, and also refuses an object that repeats a key and nesting deeper than
// max_depth levels. Numbers keep nlohmann's three forms (unsigned, signed, float).
std::optional<Json> parse_json_strict(std::string_view text, size_t max_depth = 127);

// The first key that an object of a text repeats, and the member of the outermost object whose
// value holds that object (the key itself when the outermost object repeats it; empty when the
// text is no object).
struct RepeatedKey {
    std::string key;
    std::string outer;
};
// Like parse_json, and refuses an object that repeats a key: nullopt, with the repeat in
// `repeated` when that was the reason.
std::optional<Json> parse_json_unrepeated(std::string_view text,
                                          std::optional<RepeatedKey>& repeated);

}  // namespace base
