/*
 * Reads JSON text of any top-level shape as a list. The two readers part on failure: the journal
 * reports unreadable text to its caller, while the measurements become an empty list.
 */
#include "shell/services/journal_text.h"

namespace shell::services {

std::optional<std::vector<base::Json>> journal_entries(std::string_view text) {
    std::vector<base::Json> entries;
    auto parsed = base::parse_file_json(text);
    if (!parsed) {
        if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
            return entries;
        }
        return std::nullopt;
    }
    if (parsed->is_array()) {
        for (auto& e : *parsed) {
            entries.push_back(std::move(e));
        }
    } else if (!parsed->is_null()) {
        entries.push_back(std::move(*parsed));
    }
    return entries;
}

base::Json metrics_from_text(std::string_view text) {
    auto parsed = base::parse_file_json(text);
    if (!parsed) {
        return base::Json::array();
    }
    if (parsed->is_array()) {
        return std::move(*parsed);
    }
    // A lone null stays as an item here, [null], where journal_entries drops it.
    return base::Json::array({std::move(*parsed)});
}

}  // namespace shell::services
