#pragma once
// The filter every request of a tab view passes: the privacy headers and the blocker's decision,
// with the tab's own counting left to the tabs.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace browser::data {

// What the filter reads of the tab a request comes from.
struct TabRequestState {
    std::string host;
    std::string nav_host;
    bool blocker_on = false;
};

struct TabRequestHooks {
    // The tab's state; none for a tab that is gone.
    std::function<std::optional<TabRequestState>(uint32_t id)> find_tab;
    // One more request of that tab was blocked.
    std::function<void(uint32_t id)> count_blocked;
};

// Filters the requests of the views labelled "tab-<id>"; own_origin is the program's own pages'.
void install_tab_request_filter(std::string own_origin, TabRequestHooks hooks);

}  // namespace browser::data
