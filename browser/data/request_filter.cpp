/*
 * Sorts web requests by the view they come from and answers with the privacy headers and the block
 * decision, which decide_request works out from the tab state that the hooks look up.
 */
#include "browser/data/request_filter.h"

#include <exception>

#include "browser/data/blocker.h"
#include "framework/requests.h"

namespace browser::data {

void install_tab_request_filter(std::string own_origin, TabRequestHooks hooks) {
    fw::set_request_filter([own = std::move(own_origin), hooks = std::move(hooks)](
                               const fw::WebRequest& r) -> fw::RequestAnswer {
        if (!r.view.starts_with("tab-")) {
            return {};
        }
        uint32_t id = 0;
        try {
            // stoul throws on a label with no leading number, and such a request passes untouched;
            // "tab-7" gives 7.
            id = static_cast<uint32_t>(std::stoul(r.view.substr(4)));
        } catch (const std::exception&) {
            return {};
        }
        const std::optional<TabRequestState> tab = hooks.find_tab(id);
        const bool dnt = send_dnt();
        // Without a tab there is no blocker state, so the answer never blocks.
        if (!tab) {
            return {decide_request({r.url, false, "", "", false}, dnt, own).privacy_headers, false};
        }
        const RequestVerdict v = decide_request(
            {r.url, r.document, tab->host, tab->nav_host, tab->blocker_on}, dnt, own);
        if (v.block) {
            hooks.count_blocked(id);
        }
        return {v.privacy_headers, v.block};
    });
}

}  // namespace browser::data
