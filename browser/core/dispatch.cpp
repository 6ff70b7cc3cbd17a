#include "browser/core/dispatch.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <system_error>

#include "base/file.h"
#include "base/threads.h"
#include "base/unbuilt.h"
#include "base/utf.h"
#include "browser/core/entry.h"
#include "browser/core/look.h"
#include "browser/core/popup.h"
#include "browser/core/quit.h"
#include "browser/core/tabs.h"
#include "browser/data/data.h"
#include "browser/manifest/manifest.h"
#include "browser/state/args.h"
#include "browser/state/events.h"
#include "browser/state/settings.h"
#include "browser/state/store.h"
#include "framework/webview.h"

namespace browser {
namespace {

constexpr uintmax_t k_max_settings_file = 4'000'000;

using Body = std::function<base::Result<base::Json>(fw::App&, const Args&)>;
// A record answered as JSON text our own writer made, so its members keep their order.
using TextBody = std::function<base::Result<std::string>(fw::App&, const Args&)>;
// Answers later, through the responder, once the work it started has ended.
using LaterBody = std::function<void(fw::App&, const Args&, const fw::Responder&)>;

struct Command {
    bool async = false;
    Body body;
    TextBody text_body = {};
    LaterBody later_body = {};
};

constexpr int64_t k_clear_time_limit_ms = 30'000;

base::Json value_or_null(const std::optional<base::Json>& v) {
    return v ? *v : base::Json();
}

template <class T>
base::Json ok_or_null(const base::Result<T>& r) {
    return r ? base::Json(*r) : base::Json();
}

base::Result<base::Json> boot(fw::App& app, const Args&) {
    return base::Json{
        {"settings", value_or_null(kv_read("settings"))},
        {"bookmarks", value_or_null(kv_read("bookmarks"))},
        {"session", value_or_null(kv_read("session"))},
        {"todo", value_or_null(kv_read("todo"))},
        {"vyre", ok_or_null(data::vyre_theme())},
        {"openUrls", launch_urls(process_args())},
        {"version", std::string(manifest::k_version)},
        {"blocker", ok_or_null(data::blocker_counts())},
        {"downloadsFolder", ok_or_null(data::download_folder())},
        {"formSaving", fw::form_saving_available(app)},
    };
}

base::Result<base::Json> kv_set(fw::App& app, const Args& a) {
    const std::string name = a.text("name");
    const base::Json& value = a.any("value");
    static const char* k_page_keys[] = {"settings", "bookmarks", "session", "todo"};
    if (std::none_of(std::begin(k_page_keys), std::end(k_page_keys),
                     [&](const char* k) { return name == k; })) {
        return base::err("not allowed");
    }
    if (auto written = kv_write(name, value); !written) {
        return base::err(written.error());
    }
    if (name == "settings") {
        const std::string before = browser_settings().privacy.blocker;
        auto decoded = core_settings_from_json(value);
        Core next = decoded ? std::move(*decoded) : default_core_settings();
        const std::string after = next.privacy.blocker;
        set_https_only(next.privacy.httpsOnly);
        set_cached_settings(std::move(next));
        build_key_map();
        if (after != before) {
            (void)data::rebuild_blocker(after);
        }
        data::set_send_dnt(browser_settings().privacy.dnt);
        refresh_blocker_flags();
        apply_privacy_to_tabs(app, browser_settings());
    }
    return base::Json();
}

base::Result<base::Json> file_write(fw::App&, const Args& a) {
    const std::string path = a.text("path");
    const std::string text = a.text("text");
    if (!base::to_lower(path).ends_with(".json")) {
        return base::err("Settings files end in .json");
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())) ||
        !out.flush()) {
        return base::err(std::error_code(errno, std::generic_category()).message());
    }
    return base::Json();
}

