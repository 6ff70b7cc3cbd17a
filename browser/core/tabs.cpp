#include "browser/core/tabs.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <shared_mutex>

#include "base/json.h"
#include "base/threads.h"
#include "base/utf.h"
#include "browser/core/events.h"
#include "browser/core/settings.h"
#include "browser/data/data.h"
#include "framework/requests.h"

namespace browser {

namespace {

struct Area {
    double x = 0, y = 80, w = 1200, h = 700;
};

std::mutex g_registry_lock;
std::map<uint32_t, TabState> g_registry;
std::mutex g_active_lock;
std::optional<uint32_t> g_active;
std::atomic<uint32_t> g_fullscreen{0};
std::mutex g_area_lock;
Area g_area;
std::atomic<bool> g_https_only{false};
std::atomic<uint64_t> g_next_request{1};
// Main thread only: open permission requests by number.
std::map<uint64_t, std::function<void(bool)>> g_requests;
std::shared_mutex g_keys_lock;
std::optional<std::map<std::string, std::string>> g_keys;
base::Generation g_suspender;

constexpr std::array<double, 17> k_zoom_steps = {0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                                 1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};

const std::vector<std::string_view> k_ui_focus_actions = {
    "focusAddress", "newTab", "settings", "history", "bookmarks", "downloads", "find"};

std::string text(const std::string& s) {
    return base::dump_compact(base::Json(s));
}

std::string flag(bool b) {
    return b ? "true" : "false";
}

void emit_update(fw::App& app, const TabState& tab) {
    emit_text_to_views(app, "tab://update", tab_state_json(tab));
}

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

std::shared_ptr<fw::WebView> view_of(fw::App& app, uint32_t id) {
    return fw::find_webview(app, tab_label(id));
}

bool is_ipv4_literal(std::string_view host) {
    int parts = 0;
    size_t i = 0;
    while (i <= host.size()) {
        size_t j = host.find('.', i);
        if (j == std::string_view::npos) {
            j = host.size();
        }
        const std::string_view part = host.substr(i, j - i);
        if (part.empty() || part.size() > 3) {
            return false;
        }
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') {
                return false;
            }
            value = value * 10 + (c - '0');
        }
        if (value > 255) {
            return false;
        }
        ++parts;
        i = j + 1;
        if (j == host.size()) {
            break;
        }
    }
    return parts == 4;
}

void emit_object(fw::App& app, const std::string& event, const std::string& json) {
    emit_text_to_views(app, event, json);
}

