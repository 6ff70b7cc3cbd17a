/*
 * Starts the browser and receives later launches of it. run builds the app with setup_browser as
 * its setup step, which puts the stored privacy settings in force, builds the hidden main window
 * at its saved place, starts loading the tab the page is expected to show first, and queues the
 * popup window. A later launch arrives in on_second_launch, which passes its addresses to the page
 * and raises the window. The launch arguments sit behind a lock and must be stored with
 * set_process_args before run, since setup reads them and the boot command reads them again.
 */
#include "browser/core/entry.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>

#include "base/file.h"
#include "base/threads.h"
#include "base/url_text.h"
#include "base/utf.h"
#include "browser/core/dispatch.h"
#include "browser/core/quit.h"
#include "browser/core/tabs.h"
#include "browser/data/data.h"
#include "browser/state/events.h"
#include "browser/state/settings.h"
#include "browser/state/store.h"

namespace browser {
namespace {

constexpr int64_t k_show_fallback_ms = 4000;

std::mutex g_args_lock;
std::vector<std::string> g_args;

std::string forward_slashes(std::string s) {
    for (char& c : s) {
        if (c == '\\') {
            c = '/';
        }
    }
    return s;
}

// The file URL of a path in forward-slash form: the first segment (a drive, or the empty root of
// a path that begins with "/") stays, every later one is encoded.
std::string file_url(const std::string& path) {
    std::string out;
    size_t start = 0;
    bool first = true;
    // The <= lets a trailing slash give one last empty segment, so "C:/x/" keeps its slash.
    // "/home/a b" splits into "", "home" and "a b", becomes "/home/a%20b", and loses its first
    // slash below because the prefix already brings it.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string_view seg(path.data() + start, end - start);
        if (!first) {
            out += '/';
        }
        out += first ? std::string(seg) : base::encode_uri_component(seg);
        first = false;
        start = end + 1;
    }
    if (!out.empty() && out.front() == '/') {
        out.erase(0, 1);
    }
    return "file:///" + out;
}

double number_or_zero(const base::Json& obj, const char* key) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_number() ? it->get<double>() : 0.0;
}

uint32_t to_u32(double v) {
    // Written as a negation so that NaN, which fails every comparison, also gives 0. Below, 1320.9
    // gives 1320 and 5e9 stops at 4294967295, since converting an out-of-range double is
    // undefined.
    if (!(v > 0)) {
        return 0;
    }
    const double max = static_cast<double>(std::numeric_limits<uint32_t>::max());
    return static_cast<uint32_t>(std::trunc(std::min(v, max)));
}

std::optional<int32_t> whole_number(const base::Json& obj, const char* key) {
    auto it = obj.find(key);
    // A number stored with a fraction, even 100.0, counts as missing; saved_placement then drops
    // the position as a whole.
    if (it == obj.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
        return std::nullopt;
    }
    return static_cast<int32_t>(it->get<int64_t>());
}

// An address the page opens as it stands: a web address with no space in it.
bool plain_web_address(const std::string& s) {
    const std::string lower = base::to_lower(s.substr(0, 8));
    return (lower.starts_with("http://") || lower.starts_with("https://")) &&
           s.find_first_of(" \t\r\n\f\v") == std::string::npos;
}

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

}  // namespace

