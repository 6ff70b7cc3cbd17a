/*
 * Reverses the changes recorded in the journal, newest first, and reports how many were put back
 * and what failed. A table maps an entry's kind to the function that reverses it, working through
 * UndoOps, a set of replaceable callbacks that undo_ops fills for the running app.
 * undo_all_changes runs those reversals, saves their marks in the journal, brings the stored
 * start-up setting into line, and then leaves open entries of other kinds to a single run of a
 * PowerShell script. A reversal that fails leaves its entry open, so a later run tries it again.
 * File moves and folder removals named by the journal are confined to the desktop folders.
 */
#include "shell/optimiser/undo.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "base/unbuilt.h"
#include "framework/app.h"
#include "shell/apps/apps.h"
#include "shell/commands/commands.h"
#include "shell/optimiser/desktop_icons.h"
#include "shell/optimiser/power.h"
#include "shell/optimiser/runner.h"
#include "shell/optimiser/start_entry.h"
#include "shell/optimiser/store_apps.h"
#include "shell/platform/platform.h"
#include "shell/services/journal.h"
#include "shell/services/restore.h"
#include "shell/settings/data_dir.h"
#include "shell/settings/save.h"
#include "shell/settings/store.h"
#include "win/error.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/programs.h"
#include "win/shell.h"

