/*
 * Collects the state of the computer and the shell into JSON snapshots and carries out actions
 * such as locking, power changes, keeping the display awake and focusing or closing windows.
 * Several facts come through ControlNeighbours, a replaceable set of functions; known() turns a
 * missing or failing one into no value, and the snapshots then write null or a default. The
 * Windows account picture is cached under a lock, while keep-awake runs as a timer job steered by
 * two atomics. Registration at the end binds the command names to these functions.
 */
#include "shell/core/control.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "base/codec_bytes.h"
#include "base/file.h"
#include "base/threads.h"
#include "base/unbuilt.h"
#include "base/utf.h"
#include "framework/app.h"
#include "shell/account/account.h"
#include "shell/commands/commands.h"
#include "shell/core/lifecycle.h"
#include "shell/core/windows.h"
#include "shell/platform/platform.h"
#include "shell/services/system_facts.h"
#include "shell/settings/data_dir.h"
#include "shell/settings/settings.h"
#include "shell/settings/store.h"
#include "shell/surface/effects.h"
#include "shell/surface/notifications.h"
#include "shell/wallpaper/wallengine.h"
#include "shell/wm/wm.h"
#include "win/audio.h"
#include "win/display.h"
#include "win/error.h"
#include "win/monitors.h"
#include "win/processes.h"
#include "win/programs.h"
#include "win/registry.h"
#include "win/session.h"
#include "win/windows.h"
#include "win/wm_facts.h"