base::Result<base::Json> file_read(fw::App&, const Args& a) {
    const std::string path = a.text("path");
    if (!base::to_lower(path).ends_with(".json")) {
        return base::err("Pick a .json settings file");
    }
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        return base::err(ec.message());
    }
    if (size > k_max_settings_file) {
        return base::err("That file is too big to be a settings file");
    }
    auto bytes = base::read_file(path);
    if (!bytes) {
        return base::err(bytes.error());
    }
    if (!base::is_valid_utf8(*bytes)) {
        return base::err("stream did not contain valid UTF-8");
    }
    return base::Json(std::move(*bytes));
}

base::Result<base::Json> ui_ready(fw::App& app, const Args&) {
    if (auto main = app.window(std::string(k_main_window))) {
        bring_forward(*main);
    }
    return base::Json();
}

base::Result<base::Json> quit(fw::App& app, const Args&) {
    quit_browser(app);
    return base::Json();
}

base::Result<base::Json> open_default_apps(fw::App&, const Args&) {
    if (auto opened =
            data::open_with_shell("ms-settings:defaultapps?registeredAppUser=Vyrebrowser");
        !opened) {
        return base::err(opened.error());
    }
    return base::Json();
}

// The browser's own stores are cleared at once; the engine's data is waited for, 30 seconds at
// most, on the timer service, so no thread sits waiting.
void clear_data(fw::App& app, const Args& a, const fw::Responder& r) {
    const base::Json& list = a.any("kinds");
    std::vector<std::string> kinds;
    if (!list.is_array() ||
        !std::all_of(list.begin(), list.end(), [](const base::Json& k) { return k.is_string(); })) {
        throw ArgError(
            "invalid args `kinds` for command `clear_data`: expected a sequence of strings");
    }
    for (const auto& k : list) {
        kinds.push_back(k.get<std::string>());
    }
    std::optional<std::string> failed;
    auto note = [&](const base::Status& s) {
        if (!s && !failed) {
            failed = s.error();
        }
    };
    if (std::find(kinds.begin(), kinds.end(), "history") != kinds.end()) {
        note(data::clear_history());
    }
    if (std::find(kinds.begin(), kinds.end(), "downloads") != kinds.end()) {
        note(data::clear_finished_downloads());
    }
    const uint32_t mask = browsing_data_kinds(kinds);
    if (mask == 0 || !app.window(std::string(k_main_window))) {
        failed ? r.reject(*failed) : r.resolve(nullptr);
        return;
    }
    // Whichever comes first answers: the engine's completion or the time limit.
    auto once = std::make_shared<std::atomic<bool>>(false);
    const base::TimerId limit = base::run_after(k_clear_time_limit_ms, [once, r] {
        if (!once->exchange(true)) {
            r.reject("Clearing took too long");
        }
    });
    clear_profile_data(app, mask, [once, r, failed, limit](const base::Status& s) {
        if (once->exchange(true)) {
            return;
        }
        base::cancel_timer(limit);
        if (failed) {
            r.reject(*failed);
        } else if (!s) {
            r.reject(s.error());
        } else {
            r.resolve(nullptr);
        }
    });
}

base::Result<base::Json> tab_create(fw::App& app, const Args& a) {
    const uint32_t id = a.u32("id");
    const std::string url = a.text("url");
    const bool active = a.flag("active");
    if (auto made = create_tab(app, id, url, active); !made) {
        return base::err(made.error());
    }
    return base::Json();
}

// The tab jobs run on the main thread after the answer.
template <class Fn>
base::Result<base::Json> on_main(Fn fn) {
    base::post_to_main(std::move(fn));
    return base::Json();
}

base::Result<base::Json> tab_close(fw::App& app, const Args& a) {
    const uint32_t id = a.u32("id");
    return on_main([&app, id] { close_tab(app, id); });
}

base::Result<base::Json> tab_activate(fw::App& app, const Args& a) {
    const base::Json& raw = a.any("id");
    std::optional<uint32_t> id;
    if (!raw.is_null()) {
        id = a.u32("id");
    }
    activate_tab(app, id, a.flag("focus"));
    return base::Json();
}

base::Result<base::Json> tab_navigate(fw::App& app, const Args& a) {
    navigate_tab(app, a.u32("id"), a.text("url"));
    return base::Json();
}