fw::WebViewHandler tab_handler(fw::App& app, uint32_t id) {
    fw::App* a = &app;
    fw::WebViewHandler h;
    h.navigation_requested = [a, id](const std::string& url) {
        const std::string host = url_host(url);
        if (https_upgrade_applies(url, g_https_only.load(), site_settings(host).allowHttp)) {
            update_tab(*a, id, [&](TabState& t) { t.upgradedFrom = url; });
            const std::string secure = upgrade_to_https(url);
            base::post_to_main([a, id, secure] {
                if (auto v = view_of(*a, id)) {
                    v->navigate(secure);
                }
            });
            return false;
        }
        update_tab(*a, id, [&](TabState& t) {
            t.loading = true;
            t.blocked = 0;
            t.crashed = false;
            t.navHost = host;
        });
        return true;
    };
    h.url_changed = [a, id](const std::string& url) {
        const std::string host = url_host(url);
        const bool blocker_on = blocker_active_for(host);
        update_tab(*a, id, [&](TabState& t) {
            t.url = url;
            t.host = host;
            t.blockerOn = blocker_on;
        });
    };
    h.title_changed = [a, id](const std::string& title) {
        if (auto v = view_of(*a, id)) {
            data::update_visit_title(v->state().url, title);
        }
        update_tab(*a, id, [&](TabState& t) { t.title = title; });
    };
    h.loading_changed = [a, id](std::optional<fw::LoadEnd> end) {
        if (!end) {
            return;
        }
        auto v = view_of(*a, id);
        const fw::WebViewState s = v ? v->state() : fw::WebViewState{};
        std::optional<std::string> upgraded;
        {
            std::lock_guard g(g_registry_lock);
            if (auto it = g_registry.find(id); it != g_registry.end()) {
                upgraded = it->second.upgradedFrom;
            }
        }
        const bool ok = *end == fw::LoadEnd::Succeeded;
        if (ok && v) {
            data::record_visit(s.url, s.title);
        }
        if (ok && v) {
            const std::string host = url_host(s.url);
            const Site site = site_settings(host);
            const double zoom =
                site.zoom ? *site.zoom
                          : std::clamp(browser_settings().appearance.defaultZoom, 0.25, 5.0);
            update_tab(*a, id, [&](TabState& t) { t.zoom = zoom; });
            v->set_zoom(zoom);
        }
        if (!ok && upgraded && *end != fw::LoadEnd::Cancelled) {
            emit_object(*a, "tab://https-failed",
                        "{\"id\":" + std::to_string(id) + ",\"url\":" + text(*upgraded) + "}");
        }
        update_tab(*a, id, [&](TabState& t) {
            t.loading = false;
            t.canBack = s.can_back;
            t.canForward = s.can_forward;
            if (ok) {
                t.upgradedFrom.reset();
            }
        });
    };
    h.icon_changed = [a, id](const std::string& icon) {
        update_tab(*a, id, [&](TabState& t) { t.favicon = icon; });
    };
    h.audible_changed = [a, id](bool on) {
        update_tab(*a, id, [&](TabState& t) { t.audible = on; });
    };
    h.crashed = [a, id] {
        update_tab(*a, id, [&](TabState& t) {
            t.crashed = true;
            t.loading = false;
        });
    };
    h.zoom_changed = [a, id](double engine) {
        const double now = zoom_of_engine(engine);
        double old = 1.0;
        std::string host;
        {
            std::lock_guard g(g_registry_lock);
            if (auto it = g_registry.find(id); it != g_registry.end()) {
                old = it->second.zoom;
                host = it->second.host;
            }
        }
        if (std::fabs(old - now) < 0.001) {
            return;
        }
        update_tab(*a, id, [&](TabState& t) { t.zoom = now; });
        if (!host.empty()) {
            std::string bare = host;
            while (bare.starts_with("www.")) {
                bare.erase(0, 4);
            }
            emit_object(*a, "site://zoom",
                        "{\"host\":" + text(bare) + ",\"zoom\":" +
                            (std::isfinite(now) ? base::dump_compact(base::Json(now)) : "null") +
                            ",\"tabId\":" + std::to_string(id) + "}");
        }
    };
    h.permission_requested = [a, id](fw::PermissionKind kind, const std::string& origin,
                                     std::function<void(bool)> answer) {
        const std::string host = url_host(origin);
        const std::string name(permission_name(kind));
        const Site site = site_settings(host);
        if (auto it = site.perms.find(name); it != site.perms.end()) {
            if (it->second == "allow" || it->second == "block") {
                answer(it->second == "allow");
                return;
            }
        }
        if (kind == fw::PermissionKind::Autoplay) {
            return;
        }
        const uint64_t req = g_next_request.fetch_add(1);
        g_requests[req] = std::move(answer);
        emit_object(*a, "perm://ask",
                    "{\"req\":" + std::to_string(req) + ",\"tabId\":" + std::to_string(id) +
                        ",\"host\":" + text(host) + ",\"kind\":" + text(name) + "}");
    };
    h.certificate_error = [a, id](const std::string& url) {
        emit_object(*a, "tab://cert-error",
                    "{\"id\":" + std::to_string(id) + ",\"url\":" + text(url) + "}");
    };
    h.fullscreen_changed = [a, id](bool on) { set_tab_fullscreen(*a, id, on); };
    h.new_window_requested = [a, id](const std::string& url, bool background) {
        emit_object(*a, "tab://open",
                    "{\"url\":" + text(url) + ",\"background\":" + flag(background) +
                        ",\"opener\":" + std::to_string(id) + "}");
    };
    h.close_requested = [a, id] {
        emit_object(*a, "tab://close", "{\"id\":" + std::to_string(id) + "}");
    };
    h.accelerator = [a, id](uint32_t vk, bool ctrl, bool shift, bool alt) {
        const std::string combo = key_combination(vk, ctrl, alt, shift);
        if (combo.empty()) {
            return false;
        }
        auto action = key_action(combo);
        if (!action) {
            return false;
        }
        send_key_action(*a, *action, id);
        return true;
    };
    return h;
}

}  // namespace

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

