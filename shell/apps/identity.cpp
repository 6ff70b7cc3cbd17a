/*
 * Works out which executable an app id starts and uses that to tie a window to an app.
 * app_for_window runs match_app_for_window on the list at hand and, if nothing fits, on a freshly
 * read one; the matching compares user-model ids first and then the paths app_exe_path gives.
 * app_exe_path takes a path from g_memo or has resolve find it. The memo and the time of the last
 * refresh have a mutex each, and neither is held during the slow work of resolving an id or
 * reading the app list.
 */
#include "shell/apps/identity.h"

#include <mutex>
#include <unordered_map>

#include "base/threads.h"
#include "base/utf.h"
#include "win/paths.h"
#include "win/shell.h"
#include "win/shell_items.h"

namespace shell::apps {
namespace {

std::mutex g_memo_lock;
std::unordered_map<std::string, std::string> g_memo;
std::mutex g_refresh_lock;
std::optional<int64_t> g_last_refresh;

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folds only A to Z; other bytes, such as those of accented letters in UTF-8, must be identical.
bool identity_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool ends_with_exe(std::string_view s) {
    return s.size() >= 4 && identity_iequals(s.substr(s.size() - 4), ".exe");
}

bool is_white_space(char16_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
           c == 0x205f || c == 0x3000;
}

// The value after an updater's switch: a quoted text, or the first run without white space.
std::string process_start_value(std::string_view after) {
    // In UTF-16 each white-space character tested here is one unit, so the scan can go unit by
    // unit. For example ` "My App.exe" -x` gives `My App.exe`, and ` App.exe -x` gives `App.exe`.
    std::u16string u = base::utf8_to_utf16(after);
    size_t i = 0;
    while (i < u.size() && is_white_space(u[i])) {
        ++i;
    }
    if (i < u.size() && u[i] == u'"') {
        auto end = u.find(u'"', i + 1);
        // Without a closing quote the value runs to the end of the text.
        return base::utf16_to_utf8(
            u.substr(i + 1, end == std::u16string::npos ? end : end - i - 1));
    }
    size_t j = i;
    while (j < u.size() && !is_white_space(u[j])) {
        ++j;
    }
    return base::utf16_to_utf8(u.substr(i, j - i));
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "{8-4-4-4-12}" at the start, its closing brace at index 37.
bool starts_with_folder_id(std::string_view id) {
    // Asking for the first closing brace at 37 also rules out an earlier one; the size test makes
    // the indexes below valid.
    if (id.size() < 38 || id[0] != '{' || id.find('}') != 37) {
        return false;
    }
    for (size_t i = 1; i < 37; ++i) {
        const bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
        if (hyphen ? id[i] != '-' : !is_hex(id[i])) {
            return false;
        }
    }
    return true;
}

std::string resolve(const std::string& id) {
    if (id.size() >= 5 && id.starts_with("file:")) {
        return shell_item_exe_path(id.substr(5));
    }
    // The size test comes first because id[1] is read next.
    if (id.size() >= 4 && id[1] == ':' && base::to_lower(id).ends_with(".exe")) {
        return id;
    }
    if (starts_with_folder_id(id)) {
        if (auto folder = win::known_folder_by_id(id.substr(0, 38))) {
            std::string_view rest = std::string_view(id).substr(38);
            // Leading backslashes go and one is put back when the folder lacks it, so "C:\Tools"
            // and "\App\a.exe" join as "C:\Tools\App\a.exe" with a single separator. If the joined
            // name is no .exe, the lookup falls through to the AppsFolder.
            while (!rest.empty() && rest.front() == '\\') {
                rest.remove_prefix(1);
            }
            std::string joined = *folder;
            if (!joined.empty() && joined.back() != '\\') {
                joined += '\\';
            }
            joined += rest;
            if (ends_with_exe(win::path_file_name(joined))) {
                return joined;
            }
        }
    }
    return shell_item_exe_path("shell:AppsFolder\\" + id);
}

}  // namespace

std::string shell_item_exe_path(const std::string& parsing_name) {
    auto link = win::shell_item_link(parsing_name);
    if (!link || !base::to_lower(link->target).ends_with(".exe")) {
        return {};
    }
    const std::string& target = link->target;
    const std::string& args = link->arguments;
    constexpr std::string_view k_switch = "--processstart";
    size_t at = std::string::npos;
    // Adding to i, rather than subtracting from the size, keeps the bound right when the arguments
    // are shorter than the switch: an unsigned difference would wrap round.
    for (size_t i = 0; i + k_switch.size() <= args.size(); ++i) {
        if (identity_iequals(std::string_view(args).substr(i, k_switch.size()), k_switch)) {
            at = i;
            break;
        }
    }
    if (at == std::string::npos) {
        return target;
    }
    const std::string value =
        process_start_value(std::string_view(args).substr(at + k_switch.size()));
    if (value.empty()) {
        return target;
    }
    // The offset of the file name in the target. For "C:\Apps\X\Update.exe" it is 10, so the value
    // "X.exe" gives "C:\Apps\X\X.exe". A value with a slash or a backslash is not joined and the
    // target itself is answered, which keeps the result in the target's folder.
    const auto name_at = target.size() - win::path_file_name(target).size();
    if (ends_with_exe(base::to_lower(value)) && value.find_first_of("\\/") == std::string::npos &&
        name_at > 1) {
        return target.substr(0, name_at) + value;
    }
    return target;
}

std::string app_exe_path(const std::string& app_id) {
    {
        std::lock_guard g(g_memo_lock);
        if (auto it = g_memo.find(app_id); it != g_memo.end()) {
            return it->second;
        }
    }
    // Resolved without the lock, so two threads may both work on one id and the later result
    // stays. An empty path is remembered too: an id that failed is not tried again until the memo
    // is cleared.
    std::string path = base::to_lower(resolve(app_id));
    std::lock_guard g(g_memo_lock);
    g_memo[app_id] = path;
    return path;
}

std::optional<App> match_app_for_window(const std::vector<App>& apps, std::string_view exe,
                                        std::string_view aumid) {
    if (!aumid.empty()) {
        for (const App& a : apps) {
            if (identity_iequals(a.AppID, aumid)) {
                return a;
            }
        }
    }
    const std::string window = base::to_lower(exe);
    if (window.empty()) {
        return std::nullopt;
    }
    std::string stem(win::path_file_name(window));
    // A name whose only dot is its first character is kept whole, so the stem does not become
    // empty.
    if (auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) {
        stem.resize(dot);
    }
    // Resolving an id can mean asking the shell, so apps whose name or id resembles the window's
    // file name go first and the search can end early. The rest follow, so the guess affects the
    // order and excludes no app.
    std::vector<const App*> related;
    std::vector<const App*> unrelated;
    for (const App& a : apps) {
        bool is_related = false;
        if (!stem.empty()) {
            const std::string name = base::to_lower(a.Name);
            std::string squeezed = name;
            std::erase(squeezed, ' ');
            // The name without spaces catches a longer file name: "Media Player" becomes
            // "mediaplayer", which is found in the stem "mediaplayer64".
            is_related = name.find(stem) != std::string::npos ||
                         stem.find(squeezed) != std::string::npos ||
                         base::to_lower(a.AppID).find(stem) != std::string::npos;
        }
        (is_related ? related : unrelated).push_back(&a);
    }
    related.insert(related.end(), unrelated.begin(), unrelated.end());
    // A full pass for equal paths comes first, so a looser folder match cannot win over an exact
    // one later in the list.
    for (const App* a : related) {
        if (app_exe_path(a->AppID) == window) {
            return *a;
        }
    }
    for (const App* a : related) {
        const std::string p = app_exe_path(a->AppID);
        if (p.empty()) {
            continue;
        }
        if (p == window) {
            return *a;
        }
        // Accepts the same file name deeper in the app's folder: for the app "c:\apps\x\x.exe", i
        // is 9 and the window "c:\apps\x\app-2\x.exe" shares the first ten characters and ends in
        // "\x.exe". An i of 2 would be an executable in the drive's root, whose folder is the
        // whole drive, so i must be at least 3.
        const size_t i = p.rfind('\\');
        if (i != std::string::npos && i >= 3 && window.size() > i &&
            window.compare(0, i + 1, p, 0, i + 1) == 0 &&
            window.ends_with(std::string_view(p).substr(i))) {
            return *a;
        }
    }
    return std::nullopt;
}

std::optional<App> app_for_window(std::string_view exe, std::string_view aumid) {
    if (exe.empty() && aumid.empty()) {
        return std::nullopt;
    }
    if (auto found = match_app_for_window(start_apps(false), exe, aumid)) {
        return found;
    }
    {
        // The time is stamped before the list is read, so callers arriving during a refresh get no
        // match instead of starting another. The division drops fractions: 29999 ms counts as 29
        // and is refused, 30000 ms passes.
        std::lock_guard g(g_refresh_lock);
        const int64_t now = base::clock_ms();
        if (g_last_refresh && (now - *g_last_refresh) / 1000 < 30) {
            return std::nullopt;
        }
        g_last_refresh = now;
    }
    return match_app_for_window(start_apps(true), exe, aumid);
}

std::map<std::string, std::string> apps_exes(const std::vector<std::string>& ids) {
    std::map<std::string, std::string> out;
    // A repeated id gives one entry, and an id without an executable stays in the answer with an
    // empty path.
    for (const std::string& id : ids) {
        out[id] = app_exe_path(id);
    }
    return out;
}

namespace test_hooks {
void forget_app_identity() {
    {
        // The inner scope releases the memo's lock before the other is taken, so the two are not
        // held together.
        std::lock_guard g(g_memo_lock);
        g_memo.clear();
    }
    std::lock_guard g(g_refresh_lock);
    g_last_refresh.reset();
}
}  // namespace test_hooks

}  // namespace shell::apps
