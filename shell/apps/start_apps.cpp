// The Start menu's apps as Windows lists them, cached in memory and in state\apps.json.
#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

#include "base/file.h"
#include "base/json.h"
#include "base/threads.h"
#include "base/utf.h"
#include "shell/apps/apps.h"
#include "shell/apps/store.h"
#include "shell/platform/platform.h"
#include "win/programs.h"

namespace shell::apps {
namespace {

using base::codec::field;

// The Windows process flag that keeps a console program from opening a window, so no PowerShell
// window flashes up during a refresh.
constexpr uint32_t k_create_no_window = 0x08000000;

App empty_app() {
    return {};
}

std::mutex g_start_apps_lock;
// Empty until a list has been read from the file or from Windows. Callers get copies, so none of
// them holds a reference into it after the lock is released.
std::optional<std::vector<App>> g_start_apps;

std::mutex g_starter_lock;
// When unset, the refresh runs on a thread of its own; a test can set it to decide when the
// refresh happens.
std::function<void(std::function<void()>)> g_refresh_starter;

std::filesystem::path apps_file() {
    return platform::data_subdir("state") / "apps.json";
}

// Nothing means the text is no valid list, which start_apps answers by asking Windows; "[]" is
// valid and gives an empty list.
std::optional<std::vector<App>> decode_list(std::string_view text) {
    auto parsed = base::parse_file_json(text, base::RepeatedKeys::refused);
    if (!parsed || !parsed->is_array()) {
        return std::nullopt;
    }
    auto list = base::codec::decode_value_list<App>(*parsed);
    if (!list) {
        return std::nullopt;
    }
    return std::move(list.value());
}

// ConvertTo-Json writes one app as a lone object rather than an array of one.
std::vector<App> decode_output(std::string_view text) {
    if (auto list = decode_list(text)) {
        return std::move(*list);
    }
    auto parsed = base::parse_file_json(text, base::RepeatedKeys::refused);
    if (parsed && parsed->is_object()) {
        if (auto one = base::codec::decode_value<App>(*parsed)) {
            return {std::move(one.value())};
        }
    }
    return {};
}

// Drops uninstallers, readme files and web links. "Uninstall Foo", "Foo Uninstall" and "Foo
// Readme" go, while "Foo Uninstaller" stays, since "uninstall" there is neither at the start nor
// followed by a space or the end.
bool is_listed_start_app(const App& app) {
    const std::string name = base::to_lower(app.Name);
    if (name.starts_with("uninstall") || name.find("uninstall ") != std::string::npos ||
        name.ends_with(" uninstall") || name.ends_with("readme")) {
        return false;
    }
    return !base::to_lower(app.AppID).ends_with(".url");
}

// Runs PowerShell and waits for it, so a caller is held up for as long as that takes. If the
// program cannot be run, the answer is empty and both caches stay as they were.
std::vector<App> query_windows() {
    auto run = win::run_program(
        "powershell",
        {"-NoProfile", "-NonInteractive", "-Command",
         "[Console]::OutputEncoding=[Text.Encoding]::UTF8; Get-StartApps | Select-Object "
         "Name,AppID | ConvertTo-Json -Compress"},
        k_create_no_window);
    if (!run) {
        return {};
    }
    const std::string text = base::utf16_to_utf8(base::utf8_to_utf16(run->out));
    std::vector<App> apps = decode_output(text);
    std::erase_if(apps, [](const App& a) { return !is_listed_start_app(a); });
    // Pairs each app with its lower-case name, so the name is folded once and not at every
    // comparison of the sort.
    std::vector<std::pair<std::string, App>> keyed;
    keyed.reserve(apps.size());
    for (App& a : apps) {
        keyed.emplace_back(base::to_lower(a.Name), std::move(a));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<App> out;
    out.reserve(keyed.size());
    for (auto& [key, a] : keyed) {
        // Compares with the last app kept only, so a repeated id is dropped when its entries are
        // neighbours in name order.
        if (!out.empty() && out.back().AppID == a.AppID) {
            continue;
        }
        out.push_back(std::move(a));
    }
    // An empty result is not stored, so a query that yields nothing cannot replace a good list. A
    // failed write is ignored because the list in memory still serves this process.
    if (!out.empty()) {
        (void)base::write_file_atomic(apps_file(), apps_json(out));
        std::lock_guard g(g_start_apps_lock);
        g_start_apps = out;
    }
    return out;
}

void start_refresh_thread() {
    std::function<void(std::function<void()>)> starter;
    {
        // Copied under the lock and called after it is released, because a starter may run the
        // refresh at once or set another starter.
        std::lock_guard g(g_starter_lock);
        starter = g_refresh_starter;
    }
    // Passing true leads straight to query_windows, so a refresh does not start a further one.
    auto body = [] { (void)start_apps(true); };
    if (starter) {
        starter(body);
    } else {
        base::start_thread(body).detach();
    }
}

}  // namespace

const base::codec::Table& codec_table(const App*) {
    // The same table reads PowerShell's output and apps.json, so the field names must stay those
    // that Get-StartApps gives.
    static const base::codec::Table t = base::codec::table<App>(
        "App", &empty_app, {field<&App::Name>("Name"), field<&App::AppID>("AppID")},
        {.all_required = true});
    return t;
}

std::string apps_json(const std::vector<App>& apps) {
    return base::codec::write_list_text(apps, base::codec::Layout::Compact);
}

// Without refresh it tries memory, then the file, then Windows, and the first that has a list
// answers. With refresh it goes straight to Windows.
std::vector<App> start_apps(bool refresh) {
    if (!refresh) {
        {
            std::lock_guard g(g_start_apps_lock);
            if (g_start_apps) {
                return *g_start_apps;
            }
        }
        if (auto text = read_text_file(apps_file())) {
            if (auto list = decode_list(*text)) {
                {
                    // Memory is filled before the refresh starts; the other way round, the older
                    // list from the file could overwrite the fresh one.
                    std::lock_guard g(g_start_apps_lock);
                    g_start_apps = *list;
                }
                // The saved list may be out of date, so it is answered at once and renewed in the
                // background. Later calls find the list in memory and start no thread.
                start_refresh_thread();
                return std::move(*list);
            }
        }
    }
    return query_windows();
}

namespace test_hooks {
void set_refresh_starter(std::function<void(std::function<void()>)> start) {
    std::lock_guard g(g_starter_lock);
    g_refresh_starter = std::move(start);
}
}  // namespace test_hooks

namespace detail {
void forget_start_apps_cache() {
    // Clears the memory only; the next call without refresh reads apps.json again.
    std::lock_guard g(g_start_apps_lock);
    g_start_apps.reset();
}
}  // namespace detail

}  // namespace shell::apps
