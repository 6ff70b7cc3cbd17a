/*
 * Answers the commands that the browser's two page views send. dispatch_command turns other views
 * away, looks the name up in its own table and then in the data stores' table, and runs the row's
 * owner on the calling thread or on a worker, as the row's mode says. run_row parses the
 * arguments, calls the owner and hands its Reply to the responder, so an owner reports trouble by
 * returning an error or by throwing. The owners are thin: they read arguments, call into the tabs,
 * popup, look or data code and return a small JSON value. Several post their work to the main
 * thread and answer before it has run.
 */
#include "browser/core/dispatch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <span>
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

using fw::commands::Mode;
using fw::commands::Reply;

constexpr int64_t k_clear_time_limit_ms = 30'000;
constexpr int64_t k_prestart_take_ms = 4'000;

base::Json value_or_null(const std::optional<base::Json>& v) {
    return v ? *v : base::Json();
}

// The error text is dropped here: in boot, one failing data store costs its own field and not the
// whole answer.
template <class T>
base::Json ok_or_null(const base::Result<T>& r) {
    return r ? base::Json(*r) : base::Json();
}

Reply boot(const Call& c) {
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
        {"formSaving", fw::form_saving_available(c.app)},
    };
}

Reply kv_set(const Call& c) {
    const std::string name = c.args.text("name");
    const base::Json& value = c.args.any("value");
    static const char* k_page_keys[] = {"settings", "bookmarks", "session", "todo"};
    // The same store holds keys the page may not write, such as the "window" entry that
    // setup_browser reads, so a name other than these four is refused before anything is stored.
    if (std::none_of(std::begin(k_page_keys), std::end(k_page_keys),
                     [&](const char* k) { return name == k; })) {
        return base::err("not allowed");
    }
    // The store is written first. If that fails the running settings stay as they were, so memory
    // does not get ahead of what the next start will read.
    if (auto written = kv_write(name, value); !written) {
        return base::err(written.error());
    }
    if (name == "settings") {
        // The old blocker choice has to be copied before set_cached_settings replaces it, or the
        // comparison below would find no change and skip the rebuild.
        const std::string before = browser_settings().privacy.blocker;
        auto decoded = core_settings_from_json(value);
        // A value that does not decode puts the default settings in force for this run, though the
        // value itself is already in the store.
        Core next = decoded ? std::move(*decoded) : default_core_settings();
        // This copy and the httpsOnly read come before the move below, which gives up the contents
        // of `next`; the later lines read the cached settings instead.
        const std::string after = next.privacy.blocker;
        set_https_only(next.privacy.httpsOnly);
        set_cached_settings(std::move(next));
        build_key_map();
        if (after != before) {
            (void)data::rebuild_blocker(after);
        }
        data::set_send_dnt(browser_settings().privacy.dnt);
        refresh_blocker_flags();
        apply_privacy_to_tabs(c.app, browser_settings());
    }
    return base::Json();
}

Reply file_write(const Call& c) {
    const std::string path = c.args.text("path");
    const std::string text = c.args.text("text");
    if (!base::to_lower(path).ends_with(".json")) {
        return base::err("Settings files end in .json");
    }
    // A pipe, a device or a folder at the picked path is refused rather than waited on.
    if (auto written = base::write_regular_file(path, text); !written) {
        return base::err(written.error());
    }
    return base::Json();
}

Reply file_read(const Call& c) {
    const std::string path = c.args.text("path");
    if (!base::to_lower(path).ends_with(".json")) {
        return base::err("Pick a .json settings file");
    }
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    // A size that cannot be read is no refusal yet: read_regular_file below then reports the
    // trouble in its own words. Exactly 4,000,000 bytes pass, 4,000,001 do not.
    if (!ec && size > k_max_settings_file) {
        return base::err("That file is too big to be a settings file");
    }
    auto bytes = base::read_regular_file(path, k_max_settings_file);
    if (!bytes) {
        return base::err(bytes.error());
    }
    if (!base::is_valid_utf8(*bytes)) {
        return base::err("stream did not contain valid UTF-8");
    }
    return base::Json(std::move(*bytes));
}

