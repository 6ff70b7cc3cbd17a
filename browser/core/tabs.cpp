/*
 * Keeps the state of each tab in a registry keyed by id, next to the web views, which are found by
 * a label made from the same id. Commands act on a view; what the view then does comes back
 * through tab_handler, changes the registry under its lock and goes out to the pages as JSON
 * events. A tab can be started before the page asks for it: prestart_tab creates it hidden and its
 * events are held, until create_tab with the same id and address hands it over and replays them.
 * Separate locks guard the registry, the active tab, the area, the held tab and the key map.
 */
#include "browser/core/tabs.h"

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <shared_mutex>

#include "base/json.h"
#include "base/threads.h"
#include "browser/core/shortcuts.h"
#include "browser/core/tab_registry.h"
#include "browser/data/data.h"
#include "browser/data/request_filter.h"
#include "framework/commands/commands.h"
#include "browser/state/events.h"
#include "browser/state/settings.h"

namespace browser {

using namespace tabs_detail;

namespace tabs_detail {

// Not recursive: a function passed to update_tab runs under it and must not call tab_state,
// update_tab or anything else that takes it.
std::mutex g_registry_lock;
std::map<uint32_t, TabState> g_registry;
std::atomic<bool> g_https_only{false};

// Quotes and escapes the text, so a title containing a quotation mark still fits the JSON objects
// put together by hand here.
std::string text(const std::string& s) {
    return base::dump_compact(base::Json(s));
}

std::string flag(bool b) {
    return b ? "true" : "false";
}

namespace {

// The tab started ahead of the page, not taken yet (0: none), its address, and the events it
// would have sent the page meanwhile.
std::mutex g_held_lock;
// This id, the address and the events are read and changed under g_held_lock.
uint32_t g_held_id = 0;
std::string g_held_url;
std::vector<std::pair<std::string, std::string>> g_held_events;

// True means the event was queued and the caller must not send it. Id 0 is refused because 0 in
// g_held_id stands for no held tab and would otherwise match.
bool hold(uint32_t id, const std::string& event, const std::string& json) {
    std::lock_guard g(g_held_lock);
    if (id == 0 || id != g_held_id) {
        return false;
    }
    g_held_events.emplace_back(event, json);
    return true;
}

}  // namespace

void emit_update(fw::App& app, const TabState& tab) {
    std::string json = tab_state_json(tab);
    if (hold(tab.id, "tab://update", json)) {
        return;
    }
    emit_text_to_views(app, "tab://update", json);
}

void emit_for_tab(fw::App& app, uint32_t id, const std::string& event, const std::string& json) {
    if (hold(id, event, json)) {
        return;
    }
    emit_text_to_views(app, event, json);
}

std::shared_ptr<fw::WebView> view_of(fw::App& app, uint32_t id) {
    return fw::find_webview(app, tab_label(id));
}

void emit_object(fw::App& app, const std::string& event, const std::string& json) {
    emit_text_to_views(app, event, json);
}

}  // namespace tabs_detail

namespace {

// Where the active tab is shown, in logical units; these values serve until set_tab_area is
// called.
struct Area {
    double x = 0, y = 80, w = 1200, h = 700;
};

std::mutex g_active_lock;
std::optional<uint32_t> g_active;
// Id of the tab shown full screen, 0 for none.
std::atomic<uint32_t> g_fullscreen{0};
std::mutex g_area_lock;
Area g_area;
std::shared_mutex g_keys_lock;
// Empty until the first lookup or build_key_map fills it; an empty optional means not built, which
// differs from a map without entries.
std::optional<std::map<std::string, std::string>> g_keys;

// Actions that go on in the browser's own page; send_key_action moves the keyboard focus there
// before it announces them.
const std::vector<std::string_view> k_ui_focus_actions = {
    "focusAddress", "newTab", "settings", "history", "bookmarks", "downloads", "find"};

}  // namespace

// The part of the state the page gets. The hosts, the blocker flag, the times and upgradedFrom
// stay on this side, so changing one of those alone alters nothing in the text.
std::string tab_state_json(const TabState& t) {
    std::string out = "{\"id\":" + std::to_string(t.id);
    out += ",\"url\":" + text(t.url);
    out += ",\"title\":" + text(t.title);
    out += ",\"favicon\":" + text(t.favicon);
    out += ",\"loading\":" + flag(t.loading);
    out += ",\"canBack\":" + flag(t.canBack);
    out += ",\"canForward\":" + flag(t.canForward);
    out += ",\"suspended\":" + flag(t.suspended);
    out += ",\"audible\":" + flag(t.audible);
    out += ",\"muted\":" + flag(t.muted);
    out += ",\"blocked\":" + std::to_string(t.blocked);
    out += ",\"crashed\":" + flag(t.crashed);
    out += ",\"zoom\":" +
           (std::isfinite(t.zoom) ? base::dump_compact(base::Json(t.zoom)) : std::string("null"));
    out += "}";
    return out;
}

std::string tab_label(uint32_t id) {
    return "tab-" + std::to_string(id);
}

std::string url_host(std::string_view url) {
    return data::url_host(url);
}

Site site_settings(const std::string& host) {
    const Core core = browser_settings();
    std::string bare = host;
    while (bare.starts_with("www.")) {
        bare.erase(0, 4);
    }
    if (auto it = core.sites.find(bare); it != core.sites.end()) {
        return it->second;
    }
    if (auto it = core.sites.find(host); it != core.sites.end()) {
        return it->second;
    }
    return Site{};
}

// The global "off" wins over every site; otherwise a site's own false switches the blocker off
// there.
bool blocker_active_for(const std::string& host) {
    return browser_settings().privacy.blocker != "off" && site_settings(host).blocker != false;
}

// Each tab stores its blocker flag, so this has to run after a change of settings for open tabs to
// follow before their next url_changed. No event is needed, as the flag is not in the page's JSON.
void refresh_blocker_flags() {
    std::lock_guard g(g_registry_lock);
    for (auto& [id, t] : g_registry) {
        t.blockerOn = blocker_active_for(t.host);
    }
}

void install_request_filter(fw::App& app) {
    fw::App* a = &app;
    data::TabRequestHooks hooks;
    // Hands out a copy, so the filter holds no reference into the registry after the lock is
    // released. An unknown id gives nullopt.
    hooks.find_tab = [](uint32_t id) -> std::optional<data::TabRequestState> {
        std::lock_guard g(g_registry_lock);
        auto it = g_registry.find(id);
        if (it == g_registry.end()) {
            return std::nullopt;
        }
        return data::TabRequestState{it->second.host, it->second.navHost, it->second.blockerOn};
    };
    // Every blocked request is counted, but count_sends_update decides from the time of the last
    // update whether this one is also announced. A count that is not sent goes out with the tab's
    // next update.
    hooks.count_blocked = [a](uint32_t id) {
        std::optional<TabState> copy;
        {
            std::lock_guard g(g_registry_lock);
            if (auto it = g_registry.find(id); it != g_registry.end()) {
                ++it->second.blocked;
                const int64_t now = base::clock_ms();
                if (data::count_sends_update(it->second.lastUpdate, now)) {
                    it->second.lastUpdate = now;
                    copy = it->second;
                }
            }
        }
        // Sent after the registry lock is released, from the copy taken under it.
        if (copy) {
            emit_update(*a, *copy);
        }
    };
    data::install_tab_request_filter(app.own_origin(), std::move(hooks));
}
void build_key_map() {
    // Built before the lock is taken, so lookups wait only for the swap. A change of the user's
    // shortcuts shows only after this function runs again.
    auto m = make_key_map(browser_settings().shortcuts);
    std::unique_lock g(g_keys_lock);
    g_keys = std::move(m);
}

std::optional<std::string> key_action(const std::string& combination) {
    {
        std::shared_lock g(g_keys_lock);
        if (g_keys) {
            auto it = g_keys->find(combination);
            return it == g_keys->end() ? std::nullopt : std::optional<std::string>(it->second);
        }
    }
    // The shared lock has been released by now, which matters because build_key_map takes the same
    // lock exclusively. The call then looks again in the finished map; if a reset emptied it in
    // between, it is built once more.
    build_key_map();
    return key_action(combination);
}

std::optional<TabState> tab_state(uint32_t id) {
    std::lock_guard g(g_registry_lock);
    auto it = g_registry.find(id);
    return it == g_registry.end() ? std::nullopt : std::optional<TabState>(it->second);
}

// Copies in ascending order of id, the order of the map.
std::vector<TabState> tab_states() {
    std::lock_guard g(g_registry_lock);
    std::vector<TabState> out;
    for (const auto& [id, t] : g_registry) {
        out.push_back(t);
    }
    return out;
}

std::optional<uint32_t> active_tab() {
    std::lock_guard g(g_active_lock);
    return g_active;
}

void set_https_only(bool on) {
    g_https_only = on;
}

// Clears the state kept here but closes no views. Each lock is released before the next is taken,
// so no lock order arises.
void reset_tabs() {
    {
        std::lock_guard g(g_registry_lock);
        g_registry.clear();
    }
    {
        std::lock_guard g(g_active_lock);
        g_active.reset();
    }
    {
        std::lock_guard g(g_area_lock);
        g_area = Area{};
    }
    g_fullscreen = 0;
    g_https_only = false;
    {
        std::lock_guard g(g_held_lock);
        g_held_id = 0;
        g_held_url.clear();
        g_held_events.clear();
    }
    reset_permission_requests();
    {
        std::unique_lock g(g_keys_lock);
        g_keys.reset();
    }
    stop_tab_suspender();
}

// A full-screen tab fills the main window, any other tab the area. If the window or its size is
// not available, the full-screen tab falls back to the area too.
void place_tab_webview(fw::App& app, uint32_t id) {
    auto v = view_of(app, id);
    if (!v) {
        return;
    }
    fw::LogicalRect r;
    bool placed = false;
    if (id == g_fullscreen.load()) {
        if (auto main = app.window(std::string(k_main_window))) {
            const fw::WindowState s = main->state();
            // Physical pixels become logical ones: 1920 by 1080 at a scale of 1.5 gives 1280 by
            // 720. A scale of 0 or less counts as 1.
            const double scale = s.scale_factor > 0 ? s.scale_factor : 1.0;
            if (s.inner_physical.width > 0 && s.inner_physical.height > 0) {
                r = {0, 0, s.inner_physical.width / scale, s.inner_physical.height / scale};
                placed = true;
            }
        }
    }
    if (!placed) {
        std::lock_guard g(g_area_lock);
        r = {g_area.x, g_area.y, g_area.w, g_area.h};
    }
    // The view is given at least one unit each way, even for an empty or negative area.
    r.width = std::max(r.width, 1.0);
    r.height = std::max(r.height, 1.0);
    v->set_bounds(r);
}

// Without an id the old tab is hidden and none is active. Naming the tab that is already active
// skips the hiding but places and shows it again.
void activate_tab(fw::App& app, std::optional<uint32_t> id, bool focus) {
    std::optional<uint32_t> old;
    {
        std::lock_guard g(g_active_lock);
        old = g_active;
        // Changed before any view is touched, so try_suspend_tab already spares the new tab.
        g_active = id;
    }
    if (old && (!id || *old != *id)) {
        if (auto v = view_of(app, *old)) {
            v->hide();
        }
        // The idle time the suspender measures starts when the tab is left, not when it was
        // opened.
        update_tab(app, *old, [](TabState& t) { t.lastActive = base::clock_ms(); });
    }
    if (!id) {
        return;
    }
    auto v = view_of(app, *id);
    if (!v) {
        return;
    }
    // Placed before it is shown: a tab created in the background still lies far off screen.
    place_tab_webview(app, *id);
    v->show();
    if (focus) {
        v->focus();
    }
    bool suspended = false;
    {
        std::lock_guard g(g_registry_lock);
        if (auto it = g_registry.find(*id); it != g_registry.end()) {
            suspended = it->second.suspended;
        }
    }
    if (suspended) {
        v->resume();
    }
    // Clears the suspended mark after the resume above, and the update tells the page.
    update_tab(app, *id, [](TabState& t) {
        t.lastActive = base::clock_ms();
        t.suspended = false;
    });
}

void navigate_tab(fw::App& app, uint32_t id, const std::string& url) {
    update_tab(app, id, [](TabState& t) {
        t.crashed = false;
        // Forgets an earlier upgrade, so a failure of the new address is not reported under the
        // old one.
        t.upgradedFrom.reset();
    });
    if (auto v = view_of(app, id)) {
        v->navigate(url);
    }
}

void apply_tab_privacy(fw::WebView& view, bool passwords, bool autofill) {
    // The colour scheme is the one profile's, shared by every view: nothing to apply per tab.
    view.set_form_saving(passwords, autofill);
}

void apply_privacy_to_tabs(fw::App& app, const Core& settings) {
    // The ids are copied first so that the views are called without the registry lock.
    std::vector<uint32_t> ids;
    {
        std::lock_guard g(g_registry_lock);
        for (const auto& entry : g_registry) {
            ids.push_back(entry.first);
        }
    }
    for (uint32_t id : ids) {
        if (auto v = view_of(app, id)) {
            apply_tab_privacy(*v, settings.privacy.passwords, settings.privacy.autofill);
        }
    }
}

// If the view exists, this either takes over the prestarted tab or navigates the tab to the
// address; only otherwise is a view made.
base::Status create_tab(fw::App& app, uint32_t id, const std::string& url, bool active) {
    if (view_of(app, id)) {
        std::optional<bool> taken;
        std::vector<std::pair<std::string, std::string>> held;
        {
            std::lock_guard g(g_held_lock);
            if (id == g_held_id) {
                // Stays empty when this is not the held tab and is false when the address differs.
                // In both cases the tab is navigated, and events held for another address are
                // dropped.
                taken = url == g_held_url;
                held = std::move(g_held_events);
                // The hold ends before the replay, so emit_update and emit_for_tab send directly
                // from here on.
                g_held_id = 0;
                g_held_url.clear();
                g_held_events.clear();
            }
        }
        if (taken == true) {
            // The page's own tab now: what it missed, in order, then its state as it stands.
            for (const auto& [event, json] : held) {
                emit_text_to_views(app, event, json);
            }
            if (active) {
                activate_tab(app, id, false);
            }
            if (auto t = tab_state(id)) {
                emit_update(app, *t);
            }
            return {};
        }
        navigate_tab(app, id, url);
        if (active) {
            activate_tab(app, id, false);
        }
        return {};
    }
    if (!app.window(std::string(k_main_window))) {
        return base::err("no main window");
    }
    fw::WebViewOptions o;
    o.label = tab_label(id);
    // Loaded by the view itself, so that its first renderer is the one of the address's site.
    o.url = url.empty() ? std::string("about:blank") : url;
    const Core& settings = browser_settings();
    if (settings.privacy.dnt) {
        o.document_scripts.emplace_back(k_dnt_script);
    }
    o.save_passwords = settings.privacy.passwords;
    o.autofill = settings.privacy.autofill;
    {
        TabState t;
        t.id = id;
        t.url = url;
        t.lastActive = base::clock_ms();
        std::lock_guard g(g_registry_lock);
        // Entered before the view is made, because update_tab ignores unknown ids and the view's
        // first events would be lost.
        g_registry[id] = std::move(t);
    }
    {
        std::lock_guard g(g_area_lock);
        // A background tab waits off screen but at the real size of the area, so its page is laid
        // out for the width it will be shown in.
        o.bounds = {active ? g_area.x : -30000, active ? g_area.y : -30000, std::max(g_area.w, 1.0),
                    std::max(g_area.h, 1.0)};
    }
    o.visible = active;
    o.handler = tab_handler(app, id);
    auto made = fw::add_webview(app, std::string(k_main_window), std::move(o));
    if (!made) {
        return base::err(made.error());
    }
    // A change of the settings while the view was being made found no view to apply to.
    const Core now = browser_settings();
    if (now.privacy.passwords != settings.privacy.passwords ||
        now.privacy.autofill != settings.privacy.autofill) {
        apply_tab_privacy(**made, now.privacy.passwords, now.privacy.autofill);
    }
    if (active) {
        activate_tab(app, id, false);
    }
    return {};
}

// One tab at a time can be held; a second call, or id 0, is an error.
base::Status prestart_tab(fw::App& app, uint32_t id, const std::string& url) {
    {
        std::lock_guard g(g_held_lock);
        if (id == 0 || g_held_id != 0) {
            return base::err("a tab is started already");
        }
        // Set before create_tab, so that events arriving while the view is being made are held as
        // well.
        g_held_id = id;
        g_held_url = url;
    }
    auto made = create_tab(app, id, url, false);
    if (!made) {
        std::lock_guard g(g_held_lock);
        g_held_id = 0;
        g_held_url.clear();
        g_held_events.clear();
    }
    return made;
}

// Ends the hold and closes the tab like any other; does nothing when no tab is held.
void drop_prestarted_tab(fw::App& app) {
    uint32_t id = 0;
    {
        std::lock_guard g(g_held_lock);
        id = g_held_id;
        g_held_id = 0;
        g_held_url.clear();
        g_held_events.clear();
    }
    if (id != 0) {
        close_tab(app, id);
    }
}

// The registry entry goes first and the view last, so late page events find no tab to change.
void close_tab(fw::App& app, uint32_t id) {
    {
        std::lock_guard g(g_registry_lock);
        g_registry.erase(id);
    }
    {
        std::lock_guard g(g_active_lock);
        if (g_active == id) {
            g_active.reset();
        }
    }
    // The test for 0 matters because g_fullscreen is 0 when no tab is full screen, and closing id
    // 0 would otherwise match.
    if (g_fullscreen.load() == id && id != 0) {
        set_tab_fullscreen(app, id, false);
    }
    if (auto v = view_of(app, id)) {
        v->close();
    }
}

void set_tab_area(fw::App& app, double x, double y, double w, double h) {
    {
        std::lock_guard g(g_area_lock);
        g_area = {x, y, w, h};
    }
    // Held while the view is placed, so nothing reached from place_tab_webview may take
    // g_active_lock, as active_tab does. The area lock is already free, and place_tab_webview
    // takes it again.
    std::lock_guard g(g_active_lock);
    if (g_active) {
        place_tab_webview(app, *g_active);
    }
}

void focus_active_tab(fw::App& app) {
    if (auto id = active_tab()) {
        if (auto v = view_of(app, *id)) {
            v->focus();
        }
    }
}

namespace {

// One action on a tab whose view is there.
struct TabAction {
    fw::App& app;
    uint32_t id;
    // Borrowed for the length of one call: run_tab_action owns the pointer that keeps the view
    // alive. Work that runs later must keep the id and look the view up again.
    fw::WebView& view;
};

void set_tab_muted(const TabAction& a, bool on) {
    a.view.set_muted(on);
    update_tab(a.app, a.id, [on](TabState& s) { s.muted = on; });
}

// Steps from the view's own zoom and leaves the registry alone: zoom_changed records the new value
// and announces it for the site.
void zoom_tab(const TabAction& a, std::string_view step) {
    a.view.set_zoom(zoom_step(a.view.state().zoom, step));
}

using TabActionRow = fw::commands::BasicRow<void (*)(const TabAction&)>;

// Searched by name, so a new action needs a row here and a larger array size. "suspend" goes
// through try_suspend_tab and therefore does nothing to the active tab.
constexpr std::array<TabActionRow, 13> k_tab_actions = {{
    {.name = "back", .owner = [](const TabAction& a) { a.view.back(); }},
    {.name = "forward", .owner = [](const TabAction& a) { a.view.forward(); }},
    {.name = "stop", .owner = [](const TabAction& a) { a.view.stop(); }},
    {.name = "reload",
     .owner =
         [](const TabAction& a) {
             auto t = tab_state(a.id);
             // Only a crashed tab needs this, which spares an ordinary reload the extra update.
             if (t && t->crashed) {
                 update_tab(a.app, a.id, [](TabState& s) { s.crashed = false; });
             }
             a.view.reload();
         }},
    {.name = "mute", .owner = [](const TabAction& a) { set_tab_muted(a, true); }},
    {.name = "unmute", .owner = [](const TabAction& a) { set_tab_muted(a, false); }},
    {.name = "zoomIn", .owner = [](const TabAction& a) { zoom_tab(a, "zoomIn"); }},
    {.name = "zoomOut", .owner = [](const TabAction& a) { zoom_tab(a, "zoomOut"); }},
    {.name = "zoomReset", .owner = [](const TabAction& a) { zoom_tab(a, "zoomReset"); }},
    {.name = "suspend", .owner = [](const TabAction& a) { try_suspend_tab(a.app, a.id); }},
    {.name = "find", .owner = [](const TabAction& a) { a.view.find(); }},
    {.name = "print", .owner = [](const TabAction& a) { a.view.print(); }},
    {.name = "devtools", .owner = [](const TabAction& a) { a.view.open_devtools(); }},
}};

}  // namespace

// An unknown action or a tab without a view is ignored.
void run_tab_action(fw::App& app, uint32_t id, std::string_view action) {
    const TabActionRow* row = fw::commands::find_row(k_tab_actions, action);
    auto v = view_of(app, id);
    if (!row || !v) {
        return;
    }
    row->owner(TabAction{app, id, *v});
}

void set_tab_zoom_command(fw::App& app, uint32_t id, double zoom) {
    // The finite test comes first because clamp would pass NaN through. NaN becomes 1.0, while 9
    // becomes 5.0 and 0.1 becomes 0.25.
    zoom = std::clamp(std::isfinite(zoom) ? zoom : 1.0, 0.25, 5.0);
    if (auto v = view_of(app, id)) {
        v->set_zoom(zoom);
    }
}

void send_key_action(fw::App& app, const std::string& action, std::optional<uint32_t> tab) {
    if (std::find(k_ui_focus_actions.begin(), k_ui_focus_actions.end(), action) !=
        k_ui_focus_actions.end()) {
        if (auto main = app.window(std::string(k_main_window))) {
            // Done before the event is sent, so the page already has the keyboard when it reacts,
            // for example by moving to the address field.
            main->set_webview_focus();
        }
    }
    emit_object(app, "key://action",
                "{\"action\":" + text(action) +
                    ",\"tabId\":" + (tab ? std::to_string(*tab) : std::string("null")) + "}");
}

void set_tab_fullscreen(fw::App& app, uint32_t id, bool on) {
    // Set before any placing below, since place_tab_webview reads it to choose between window and
    // area.
    g_fullscreen = on ? id : 0;
    if (auto main = app.window(std::string(k_main_window))) {
        main->set_fullscreen(on);
    }
    emit_object(app, "tab://fullscreen",
                "{\"id\":" + std::to_string(id) + ",\"on\":" + flag(on) + "}");
    // The window's size settles after the change: place the view again twice.
    fw::App* a = &app;
    // The second delay starts inside the first, so the placings come at once, after about 60 ms
    // and after about 310 ms. A tab closed meanwhile has no view and is skipped.
    base::run_after(60, [a, id] {
        place_tab_webview(*a, id);
        base::run_after(250, [a, id] { place_tab_webview(*a, id); });
    });
    place_tab_webview(app, id);
}

}  // namespace browser