namespace shell::core {
namespace {

constexpr std::string_view k_current_version = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr std::string_view k_account_pictures =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AccountPicture\\Users\\";
constexpr uintptr_t k_hklm = static_cast<uintptr_t>(win::RegRoot::local_machine);
constexpr size_t k_report_log_lines = 60;

// The state last asked for. Switching off only lowers this flag; the keeper notices and releases
// the execution state itself.
std::atomic<bool> g_keep_awake{false};
// Raised by every start of the keeper, so an older keeper still waiting for its next check
// leaves the execution state to the newer one.
std::atomic<uint64_t> g_keeper_starts{0};
std::mutex g_picture_lock;
// No value means not looked up yet. An empty string means looked up and none found, and is kept
// like any other answer, so the search isn't repeated.
std::optional<std::string> g_picture;

// Allocated once and never freed, so threads still running while the process ends can go on using
// it.
base::Given<ControlNeighbours>& given_control_neighbours() {
    static base::Given<ControlNeighbours>& given =
        *new base::Given<ControlNeighbours>(default_control_neighbours());
    return given;
}

template <class T>
std::optional<T> known(const std::function<base::Result<T>()>& read) {
    // A function that was never set counts the same as one that failed. The error text is dropped,
    // and the caller picks the fallback.
    if (!read)
        return std::nullopt;
    auto r = read();
    if (!r.ok())
        return std::nullopt;
    return std::move(r.value());
}

// Takes chars as a set of single characters to strip from both ends, not as a word.
std::string trim(std::string_view t, std::string_view chars) {
    while (!t.empty() && chars.find(t.front()) != std::string_view::npos)
        t.remove_prefix(1);
    while (!t.empty() && chars.find(t.back()) != std::string_view::npos)
        t.remove_suffix(1);
    return std::string(t);
}

constexpr std::string_view k_spaces = " \t\r\n\v\f";

// The Windows account picture as a data address, empty when there is none.
std::string windows_account_picture() {
    // Prints one CSV line with the account name and then its SID, both in quotes. The SID names
    // the registry key that holds the picture's paths.
    auto who = win::run_program("whoami", {"/user", "/fo", "csv", "/nh"}, win::k_create_no_window);
    if (!who.ok())
        return {};
    const std::string& out = who->out;
    size_t comma = out.find(',');
    if (comma == std::string::npos)
        return {};
    std::string_view rest = std::string_view(out).substr(comma + 1);
    rest = rest.substr(0, rest.find(','));
    // The line break stands outside the closing quote, so white space has to go before the quotes.
    // A field of "S-1-5-21-7" in quotes, followed by a line break, ends as S-1-5-21-7.
    std::string sid = trim(trim(rest, k_spaces), "\"");
    if (sid.empty())
        return {};
    const std::string key = std::string(k_account_pictures) + sid;
    // The order is one of preference. A size with no path, or whose file can't be read, gives way
    // to the next.
    for (const char* value : {"Image192", "Image240", "Image448", "Image96"}) {
        auto path = platform::reg_get_string(k_hklm, key, value);
        if (!path || path->empty())
            continue;
        auto bytes = base::read_regular_file(*path, 16u << 20);
        if (!bytes.ok())
            continue;
        // The type is judged by the file's ending alone, in either letter case; a file that is not
        // .png is announced as JPEG.
        const bool png = base::to_lower(*path).ends_with(".png");
        return std::string("data:") + (png ? "image/png" : "image/jpeg") + ";base64," +
               base::base64_encode(*bytes);
    }
    return {};
}

std::string picture(const ControlNeighbours& n) {
    // The online picture wins and is asked for on each call, so a change of account shows at once.
    // Only the Windows picture is cached.
    if (auto online = known(n.account_picture); online && !online->empty())
        return *online;
    {
        std::lock_guard g(g_picture_lock);
        if (g_picture)
            return *g_picture;
    }
    // Computed outside the lock: two first snapshots may both ask, and either answer is right.
    std::string found = windows_account_picture();
    std::lock_guard g(g_picture_lock);
    g_picture = found;
    return found;
}

std::string user_name(const ControlNeighbours& n) {
    if (auto online = known(n.account_name)) {
        // An online name made of white space alone counts as none, and the Windows user name is
        // used. With neither, the name is empty.
        std::string t = trim(*online, k_spaces);
        if (!t.empty())
            return t;
    }
    if (const char* u = std::getenv("USERNAME"))
        return u;
    return {};
}

// Null tells the page that the state is unknown, which false would hide.
base::Json tristate(std::optional<bool> v) {
    return v ? base::Json(*v) : base::Json();
}

std::optional<uint32_t> primary_brightness() {
    // The point 0,0 lies on the primary monitor, where Windows puts the origin of the desktop.
    auto monitor = win::monitor_from_point(0, 0, true);
    if (!monitor)
        return std::nullopt;
    auto physical = win::get_physical_monitors(*monitor);
    if (!physical)
        return std::nullopt;
    std::optional<uint32_t> out;
    for (const auto& m : *physical) {
        auto b = win::get_monitor_brightness(m.handle);
        // A monitor that gives no reading, or an empty range, is passed over; the range check also
        // prevents a division by zero.
        if (b && b->maximum > b->minimum) {
            uint32_t cur = std::clamp(b->current, b->minimum, b->maximum);
            // The monitor's own range is mapped to 0 to 100 and rounded down: 40 within 10 to 90
            // gives 30 * 100 / 80 = 37.
            out = (cur - b->minimum) * 100 / (b->maximum - b->minimum);
            break;
        }
    }
    // The physical monitor handles must be given back, so the loop above leaves by break and not
    // by return.
    win::destroy_physical_monitors(*physical);
    return out;
}

std::optional<bool> playback_muted() {
    auto endpoint = win::default_audio_endpoint();
    if (!endpoint)
        return std::nullopt;
    return win::get_mute(*endpoint);
}

std::vector<std::string> last_log_lines(size_t keep) {
    std::vector<std::string> lines;
    // A log that can't be read gives an empty list, so the report is still made.
    auto text = base::read_regular_file(platform::log_file_path(), 64u << 20);
    if (!text.ok())
        return lines;
    std::string_view t = *text;
    while (!t.empty()) {
        size_t nl = t.find('\n');
        lines.emplace_back(t.substr(0, nl));
        if (nl == std::string_view::npos)
            break;
        // A line break at the very end leaves nothing behind it, so it adds no empty last line.
        t.remove_prefix(nl + 1);
    }
    // Drops the oldest lines: of 75 with 60 to keep, the first 15 go.
    if (lines.size() > keep)
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(keep));
    return lines;
}

// The keeper: holds the system and the display awake until the flag goes false. It lives on the
// timer service's thread, which owns the execution state it sets.
void start_keeper() {
    // fetch_add returns the old count, so adding 1 gives this keeper its own number. It is the
    // current keeper as long as the counter still equals that number.
    const uint64_t mine = g_keeper_starts.fetch_add(1) + 1;
    base::run_after(0, [mine] {
        // A newer start overtook this one before it first ran, so it leaves the state to that one.
        if (g_keeper_starts.load() != mine)
            return;
        (void)win::set_thread_execution_state(win::k_es_continuous | win::k_es_system_required |
                                              win::k_es_display_required);
        base::Generation done;
        // Polls twice a second, so the computer may be held awake for up to about half a second
        // after switching off.
        base::run_every_on_grid(500, done, [mine, done]() mutable {
            // Tested before the flag: when keep-awake goes off and on again between two checks,
            // the old keeper ends here without clearing the state that the new one has set on the
            // same thread.
            if (g_keeper_starts.load() != mine) {
                done.bump();
                return;
            }
            if (!g_keep_awake.load()) {
                (void)win::set_thread_execution_state(win::k_es_continuous);
                done.bump();
            }
        });
    });
}

}  // namespace

