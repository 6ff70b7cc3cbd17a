#include "browser/core/dispatch.h"

#include <algorithm>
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
#include "browser/core/events.h"
#include "browser/core/quit.h"
#include "browser/core/settings.h"
#include "browser/core/store.h"
#include "browser/core/tabs.h"
#include "browser/data/data.h"
#include "browser/manifest/manifest.h"

namespace browser {
namespace {

constexpr uintmax_t k_max_settings_file = 4'000'000;

// One refused or failed argument; its text is the whole answer.
struct ArgError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The named arguments of one call, decoded where the command needs them.
class Args {
  public:
    Args(const std::string& command, const std::string& text) : command_(command) {
        if (!text.empty()) {
            auto parsed = base::parse_json(text);
            if (!parsed) {
                throw ArgError("invalid args for command `" + command + "`: not JSON");
            }
            value_ = std::move(*parsed);
        }
    }

    const base::Json& required(const char* key) const {
        if (!value_.is_object() || !value_.contains(key)) {
            throw ArgError("command " + command_ + " missing required key " + key);
        }
        return value_.at(key);
    }

    std::string text(const char* key) const {
        const base::Json& v = required(key);
        if (!v.is_string()) {
            throw invalid(key, "expected a string");
        }
        return v.get<std::string>();
    }

    bool flag(const char* key) const {
        const base::Json& v = required(key);
        if (!v.is_boolean()) {
            throw invalid(key, "expected a boolean");
        }
        return v.get<bool>();
    }

    double number(const char* key) const {
        const base::Json& v = required(key);
        if (!v.is_number()) {
            throw invalid(key, "expected a number");
        }
        return v.get<double>();
    }

    uint32_t u32(const char* key) const {
        const base::Json& v = required(key);
        if (!v.is_number_integer() ||
            (v.is_number_integer() && !v.is_number_unsigned() && v.get<int64_t>() < 0) ||
            (v.is_number_unsigned() && v.get<uint64_t>() > UINT32_MAX)) {
            throw invalid(key, "expected an unsigned 32-bit integer");
        }
        return static_cast<uint32_t>(v.get<uint64_t>());
    }

    const base::Json& any(const char* key) const { return required(key); }

  private:
    ArgError invalid(const char* key, const std::string& why) const {
        return ArgError("invalid args `" + std::string(key) + "` for command `" + command_ +
                        "`: " + why);
    }

    std::string command_;
    base::Json value_ = base::Json::object();
};

using Body = std::function<base::Result<base::Json>(fw::App&, const Args&)>;

struct Command {
    bool async = false;
    Body body;
};

base::Json value_or_null(const std::optional<base::Json>& v) {
    return v ? *v : base::Json();
}

template <class T>
base::Json ok_or_null(const base::Result<T>& r) {
    return r ? base::Json(*r) : base::Json();
}

base::Result<base::Json> unbuilt(std::string_view name) {
    return base::not_available_yet(name);
}

base::Result<base::Json> boot(fw::App&, const Args&) {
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
    };
}

base::Result<base::Json> kv_set(fw::App&, const Args& a) {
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

base::Result<base::Json> clear_data(fw::App& app, const Args& a) {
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
    // The browser's own stores first, whatever becomes of the web views' data.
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
    if (mask != 0 && app.window(std::string(k_main_window))) {
        note(clear_profile_data(app, mask, [] {}));
    }
    if (failed) {
        return base::err(*failed);
    }
    return base::Json();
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

base::Result<base::Json> tab_list(fw::App&, const Args&) {
    std::string out = "[";
    for (const TabState& t : tab_states()) {
        out += (out.size() > 1 ? "," : "") + tab_state_json(t);
    }
    return base::parse_json(out + "]").value();
}

base::Result<base::Json> perm_respond(fw::App&, const Args& a) {
    const base::Json& req = a.any("req");
    if (!req.is_number_unsigned() && !(req.is_number_integer() && req.get<int64_t>() >= 0)) {
        throw ArgError(
            "invalid args `req` for command `perm_respond`: expected an unsigned "
            "64-bit integer");
    }
    const uint64_t n = req.get<uint64_t>();
    const bool allow = a.flag("allow");
    return on_main([n, allow] { answer_permission_request(n, allow); });
}

base::Result<base::Json> shortcut(fw::App& app, const Args& a) {
    send_key_action(app, a.text("action"), std::nullopt);
    return base::Json();
}

// The table: every command by name. Those of the tab views and the popup answer that they are
// not built; the history, download, blocker, look and weather commands go to their stores.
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
        add("clear_data", true, clear_data);
        for (std::string_view name :
             {"vyre_theme", "blocker_info", "history_search", "history_delete", "suggest",
              "downloads_list", "download_action", "downloads_clear", "blocker_update",
              "weather"}) {
            // Answered by run_data_command (JSON text in the stores' own key order).
            add(std::string(name), data::is_blocking_data_command(name),
                [name](fw::App&, const Args&) { return unbuilt(name); });
        }
        add("tab_create", true, tab_create);
        add("tab_close", false, tab_close);
        add("tab_activate", false, tab_activate);
        add("tab_navigate", false, tab_navigate);
        add("tab_action", false, tab_action);
        add("tab_zoom", false, tab_zoom);
        add("tab_rect", false, tab_rect);
        add("tab_focus", false, tab_focus);
        add("tab_list", false, tab_list);
        add("perm_respond", false, perm_respond);
        add("shortcut", false, shortcut);
        for (std::string_view name : {"set_look", "get_look", "pop_show", "pop_update", "pop_state",
                                      "pop_reveal", "pop_hide", "pop_pick"}) {
            add(std::string(name), false, [name](fw::App&, const Args&) { return unbuilt(name); });
        }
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
        answer(r, c.body(app, Args(name, args)));
    } catch (const std::exception& e) {
        r.reject(e.what());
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
        auto run = [name = call.name, args = call.args, r = call.responder] {
            auto answer = data::run_data_command(name, args);
            answer ? r.resolve_json_text(std::move(*answer)) : r.reject(answer.error());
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