bool https_exempt(std::string_view host) {
    if (host == "localhost" || host == "[::1]" || host.ends_with(".localhost") ||
        host.ends_with(".local")) {
        return true;
    }
    if (!is_ipv4_literal(host)) {
        return false;
    }
    return host.starts_with("127.") || host.starts_with("10.") || host.starts_with("192.168.");
}

bool https_upgrade_applies(std::string_view url, bool https_only, bool site_allows_http) {
    return https_only && url.size() >= 7 && url.starts_with("http://") &&
           !https_exempt(url_host(url)) && !site_allows_http;
}

std::string upgrade_to_https(std::string_view url) {
    return "https://" + std::string(url.substr(7));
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

bool blocker_active_for(const std::string& host) {
    return browser_settings().privacy.blocker != "off" && site_settings(host).blocker != false;
}

void refresh_blocker_flags() {
    std::lock_guard g(g_registry_lock);
    for (auto& [id, t] : g_registry) {
        t.blockerOn = blocker_active_for(t.host);
    }
}

void install_request_filter(fw::App& app) {
    fw::App* a = &app;
    const std::string own = app.own_origin();
    fw::set_request_filter([a, own](const fw::WebRequest& r) -> fw::RequestAnswer {
        if (!r.view.starts_with("tab-")) {
            return {};
        }
        uint32_t id = 0;
        try {
            id = static_cast<uint32_t>(std::stoul(r.view.substr(4)));
        } catch (const std::exception&) {
            return {};
        }
        std::optional<TabState> tab;
        {
            std::lock_guard g(g_registry_lock);
            if (auto it = g_registry.find(id); it != g_registry.end()) {
                tab = it->second;
            }
        }
        const bool dnt = data::send_dnt();
        if (!tab) {
            return {data::decide_request({r.url, false, "", "", false}, dnt, own).privacy_headers,
                    false};
        }
        const data::RequestVerdict v = data::decide_request(
            {r.url, r.document, tab->host, tab->navHost, tab->blockerOn}, dnt, own);
        if (v.block) {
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
            if (copy) {
                emit_update(*a, *copy);
            }
        }
        return {v.privacy_headers, v.block};
    });
}

std::string_view permission_name(fw::PermissionKind kind) {
    switch (kind) {
        case fw::PermissionKind::Microphone:
            return "microphone";
        case fw::PermissionKind::Camera:
            return "camera";
        case fw::PermissionKind::Geolocation:
            return "location";
        case fw::PermissionKind::Notifications:
            return "notifications";
        case fw::PermissionKind::Sensors:
            return "sensors";
        case fw::PermissionKind::ClipboardRead:
            return "clipboard";
        case fw::PermissionKind::Downloads:
            return "downloads";
        case fw::PermissionKind::Files:
            return "files";
        case fw::PermissionKind::Autoplay:
            return "autoplay";
        case fw::PermissionKind::Fonts:
            return "fonts";
        case fw::PermissionKind::Midi:
            return "midi";
        case fw::PermissionKind::Windows:
            return "windows";
        case fw::PermissionKind::Other:
            break;
    }
    return "other";
}

double zoom_step(double current, std::string_view action) {
    if (action == "zoomReset") {
        return 1.0;
    }
    if (action == "zoomIn") {
        for (double s : k_zoom_steps) {
            if (s > current + 0.001) {
                return s;
            }
        }
        return 5.0;
    }
    for (auto it = k_zoom_steps.rbegin(); it != k_zoom_steps.rend(); ++it) {
        if (*it < current - 0.001) {
            return *it;
        }
    }
    return 0.25;
}

double zoom_of_engine(double factor) {
    for (double s : k_zoom_steps) {
        if (std::fabs(s - factor) < 0.001) {
            return s;
        }
    }
    return factor;
}

std::string key_combination(uint32_t vk, bool ctrl, bool alt, bool shift) {
    std::string name;
    if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A)) {
        name = std::string(1, static_cast<char>(vk));
    } else if (vk >= 0x70 && vk <= 0x87) {
        name = "F" + std::to_string(vk - 0x70 + 1);
    } else if (vk >= 0x60 && vk <= 0x69) {
        name = "Num" + std::to_string(vk - 0x60);
    } else {
        switch (vk) {
            case 0x08:
                name = "Backspace";
                break;
            case 0x09:
                name = "Tab";
                break;
            case 0x0D:
                name = "Enter";
                break;
            case 0x1B:
                name = "Esc";
                break;
            case 0x20:
                name = "Space";
                break;
            case 0x21:
                name = "PageUp";
                break;
            case 0x22:
                name = "PageDown";
                break;
            case 0x23:
                name = "End";
                break;
            case 0x24:
                name = "Home";
                break;
            case 0x25:
                name = "Left";
                break;
            case 0x26:
                name = "Up";
                break;
            case 0x27:
                name = "Right";
                break;
            case 0x28:
                name = "Down";
                break;
            case 0x2E:
                name = "Delete";
                break;
            case 0xBB:
            case 0x6B:
                name = "=";
                break;
            case 0xBD:
            case 0x6D:
                name = "-";
                break;
            case 0xBA:
                name = ";";
                break;
            case 0xBC:
                name = ",";
                break;
            case 0xBE:
                name = ".";
                break;
            case 0xBF:
                name = "/";
                break;
            case 0xC0:
                name = "`";
                break;
            case 0xDB:
                name = "[";
                break;
            case 0xDC:
                name = "\\";
                break;
            case 0xDD:
                name = "]";
                break;
            case 0xDE:
                name = "'";
                break;
            default:
                return "";
        }
    }
    std::string out;
    if (ctrl)
        out += "Ctrl+";
    if (alt)
        out += "Alt+";
    if (shift)
        out += "Shift+";
    return out + name;
}

