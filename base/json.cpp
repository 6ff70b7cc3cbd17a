/*
 * Turns JSON text into values through nlohmann's reader, and looks up members and writes values
 * back as text. Text from a file loses its leading byte-order marks, then passes a plain scan of
 * its nesting, and only then reaches a parser. The readers that refuse repeated keys share one
 * callback, which follows the open containers while the parser runs. Malformed text is reported as
 * an empty optional or as an error with a reason, not as an exception.
 */
#include "base/json.h"

#include "base/nesting.h"

namespace base {

// The last argument turns exceptions off, so bad syntax yields a discarded value instead. The text
// `null` is valid and gives a filled optional holding a null. Nesting is not limited here.
std::optional<Json> parse_json(std::string_view text) {
    Json v = Json::parse(text.begin(), text.end(), nullptr, false);
    if (v.is_discarded()) {
        return std::nullopt;
    }
    return v;
}

namespace {

// Programs that append to a file may each have written a byte-order mark.
std::string_view without_byte_order_marks(std::string_view text) {
    while (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    return text;
}

}  // namespace

std::optional<Json> parse_file_json(std::string_view text, RepeatedKeys repeated) {
    text = without_byte_order_marks(text);
    // Comes before either parser, so text that is too deep is refused before any value is built.
    if (!check_nesting(text)) {
        return std::nullopt;
    }
    return repeated == RepeatedKeys::refused ? parse_json_strict(text) : parse_json(text);
}

// Prepares the text like parse_file_json, but lets the parser throw, because the exception's
// message is the reason returned. Repeated keys are not refused here.
Result<Json> parse_file_json_or_reason(std::string_view text) {
    text = without_byte_order_marks(text);
    if (auto nesting = check_nesting(text); !nesting) {
        return err(nesting.error());
    }
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        return err(e.what());
    }
}

// Counts open brackets outside strings and does not match their kinds; text such as `[}` passes
// and is left for the parser to reject.
Status check_nesting(std::string_view text, size_t max_levels) {
    size_t depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;  // an escaped quote does not end the string
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_levels) {
                size_t line = 1, line_start = 0;
                for (size_t k = 0; k < i; ++k) {
                    if (text[k] == '\n') {
                        ++line;
                        line_start = k + 1;
                    }
                }
                return err("recursion limit exceeded at line " + std::to_string(line) + " column " +
                           std::to_string(i - line_start + 1));
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return {};
}

// The pointer leads into `object`, so it is good only while that value lives and the member stays
// in place. A value that is not an object counts as having no members.
const Json* find_member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A missing member and one that is set to null look the same to the caller; find_member tells them
// apart.
const Json& member_or_null(const Json& object, std::string_view key) {
    static const Json null;
    const Json* found = find_member(object, key);
    return found ? *found : null;
}

// Invalid UTF-8 in a string is written as the replacement character; the default handler would
// throw.
std::string dump_compact(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dump_pretty(const Json& value) {
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace base

#include <cstdint>
#include <set>
#include <vector>

namespace base {

namespace {

// nlohmann's reader with a check of every object's keys; true in `bad` when a key repeats or the
// nesting passes max_depth.
Json parse_checked(std::string_view text, size_t max_depth, std::optional<RepeatedKey>* repeated,
                   bool& bad) {
    std::vector<std::set<std::string>> keys;  // one set per open object
    std::vector<bool> is_object;              // per open container
    std::string outer;
    auto cb = [&](int, Json::parse_event_t ev, Json& parsed) {
        // After the first fault every event is refused and the stacks are no longer kept up to
        // date; only `bad` counts from then on.
        if (bad)
            return false;
        switch (ev) {
            case Json::parse_event_t::object_start:
                is_object.push_back(true);
                keys.emplace_back();
                break;
            case Json::parse_event_t::array_start:
                is_object.push_back(false);
                break;
            case Json::parse_event_t::object_end:
                if (!is_object.empty())
                    is_object.pop_back();
                if (!keys.empty())
                    keys.pop_back();
                break;
            case Json::parse_event_t::array_end:
                if (!is_object.empty())
                    is_object.pop_back();
                break;
            case Json::parse_event_t::key: {
                const std::string& key = parsed.get_ref<const std::string&>();
                // With one container open, this is a key of the outermost object. It is kept so
                // that a repeat further in can be placed: `{"a":{"b":1,"b":2}}` reports key b
                // under outer a.
                if (is_object.size() == 1) {
                    outer = key;
                }
                if (keys.empty() || !keys.back().insert(key).second) {
                    bad = true;
                    if (repeated) {
                        *repeated = RepeatedKey{key, is_object.front() ? outer : std::string()};
                    }
                }
                break;
            }
            case Json::parse_event_t::value:
                break;
        }
        // Tested after the push, so max_depth is the deepest level still allowed: with 1, `[1]`
        // passes and `[[1]]` does not.
        if (is_object.size() > max_depth) {
            bad = true;
        }
        return !bad;
    };
    return Json::parse(text.begin(), text.end(), cb, false);
}

}  // namespace

std::optional<Json> parse_json_strict(std::string_view text, size_t max_depth) {
    bool bad = false;
    Json v = parse_checked(text, max_depth, nullptr, bad);
    // `bad` stands for a repeated key or too much depth, the discarded state for invalid syntax.
    if (bad || v.is_discarded()) {
        return std::nullopt;
    }
    return v;
}

std::optional<Json> parse_json_unrepeated(std::string_view text,
                                          std::optional<RepeatedKey>& repeated) {
    // Clears what an earlier call left. If the result is empty and this is still empty too, the
    // text was malformed and no key was found repeated.
    repeated.reset();
    bool bad = false;
    // Deeper text is refused before it is read (check_nesting); here only keys are checked.
    Json v = parse_checked(text, SIZE_MAX, &repeated, bad);
    if (bad || v.is_discarded()) {
        return std::nullopt;
    }
    return v;
}

}  // namespace base
