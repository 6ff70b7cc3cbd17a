// The launcher's list: the Start-menu apps and the desktop shortcuts, each in a group, and
// starting its entries and typed command lines.
#include "shell/apps/apps.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>

#include "base/file.h"
#include "base/utf.h"
#include "shell/apps/groups.h"
#include "shell/apps/store.h"
#include "shell/platform/platform.h"
#include "win/links.h"
#include "win/shell.h"

namespace shell::apps {
namespace {

using base::codec::field;

namespace fs = std::filesystem;

// The cached, group-less form of an entry. Its automatic group is worked out once, when the
// entry is built: the classification's facts (names, targets, the registered browsers) do not
// change within a run, so a warm list costs one groups-file read and the look-ups.
struct LauncherEntry {
    std::string name;
    // The id launch_app takes and the key for the groups file's assignments: a Start app's own id,
    // or "file:" and the path for a desktop shortcut.
    std::string appId;
    // Empty for Start apps; for a shortcut it is what the web-link filter and the classification
    // look at.
    std::string target;
    // A view, not a copy: the text behind it must outlive every cached list. It stays empty until
    // build_entries classifies the entry.
    std::string_view auto_group;
};

using Entries = std::shared_ptr<const std::vector<LauncherEntry>>;

// Guards the pointer only. The list behind it is const, so a reader copies the pointer under the
// lock and then reads without it, even if a refresh replaces the cache meanwhile.
std::mutex g_cache_lock;
// Null until the first build and after the cache is forgotten.
Entries g_cache;

// Allocated once and not deleted, so it can still be used while other static objects are being
// destroyed at exit.
base::Given<ShellWindows>& given_shell_windows() {
    static base::Given<ShellWindows>& given = *new base::Given<ShellWindows>();
    return given;
}

LauncherApp empty_launcher_app() {
    return {};
}

// The size check must come first, because std::equal reads as many characters from b as a has. The
// casts keep bytes above 127 from reaching tolower as negative values, which is undefined.
bool ascii_iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The extension without its dot, or nothing.
std::string_view extension_of(std::string_view file_name) {
    auto dot = file_name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : file_name.substr(dot + 1);
}

bool is_shortcut_name(std::string_view file_name) {
    auto ext = extension_of(file_name);
    return ascii_iequals(ext, "lnk") || ascii_iequals(ext, "url");
}

// Takes the first line that starts with exactly "URL=", whatever section it is in. The read is
// given a limit of 64 KiB; an unreadable file or one without such a line gives an empty target.
std::string url_target(const fs::path& file) {
    auto text = base::read_regular_file(file, 64u << 10);
    if (!text) {
        return {};
    }
    std::string_view rest = *text;
    while (!rest.empty()) {
        auto nl = rest.find('\n');
        // On a last line without a newline nl is npos, and substr then takes all that remains, so
        // that line is still examined before the loop ends.
        std::string_view line = rest.substr(0, nl);
        if (line.starts_with("URL=")) {
            return trim_space(line.substr(4));
        }
        if (nl == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(nl + 1);
    }
    return {};
}

std::string link_target(const fs::path& file) {
    auto link = win::load_shell_link(file);
    if (!link) {
        return {};
    }
    // The arguments go along so that classification sees them too. The program comes first, so a
    // browser shortcut with a web address as its argument is not taken for a web link.
    return trim_space(link->target + " " + link->arguments);
}

// Collects Start apps first, then shortcuts from the user's desktop, its group folders and the
// public desktop, and sorts them by name. Web links are left out of both sources.
std::vector<LauncherEntry> build_entries(bool refresh) {
    std::vector<LauncherEntry> entries;
    std::set<std::string> start_names;
    for (App& a : start_apps(refresh)) {
        if (is_web_link(a.AppID)) {
            continue;
        }
        // The name is recorded before the next statement moves it out of the app.
        start_names.insert(base::to_lower(a.Name));
        entries.push_back({std::move(a.Name), std::move(a.AppID), {}, {}});
    }
    std::vector<DesktopEntry> shortcuts;
    auto collect = [&](const fs::path& folder) {
        auto found = list_desktop_entries(folder);
        shortcuts.insert(shortcuts.end(), std::make_move_iterator(found.begin()),
                         std::make_move_iterator(found.end()));
    };
    if (auto desktop = win::known_folder(win::KnownFolder::desktop)) {
        collect(*desktop);
        // Two groups can share a folder ("A/B" and "A-B"); its shortcuts are read once.
        std::set<std::string> folders;
        for (const Group& g : load_groups_file().groups) {
            if (std::string folder = group_folder_name(g.name); folders.insert(folder).second) {
                // A group without a folder on the desktop adds nothing, since a folder that can't
                // be opened lists as empty.
                collect(*desktop / folder);
            }
        }
    }
    if (auto common = win::known_folder(win::KnownFolder::public_desktop)) {
        collect(*common);
    }
    for (DesktopEntry& d : shortcuts) {
        // A shortcut "notes" is dropped when the Start menu has "Notes". Shortcuts are not checked
        // against each other: two of the same name both stay, told apart by their paths.
        if (start_names.contains(base::to_lower(d.name)) || is_web_link(d.target)) {
            continue;
        }
        entries.push_back({std::move(d.name), "file:" + d.path, std::move(d.target), {}});
    }
    // Each name is lowered once here instead of in every comparison; the index leads back to the
    // entry.
    std::vector<std::pair<std::string, size_t>> order;
    order.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        order.emplace_back(base::to_lower(entries[i].name), i);
    }
    // Stable, so entries with equal lowered names keep the order they were collected in.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<LauncherEntry> sorted;
    sorted.reserve(entries.size());
    for (const auto& [key, i] : order) {
        LauncherEntry& e = entries[i];
        // Must come before the move below, which empties the strings it reads.
        e.auto_group = classify_app_group(e.name, e.appId, e.target);
        sorted.push_back(std::move(e));
    }
    return sorted;
}

}  // namespace

// The pointer parameter only selects the overload for this type. The field names must match the
// keys launcher_apps_answer writes by hand.
const base::codec::Table& codec_table(const LauncherApp*) {
    static const base::codec::Table t = base::codec::table<LauncherApp>(
        "LauncherApp", &empty_launcher_app,
        {field<&LauncherApp::name>("name"), field<&LauncherApp::appId>("appId"),
         field<&LauncherApp::group>("group")});
    return t;
}

bool is_web_link(std::string_view text) {
    auto starts = [&](std::string_view prefix) {
        return text.size() >= prefix.size() && ascii_iequals(text.substr(0, prefix.size()), prefix);
    };
    return starts("http://") || starts("https://");
}

// Reads the folder itself, not its subfolders. A shortcut whose target can't be read is still
// listed, with an empty target.
std::vector<DesktopEntry> list_desktop_entries(const fs::path& folder) {
    std::vector<DesktopEntry> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        return out;
    }
    for (const auto& e : it) {
        const std::string file_name = e.path().filename().string();
        if (!e.is_regular_file(ec) || !is_shortcut_name(file_name)) {
            continue;
        }
        DesktopEntry d;
        d.name = e.path().stem().string();
        d.path = e.path().string();
        d.target = ascii_iequals(extension_of(file_name), "url") ? url_target(e.path())
                                                                 : link_target(e.path());
        out.push_back(std::move(d));
    }
    return out;
}