base::Result<base::Json> tab_action(fw::App& app, const Args& a) {
    const uint32_t id = a.u32("id");
    std::string action = a.text("action");
    return on_main([&app, id, action] { run_tab_action(app, id, action); });
}

base::Result<base::Json> tab_zoom(fw::App& app, const Args& a) {
    const uint32_t id = a.u32("id");
    const double zoom = a.number("zoom");
    return on_main([&app, id, zoom] { set_tab_zoom_command(app, id, zoom); });
}

base::Result<base::Json> tab_rect(fw::App& app, const Args& a) {
    set_tab_area(app, a.number("x"), a.number("y"), a.number("w"), a.number("h"));
    return base::Json();
}

base::Result<base::Json> tab_focus(fw::App& app, const Args&) {
    focus_active_tab(app);
    return base::Json();
}

base::Result<std::string> tab_list(fw::App&, const Args&) {
    std::string out = "[";
    for (const TabState& t : tab_states()) {
        out += (out.size() > 1 ? "," : "") + tab_state_json(t);
    }
    return out + "]";
}

base::Result<base::Json> perm_respond(fw::App&, const Args& a) {
    const uint64_t n = a.u64("req");
    const bool allow = a.flag("allow");
    return on_main([n, allow] { answer_permission_request(n, allow); });
}

base::Result<base::Json> shortcut(fw::App& app, const Args& a) {
    send_key_action(app, a.text("action"), std::nullopt);
    return base::Json();
}

// The window's own title, as the page titles itself after its active tab.
base::Result<base::Json> set_title_command(fw::App& app, const Args& a) {
    const std::string title = a.text("title");
    if (auto main = app.window(std::string(k_main_window))) {
        main->set_title(title);
    }
    return base::Json();
}

base::Result<base::Json> pop_show_command(fw::App& app, const Args& a) {
    const std::string kind = a.text("kind");
    const double x = a.number("x"), y = a.number("y"), w = a.number("w"), h = a.number("h");
    const base::Json& payload = a.any("payload");
    const bool activate = a.flag("activate");
    if (auto shown = pop_show(app, kind, x, y, w, h, payload, activate); !shown) {
        return base::err(shown.error());
    }
    return base::Json();
}

base::Result<base::Json> pop_update_command(fw::App& app, const Args& a) {
    pop_update(app, a.any("payload"));
    return base::Json();
}

base::Result<std::string> pop_state_command(fw::App&, const Args&) {
    const auto s = popup_state();
    return s ? popup_state_json(*s) : std::string("null");
}

base::Result<base::Json> pop_reveal_command(fw::App& app, const Args& a) {
    const uint64_t seq = a.u64("seq");
    std::optional<double> h;
    if (a.given("h")) {
        h = a.number("h");
    }
    pop_reveal(app, seq, h);
    return base::Json();
}

base::Result<base::Json> pop_hide_command(fw::App& app, const Args& a) {
    std::optional<std::string> kind;
    if (a.given("kind")) {
        kind = a.text("kind");
    }
    close_popup(app, kind);
    return base::Json();
}

base::Result<base::Json> pop_pick_command(fw::App& app, const Args& a) {
    const std::string kind = a.text("kind");
    const base::Json& value = a.any("value");
    const bool keep = a.given("keep") && a.flag("keep");
    pop_pick(app, kind, value, keep);
    return base::Json();
}

base::Result<base::Json> set_look_command(fw::App& app, const Args& a) {
    const base::Json& look = a.any("look");
    const uint32_t scheme = a.u32("scheme");
    set_look(app, look, scheme);
    return base::Json();
}

