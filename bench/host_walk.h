#pragma once
// The blocker's host decision written over plain hash sets of the same rules: the anchor our own
// sets are measured against. It walks the request's host and its parent domains as the blocker
// does, so that both sides give the same answer on every request.
#include <optional>
#include <string_view>
#include <unordered_set>

#include "browser/data/blocker.h"

namespace bench {

using NameSet = std::unordered_set<std::string_view>;

// Set is any set of names whose contains() takes a std::string_view.
template <class Set>
bool blocked_in_plain_sets(const Set& block, const Set& exceptions, std::string_view request_host,
                           std::string_view page_host) {
    static const NameSet allow(browser::data::filter_service_allowlist().begin(),
                               browser::data::filter_service_allowlist().end());
    std::string_view last = request_host;
    for (size_t dot = last.find('.'); dot != std::string_view::npos;) {
        std::string_view parent = last.substr(dot + 1);
        if (parent.find('.') == std::string_view::npos) {
            break;
        }
        last = parent;
        dot = last.find('.');
    }
    if (allow.contains(last) || block.empty()) {
        return false;
    }
    std::optional<std::string_view> match;
    std::string_view name = request_host;
    for (;;) {
        if (exceptions.contains(name)) {
            return false;
        }
        if (!match && block.contains(name)) {
            match = name;
        }
        if (name.size() == last.size()) {
            break;
        }
        name.remove_prefix(name.find('.') + 1);
    }
    if (!match) {
        return false;
    }
    return !(page_host == *match ||
             (page_host.size() > match->size() && page_host.ends_with(*match) &&
              page_host[page_host.size() - match->size() - 1] == '.'));
}

}  // namespace bench