namespace {

// The cached entries, or a fresh build that replaces them.
Entries launcher_entries(bool refresh) {
    if (!refresh) {
        std::lock_guard g(g_cache_lock);
        if (g_cache) {
            return g_cache;
        }
    }
    // Built without holding the lock, because it reads folders and link files. Two callers may
    // therefore build at once; the later one to finish stays in the cache, and each returns its
    // own list.
    auto built = std::make_shared<const std::vector<LauncherEntry>>(build_entries(refresh));
    std::lock_guard g(g_cache_lock);
    g_cache = built;
    return built;
}

// An assignment in the groups file wins over the automatic group. The result points into one of
// the two arguments, so both must outlive it.
std::string_view group_of(const LauncherEntry& e, const GroupsFile& groups) {
    auto chosen = groups.assign.find(e.appId);
    return chosen != groups.assign.end() ? std::string_view(chosen->second) : e.auto_group;
}

}  // namespace

std::vector<LauncherApp> build_launcher_apps(bool refresh) {
    // Read on every call, so a changed assignment shows at once without rebuilding the cached
    // entries.
    const GroupsFile groups = load_groups_file();
    const Entries entries = launcher_entries(refresh);
    std::vector<LauncherApp> out;
    out.reserve(entries->size());
    for (const LauncherEntry& e : *entries) {
        out.push_back({e.name, e.appId, std::string(group_of(e, groups))});
    }
    return out;
}

