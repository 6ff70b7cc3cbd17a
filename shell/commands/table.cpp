// The command table. One row per command: its name, how it runs and its argument keys with their
// kinds. The owners are not part of it: each subsystem registers the owners of its rows at
// start-up, and a row nobody registered answers "<name> is not available yet.".
#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "shell/commands/commands.h"
#include "shell/commands/internal.h"

namespace shell::commands {
namespace {

// Holds the fixed list of page commands and the mutable owner slot that goes with each row. A name
// is resolved through an index grouped by name length, built on the first lookup; the row found
// then gives the position of its slot. Subsystems fill slots at start-up under one lock, while the
// dispatcher finds a row and reads its owner without taking that lock. Rows are constant and are
// identified by their address, so code passes references into the table, not copies of rows.
constexpr Mode S = Mode::Sync;
// The dispatcher moves the call's arguments into a worker task, which decodes them and runs the
// owner there, so the owner must not rely on being on the event-loop thread.
constexpr Mode A = Mode::Async;
// Takes two hops: a worker task decodes the arguments, then the owner runs on the blocking pool.
// An argument error is therefore answered from the worker, and the pool is not used for it.
constexpr Mode B = Mode::Blocking;

constexpr ArgSpec boolean(std::string_view k) {
    return {k, Kind::Bool};
}
constexpr ArgSpec str(std::string_view k) {
    return {k, Kind::Str};
}
constexpr ArgSpec path(std::string_view k) {
    return {k, Kind::Path};
}
constexpr ArgSpec i32(std::string_view k) {
    return {k, Kind::I32};
}
constexpr ArgSpec u32(std::string_view k) {
    return {k, Kind::U32};
}
constexpr ArgSpec i64(std::string_view k) {
    return {k, Kind::I64};
}
constexpr ArgSpec u64(std::string_view k) {
    return {k, Kind::U64};
}
// Double precision, unlike f32 further down; the two are different kinds, so a row has to use the
// one its owner reads.
constexpr ArgSpec num(std::string_view k) {
    return {k, Kind::F64};
}
constexpr ArgSpec f32(std::string_view k) {
    return {k, Kind::F32};
}
constexpr ArgSpec strs(std::string_view k) {
    return {k, Kind::StrList};
}
constexpr ArgSpec f32s(std::string_view k) {
    return {k, Kind::F32List};
}
// The elements are 32-bit, despite the general name; a list of window handles, which the rows pass
// as i64, would not fit this kind.
constexpr ArgSpec ints(std::string_view k) {
    return {k, Kind::I32List};
}
constexpr ArgSpec str_map(std::string_view k) {
    return {k, Kind::StrMap};
}
// Used where the owner does the decoding itself, as with the looks, the undo records and the
// settings, so that reading errors come from the command and not from the table's kinds.
constexpr ArgSpec value(std::string_view k) {
    return {k, Kind::Value};
}
// The key names the argument and the second text names the record's type: record("file",
// "GroupsFile") describes an argument "file" holding a GroupsFile.
constexpr ArgSpec record(std::string_view k, std::string_view name) {
    return {k, Kind::Record, false, name};
}
constexpr ArgSpec records(std::string_view k, std::string_view name) {
    return {k, Kind::RecordList, false, name};
}
// Wraps another builder and changes only the flag, so the key, the kind and a record's type name
// survive. For example, opt(u32("arg")) is still the key "arg" of kind U32, now marked optional.
// The argument is taken by value, so the change is made to a copy and works in constant
// expressions.
constexpr ArgSpec opt(ArgSpec a) {
    a.optional = true;
    return a;
}

// clang-format off
constexpr std::array k_rows = {
    // ---- synchronous, answered on the event-loop thread ----
    // shell windows and system actions
    CommandRow{"dock_layout", S, {num("width"), num("height")}},
    CommandRow{"log_page", S, {str("kind"), str("msg")}},
    CommandRow{"notes_list", S},
    CommandRow{"open_special", S, {str("what")}},
    CommandRow{"osd_last", S},
    CommandRow{"power_action", S, {str("action")}},
    CommandRow{"set_keep_awake", S, {boolean("on")}},
    // command interface
    CommandRow{"account_has_pin", S},
    CommandRow{"app_version", S, {}},
    CommandRow{"close_window", S, {i64("hwnd")}},
    CommandRow{"dock_shown", S},
    CommandRow{"effects_state", S},
    CommandRow{"focus_window", S, {i64("hwnd")}},
    CommandRow{"get_settings", S, {}},
    CommandRow{"keyboard_layout", S},
    CommandRow{"notes_clear", S},
    CommandRow{"open_log_folder", S, {}},
    CommandRow{"open_url", S, {str("url")}},
    CommandRow{"profile_set_show_login", S, {boolean("on")}},
    CommandRow{"quit_app", S, {}},
    CommandRow{"set_dnd", S, {boolean("on")}},
    CommandRow{"sound_quiet", S},
    CommandRow{"take_pending_tab", S, {}},
    CommandRow{"terms_accept", S},
    CommandRow{"terms_state", S},
    CommandRow{"tray_peek", S},
    CommandRow{"vyrebrowser_default_apps", S},
    CommandRow{"vyrebrowser_open", S},
    CommandRow{"whats_new_release", S, {}},
    CommandRow{"whats_new_seen", S, {}},
    CommandRow{"widgets_edit", S, {opt(boolean("on"))}},
    // window manager
    CommandRow{"get_wm_state", S},
    CommandRow{"wm_action", S, {str("action"), opt(u32("arg"))}},
    // apps, groups and files
    CommandRow{"app_assign", S, {str("appId"), opt(str("group"))}},
    CommandRow{"groups_save", S, {record("file", "GroupsFile")}},
    CommandRow{"launch_app", S, {str("appId")}},
    CommandRow{"open_user_file", S, {path("path")}},
    CommandRow{"run_command", S, {str("command")}},
    // looks and theming
    CommandRow{"cursors_state", S},
    CommandRow{"export_theme", S, {path("path"), str("json")}},
    CommandRow{"fade_source", S},
    CommandRow{"import_theme", S, {path("path")}},
    CommandRow{"look_delete", S, {str("id")}},
    CommandRow{"look_export", S, {path("path"), value("look")}},
    CommandRow{"sound_scheme_plan", S},
    // wallpapers
    CommandRow{"backdrop_list", S, {value("theme")}},
    CommandRow{"has_unsplash_key", S},
    CommandRow{"live_keys", S},
    CommandRow{"live_recommend", S},
    CommandRow{"live_remove", S, {str("id"), str("source")}},
    CommandRow{"live_set_key", S, {str("provider"), str("key")}},
    CommandRow{"livewall_source", S},
    CommandRow{"set_unsplash_key", S, {str("key")}},
    CommandRow{"wb_remove_favourite", S, {str("id")}},
    // devices and media
    CommandRow{"eq_apply", S, {f32s("gains"), boolean("enabled")}},
    CommandRow{"eq_status", S},
    CommandRow{"media_state", S},
    CommandRow{"rgb_open", S},
    CommandRow{"set_volume", S, {opt(f32("level")), opt(boolean("mute"))}},
    CommandRow{"viz", S, {boolean("on")}},
    // optimiser
    CommandRow{"opt_changes", S},
    CommandRow{"opt_metrics", S},
    // account and profile
    CommandRow{"account_state", S},
    CommandRow{"profile_set_name", S, {str("name")}},
    CommandRow{"profile_view", S},

    // ---- asynchronous, a task on the workers ----
    CommandRow{"hide_launcher", A},
    CommandRow{"login_done", A},
    CommandRow{"open_looks", A},
    CommandRow{"open_presets", A},
    CommandRow{"open_settings", A, {opt(str("tab"))}},
    CommandRow{"open_whats_new", A},
    CommandRow{"settings_hide", A},
    CommandRow{"start_hide", A},
    CommandRow{"start_toggle", A},
    CommandRow{"toggle_control", A, {opt(num("anchor")), opt(str("zone"))}},
    CommandRow{"toggle_player", A, {opt(num("anchor")), opt(str("zone"))}},
    CommandRow{"tutorial_anchor", A, {num("x"), num("y"), num("w"), num("h")}},
    CommandRow{"tutorial_finish", A},
    CommandRow{"tutorial_point", A, {str("spot"), opt(num("height")), opt(str("glow"))}},
    CommandRow{"tutorial_replay", A},
    // the settings decoder reports its own argument errors, in the same wording
    CommandRow{"save_settings", A, {value("settings")}},
    CommandRow{"peek_hold", A},
    CommandRow{"widget_place", A, {str("kind")}},
    CommandRow{"widget_touch", A, {str("kind"), str("phase"), opt(ints("rect")), boolean("resize")}},
    CommandRow{"widgets_reset", A},
    CommandRow{"widgets_sync", A},
    CommandRow{"open_optimiser", A},
    CommandRow{"login_dismiss", A},

    // ---- asynchronous, the work on the blocking pool ----
    // shell windows and system actions
    CommandRow{"bar_expand", B, {num("extra")}},
    CommandRow{"bar_preview_height", B, {num("height")}},
    // an empty object clears the region
    CommandRow{"bar_region", B, {opt(num("x")), opt(num("y")), opt(num("w")), opt(num("h")),
                                 opt(num("r"))}},
    CommandRow{"control_state", B},
    CommandRow{"diagnostics", B},
    // window manager, desktop tidy and window peek
    CommandRow{"desktop_plan", B},
    CommandRow{"desktop_tidy", B, {strs("files")}},
    CommandRow{"peek_hide", B, {u64("ms")}},
    CommandRow{"peek_layout", B, {records("slots", "Slot")}},
    CommandRow{"peek_show", B, {records("wins", "PeekWin"), str("name"), num("x"), num("y"),
                                num("w"), num("h")}},
    CommandRow{"running_windows", B},
    // apps, groups and files
    CommandRow{"app_end", B, {str("name")}},
    CommandRow{"app_for_window", B, {str("exe"), str("aumid")}},
    CommandRow{"app_icon", B, {str("appId"), opt(i32("size"))}},
    CommandRow{"apps_exes", B, {strs("ids")}},
    CommandRow{"apps_running", B},
    CommandRow{"exe_icon", B, {path("path"), opt(i32("size"))}},
    CommandRow{"groups_get", B},
    CommandRow{"launcher_apps", B, {boolean("refresh")}},
    CommandRow{"list_apps", B, {boolean("refresh")}},
    CommandRow{"running_games", B},
    CommandRow{"start_files", B, {str("q")}},
    CommandRow{"start_recent", B},
    CommandRow{"todo_list", B},
    CommandRow{"todo_save", B, {records("items", "Todo")}},
    // looks and theming; looks and undo records are decoded by their owner, whose reading
    // errors are the command's own
    CommandRow{"auto_look_check", B},
    CommandRow{"auto_look_city", B, {str("city")}},
    CommandRow{"auto_look_sun", B},
    CommandRow{"cursor_previews", B},
    CommandRow{"cursors_apply", B},
    CommandRow{"cursors_off", B},
    CommandRow{"look_apply", B, {value("look")}},
    CommandRow{"look_import", B, {path("path")}},
    CommandRow{"look_resolve", B, {value("look"), boolean("refresh")}},
    CommandRow{"look_save", B, {value("look")}},
    CommandRow{"look_save_current", B, {str("name")}},
    CommandRow{"look_undo", B, {value("undo")}},
    CommandRow{"look_update_layout", B, {str("id")}},
    CommandRow{"look_widgets_reset", B, {str("id")}},
    CommandRow{"looks_list", B},
    CommandRow{"palette_of", B, {path("path")}},
    CommandRow{"sound_scheme_apply", B},
    // wallpapers
    CommandRow{"live_apply", B, {record("video", "Video")}},
    CommandRow{"live_save", B, {record("video", "Video")}},
    CommandRow{"live_search", B, {str("q"), u32("page")}},
    CommandRow{"lockscreen_from_wallpaper", B, {boolean("follow")}},
    CommandRow{"set_wallpaper_generated", B, {str("from"), opt(str("to")), f32("angle")}},
    CommandRow{"set_wallpaper_image", B, {path("path")}},
    CommandRow{"settings_backdrop", B, {value("theme")}},
    CommandRow{"wall_folder", B, {path("path")}},
    CommandRow{"wall_thumb", B, {path("path")}},
    CommandRow{"wb_apply", B, {record("card", "Card")}},
    CommandRow{"wb_cache_size", B},
    CommandRow{"wb_clear_cache", B},
    CommandRow{"wb_save", B, {record("card", "Card")}},
    CommandRow{"wb_search", B, {str("keyword"), boolean("fresh")}},
    CommandRow{"we_apply", B, {str("id")}},
    CommandRow{"we_list", B},
    // widgets and system information
    CommandRow{"note_save", B, {str("text")}},
    CommandRow{"stats_now", B},
    CommandRow{"sysfetch", B},
    CommandRow{"weather", B, {boolean("refresh")}},
    // devices and media
    CommandRow{"display_cancel", B},
    CommandRow{"display_keep", B, {str("device"), record("mode", "Mode"), str("scaling")}},
    CommandRow{"display_monitors", B},
    CommandRow{"display_try", B, {str("device"), record("mode", "Mode"), str("scaling")}},
    CommandRow{"eq_setup", B},
    CommandRow{"media_control", B, {str("action"), opt(num("seconds"))}},
    CommandRow{"radio_state", B},
    CommandRow{"rgb_apply", B, {str("name"), opt(str_map("params"))}},
    CommandRow{"rgb_effects", B},
    CommandRow{"rgb_status", B},
    CommandRow{"set_airplane", B, {boolean("on")}},
    CommandRow{"set_brightness", B, {u32("pct")}},
    CommandRow{"set_mic_mute", B, {boolean("mute")}},
    CommandRow{"set_radio", B, {str("kind"), boolean("on")}},
    // optimiser
    CommandRow{"bloat_list", B},
    CommandRow{"bloat_remove", B, {strs("names")}},
    CommandRow{"defender_remediate", B},
    CommandRow{"defender_scan", B, {str("kind")}},
    CommandRow{"defender_scan_file", B, {path("path")}},
    CommandRow{"defender_threats", B},
    CommandRow{"opt_apply", B, {strs("ids"), strs("disableStartup"), strs("enableStartup")}},
    CommandRow{"opt_clean", B, {boolean("recycleBin"), boolean("componentCleanup"),
                                boolean("windowsTemp")}},
    CommandRow{"opt_clean_scan", B},
    CommandRow{"opt_measure", B, {str("label")}},
    CommandRow{"opt_plan", B},
    CommandRow{"opt_scan", B},
    CommandRow{"opt_startup", B},
    CommandRow{"opt_undo_all", B},
    CommandRow{"opt_undo_tweak", B, {strs("ids")}},
    CommandRow{"power_plan_set", B, {str("guid")}},
    CommandRow{"power_plans", B},
    // account, login profile and updates
    CommandRow{"account_delete", B},
    CommandRow{"account_recover", B, {str("email")}},
    CommandRow{"account_reset", B, {str("email"), str("code"), str("password")}},
    CommandRow{"account_set_avatar", B, {path("path")}},
    CommandRow{"account_set_display_name", B, {str("name")}},
    CommandRow{"account_set_pin", B, {str("pin")}},
    CommandRow{"account_sign_in", B, {str("email"), str("password")}},
    CommandRow{"account_sign_out", B},
    CommandRow{"account_sign_up", B, {str("email"), str("password"), str("name")}},
    CommandRow{"account_verify_pin", B, {str("pin")}},
    CommandRow{"login_forgot", B},
    CommandRow{"login_unlock", B, {opt(str("password"))}},
    CommandRow{"profile_set_password", B, {opt(str("current")), opt(str("new"))}},
    CommandRow{"profile_setup", B, {str("name"), opt(str("password"))}},
    CommandRow{"update_check", B},
    CommandRow{"update_install", B},
    CommandRow{"update_status", B},
    CommandRow{"vyrebrowser_install", B},
    CommandRow{"vyrebrowser_status", B},
    CommandRow{"vyrebrowser_uninstall", B},
    // backup
    CommandRow{"backup_export", B, {path("path")}},
    CommandRow{"backup_import", B, {path("path")}},
};
// clang-format on

static_assert(k_rows.size() == 203);

// The shortest name in the table is "viz", with 3 characters. A shorter name added without
// lowering this would be left out of the index, and lookup and registration would both treat it as
// unknown.
constexpr size_t k_min_name = 3;
// The longest name is "lockscreen_from_wallpaper", with 25 characters. This also sizes the index's
// span array, so a longer name needs a larger value here or it can't be found.
constexpr size_t k_max_name = 25;

// Rows grouped by name length, so a lookup compares only names of the caller's length.
struct Index {
    // Subscripted directly by name length, which is why there is one element more than the longest
    // length. Elements below the shortest length stay zero and are not read. Starts and counts are
    // bytes, which is enough for the present 203 rows but would wrap once a start or count passed
    // 255.
    std::array<std::array<uint8_t, 2>, k_max_name + 1> span{};  // first row, count
    // Table positions sorted by name length; within one length they keep the table's order.
    std::array<uint8_t, k_rows.size()> order{};
    // Makes one pass over the table for each length, appending the matches. "viz" is the only name
    // of length 3, so span[3] becomes {0, 1}; lengths 4 to 6 have no names and get {1, 0}; length
    // 7 then starts at 1.
    Index() {
        size_t n = 0;
        for (size_t len = k_min_name; len <= k_max_name; ++len) {
            // Taken before the inner loop, since n moves on as rows are appended and the count
            // below is the difference.
            span[len][0] = static_cast<uint8_t>(n);
            for (size_t i = 0; i < k_rows.size(); ++i) {
                if (k_rows[i].name.size() == len) {
                    order[n++] = static_cast<uint8_t>(i);
                }
            }
            span[len][1] = static_cast<uint8_t>(n - span[len][0]);
        }
    }
};

// Built on first use. The language makes concurrent first calls wait for a single construction, so
// lookups need no lock of their own, and afterwards the index is only read.
const Index& index() {
    static const Index idx;
    return idx;
}

// The registered owners, by row. Written only under the registration lock, at start-up; read by
// every call without a lock.
std::array<std::atomic<Owner>, k_rows.size()> g_owners{};
// Serialises registrations, the keeping of leases and the emptying of the rows. It is not
// recursive, so code that holds it must not call back into those functions.
std::mutex g_register_lock;

// What the registrations keep for their subsystems; with g_register_lock held.
std::vector<base::Lease>& kept_with_owners() {
    // Allocated and not deleted, so static destruction at process exit does not end the leases
    // while other threads may still be running owners.
    static std::vector<base::Lease>& kept = *new std::vector<base::Lease>();
    return kept;
}

// Turns a row's address into its slot number: the first row gives 0 and the last 202. The
// reference must point into the table itself; a copied row would give a meaningless index and an
// access outside the owner slots.
size_t row_index(const CommandRow& row) {
    return static_cast<size_t>(&row - k_rows.data());
}

// Builds the text a failed registration returns, for example: Cannot register the owner of command
// "viz": the owner is empty.
std::string refusal(std::string_view name, std::string_view why) {
    return "Cannot register the owner of command \"" + std::string(name) +
           "\": " + std::string(why);
}

}  // namespace

// The view refers to static storage, so it and the rows seen through it stay valid for the life of
// the process.
std::span<const CommandRow> command_table() {
    return k_rows;
}

// Narrows the search by length, then compares the few names left. The pointer returned refers to
// the table's own row, which owner_of relies on to find the slot.
const CommandRow* find_command(std::string_view name) {
    // Must come before the span is subscripted: the name comes from the page and can have any
    // length, and one above the maximum would read past the array. An empty name also ends here.
    if (name.size() < k_min_name || name.size() > k_max_name) {
        return nullptr;
    }
    const Index& idx = index();
    // For a length no command has, the count is 0, so the loop below does not run and the name is
    // unknown.
    const auto [first, count] = idx.span[name.size()];
    for (size_t k = first; k < size_t{first} + count; ++k) {
        const CommandRow& row = k_rows[idx.order[k]];
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

// The acquire load pairs with the release store in register_owners. Registration also calls this
// with the lock held, which is fine because it takes no lock.
Owner owner_of(const CommandRow& row) {
    return g_owners[row_index(row)].load(std::memory_order_acquire);
}

// Takes the registration lock itself, so it is called after register_owners has returned, not from
// inside it. Ownership of the lease passes to the list.
void keep_with_owners(base::Lease lease) {
    std::lock_guard g(g_register_lock);
    kept_with_owners().push_back(std::move(lease));
}

// Works in two passes under one lock: the first only checks, the second only stores. If the second
// of two entries has an unknown name, the first one's row is still empty on return. An empty span
// succeeds and changes nothing.
base::Status register_owners(std::span<const OwnerEntry> owners) {
    std::lock_guard g(g_register_lock);
    // Holds views into the caller's entries, which outlive this call, so no names are copied.
    std::set<std::string_view> named;
    for (const OwnerEntry& e : owners) {
        const CommandRow* row = find_command(e.name);
        if (!row) {
            return base::err(refusal(e.name, "the command table has no such command."));
        }
        if (!e.owner) {
            return base::err(refusal(e.name, "the owner is empty."));
        }
        // The check for an existing owner can't catch a repeat within the same list, because
        // nothing is stored until the second pass; the set does that.
        if (!named.insert(e.name).second) {
            return base::err(refusal(e.name, "it is named twice."));
        }
        // Registering the same function again is refused too, since only the presence of an owner
        // is tested. The lock keeps this answer true until the stores below.
        if (owner_of(*row)) {
            return base::err(refusal(e.name, "the command already has an owner."));
        }
    }
    for (const OwnerEntry& e : owners) {
        // The lookup can't give nullptr here, as the first pass found each of these names. Slots
        // are stored one at a time, so a call arriving meanwhile may find one row filled and the
        // next still empty.
        g_owners[row_index(*find_command(e.name))].store(e.owner, std::memory_order_release);
    }
    return {};
}

namespace test_hooks {

void clear_owners() {
    // Declared before the lock guard on purpose: locals are destroyed in reverse order, so the
    // mutex is released first and the leases end after it. With the two swapped, a lease whose
    // ending came back to this lock would deadlock.
    std::vector<base::Lease> kept;
    std::lock_guard g(g_register_lock);
    for (auto& o : g_owners) {
        // Calls that load the slot after this get the "not available yet" answer; one that has
        // already loaded its owner still runs it.
        o.store(nullptr, std::memory_order_release);
    }
    // Ended once the lock is let go: each gives its subsystem's fallback back.
    kept = std::exchange(kept_with_owners(), {});
}

}  // namespace test_hooks

}  // namespace shell::commands
