#include "base/json.h"

namespace base {

std::optional<Json> parse_json(std::string_view text) {
    Json v = Json::parse(text.begin(), text.end(), nullptr, false);
    if (v.is_discarded()) {
        return std::nullopt;
    }
    return v;
}

std::string dump_compact(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dump_pretty(const Json& value) {
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace base

#include <set>
#include <vector>

namespace base {

std::optional<Json> parse_json_strict(std::string_view text, size_t max_depth) {
    std::vector<std::set<std::string>> keys;  // one set per open object
    std::vector<bool> is_object;              // per open container
    bool bad = false;
    auto cb = [&](int, Json::parse_event_t ev, Json& parsed) {
        if (bad) return false;
        switch (ev) {
            case Json::parse_event_t::object_start:
                is_object.push_back(true);
                keys.emplace_back();
                break;
            case Json::parse_event_t::array_start:
                is_object.push_back(false);
                break;
            case Json::parse_event_t::object_end:
                if (!is_object.empty()) is_object.pop_back();
                if (!keys.empty()) keys.pop_back();
                break;
            case Json::parse_event_t::array_end:
                if (!is_object.empty()) is_object.pop_back();
                break;
            case Json::parse_event_t::key:
                if (keys.empty() || !keys.back().insert(parsed.get<std::string>()).second) {
                    bad = true;
                }
                break;
            case Json::parse_event_t::value:
                break;
        }
        if (is_object.size() > max_depth) {
            bad = true;
        }
        return !bad;
    };
    Json v = Json::parse(text.begin(), text.end(), cb, false);
    if (bad || v.is_discarded()) {
        return std::nullopt;
    }
    return v;
}

}  // namespace base