// The set used until another is given. The radios, airplane mode and the lighting control answer
// with an error here, which the snapshots show as null or false.
ControlNeighbours default_control_neighbours() {
    ControlNeighbours n;
    n.account_picture = []() -> base::Result<std::string> { return account::account_picture(); };
    n.account_name = []() -> base::Result<std::string> { return account::account_name(); };
    n.radio_states = []() -> base::Result<std::pair<std::optional<bool>, std::optional<bool>>> {
        return base::not_available_yet("The radios");
    };
    n.airplane_mode_on = []() -> base::Result<bool> {
        return base::not_available_yet("Airplane mode");
    };
    n.do_not_disturb = []() -> base::Result<bool> { return surface::do_not_disturb().load(); };
    // Having no microphone is an error and not "unmuted", so the snapshot shows null for it.
    n.mic_muted = []() -> base::Result<bool> {
        auto mic = win::default_capture_endpoint();
        if (!mic)
            return base::err("No microphone found.");
        auto muted = win::get_mute(*mic);
        if (!muted)
            return base::err("The microphone's mute state can't be read.");
        return *muted;
    };
    n.signal_rgb_installed = []() -> base::Result<bool> {
        return base::not_available_yet("The lighting control");
    };
    n.wallpaper_engine_found = []() -> base::Result<bool> {
        return wallpaper::wallpaper_engine_dir().has_value();
    };
    n.activate_window = [](int64_t hwnd) -> base::Status {
        if (!wm::activate_window(hwnd)) {
            return base::err("The window couldn't be brought forward.");
        }
        return {};
    };
    n.window_thread = [](int64_t hwnd) -> base::Result<uint32_t> {
        const uint32_t thread = win::get_window_thread_process_id(hwnd);
        if (thread == 0) {
            return base::err("The window's owner thread can't be read (error " +
                             std::to_string(win::last_error()) + ").");
        }
        return thread;
    };
    return n;
}

base::Lease give_control_neighbours(ControlNeighbours neighbours) {
    return given_control_neighbours().give(std::move(neighbours));
}

// Returns a copy, so a caller works with one consistent set even if another is given meanwhile.
ControlNeighbours control_neighbours() {
    return given_control_neighbours().get();
}

std::string os_text(std::optional<std::string> product, std::optional<std::string> display_version,
                    uint32_t build) {
    std::string name = product.value_or("Windows");
    // Windows 11 still calls itself Windows 10 in this registry value, and its builds start at
    // 22000. "Windows 10 Pro" with "23H2" and build 22631 becomes "Windows 11 Pro 23H2".
    if (build >= 22000) {
        if (size_t at = name.find("Windows 10"); at != std::string::npos)
            name.replace(at, 10, "Windows 11");
    }
    // The trim removes the space left at the end when there is no display version.
    return trim(name + " " + display_version.value_or(""), k_spaces);
}

void set_keep_awake(bool on) {
    // Only a change from off to on starts a keeper. Asking for "on" twice adds none.
    if (!g_keep_awake.exchange(on) && on)
        start_keeper();
}

bool keep_awake_on() {
    return g_keep_awake.load();
}

base::Status power_action(std::string_view action) {
    auto shutdown = [](std::vector<std::string> args) -> base::Status {
        // Success means that the program was started, not that Windows has accepted the request.
        auto started = win::start_program("shutdown.exe", args, win::k_create_no_window);
        if (!started.ok())
            return base::err(started.error());
        return {};
    };
    if (action == "lock") {
        if (!win::lock_workstation())
            return base::err(win::error_description(win::last_error()));
        return {};
    }
    if (action == "sleep") {
        if (!win::set_suspend_state(false, false, false))
            return base::err("Windows refused to sleep.");
        return {};
    }
    if (action == "restart")
        return shutdown({"/r", "/t", "0"});
    if (action == "signout")
        return shutdown({"/l"});
    if (action == "shutdown")
        return shutdown({"/s", "/t", "0"});
    return base::err("unknown power action");
}

