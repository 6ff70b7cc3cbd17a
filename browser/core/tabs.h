#pragma once
// Tabs: the registry of their states, their child web views in the main window, the events of
// their pages, their actions, the running key map of the shortcuts and the suspender. The
// HTTPS-only policy and the shortcut map are pure files of their own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "browser/state/settings.h"
#include "framework/app.h"
#include "framework/webview.h"

namespace browser {

struct TabState {
    uint32_t id = 0;
    std::string url;
    std::string title;
    std::string favicon;
    bool loading = true;
    bool canBack = false;
    bool canForward = false;
    bool suspended = false;
    bool audible = false;
    bool muted = false;
    uint32_t blocked = 0;
    bool crashed = false;
    double zoom = 1.0;
    // Kept in the back end only.
    std::string host;
    std::string navHost;
    std::optional<std::string> upgradedFrom;
    std::optional<int64_t> lastActive;  // the timer service's clock, ms
    bool blockerOn = false;
    std::optional<int64_t> lastUpdate;  // the timer service's clock, ms: the last tab://update
};

// The thirteen page fields in their order; a zoom that is not finite is null.
std::string tab_state_json(const TabState& tab);

// "tab-<id>".
std::string tab_label(uint32_t id);

// The lower-case host of an address ("" when it has none); brackets of an IPv6 host are kept.
std::string url_host(std::string_view url);

// The site entry for a host: the one stored without "www." first, else the one under the host.

Site site_settings(const std::string& host);

// The level is not "off" and the site's blocker switch is not off.
bool blocker_active_for(const std::string& host);
// Every open tab's blockerOn again, after the settings changed (no tab updates are sent).
void refresh_blocker_flags();
// The tabs' requests: privacy headers, the blocker's decision and the count of blocked ones.
void install_request_filter(fw::App& app);

// The permission name the page and the stored decisions use.
std::string_view permission_name(fw::PermissionKind kind);

// The next factor of the zoom steps for "zoomIn", "zoomOut" or "zoomReset".
double zoom_step(double current, std::string_view action);

// The engine keeps its zoom as a level and hands the factor back with a rounding error
// (4.999999999999999 for 5): within 0.001 of a step it is that step, else it stays as it is.
double zoom_of_engine(double factor);

// The running key map, made again from the stored shortcuts.
void build_key_map();
std::optional<std::string> key_action(const std::string& combination);

// Whether the suspender's pass suspends this tab now.
bool is_suspendable(std::optional<uint32_t> active, uint32_t minutes, const TabState& tab,
                    int64_t now_ms);

// The registry.
std::optional<TabState> tab_state(uint32_t id);
std::vector<TabState> tab_states();
std::optional<uint32_t> active_tab();
void set_https_only(bool on);
// Empties every table (a fresh start in tests).
void reset_tabs();

void activate_tab(fw::App& app, std::optional<uint32_t> id, bool focus);
void place_tab_webview(fw::App& app, uint32_t id);
base::Status create_tab(fw::App& app, uint32_t id, const std::string& url, bool active);
void navigate_tab(fw::App& app, uint32_t id, const std::string& url);
// Password saving and form autofill of one tab's view; every new view takes the stored settings'.
void apply_tab_privacy(fw::WebView& view, bool passwords, bool autofill);
// The changed settings' switches to every open tab, in the registry's order.
void apply_privacy_to_tabs(fw::App& app, const Core& settings);
void close_tab(fw::App& app, uint32_t id);
// Starts the view of the tab the page will show first, hidden, before the page asks for it, so
// that its page loads while the browser's own page starts. Until the page creates that tab (same
// id, same address) the tab's events are held back and then sent in order; a tab the page asks
// for with another address is navigated there, as any existing one.
base::Status prestart_tab(fw::App& app, uint32_t id, const std::string& url);
// Closes the started tab the page has not taken (its start went another way).
void drop_prestarted_tab(fw::App& app);
void set_tab_area(fw::App& app, double x, double y, double w, double h);
void focus_active_tab(fw::App& app);
void run_tab_action(fw::App& app, uint32_t id, std::string_view action);
void set_tab_zoom_command(fw::App& app, uint32_t id, double zoom);
void answer_permission_request(uint64_t req, bool allow);
void send_key_action(fw::App& app, const std::string& action, std::optional<uint32_t> tab);
void set_tab_fullscreen(fw::App& app, uint32_t id, bool on);
void try_suspend_tab(fw::App& app, uint32_t id);
// Starts the 20-second passes of the suspender on the timer service.
void start_tab_suspender(fw::App& app);

// Runs in every document of a tab made while Do Not Track is on.
inline constexpr std::string_view k_dnt_script =
    "try{Object.defineProperty(Navigator.prototype,'doNotTrack',{get:()=>'1'});"
    "Object.defineProperty(Navigator.prototype,'globalPrivacyControl',{get:()=>true});}"
    "catch(e){}";

}  // namespace browser