Reply ui_ready(const Call& c) {
    // The main window is built hidden, so this is normally what first shows it; setup_browser has
    // a timer for a page that does not get this far.
    if (auto main = c.app.window(std::string(k_main_window))) {
        bring_forward(*main);
    }
    // The page asked for its first tabs before it said it was ready; a tab started for it that it
    // has not taken by a while later is not one it shows.
    base::run_after(k_prestart_take_ms,
                    [app = &c.app] { base::post_to_main([app] { drop_prestarted_tab(*app); }); });
    return base::Json();
}

Reply quit(const Call& c) {
    quit_browser(c.app);
    return base::Json();
}

Reply open_default_apps(const Call&) {
    if (auto opened =
            data::open_with_shell("ms-settings:defaultapps?registeredAppUser=Vyrebrowser");
        !opened) {
        return base::err(opened.error());
    }
    return base::Json();
}

// The browser's own stores are cleared at once; the engine's data is waited for, 30 seconds at
// most, on the timer service, so no thread sits waiting: the answer comes later.
Reply clear_data(const Call& c) {
    const fw::Responder r = c.responder;
    const base::Json& list = c.args.any("kinds");
    std::vector<std::string> kinds;
    // The whole list is checked before anything is cleared, so ["history", 3] clears nothing.
    // run_row turns the throw into a rejection.
    if (!list.is_array() ||
        !std::all_of(list.begin(), list.end(), [](const base::Json& k) { return k.is_string(); })) {
        throw ArgError(
            "invalid args `kinds` for command `clear_data`: expected a sequence of strings");
    }
    for (const auto& k : list) {
        kinds.push_back(k.get<std::string>());
    }
    std::optional<std::string> failed;
    // Keeps the first failure and lets the work go on: a history error does not stop the downloads
    // or the engine's data from being cleared.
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
    // With no engine data asked for, or no main window, there is nothing to wait for, and the
    // stores' result is the answer.
    if (mask == 0 || !c.app.window(std::string(k_main_window))) {
        return failed ? Reply::error(*failed) : Reply();
    }
    // Whichever comes first answers: the engine's completion or the time limit.
    auto once = std::make_shared<std::atomic<bool>>(false);
    // exchange returns the flag's old value, so just one of the two callbacks reads false and
    // answers, even if they run at the same moment; the other sees true and leaves. The shared_ptr
    // keeps the flag alive after this function has returned.
    const base::TimerId limit = base::run_after(k_clear_time_limit_ms, [once, r] {
        if (!once->exchange(true)) {
            r.reject("Clearing took too long");
        }
    });
    // `failed` is captured by value, so the stores have to be finished before this call. A time
    // limit that fires first only ends the wait: the clearing is not called off here, and its late
    // result is dropped.
    clear_profile_data(c.app, mask, [once, r, failed, limit](const base::Status& s) {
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
    return Reply::later();
}

Reply tab_create(const Call& c) {
    const uint32_t id = c.args.u32("id");
    const std::string url = c.args.text("url");
    const bool active = c.args.flag("active");
    if (auto made = create_tab(c.app, id, url, active); !made) {
        return base::err(made.error());
    }
    return base::Json();
}

// The tab jobs run on the main thread after the answer.
template <class Fn>
Reply on_main(Fn fn) {
    // The caller is told of success before the job has run, so a failure inside it cannot reach
    // the page. The jobs capture copies of their arguments and not the Call, which may be gone by
    // then. Reading the arguments outside the job also lets a bad one still be refused.
    base::post_to_main(std::move(fn));
    return base::Json();
}

Reply tab_close(const Call& c) {
    const uint32_t id = c.args.u32("id");
    return on_main([app = &c.app, id] { close_tab(*app, id); });
}

Reply tab_activate(const Call& c) {
    // A null id is a request of its own: activate_tab is then called with an empty optional. Other
    // values go through u32, as in the other tab commands.
    const base::Json& raw = c.args.any("id");
    std::optional<uint32_t> id;
    if (!raw.is_null()) {
        id = c.args.u32("id");
    }
    activate_tab(c.app, id, c.args.flag("focus"));
    return base::Json();
}

Reply tab_navigate(const Call& c) {
    navigate_tab(c.app, c.args.u32("id"), c.args.text("url"));
    return base::Json();
}

Reply tab_action(const Call& c) {
    const uint32_t id = c.args.u32("id");
    std::string action = c.args.text("action");
    return on_main([app = &c.app, id, action] { run_tab_action(*app, id, action); });
}

Reply tab_zoom(const Call& c) {
    const uint32_t id = c.args.u32("id");
    const double zoom = c.args.number("zoom");
    return on_main([app = &c.app, id, zoom] { set_tab_zoom_command(*app, id, zoom); });
}

Reply tab_rect(const Call& c) {
    set_tab_area(c.app, c.args.number("x"), c.args.number("y"), c.args.number("w"),
                 c.args.number("h"));
    return base::Json();
}

Reply tab_focus(const Call& c) {
    focus_active_tab(c.app);
    return base::Json();
}

Reply tab_list(const Call&) {
    std::string out = "[";
    for (const TabState& t : tab_states()) {
        // The opening bracket makes the length 1, so the first entry gets no comma: "[", then
        // "[{...}", then "[{...},{...}". With no tabs the result is "[]".
        out += (out.size() > 1 ? "," : "") + tab_state_json(t);
    }
    return Reply::json_text(out + "]");
}

Reply perm_respond(const Call& c) {
    const uint64_t n = c.args.u64("req");
    const bool allow = c.args.flag("allow");
    return on_main([n, allow] { answer_permission_request(n, allow); });
}

Reply shortcut(const Call& c) {
    send_key_action(c.app, c.args.text("action"), std::nullopt);
    return base::Json();
}

// The window's own title, as the page titles itself after its active tab.
Reply set_title_command(const Call& c) {
    const std::string title = c.args.text("title");
    if (auto main = c.app.window(std::string(k_main_window))) {
        main->set_title(title);
    }
    return base::Json();
}

Reply pop_show_command(const Call& c) {
    const std::string kind = c.args.text("kind");
    const double x = c.args.number("x"), y = c.args.number("y"), w = c.args.number("w"),
                 h = c.args.number("h");
    const base::Json& payload = c.args.any("payload");
    const bool activate = c.args.flag("activate");
    if (auto shown = pop_show(c.app, kind, x, y, w, h, payload, activate); !shown) {
        return base::err(shown.error());
    }
    return base::Json();
}

Reply pop_update_command(const Call& c) {
    pop_update(c.app, c.args.any("payload"));
    return base::Json();
}

Reply pop_state_command(const Call&) {
    const auto s = popup_state();
    return Reply::json_text(s ? popup_state_json(*s) : std::string("null"));
}

Reply pop_reveal_command(const Call& c) {
    const uint64_t seq = c.args.u64("seq");
    std::optional<double> h;
    // An omitted height stays empty, which keeps it apart from a given height of 0.
    if (c.args.given("h")) {
        h = c.args.number("h");
    }
    pop_reveal(c.app, seq, h);
    return base::Json();
}

Reply pop_hide_command(const Call& c) {
    std::optional<std::string> kind;
    if (c.args.given("kind")) {
        kind = c.args.text("kind");
    }
    close_popup(c.app, kind);
    return base::Json();
}

Reply pop_pick_command(const Call& c) {
    const std::string kind = c.args.text("kind");
    const base::Json& value = c.args.any("value");
    const bool keep = c.args.given("keep") && c.args.flag("keep");
    pop_pick(c.app, kind, value, keep);
    return base::Json();
}

Reply set_look_command(const Call& c) {
    const base::Json& look = c.args.any("look");
    const uint32_t scheme = c.args.u32("scheme");
    set_look(c.app, look, scheme);
    return base::Json();
}

// The browser's own commands. The history, download, blocker, shell-look and weather commands
// are the rows of the data stores' table.
constexpr std::array<CommandRow, 28> k_rows = {{
    {.name = "boot", .owner = boot},
    {.name = "quit", .owner = quit},
    {.name = "kv_set", .owner = kv_set},
    {.name = "file_write", .owner = file_write},
    {.name = "file_read", .owner = file_read},
    {.name = "open_default_apps", .owner = open_default_apps},
    {.name = "ui_ready", .owner = ui_ready},
    {.name = "clear_data", .mode = Mode::Async, .owner = clear_data},
    {.name = "tab_create", .mode = Mode::Async, .owner = tab_create},
    {.name = "tab_close", .owner = tab_close},
    {.name = "tab_activate", .owner = tab_activate},
    {.name = "tab_navigate", .owner = tab_navigate},
    {.name = "tab_action", .owner = tab_action},
    {.name = "tab_zoom", .owner = tab_zoom},
    {.name = "tab_rect", .owner = tab_rect},
    {.name = "tab_focus", .owner = tab_focus},
    {.name = "tab_list", .owner = tab_list},
    {.name = "perm_respond", .owner = perm_respond},
    {.name = "shortcut", .owner = shortcut},
    {.name = "set_title", .owner = set_title_command},
    {.name = "set_look", .owner = set_look_command},
    {.name = "get_look", .owner = [](const Call&) -> Reply { return get_look(); }},
    {.name = "pop_show", .owner = pop_show_command},
    {.name = "pop_update", .owner = pop_update_command},
    {.name = "pop_state", .owner = pop_state_command},
    {.name = "pop_reveal", .owner = pop_reveal_command},
    {.name = "pop_hide", .owner = pop_hide_command},
    {.name = "pop_pick", .owner = pop_pick_command},
}};

// What a lookup yields: the row and how strictly its arguments are read. The row is null when the
// name is in neither table, and has to be tested before run_row uses it.
struct Found {
    const CommandRow* row = nullptr;
    Args::Parse parse = Args::Parse::lenient;
};

Found find(std::string_view name) {
    if (const CommandRow* row = fw::commands::find_row(k_rows, name)) {
        return {row, Args::Parse::lenient};
    }
    // The data stores read their arguments as strictly as their records.
    return {fw::commands::find_row(data::command_table(), name), Args::Parse::strict};
}

// Both tables' names, refused at first use if one is empty or comes twice.
const std::vector<std::string_view>& checked_names() {
    // Built once, under the language's own guard for local statics. If the check throws, the
    // static stays unset and the next call checks again, so a bad table fails later commands as
    // well as the first.
    static const std::vector<std::string_view> names = [] {
        const std::span<const CommandRow> own = k_rows;
        if (auto bad = fw::commands::misnamed_row(own, data::command_table())) {
            throw std::logic_error("the command " + std::string(*bad) +
                                   " is in the table twice or has no name");
        }
        std::vector<std::string_view> out;
        for (const auto table : {own, data::command_table()}) {
            for (const CommandRow& row : table) {
                out.push_back(row.name);
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }();
    return names;
}

// Every way through ends in one answer: an argument the owner refuses and any fault of the owner
// become the error text. On the pools a fault let out would end the process unanswered.
void run_row(fw::App& app, const Found& found, const std::string& name, const std::string& args,
             const fw::Responder& r) {
    try {
        // Parsing sits inside the try so that a throw over malformed arguments is answered like
        // any other fault. The responder goes to the owner as well, for one such as clear_data
        // that answers later.
        const Args a(name, args, found.parse);
        fw::commands::answer(r, found.row->owner(Call{app, a, r}));
    } catch (const std::exception& e) {
        r.reject(e.what());
    } catch (...) {
        r.reject(name + " failed.");
    }
}

}  // namespace

const std::vector<std::string_view>& command_names() {
    return checked_names();
}

bool dispatch_command(fw::App& app, fw::Invoke& call) {
    // The browser's own page views only: a tab showing a local page gets nothing either.
    if (call.view != k_ui_view && call.view != k_pop_view) {
        // A refused call counts as handled: true means that an answer was given or is on its way,
        // and false leaves the answering to the invoke handler in run.
        call.responder.reject("Command " + call.name + " not allowed by ACL");
        return true;
    }
    (void)checked_names();
    const Found found = find(call.name);
    if (!found.row) {
        return false;
    }
    if (found.row->mode == Mode::Sync) {
        run_row(app, found, call.name, call.args, call.responder);
        return true;
    }
    // Name, arguments and responder are copied, because `call` is a reference and may be gone when
    // a worker gets to the job. The row is held by pointer, so its table must stay in place.
    auto run = [target = &app, found, name = call.name, args = call.args, r = call.responder] {
        run_row(*target, found, name, args, r);
    };
    if (found.row->mode == Mode::Async) {
        base::spawn(std::move(run));
    } else {
        base::spawn_blocking(std::move(run));
    }
    return true;
}

}  // namespace browser