void open_special(std::string_view what) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> k_pages = {{
        {"sound", "ms-settings:sound"},
        {"power", "ms-settings:batterysaver"},
        {"network", "ms-settings:network"},
        {"display", "ms-settings:display"},
        {"datetime", "ms-settings:dateandtime"},
        {"nightlight", "ms-settings:nightlight"},
        {"restore", "rstrui.exe"},
        {"taskmgr", "taskmgr.exe"},
    }};
    // Stays empty for an unknown word, and then nothing opens and no error is given. The caller's
    // text only selects a target and is never opened itself.
    std::string target;
    if (what == "data") {
        target = settings::data_dir().string();
    } else if (what == "backups" || what == "wallpapers") {
        target = platform::data_subdir(what).string();
    } else {
        for (const auto& [key, page] : k_pages) {
            if (key == what)
                target = page;
        }
    }
    if (!target.empty())
        (void)platform::shell_open(target, std::nullopt);
}

base::Json control_state() {
    // One copy of the set serves the whole snapshot.
    const auto n = control_neighbours();
    base::Json out = base::Json::object();
    out["avatar"] = picture(n);
    out["user"] = user_name(n);
    // A failed read leaves both radios null; a successful one may still leave either of them
    // unknown.
    auto radios = known(n.radio_states);
    out["radios"] = {{"wifi", tristate(radios ? radios->first : std::nullopt)},
                     {"bluetooth", tristate(radios ? radios->second : std::nullopt)}};
    out["keepAwake"] = keep_awake_on();
    auto brightness = primary_brightness();
    out["brightness"] = brightness ? base::Json(*brightness) : base::Json();
    // An unknown do-not-disturb state is shown as off, unlike the mute states below, which become
    // null.
    out["dnd"] = known(n.do_not_disturb).value_or(false);
    out["os"] = os_text(platform::reg_get_string(k_hklm, k_current_version, "ProductName"),
                        platform::reg_get_string(k_hklm, k_current_version, "DisplayVersion"),
                        services::windows_version().build);
    auto battery = services::battery_status();
    // The page reads this by position: percent or null, charging, then running on battery.
    out["power"] = base::Json::array({battery.percent ? base::Json(*battery.percent) : base::Json(),
                                      battery.charging, battery.on_battery});
    out["micMuted"] = tristate(known(n.mic_muted));
    out["airplane"] = known(n.airplane_mode_on).value_or(false);
    out["muted"] = tristate(playback_muted());
    return out;
}

base::Json diagnostics_report(fw::App& app) {
    const auto n = control_neighbours();
    auto s = settings::load_settings();
    auto v = services::windows_version();
    base::Json out = base::Json::object();
    out["bar"] = s.bar.style + " " + s.bar.position;
    out["dock"] = s.dock.enabled;
    out["gameMode"] = s.home.gameMode;
    out["hotkey"] = s.launcher.hotkey;
    out["light"] = services::light_mode_active();
    out["log"] = last_log_lines(k_report_log_lines);
    out["look"] = s.theme.name;
    std::string screen;
    // Describes the primary monitor alone, for example "2560x1440 @ 150%" at scale 1.5. If none is
    // marked as primary the text stays empty.
    for (const auto& m : app.monitors()) {
        if (m.primary) {
            screen = std::to_string(m.rect.width) + "x" + std::to_string(m.rect.height) + " @ " +
                     std::to_string(std::lround(m.scale_factor * 100)) + "%";
            break;
        }
    }
    out["screen"] = screen;
    out["shape"] = s.theme.shape;
    out["signalRgb"] = known(n.signal_rgb_installed).value_or(false);
    out["tapOpens"] = s.launcher.tapOpens;
    out["vyreshell"] = std::string(commands::k_app_version);
    out["wallpaperEngine"] = known(n.wallpaper_engine_found).value_or(false);
    base::Json widgets = base::Json::array();
    for (const auto& w : s.widgets) {
        if (w.enabled)
            widgets.push_back(w.kind);
    }
    out["widgets"] = std::move(widgets);
    out["windows"] =
        std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build);
    return out;
}

