#pragma once
// What the tab files share and nothing outside them includes: the registry's table, the helper
// that changes a tab and tells the page, and the reset of each file's own tables.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/threads.h"
#include "browser/core/tabs.h"
#include "framework/app.h"
#include "framework/webview.h"

namespace browser::tabs_detail {

extern std::mutex g_registry_lock;
extern std::map<uint32_t, TabState> g_registry;
extern std::atomic<bool> g_https_only;

// A JSON string; a JSON boolean.
std::string text(const std::string& s);
std::string flag(bool b);

void emit_update(fw::App& app, const TabState& tab);
void emit_object(fw::App& app, const std::string& event, const std::string& json);
// An event of one tab: held while that tab is started ahead of the page (see prestart_tab).
void emit_for_tab(fw::App& app, uint32_t id, const std::string& event, const std::string& json);

template <class Fn>
void update_tab(fw::App& app, uint32_t id, Fn change) {
    std::optional<TabState> copy;
    {
        std::lock_guard g(g_registry_lock);
        auto it = g_registry.find(id);
        if (it == g_registry.end()) {
            return;
        }
        change(it->second);
        it->second.lastUpdate = base::clock_ms();
        copy = it->second;
    }
    emit_update(app, *copy);
}

std::shared_ptr<fw::WebView> view_of(fw::App& app, uint32_t id);

// The handler of one tab view's page events.
fw::WebViewHandler tab_handler(fw::App& app, uint32_t id);

void reset_permission_requests();
void stop_tab_suspender();

}  // namespace browser::tabs_detail
