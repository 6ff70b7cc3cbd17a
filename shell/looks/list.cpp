/*
 * Builds the list of looks afresh on each call, from the built-in looks with their photos and
 * cards and from the JSON files in the presets folder. Nothing is cached here, so a lookup by id
 * goes through the folder again and costs as much as the whole list.
 */
#include "shell/looks/list.h"

#include <algorithm>
#include <system_error>

#include "base/codec.h"
#include "base/utf.h"
#include "shell/looks/builtin.h"
#include "shell/looks/look_state.h"
#include "shell/settings/look_files.h"

namespace shell::looks {
namespace {

// Own looks in the folder's listing order; unreadable entries and files are skipped.
std::vector<settings::Look> own_looks() {
    std::vector<settings::Look> looks;
    std::error_code ec;
    std::filesystem::directory_iterator it(settings::presets_dir(), ec);
    if (ec) {
        return looks;
    }
    // increment reports a failed step through ec instead of throwing, so a folder that can't be
    // read to its end still gives the looks found so far.
    for (std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            break;
        }
        if (it->path().extension() != ".json") {
            continue;
        }
        if (auto look = settings::read_look_file(it->path())) {
            looks.push_back(std::move(*look));
        }
    }
    return looks;
}

}  // namespace

std::vector<settings::Look> list_looks() {
    std::vector<settings::Look> looks =
        build_builtin_looks(builtin_looks(), look_photos(), load_look_cards());
    std::vector<settings::Look> own = own_looks();
    sort_looks_by_name(own);
    for (settings::Look& l : own) {
        looks.push_back(std::move(l));
    }
    return looks;
}

void sort_looks_by_name(std::vector<settings::Look>& looks) {
    // Each name is lower-cased once and paired with its index, so the sort moves small pairs
    // instead of whole looks. "b", "A", "a" come out as "A", "a", "b".
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(looks.size());
    for (size_t i = 0; i < looks.size(); ++i) {
        keys.emplace_back(base::to_lower(looks[i].name), i);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<settings::Look> sorted;
    sorted.reserve(looks.size());
    for (const auto& [key, i] : keys) {
        sorted.push_back(std::move(looks[i]));
    }
    looks = std::move(sorted);
}

std::optional<settings::Look> find_look(std::string_view id) {
    for (settings::Look& l : list_looks()) {
        if (l.id == id) {
            // The list is a temporary that nobody else sees, so the look can be moved out of it.
            // Built-in looks come first and win over an own look with the same id.
            return std::move(l);
        }
    }
    return std::nullopt;
}

std::string looks_json(const std::vector<settings::Look>& looks) {
    std::string out = "[";
    for (size_t i = 0; i < looks.size(); ++i) {
        if (i) {
            out += ',';
        }
        out += settings::look_to_json(looks[i]);
    }
    return out + "]";
}

}  // namespace shell::looks
