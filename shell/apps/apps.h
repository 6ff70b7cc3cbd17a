#pragma once
// The user's apps: the Start menu's list, the launcher's grouped list of apps and desktop
// shortcuts, and starting them.
//
// Threads: every function here may be called off the main thread: the lists are cached under
// their own locks, the shell windows given are put away through
// the framework, which posts window changes to the main thread, and the installed-apps event is
// heard on the thread that publishes it. register_apps runs once at the shell's assembly.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/codec.h"
#include "base/given.h"
#include "base/needed.h"
#include "base/result.h"
#include "framework/app.h"

namespace shell::apps {

// One app of the Start menu, named as PowerShell names the members.
struct App {
    std::string Name;
    std::string AppID;
    bool operator==(const App&) const = default;
};
const base::codec::Table& codec_table(const App*);

// The Start menu's apps: from the memory cache or apps.json (then refreshed in the background)
// unless refresh, else from Windows. Never fails: a failure gives a shorter or empty list.
std::vector<App> start_apps(bool refresh);
// The compact JSON array of apps.json and of list_apps.
std::string apps_json(const std::vector<App>& apps);

// A shortcut file directly in a desktop folder.
struct DesktopEntry {
    std::string name;    // the file name without its extension
    std::string path;    // the full path
    std::string target;  // what it opens: a link's target and arguments, a URL; may be empty
};
// The .lnk and .url files directly in folder, in listing order; nothing for a folder that cannot
// be listed.
std::vector<DesktopEntry> list_desktop_entries(const std::filesystem::path& folder);

struct LauncherApp {
    std::string name;
    std::string appId;
    std::string group;
    bool operator==(const LauncherApp&) const = default;
};
const base::codec::Table& codec_table(const LauncherApp*);

// The launcher's list, sorted by name and grouped by the groups file (manual choice, else the
// automatic group). Built once and cached unless refresh; never fails.
std::vector<LauncherApp> build_launcher_apps(bool refresh);
std::string launcher_apps_json(const std::vector<LauncherApp>& apps);
// The same list as the launcher_apps command answers it, as JSON text.
std::string launcher_apps_answer(bool refresh);

// True when text, lower-cased, begins with "http://" or "https://".
bool is_web_link(std::string_view text);

// The shell windows the starting commands put away first; set at start-up by the shell core.
template <template <class> class Entry = base::Plain>
struct ShellWindowsOf {
    Entry<void (*)(fw::App& app)> hide_launcher;
    Entry<void (*)(fw::App& app)> close_start_menu;
};
using ShellWindows = ShellWindowsOf<>;
// The windows given last, while their lease lives; else none. Any thread.
[[nodiscard]] base::Lease give_shell_windows(ShellWindows windows);

// Starts an app of the launcher list by its id: a Start-menu app through shell:AppsFolder, a
// desktop shortcut ("file:" and its path) when it is an existing .lnk or .url file.
bool launch_app(fw::App& app, std::string_view app_id);
// A typed command line: the program up to the first blank, the rest as its parameters.
bool run_command(fw::App& app, std::string_view command);

// The owners of the apps' command rows.
base::Status register_owners();

// What the apps reach of the shell core.
struct Wiring {
    ShellWindowsOf<base::Needed> shell_windows;
};
// The apps' one registration: the shell windows from the wiring, then the owners.
base::Status register_apps(const Wiring& wiring);

namespace test_hooks {
// Runs the background refresh of the Start-menu list through start instead of a new thread
// (empty: a detached thread again).
void set_refresh_starter(std::function<void(std::function<void()>)> start);
// Forgets both caches, as a new process starts.
void forget_caches();
}  // namespace test_hooks

}  // namespace shell::apps