namespace shell::optimiser {
namespace {

namespace fs = std::filesystem;
using base::Json;

// Allocated once and deliberately not deleted, so the reference stays valid even for code that
// runs while the process is shutting down.
base::Given<UndoNeighbours>& given_neighbours() {
    static base::Given<UndoNeighbours>& given = *new base::Given<UndoNeighbours>();
    return given;
}

// A key of an entry as text: missing or not a string reads as "".
std::string text_of(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return {};
    }
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Turns a callback nobody has filled in into an ordinary error that names it; calling an empty
// std::function would throw instead. The result type is the callback's own, so that type must be
// constructible from what not_available_yet returns.
template <class F, class... A>
auto call(const F& f, std::string_view what, A&&... args) -> decltype(f(std::forward<A>(args)...)) {
    if (!f) {
        return base::not_available_yet(what);
    }
    return f(std::forward<A>(args)...);
}

// ---- the reversals, one per kind ----

bool family_qualifies(const std::string& family) {
    // The family is pasted into a Store URI as a query value, so only characters with no meaning
    // in a URI query pass. "a.b_1" qualifies; "a&b" stops at the "&", which would otherwise begin
    // a second parameter. Empty text fails too, as there would be no page to show.
    if (family.empty()) {
        return false;
    }
    for (char c : family) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Where the shell itself could have written the paths of its entries: the journal is a file like
// any other, so a path outside these is not acted on, whatever the entry says.
enum class Place { desktop, public_desktop, shell_data, store_apps };

// Looked up afresh on every call. Gives nullopt when Windows can't name the folder, which lies_in
// takes as a refusal.
std::optional<std::string> folder_of(Place place) {
    switch (place) {
        case Place::desktop:
            if (auto d = win::known_folder(win::KnownFolder::desktop)) {
                return d->string();
            }
            return std::nullopt;
        case Place::public_desktop:
            if (auto d = win::known_folder(win::KnownFolder::public_desktop)) {
                return d->string();
            }
            return std::nullopt;
        case Place::shell_data:
            return settings::data_dir().string();
        case Place::store_apps:
            // FOLDERID_ProgramFiles; Windows keeps every installed Store app below WindowsApps.
            if (auto p = win::known_folder_by_id("{905E63B6-C1BF-494E-B29C-65B732D3D21A}")) {
                return *p + "\\WindowsApps";
            }
            return std::nullopt;
    }
    return std::nullopt;
}

// Fails closed: an empty path, or a folder that can't be found, counts as outside. A caller for
// whom an empty path is acceptable has to test for that first, as reverse_appx and
// reverse_lockscreen do.
bool lies_in(const std::string& path, Place place) {
    auto folder = folder_of(place);
    return folder && !path.empty() && win::path_within(path, *folder);
}

std::string not_ours(const std::string& path) {
    return path + " is not a place the shell writes to; left alone";
}

// A removed Store app comes back from its install folder when that is still there; otherwise the
// Store shows its page, so the user can get it again. Either way the entry is done, unless it
// names a folder outside the installed apps.
base::Status reverse_appx(const Json& entry, const UndoOps& ops) {
    // An entry without a location skips the manifest and goes straight to the Store page.
    const std::string location = text_of(entry, "location");
    if (!location.empty() && !lies_in(location, Place::store_apps)) {
        return base::err(not_ours(location));
    }
    bool registered = false;
    if (!location.empty()) {
        // Adds a separator only where one is missing: "C:\X" and "C:\X\" both give
        // "C:\X\AppxManifest.xml".
        const bool separated = location.back() == '\\' || location.back() == '/';
        const std::string manifest = location + (separated ? "" : "\\") + "AppxManifest.xml";
        if (win::file_exists(manifest)) {
            // The manifest path goes in as a PowerShell literal, so spaces or quotes in it can't
            // end the argument early. "-ErrorAction Stop" makes a cmdlet error end the command
            // instead of letting it carry on. A failure isn't returned; it only leaves registered
            // false, which leads to the Store page below.
            auto run = call(ops.run_ps_command, "The inline PowerShell runner",
                            "Add-AppxPackage -Register " + win::powershell_literal(manifest) +
                                " -DisableDevelopmentMode -ErrorAction Stop");
            registered = run.ok();
        }
    }
    const std::string family = text_of(entry, "family");
    // The callback is tested directly rather than through call, because a missing one is no error
    // here: the entry counts as done with or without the page.
    if (!registered && family_qualifies(family) && ops.shell_open) {
        (void)ops.shell_open("ms-windows-store://pdp/?PFN=" + family);
    }
    return {};
}

base::Status reverse_cursors(const Json& entry, const UndoOps& ops) {
    return call(ops.restore_cursor_scheme, "The cursor restore", entry);
}

base::Status reverse_soundscheme(const Json& entry, const UndoOps& ops) {
    return call(ops.restore_sound_scheme, "The sound restore", entry);
}

base::Status reverse_wallpaper(const Json& entry, const UndoOps& ops) {
    // The picture Windows showed before may lie anywhere on this machine, but never on another:
    // looking at a network path would connect to its host with the user's credentials.
    const std::string previous = text_of(entry, "previous");
    if (win::is_network_path(previous)) {
        return base::err(not_ours(previous));
    }
    // Closed before the picture is set. Its result is dropped, so a failure here doesn't keep the
    // old picture from coming back.
    if (ops.neighbours.close_livewall) {
        (void)ops.neighbours.close_livewall();
    }
    int32_t position = 4;  // fill
    if (entry.is_object()) {
        auto p = entry.find("previousPosition");
        if (p != entry.end() && p->is_number_integer()) {
            // The sign has to be checked before the range. An unsigned 18446744073709551615 read
            // as int64_t becomes -1, which would pass the signed test, so unsigned values are
            // compared as uint64_t instead. A value outside int32_t, or one that isn't an integer,
            // leaves the default position.
            const int64_t n = p->get<int64_t>();
            if (p->is_number_unsigned() ? p->get<uint64_t>() <= INT32_MAX
                                        : (n >= INT32_MIN && n <= INT32_MAX)) {
                position = static_cast<int32_t>(n);
            }
        }
    }
    return call(ops.neighbours.apply_wallpaper_on_thread, "The desktop wallpaper", previous,
                position);
}

base::Status reverse_wallpaperengine(const Json& entry, const UndoOps& ops) {
    return call(ops.neighbours.restore_wallpaper_engine, "Wallpaper Engine",
                text_of(entry, "previous"));
}

base::Status reverse_displaymode(const Json& entry, const UndoOps& ops) {
    return call(ops.neighbours.undo_display_mode, "The display modes", entry);
}

// Nothing in the entry is needed: the folder is asked for at the time of the undo. The script's
// answer is dropped and only its success or failure is passed on.
base::Status reverse_eqapo(const Json&, const UndoOps& ops) {
    if (!ops.neighbours.eq_apo_config_dir) {
        return base::not_available_yet("The equaliser");
    }
    auto dir = ops.neighbours.eq_apo_config_dir();
    if (!dir) {
        return base::err("Equalizer APO isn't installed.");
    }
    auto r = call(ops.run_eq_apo_remove, "The equaliser's set-up script", *dir);
    if (!r) {
        return base::err(r.error());
    }
    return {};
}

// An entry with no previous picture passes the check and still reaches the restore, which gets the
// whole entry and not just the path.
base::Status reverse_lockscreen(const Json& entry, const UndoOps& ops) {
    // The picture comes from the copy the shell kept in its own folder.
    if (const std::string previous = text_of(entry, "previous");
        !previous.empty() && !lies_in(previous, Place::shell_data)) {
        return base::err(not_ours(previous));
    }
    return call(ops.restore_lockscreen_picture, "The lock-screen restore", entry);
}

// Looks at the path itself without following a link, so a link whose target is gone still counts
// as something there and is neither overlooked nor overwritten.
bool something_at(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Each file the tidy moved goes back unless it is gone from where the tidy put it or something
// took its old place; the tidy's folders go when they are empty.
base::Status reverse_desktopmove(const Json& entry, const UndoOps&) {
    // Problems are collected and the loop goes on, so one stuck file doesn't hold back the rest. A
    // single message makes the whole entry fail and stay open. Running it again is harmless to
    // files already back: nothing is left at their "to", so they are passed over without a
    // message.
    std::vector<std::string> messages;
    auto moves = entry.find("moves");
    if (moves != entry.end() && moves->is_array()) {
        for (const auto& m : *moves) {
            const std::string from = text_of(m, "from"), to = text_of(m, "to");
            if (from.empty() || to.empty()) {
                continue;
            }
            // The tidy moves desktop files into folders of the desktop, nothing else.
            if (!lies_in(to, Place::desktop)) {
                messages.push_back(not_ours(to));
                continue;
            }
            if (!lies_in(from, Place::desktop) && !lies_in(from, Place::public_desktop)) {
                messages.push_back(not_ours(from));
                continue;
            }
            if (!something_at(fs::u8path(to))) {
                continue;
            }
            // Never overwrites: a file the user has since put at the old place wins, and the moved
            // one stays in the tidy's folder.
            if (something_at(fs::u8path(from))) {
                messages.push_back(from + " exists again; left " + to + " where it is");
                continue;
            }
            if (uint32_t code = win::move_file(fs::u8path(to), fs::u8path(from));
                code != win::k_error_success) {
                messages.push_back(to + ": " + win::error_description(code));
            }
        }
    }
    // Has to come after the moves, since it is they that empty these folders.
    auto dirs = entry.find("createdDirs");
    if (dirs != entry.end() && dirs->is_array()) {
        for (const auto& d : *dirs) {
            if (!d.is_string()) {
                continue;
            }
            const std::string text = d.get<std::string>();
            if (!lies_in(text, Place::desktop)) {
                messages.push_back(not_ours(text));
                continue;
            }
            std::error_code ec;
            const fs::path dir = fs::u8path(text);
            // The link itself is examined, so a link to a folder isn't taken for one of the tidy's
            // folders. A folder that still holds files stays without a message, and a failed
            // removal doesn't keep the entry open.
            if (fs::is_directory(fs::symlink_status(dir, ec)) && fs::is_empty(dir, ec) && !ec) {
                fs::remove(dir, ec);
            }
        }
    }
    if (messages.empty()) {
        return {};
    }
    std::string joined;
    for (const auto& m : messages) {
        joined += (joined.empty() ? "" : "; ") + m;
    }
    return base::err(joined);
}

// A previous that is missing or not 36 characters long means there is no plan to switch back to:
// the entry succeeds and is marked, so it doesn't come up again on every undo.
base::Status reverse_powerplan_app(const Json& entry, const UndoOps& ops) {
    const std::string previous = text_of(entry, "previous");
    if (previous.size() != 36) {
        return {};
    }
    auto run = call(ops.run_powercfg, "powercfg", std::vector<std::string>{"/setactive", previous});
    if (!run) {
        return base::err(run.error());
    }
    return {};
}

// Removes only the entry in Windows. The stored setting follows in undo_all_changes, which
// recognises this kind by name to learn whether the removal failed.
base::Status reverse_startwithwindows(const Json&, const UndoOps& ops) {
    return call(ops.set_start_with_windows, "The start-up entry", false);
}

// Ties a kind to its reversal. Adding a row also takes that kind away from the script, because
// undo_all_changes uses the same table to decide what is left for it.
struct Reversal {
    std::string_view kind;
    base::Status (*reverse)(const Json& entry, const UndoOps& ops);
};

// Every kind the shell reverses itself; an entry of any other kind is left for the script.
constexpr std::array<Reversal, 11> k_reversals = {{
    {"appx", reverse_appx},
    {"eqapo", reverse_eqapo},
    {"cursors", reverse_cursors},
    {"soundscheme", reverse_soundscheme},
    {"wallpaper", reverse_wallpaper},
    {"wallpaperengine", reverse_wallpaperengine},
    {"lockscreen", reverse_lockscreen},
    {"displaymode", reverse_displaymode},
    {"desktopmove", reverse_desktopmove},
    {"powerplan-app", reverse_powerplan_app},
    {"startwithwindows", reverse_startwithwindows},
}};

// Gives nullptr when the kind is missing, not text or not in the table; to undo_all_changes all
// three mean the entry belongs to the script.
const Reversal* reversal_of(const Json& entry) {
    auto kind = entry.find("kind");
    if (kind == entry.end() || !kind->is_string()) {
        return nullptr;
    }
    for (const auto& r : k_reversals) {
        if (r.kind == kind->get_ref<const std::string&>()) {
            return &r;
        }
    }
    return nullptr;
}

// Only a boolean true closes an entry: "undone": 1 or "undone": "yes" still reads as open.
// Something that isn't an object is never open, so the undo passes over it.
bool is_open(const Json& entry) {
    if (!entry.is_object()) {
        return false;
    }
    auto u = entry.find("undone");
    return u == entry.end() || !u->is_boolean() || !u->get<bool>();
}

// Works on its own copy, so the caller's entry keeps its mark. The entry must be an object, as
// erasing a key from any other JSON value throws; write_marks makes sure of that by calling
// is_open first.
Json without_undone(Json entry) {
    entry.erase("undone");
    return entry;
}

// Marks the reversed entries in the journal as it is now: someone may have appended meanwhile,
// so each is found as the entry it was, at its place or, failing that, anywhere still open.
base::Status write_marks(const std::vector<std::pair<size_t, Json>>& reversed) {
    // With nothing reversed the journal isn't opened for an update at all.
    if (reversed.empty()) {
        return {};
    }
    return services::update_changes([&](std::vector<Json>& entries) -> base::Result<bool> {
        bool changed = false;
        for (const auto& [index, before] : reversed) {
            // Compared without the mark, so an entry with "undone": false matches the same entry
            // with no mark.
            const Json key = without_undone(before);
            auto same = [&](const Json& e) { return is_open(e) && without_undone(e) == key; };
            Json* target = nullptr;
            // Appending leaves earlier positions as they were, so the old index normally fits. The
            // search covers entries that have shifted. Because same accepts only open entries,
            // identical ones are each marked once: if twins at 2 and 3 now sit at 1 and 2, index 3
            // is out of range and the search marks 1, then index 2 marks 2. An entry found nowhere
            // is skipped.
            if (index < entries.size() && same(entries[index])) {
                target = &entries[index];
            } else {
                for (auto& e : entries) {
                    if (same(e)) {
                        target = &e;
                        break;
                    }
                }
            }
            if (target) {
                (*target)["undone"] = true;
                changed = true;
            }
        }
        return changed;
    });
}

// The script's count as a whole number; anything else counts as none.
int64_t whole_number(const Json& result) {
    if (!result.is_object()) {
        return 0;
    }
    auto r = result.find("reverted");
    if (r == result.end() || !r->is_number()) {
        return 0;
    }
    // Unsigned values are capped before the cast, as one above INT64_MAX would come out negative.
    // Signed values below zero count as none.
    if (r->is_number_unsigned()) {
        return static_cast<int64_t>(std::min<uint64_t>(r->get<uint64_t>(), INT64_MAX));
    }
    if (r->is_number_integer()) {
        return std::max<int64_t>(r->get<int64_t>(), 0);
    }
    const double d = r->get<double>();
    // The upper bound lies just under 2^63, so the cast can't overflow. 3.0 gives 3, while 2.5 and
    // -1.0 give 0; NaN fails the first comparison and gives 0 as well.
    return d >= 0 && d < 9.2e18 && std::floor(d) == d ? static_cast<int64_t>(d) : 0;
}

Json errors_json(const std::vector<std::string>& errors) {
    Json list = Json::array();
    for (const auto& e : errors) {
        list.push_back(e);
    }
    return list;
}

commands::Reply opt_changes(const commands::Call&) {
    return Json(services::load_changes());
}

// The icons and the launcher's list are refreshed before the result is looked at, because an undo
// that ends in an error may already have reversed some entries.
commands::Reply opt_undo_all(const commands::Call& call) {
    auto result = undo_all_changes(call.app);
    sync_desktop_icons();
    (void)apps::build_launcher_apps(true);
    if (!result) {
        return commands::Reply::error(result.error());
    }
    return std::move(*result);
}

}  // namespace

// What is given here reaches the reversals through system_undo_ops, which reads the holder each
// time it is called.
base::Lease give_undo_neighbours(UndoNeighbours neighbours) {
    return given_neighbours().give(std::move(neighbours));
}

// Fills in what can be done without an App. The two script runners and settings_changed are not
// set here; undo_ops adds them.
UndoOps system_undo_ops() {
    UndoOps ops;
    ops.neighbours = given_neighbours().get();
    ops.run_ps_command = [](std::string_view command) { return run_ps_command(command); };
    ops.shell_open = [](std::string_view target) {
        return platform::shell_open(target, std::nullopt);
    };
    ops.run_powercfg = [](const std::vector<std::string>& args) { return run_powercfg(args); };
    ops.set_start_with_windows = [](bool on) { return set_start_with_windows(on); };
    ops.restore_cursor_scheme = [](const Json& e) { return services::restore_cursor_scheme(e); };
    ops.restore_sound_scheme = [](const Json& e) { return services::restore_sound_scheme(e); };
    ops.restore_lockscreen_picture = [](const Json& e) {
        return services::restore_lockscreen_picture(e);
    };
    return ops;
}

// The callbacks keep a plain pointer to the app, so the app must outlive the returned ops.
UndoOps undo_ops(fw::App& app) {
    UndoOps ops = system_undo_ops();
    fw::App* a = &app;
    ops.run_undo_script = [a](bool elevated) -> base::Result<Json> {
        // Kept in a local although nothing reads it: it has to live until run_ps_script returns.
        // As a bare call, its result would be destroyed before the script began.
        auto turn = script_turn();
        return run_ps_script(*a, "phase2-optimise.ps1", {"-Action", "Undo"}, elevated);
    };
    ops.run_eq_apo_remove = [a](const std::string& dir) -> base::Result<Json> {
        auto turn = script_turn();
        std::vector<std::string> args = {"-Action", "Remove"};
        add_named(args, "-ConfigDir", dir);
        return run_ps_script(*a, "eq-apo.ps1", args, true);
    };
    ops.settings_changed = [a] {
        settings::Neighbours n;
        n.emit = [a](std::string_view name, const std::string& payload) -> base::Status {
            a->emit_json_text(std::string(name), payload);
            return {};
        };
        (void)settings::emit_settings_changed(n, settings::settings_store());
    };
    return ops;
}

// One matching entry is enough, since the script runs once for all that is left. A path under
// "HKLM", the machine-wide registry, asks for elevation, while one under "HKCU" alone does not.
// "powerplan" here is the script's kind, distinct from the shell's own "powerplan-app".
bool undo_script_needs_elevation(const std::vector<Json>& entries) {
    for (const auto& e : entries) {
        if (!e.is_object()) {
            continue;
        }
        auto kind = e.find("kind");
        if (kind != e.end() && kind->is_string() &&
            kind->get_ref<const std::string&>() == "powerplan") {
            return true;
        }
        auto path = e.find("path");
        if (path != e.end() && path->is_string() &&
            path->get_ref<const std::string&>().starts_with("HKLM")) {
            return true;
        }
    }
    return false;
}

base::Result<Json> undo_all_changes(const UndoOps& ops) {
    auto& store = settings::settings_store();
    // Read before any reversal runs, so that a change one of them makes to the settings is noticed
    // below along with the change made here.
    const uint64_t revision_before = store.stored().revision;

    std::vector<Json> entries = services::load_changes();
    int64_t count = 0;
    std::vector<std::string> errors;
    std::vector<std::pair<size_t, Json>> reversed;
    bool start_entry_stays = false;
    // Goes from newest to oldest, so that where several entries changed the same thing, the oldest
    // previous value is put back last and stays. The test lowers i before the body: three entries
    // give 2, 1, 0, and an empty journal ends at once.
    for (size_t i = entries.size(); i-- > 0;) {
        Json& e = entries[i];
        if (!is_open(e)) {
            continue;
        }
        const Reversal* row = reversal_of(e);
        if (!row) {
            continue;
        }
        if (auto r = row->reverse(e, ops); r) {
            // The index and a copy of the entry are kept for write_marks. The mark on the next
            // line touches only this local list, not the journal.
            reversed.emplace_back(i, e);
            e["undone"] = true;
            ++count;
        } else {
            // Errors carry the entry's tweak name, or the kind if it has none. The failed entry
            // isn't added to reversed, so it stays open in the journal.
            std::string tweak = text_of(e, "tweak");
            errors.push_back((tweak.empty() ? std::string(row->kind) : tweak) + ": " + r.error());
            start_entry_stays = start_entry_stays || row->kind == "startwithwindows";
        }
    }
    // Saved before the script starts, so the reversals stay recorded even if the script fails. If
    // saving fails, the run ends here, with neither the start-up setting nor the script reached.
    if (auto saved = write_marks(reversed); !saved) {
        return base::err(saved.error());
    }

    // The start-up entry is off now, unless its removal failed; the windows hear of every change
    // to the record, so that none of them writes the old value back.
    if (!start_entry_stays) {
        (void)store.update([](settings::Settings& s) {
            if (!s.startWithWindows) {
                return false;
            }
            s.startWithWindows = false;
            return true;
        });
    }
    if (store.stored().revision != revision_before && ops.settings_changed) {
        ops.settings_changed();
    }

    std::vector<Json> left;
    // Entries whose own reversal failed are not passed to the script: they have a row in the table
    // and are left out here.
    for (const auto& e : entries) {
        if (is_open(e) && !reversal_of(e)) {
            left.push_back(e);
        }
    }
    // No script is started when nothing is left for it. An empty journal gives "ok" true and
    // "reverted" 0.
    if (left.empty()) {
        Json answer{{"ok", errors.empty()}, {"reverted", count}};
        if (!errors.empty()) {
            answer["errors"] = errors_json(errors);
        }
        return answer;
    }

    auto script = call(ops.run_undo_script, "The script runner", undo_script_needs_elevation(left));
    // If the shell's own reversals had no errors, the script's failure becomes the result.
    // Otherwise it joins their list, and the answer still carries the count of what was reversed.
    if (!script) {
        if (errors.empty()) {
            return base::err(script.error());
        }
        errors.push_back(script.error());
        return Json{{"ok", false}, {"reverted", count}, {"errors", errors_json(errors)}};
    }
    Json answer = script->is_object() ? std::move(*script) : Json::object();
    // Adds the script's count to the shell's: 3 reversed here and 5 by the script give 8. The
    // script's other keys stay in the answer.
    answer["reverted"] = count + whole_number(answer);
    if (!errors.empty()) {
        // The shell's errors come first, then the script's; an "errors" that isn't a list is
        // replaced. "ok" is set to false even if the script reported success, since some entries
        // are still open.
        Json all = errors_json(errors);
        auto theirs = answer.find("errors");
        if (theirs != answer.end() && theirs->is_array()) {
            for (const auto& t : *theirs) {
                all.push_back(t);
            }
        }
        answer["ok"] = false;
        answer["errors"] = std::move(all);
    }
    return answer;
}

// The temporary ops live until the whole undo has returned, so the callbacks stay usable
// throughout.
base::Result<Json> undo_all_changes(fw::App& app) {
    return undo_all_changes(undo_ops(app));
}

base::Status register_journal_owners() {
    static constexpr commands::OwnerEntry k_owners[] = {
        {"opt_changes", opt_changes},
        {"opt_undo_all", opt_undo_all},
    };
    return commands::register_owners(k_owners);
}

}  // namespace shell::optimiser