// Works out, before the page has run, which tab it will show first, so that setup_browser can load
// that one early. Where this cannot be told, the result is nullopt and nothing is started ahead.
// The settings and session come straight from the store, so each level is tested for its type
// before use.
std::optional<FirstTab> first_shown_tab(const base::Json& settings, const base::Json& session,
                                        const std::vector<std::string>& open_urls) {
    std::string mode = "restore";
    if (settings.is_object()) {
        auto startup = settings.find("startup");
        if (startup != settings.end() && startup->is_object()) {
            auto m = startup->find("mode");
            if (m != startup->end() && m->is_string()) {
                mode = m->get<std::string>();
            }
        }
    }
    if (mode == "pages") {
        return std::nullopt;
    }
    // The page's tab list at its start: an address, or nothing where it is not one to load as
    // it stands.
    std::vector<std::optional<std::string>> start;
    size_t active = 0;
    if (mode == "restore" && session.is_object()) {
        auto tabs = session.find("tabs");
        if (tabs != session.end() && tabs->is_array()) {
            for (const base::Json& t : *tabs) {
                auto url = t.is_object() ? t.find("url") : t.end();
                if (t.is_object() && url != t.end() && url->is_string()) {
                    const std::string u = url->get<std::string>();
                    // An address that cannot be loaded early still takes its place in the list, or
                    // the ids after it would shift. An entry without a text `url` takes none.
                    start.push_back(plain_web_address(u) ? std::optional(u) : std::nullopt);
                }
            }
        }
        auto a = session.find("active");
        if (a != session.end() && a->is_number() && !start.empty()) {
            const double v = a->get<double>();
            // `active` is a zero-based index held inside the list: with 3 tabs a stored 7 becomes
            // 2, and -1 or a non-finite number becomes 0. The cut at 1e9 comes before the cast
            // because a double too big for size_t has no defined conversion.
            active = std::isfinite(v) && v >= 1 ? std::min(static_cast<size_t>(std::min(v, 1e9)),
                                                           start.size() - 1)
                                                : 0;
        }
    }
    for (const std::string& raw : open_urls) {
        const std::string text = trimmed(raw);
        if (text.empty() || (text.front() == '?' && trimmed(text.substr(1)).empty())) {
            continue;
        }
        start.push_back(plain_web_address(text) ? std::optional(text) : std::nullopt);
        // The last launch address wins over the stored tab. Three restored tabs and one launch
        // address make the index 3, and the id returned is 4, as ids count from 1 here.
        active = start.size() - 1;
    }
    // The empty test has to come first, as `active` is 0 for an empty list too. A launched file
    // arrives as a file: address, so it is not loaded early.
    if (start.empty() || !start[active]) {
        return std::nullopt;
    }
    return FirstTab{static_cast<uint32_t>(active + 1), *start[active]};
}

std::vector<std::string> launch_urls(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!arg.empty() && arg.front() == '-') {
            continue;
        }
        std::error_code ec;
        // What is not an existing path is passed on as typed, such as a web address; an error
        // while looking counts as not existing.
        if (arg.empty() || !std::filesystem::exists(arg, ec) || ec) {
            out.push_back(arg);
            continue;
        }
        auto canonical = std::filesystem::canonical(std::filesystem::absolute(arg, ec), ec);
        std::string text = ec ? forward_slashes(arg) : canonical.string();
        while (text.starts_with("\\\\?\\")) {
            text.erase(0, 4);
        }
        out.push_back(file_url(forward_slashes(std::move(text))));
    }
    return out;
}

void on_second_launch(fw::App& app, const std::vector<std::string>& args, const std::string&) {
    emit_to_views(app, "app://open", base::Json{{"urls", launch_urls(args)}});
    auto main = app.window(std::string(k_main_window));
    if (!main) {
        return;
    }
    bring_forward(*main);
}

void bring_forward(fw::Window& window) {
    const fw::WindowState s = window.state();
    if (s.minimized || !s.visible) {
        window.show();
    }
    window.set_focus();
}

void set_process_args(std::vector<std::string> args) {
    std::lock_guard g(g_args_lock);
    g_args = std::move(args);
}

std::vector<std::string> process_args() {
    std::lock_guard g(g_args_lock);
    return g_args;
}

SavedPlacement saved_placement(const base::Json& window, const std::vector<fw::Monitor>& monitors) {
    SavedPlacement p;
    if (!window.is_object()) {
        return p;
    }
    const double w = number_or_zero(window, "w"), h = number_or_zero(window, "h");
    if (w > 300 && h > 200) {
        p.size = std::pair{to_u32(w), to_u32(h)};
    }
    const auto x = whole_number(window, "x"), y = whole_number(window, "y");
    if (x && y) {
        for (const fw::Monitor& m : monitors) {
            // 64-bit sums, so a monitor at the edge of the coordinate range cannot wrap.
            const int64_t mx = m.rect.x, my = m.rect.y, mw = m.rect.width, mh = m.rect.height;
            // Keeps the window's corner on or near a monitor that is present now. On a 1920x1080
            // monitor at 0,0, x may be -50 to 1819 and y -50 to 979. With no match the position
            // stays empty and the window is left centred as built.
            if (mx - 50 <= *x && *x < mx + mw - 100 && my - 50 <= *y && *y < my + mh - 100) {
                p.position = std::pair{*x, *y};
                break;
            }
        }
    }
    auto max = window.find("maximized");
    p.maximized = max != window.end() && max->is_boolean() && max->get<bool>();
    return p;
}