std::map<std::string, std::string> make_key_map(const std::map<std::string, std::string>& table) {
    std::map<std::string, std::string> m;
    for (int i = 1; i <= 8; ++i) {
        m["Ctrl+" + std::to_string(i)] = "tab" + std::to_string(i);
    }
    m["Ctrl+9"] = "tabLast";
    m["Ctrl+PageDown"] = "nextTab";
    m["Ctrl+PageUp"] = "prevTab";
    m["Alt+D"] = "focusAddress";
    m["F6"] = "focusAddress";
    for (const auto& [action, keys] : table) {
        for (std::string& combination : split_shortcut_keys(keys)) {
            m[std::move(combination)] = action;
        }
    }
    return m;
}

std::vector<std::string> split_shortcut_keys(std::string_view keys) {
    std::vector<std::string> out;
    auto take = [&out](std::string_view piece) {
        const size_t b = piece.find_first_not_of(' ');
        if (b != std::string_view::npos) {
            out.emplace_back(piece.substr(b, piece.find_last_not_of(' ') - b + 1));
        }
    };
    size_t start = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        // "Ctrl+," names the comma key: a comma right after "+" is the combination's own.
        if (keys[i] == ',' && (i == 0 || keys[i - 1] != '+')) {
            take(keys.substr(start, i - start));
            start = i + 1;
        }
    }
    take(keys.substr(start));
    return out;
}

void build_key_map() {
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
    build_key_map();
    return key_action(combination);
}

bool is_suspendable(std::optional<uint32_t> active, uint32_t minutes, const TabState& tab,
                    int64_t now_ms) {
    if ((active && *active == tab.id) || tab.suspended || tab.audible || tab.crashed ||
        !tab.lastActive) {
        return false;
    }
    const int64_t seconds = now_ms > *tab.lastActive ? (now_ms - *tab.lastActive) / 1000 : 0;
    return seconds >= static_cast<int64_t>(minutes) * 60;
}

std::optional<TabState> tab_state(uint32_t id) {
    std::lock_guard g(g_registry_lock);
    auto it = g_registry.find(id);
    return it == g_registry.end() ? std::nullopt : std::optional<TabState>(it->second);
}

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
    g_next_request = 1;
    g_requests.clear();
    {
        std::unique_lock g(g_keys_lock);
        g_keys.reset();
    }
    g_suspender.bump();
}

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
    r.width = std::max(r.width, 1.0);
    r.height = std::max(r.height, 1.0);
    v->set_bounds(r);
}

void activate_tab(fw::App& app, std::optional<uint32_t> id, bool focus) {
    std::optional<uint32_t> old;
    {
        std::lock_guard g(g_active_lock);
        old = g_active;
        g_active = id;
    }
    if (old && (!id || *old != *id)) {
        if (auto v = view_of(app, *old)) {
            v->hide();
        }
        update_tab(app, *old, [](TabState& t) { t.lastActive = base::clock_ms(); });
    }
    if (!id) {
        return;
    }
    auto v = view_of(app, *id);
    if (!v) {
        return;
    }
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
    update_tab(app, *id, [](TabState& t) {
        t.lastActive = base::clock_ms();
        t.suspended = false;
    });
}