std::string layout_language(win::Hkl layout) {
    // The low 16 bits of a layout handle are its language: 0x0407 is "de-DE", which ends as "DE".
    // A name without a hyphen is used whole.
    auto name = win::lcid_to_locale_name(static_cast<uint32_t>(layout & 0xFFFF));
    if (!name || name->empty())
        return {};
    std::string part = name->substr(0, name->find('-'));
    for (char& c : part) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return part;
}

std::string keyboard_layout() {
    auto hwnd = win::get_foreground_window();
    if (hwnd == 0)
        return {};
    // Each thread has its own keyboard layout, so the foreground window's thread is asked and not
    // the calling one. The text is empty when there is no such window or its thread can't be read.
    auto thread = control_neighbours().window_thread(hwnd);
    if (!thread.ok())
        return {};
    win::Hkl layout = win::get_keyboard_layout(*thread);
    if (layout == 0)
        return {};
    return layout_language(layout);
}

void focus_window(int64_t hwnd) {
    // Works as a toggle: the window already in front is minimized, and any other, or a minimized
    // one, is brought forward. The asynchronous call doesn't wait on a window that has stopped
    // responding.
    if (win::get_foreground_window() == hwnd && !win::is_iconic(hwnd)) {
        (void)win::show_window_async(hwnd, win::k_sw_minimize);
        return;
    }
    (void)control_neighbours().activate_window(hwnd);
}

void close_window(int64_t hwnd) {
    // A message posted to window 0 would land in the calling thread's own queue.
    if (hwnd == 0)
        return;
    // The shell's own windows are not closed this way. For others the posted message is a request,
    // and the program may still ask about unsaved work or stay open.
    if (win::get_window_pid(hwnd) == win::current_pid())
        return;
    (void)win::post_message(hwnd, win::k_wm_close, 0, 0);
}

namespace {

using commands::Call;
using commands::Reply;

Reply control_state_owner(const Call&) {
    return control_state();
}
Reply diagnostics_owner(const Call& call) {
    return diagnostics_report(call.app);
}
Reply set_keep_awake_owner(const Call& call) {
    set_keep_awake(call.args.boolean("on"));
    return {};
}
Reply power_action_owner(const Call& call) {
    auto done = power_action(call.args.text("action"));
    if (!done.ok())
        return Reply::error(done.error());
    return {};
}
Reply open_special_owner(const Call& call) {
    open_special(call.args.text("what"));
    return {};
}
Reply keyboard_layout_owner(const Call&) {
    return base::Json(keyboard_layout());
}
Reply focus_window_owner(const Call& call) {
    focus_window(call.args.integer("hwnd"));
    return {};
}
Reply close_window_owner(const Call& call) {
    close_window(call.args.integer("hwnd"));
    return {};
}
Reply widgets_edit_owner(const Call& call) {
    // Without "on" the command only reports the state; with it, the state is set first and then
    // read back for the reply.
    if (auto on = call.args.opt_boolean("on"))
        set_widgets_edit(call.app, *on);
    return base::Json(widgets_edit_on());
}
// Written by the effects state's own writer, so its members keep their order.
Reply effects_state_owner(const Call&) {
    return Reply::json_text(surface::build_effects_state(*settings::settings_snapshot()));
}

}  // namespace

base::Status register_control_owners() {
    static constexpr std::array<commands::OwnerEntry, 10> k_owners = {{
        {"control_state", control_state_owner},
        {"effects_state", effects_state_owner},
        {"diagnostics", diagnostics_owner},
        {"set_keep_awake", set_keep_awake_owner},
        {"power_action", power_action_owner},
        {"open_special", open_special_owner},
        {"keyboard_layout", keyboard_layout_owner},
        {"focus_window", focus_window_owner},
        {"close_window", close_window_owner},
        {"widgets_edit", widgets_edit_owner},
    }};
    // One registration for both tables: all of the rows or none.
    std::vector<commands::OwnerEntry> all(k_owners.begin(), k_owners.end());
    // A name found in both lists would count as named twice and make the whole registration fail.
    auto windows = window_owner_entries();
    all.insert(all.end(), windows.begin(), windows.end());
    return commands::register_owners(all);
}

namespace test_hooks {
// The next snapshot without an online picture then searches Windows again.
void forget_account_picture() {
    std::lock_guard g(g_picture_lock);
    g_picture.reset();
}
}  // namespace test_hooks

}  // namespace shell::core