base::Status setup_browser(fw::App& app) {
    // What an earlier run's kill left half-written goes, off the start's way.
    base::spawn_blocking([dir = browser_data_dir()] { (void)base::remove_stale_temp_files(dir); });
    const Core settings = browser_settings();
    (void)data::rebuild_blocker(settings.privacy.blocker);
    data::set_send_dnt(settings.privacy.dnt);
    set_https_only(settings.privacy.httpsOnly);
    install_request_filter(app);
    data::start_services(app);
    build_key_map();

    fw::WindowOptions main;
    main.label = std::string(k_main_window);
    main.webview_label = std::string(k_ui_view);
    main.title = "Vyrebrowser";
    main.inner_size = {1320, 860};
    main.min_size = fw::Size{560, 380};
    main.center = true;
    main.visible = false;
    main.decorations = false;
    main.transparent = true;
    main.shadow = true;
    main.prevent_close = true;
    auto built = app.build_window(main);
    if (!built) {
        return base::err(built.error());
    }
    const std::shared_ptr<fw::Window> w = *built;
    const SavedPlacement placed =
        saved_placement(kv_read("window").value_or(base::Json::object()), app.monitors());
    if (placed.size) {
        // to_u32 allows values up to 4294967295, which do not fit an int32_t, so they are cut to
        // 2147483647 first.
        w->set_size_physical(
            static_cast<int32_t>(std::min<uint32_t>(placed.size->first, INT32_MAX)),
            static_cast<int32_t>(std::min<uint32_t>(placed.size->second, INT32_MAX)));
    }
    if (placed.position) {
        w->set_position_physical(placed.position->first, placed.position->second);
    }
    if (placed.maximized) {
        // The window is new and was not built maximized, so one toggle maximizes it. It comes last
        // so that size and position are set on the normal window.
        w->toggle_maximize();
    }
    // The first tab's page loads while the browser's own page starts, not after it asks.
    if (auto first = first_shown_tab(kv_read("settings").value_or(base::Json()),
                                     kv_read("session").value_or(base::Json()),
                                     launch_urls(process_args()))) {
        (void)prestart_tab(app, first->id, first->url);
    }

    // The popup is built on the loop's first turn: nothing can open it before the page is ready,
    // and its build is no part of the start. Its page waits for the main window's first paint
    // (load_popup_page_after_first_paint): it would load in the renderer the main view starts in.
    base::post_to_main([a = &app] {
        fw::WindowOptions pop;
        pop.label = std::string(k_pop_window);
        pop.title = "Vyrebrowser menu";
        pop.owner = std::string(k_main_window);
        pop.skip_taskbar = true;
        pop.decorations = false;
        pop.shadow = true;
        pop.transparent = true;
        pop.resizable = false;
        pop.visible = false;
        pop.focused = false;
        pop.page_on_demand = true;
        if (auto p = a->build_window(pop); !p) {
            std::fprintf(stderr, "vyrebrowser: the popup window: %s\n", p.error().c_str());
        }
    });

    std::weak_ptr<fw::Window> fallback = w;
    // If the page does not send ui_ready, the window appears after 4 seconds all the same. The
    // weak pointer keeps the timer from holding a closed window alive.
    base::run_after(k_show_fallback_ms, [fallback] {
        if (auto window = fallback.lock(); window && !window->state().visible) {
            window->show();
        }
    });
    start_tab_suspender(app);
    return {};
}

int run(fw::AppContext ctx) {
    const std::string id = ctx.identity.identifier;
    fw::AppBuilder builder;
    builder.single_instance(id, on_second_launch)
        .dialogs()
        .invoke_handler([](fw::App& app, fw::Invoke call) {
            // False means that nobody has answered, so the call is rejected here; otherwise its
            // page would be left waiting.
            if (!dispatch_command(app, call)) {
                call.responder.reject("Command " + call.name + " not found");
            }
        })
        .setup(setup_browser);
    auto app = builder.build(std::move(ctx));
    if (!app) {
        std::fprintf(stderr, "error while running Vyrebrowser: %s\n", app.error().c_str());
        std::abort();
    }
    return fw::AppBuilder::run(**app, [](fw::App& a, const fw::RunEvent& e) {
        if (e.label == k_main_window) {
            on_window_event(a, e);
        }
    });
}

}  // namespace browser
