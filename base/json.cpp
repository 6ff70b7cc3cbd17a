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