// The answer written straight from the cached entries: a warm call reads the groups file, looks
// each entry up and writes, and copies nothing else.
std::string launcher_apps_answer(bool refresh) {
    const GroupsFile groups = load_groups_file();
    const Entries entries = launcher_entries(refresh);
    std::string out;
    // A size estimate to save reallocations, not a limit: 50 entries reserve 4800 bytes, and
    // longer text still grows the string.
    out.reserve(entries->size() * 96);
    out += '[';
    for (const LauncherEntry& e : *entries) {
        // Only the opening bracket means a length of 1, so the first entry gets no comma. An empty
        // list comes out as "[]".
        if (out.size() > 1) {
            out += ',';
        }
        out += "{\"name\":";
        base::codec::append_json_string(out, e.name);
        out += ",\"appId\":";
        base::codec::append_json_string(out, e.appId);
        out += ",\"group\":";
        base::codec::append_json_string(out, group_of(e, groups));
        out += '}';
    }
    out += ']';
    return out;
}

std::string launcher_apps_json(const std::vector<LauncherApp>& apps) {
    return base::codec::write_list_text(apps, base::codec::Layout::Compact);
}

base::Lease give_shell_windows(ShellWindows windows) {
    return given_shell_windows().give(windows);
}

void hide_launcher(fw::App& app) {
    // Does nothing when no function has been given for this.
    if (auto hide = given_shell_windows().get().hide_launcher) {
        hide(app);
    }
}

void close_start(fw::App& app) {
    if (auto close = given_shell_windows().get().close_start_menu) {
        close(app);
    }
}

// Both menus are closed before the id is checked, so they close even when the launch is refused.
bool launch_app(fw::App& app, std::string_view app_id) {
    hide_launcher(app);
    close_start(app);
    constexpr std::string_view k_file = "file:";
    if (app_id.starts_with(k_file)) {
        const fs::path path(app_id.substr(k_file.size()));
        std::error_code ec;
        // A "file:" id must name an existing .lnk or .url file, so one that points straight at a
        // program returns false.
        if (!is_shortcut_name(path.filename().string()) || !fs::exists(fs::status(path, ec))) {
            return false;
        }
        return platform::shell_open(path.string(), std::nullopt);
    }
    return platform::shell_open("shell:AppsFolder\\" + std::string(app_id), std::nullopt);
}

// Splits at the first space: "notepad my file.txt" opens "notepad" with "my file.txt" as its
// arguments. Unlike launch_app, it leaves the Start menu alone.
bool run_command(fw::App& app, std::string_view command) {
    hide_launcher(app);
    const std::string text = trim_space(command);
    auto blank = text.find(' ');
    if (blank == std::string::npos) {
        return platform::shell_open(text, std::nullopt);
    }
    return platform::shell_open(text.substr(0, blank), std::string_view(text).substr(blank + 1));
}

namespace detail {
// Lists already handed out stay valid through their own shared pointers; the next call builds
// anew.
void forget_launcher_cache() {
    std::lock_guard g(g_cache_lock);
    g_cache.reset();
}
}  // namespace detail

namespace test_hooks {
// Both are dropped because the launcher's list is built from the Start apps list, which has a
// cache of its own.
void forget_caches() {
    detail::forget_launcher_cache();
    detail::forget_start_apps_cache();
}
}  // namespace test_hooks

}  // namespace shell::apps