void navigate_tab(fw::App& app, uint32_t id, const std::string& url) {
    update_tab(app, id, [](TabState& t) {
        t.crashed = false;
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

base::Status create_tab(fw::App& app, uint32_t id, const std::string& url, bool active) {
    if (view_of(app, id)) {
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
        g_registry[id] = std::move(t);
    }
    {
        std::lock_guard g(g_area_lock);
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

void run_tab_action(fw::App& app, uint32_t id, std::string_view action) {
    auto v = view_of(app, id);
    if (!v) {
        return;
    }
    if (action == "back") {
        v->back();
    } else if (action == "forward") {
        v->forward();
    } else if (action == "stop") {
        v->stop();
    } else if (action == "reload") {
        auto t = tab_state(id);
        if (t && t->crashed) {
            update_tab(app, id, [](TabState& s) { s.crashed = false; });
        }
        v->reload();
    } else if (action == "mute" || action == "unmute") {
        const bool on = action == "mute";
        v->set_muted(on);
        update_tab(app, id, [on](TabState& s) { s.muted = on; });
    } else if (action == "zoomIn" || action == "zoomOut" || action == "zoomReset") {
        v->set_zoom(zoom_step(v->state().zoom, action));
    } else if (action == "suspend") {
        try_suspend_tab(app, id);
    } else if (action == "find") {
        v->find();
    } else if (action == "print") {
        v->print();
    } else if (action == "devtools") {
        v->open_devtools();
    }
}

void set_tab_zoom_command(fw::App& app, uint32_t id, double zoom) {
    zoom = std::clamp(std::isfinite(zoom) ? zoom : 1.0, 0.25, 5.0);
    if (auto v = view_of(app, id)) {
        v->set_zoom(zoom);
    }
}

void answer_permission_request(uint64_t req, bool allow) {
    auto it = g_requests.find(req);
    if (it == g_requests.end()) {
        return;
    }
    auto answer = std::move(it->second);
    g_requests.erase(it);
    answer(allow);
}

void send_key_action(fw::App& app, const std::string& action, std::optional<uint32_t> tab) {
    if (std::find(k_ui_focus_actions.begin(), k_ui_focus_actions.end(), action) !=
        k_ui_focus_actions.end()) {
        if (auto main = app.window(std::string(k_main_window))) {
            main->set_webview_focus();
        }
    }
    emit_object(app, "key://action",
                "{\"action\":" + text(action) +
                    ",\"tabId\":" + (tab ? std::to_string(*tab) : std::string("null")) + "}");
}

void set_tab_fullscreen(fw::App& app, uint32_t id, bool on) {
    g_fullscreen = on ? id : 0;
    if (auto main = app.window(std::string(k_main_window))) {
        main->set_fullscreen(on);
    }
    emit_object(app, "tab://fullscreen",
                "{\"id\":" + std::to_string(id) + ",\"on\":" + flag(on) + "}");
    // The window's size settles after the change: place the view again twice.
    fw::App* a = &app;
    base::run_after(60, [a, id] {
        place_tab_webview(*a, id);
        base::run_after(250, [a, id] { place_tab_webview(*a, id); });
    });
    place_tab_webview(app, id);
}

void try_suspend_tab(fw::App& app, uint32_t id) {
    if (active_tab() == id) {
        return;
    }
    auto v = view_of(app, id);
    if (!v) {
        return;
    }
    fw::App* a = &app;
    v->suspend([a, id](bool took) {
        if (took) {
            update_tab(*a, id, [](TabState& t) { t.suspended = true; });
        }
    });
}

void start_tab_suspender(fw::App& app) {
    fw::App* a = &app;
    base::run_every(20'000, g_suspender, [a] {
        const uint32_t minutes = browser_settings().tabs.suspendMinutes;
        if (minutes == 0) {
            return;
        }
        const std::optional<uint32_t> active = active_tab();
        const int64_t now = base::clock_ms();
        std::vector<uint32_t> due;
        {
            std::lock_guard g(g_registry_lock);
            for (const auto& [id, t] : g_registry) {
                if (is_suspendable(active, minutes, t, now)) {
                    due.push_back(id);
                }
            }
        }
        for (uint32_t id : due) {
            base::post_to_main([a, id] { try_suspend_tab(*a, id); });
        }
    });
}

}  // namespace browser