// The table: every command by name. The history, download, blocker, shell-look and weather
// commands go to their stores.
const std::map<std::string, Command, std::less<>>& table() {
    static const std::map<std::string, Command, std::less<>> t = [] {
        std::map<std::string, Command, std::less<>> m;
        auto add = [&](std::string name, bool async, Body body) {
            if (!m.emplace(name, Command{async, std::move(body)}).second) {
                throw std::logic_error("the command " + name + " is in the table twice");
            }
        };
        add("boot", false, boot);
        add("quit", false, quit);
        add("kv_set", false, kv_set);
        add("file_write", false, file_write);
        add("file_read", false, file_read);
        add("open_default_apps", false, open_default_apps);
        add("ui_ready", false, ui_ready);
        m.emplace("clear_data", Command{true, {}, {}, clear_data});
        for (std::string_view name : data::data_command_names()) {
            // Answered by run_data_command (JSON text in the stores' own key order).
            add(std::string(name), data::is_blocking_data_command(name), {});
        }
        add("tab_create", true, tab_create);
        add("tab_close", false, tab_close);
        add("tab_activate", false, tab_activate);
        add("tab_navigate", false, tab_navigate);
        add("tab_action", false, tab_action);
        add("tab_zoom", false, tab_zoom);
        add("tab_rect", false, tab_rect);
        add("tab_focus", false, tab_focus);
        m.emplace("tab_list", Command{false, {}, tab_list});
        add("perm_respond", false, perm_respond);
        add("shortcut", false, shortcut);
        add("set_title", false, set_title_command);
        add("set_look", false, set_look_command);
        add("get_look", false,
            [](fw::App&, const Args&) -> base::Result<base::Json> { return get_look(); });
        add("pop_show", false, pop_show_command);
        add("pop_update", false, pop_update_command);
        m.emplace("pop_state", Command{false, {}, pop_state_command});
        add("pop_reveal", false, pop_reveal_command);
        add("pop_hide", false, pop_hide_command);
        add("pop_pick", false, pop_pick_command);
        return m;
    }();
    return t;
}

void answer(const fw::Responder& r, const base::Result<base::Json>& result) {
    if (result) {
        r.resolve(*result);
    } else {
        r.reject(result.error());
    }
}

void run_body(fw::App& app, const Command& c, const std::string& name, const std::string& args,
              const fw::Responder& r) {
    try {
        if (c.later_body) {
            c.later_body(app, Args(name, args), r);
        } else if (c.text_body) {
            auto text = c.text_body(app, Args(name, args));
            text ? r.resolve_json_text(std::move(*text)) : r.reject(text.error());
        } else {
            answer(r, c.body(app, Args(name, args)));
        }
    } catch (const std::exception& e) {
        r.reject(e.what());
    } catch (...) {
        r.reject(name + " failed.");
    }
}

}  // namespace

const std::vector<std::string_view>& command_names() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        for (const auto& [name, c] : table()) {
            out.push_back(name);
        }
        return out;
    }();
    return names;
}

bool dispatch_command(fw::App& app, fw::Invoke& call) {
    // The browser's own page views only: a tab showing a local page gets nothing either.
    if (call.view != k_ui_view && call.view != k_pop_view) {
        call.responder.reject("Command " + call.name + " not allowed by ACL");
        return true;
    }
    const auto& t = table();
    const auto found = t.find(call.name);
    if (found == t.end()) {
        return false;
    }
    const Command& c = found->second;
    if (data::is_data_command(call.name)) {
        // On the blocking pool a fault would end the process unanswered: it becomes the answer.
        auto run = [name = call.name, args = call.args, r = call.responder] {
            try {
                auto answer = data::run_data_command(name, args);
                answer ? r.resolve_json_text(std::move(*answer)) : r.reject(answer.error());
            } catch (const std::exception& e) {
                r.reject(e.what());
            } catch (...) {
                r.reject(name + " failed.");
            }
        };
        c.async ? base::spawn_blocking(std::move(run)) : run();
        return true;
    }
    if (!c.async) {
        run_body(app, c, call.name, call.args, call.responder);
        return true;
    }
    fw::App* target = &app;
    base::spawn([target, &c, name = call.name, args = call.args, r = call.responder] {
        run_body(*target, c, name, args, r);
    });
    return true;
}

}  // namespace browser
