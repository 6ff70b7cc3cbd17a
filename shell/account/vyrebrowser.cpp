// The companion browser is never linked, only found through its uninstall entry and started. Its
// installer and uninstaller are NSIS programs driven by their standard switches; the install is
// polled on the timer service's clock so that its time limit and progress follow that clock.
#include "shell/account/vyrebrowser.h"
#include "shell/events/events.h"

#include <array>
#include <cstdlib>
#include <system_error>

#include "base/file.h"
#include "base/threads.h"
#include "framework/app.h"
#include "shell/account/account.h"
#include "shell/account/updater.h"
#include "shell/commands/commands.h"
#include "shell/platform/platform.h"
#include "shell/platform/resources.h"
#include "shell/services/busy.h"
#include "shell/services/folder_size.h"
#include "win/error.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/processes.h"
#include "win/registry.h"

namespace shell::account {
namespace {

constexpr std::string_view k_close_first = "Close Vyrebrowser first, then try again.";
constexpr int64_t k_poll_ms = 250;
constexpr int64_t k_install_limit_ms = 181000;

std::string strip_quotes(std::string s) {
    while (!s.empty() && s.front() == '"') {
        s.erase(s.begin());
    }
    while (!s.empty() && s.back() == '"') {
        s.pop_back();
    }
    return s;
}

std::optional<std::string> uninstall_value(std::string_view name) {
    return platform::reg_get_string(static_cast<uintptr_t>(win::RegRoot::current_user),
                                    k_vyrebrowser_uninstall_key, name);
}

std::string trim_version(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && space(s.back())) {
        s.remove_suffix(1);
    }
    return std::string(s);
}

std::string signed_code(uint32_t code) {
    return std::to_string(static_cast<int32_t>(code));
}

std::string win_error(std::string_view call) {
    return std::string(call) + " failed (error " + std::to_string(win::last_error()) + ")";
}

}  // namespace

const base::codec::Table& codec_table(const VyrebrowserStatus*) {
    namespace c = base::codec;
    using S = VyrebrowserStatus;
    static const c::Table t = c::table<S>(
        "VyrebrowserStatus", +[] { return S{}; },
        {c::field<&S::installed>("installed"), c::field<&S::version>("version"),
         c::field<&S::path>("path"), c::field<&S::bundled>("bundled"),
         c::field<&S::bundledVersion>("bundledVersion"), c::field<&S::running>("running")},
        {.objects_only = true});
    return t;
}

BrowserPlaces default_browser_places() {
    BrowserPlaces p;
    p.resource_dir = core::own_resource_dir();
    return p;
}

std::filesystem::path default_vyrebrowser_dir() {
    const char* local = std::getenv("LOCALAPPDATA");
    return std::filesystem::path(local ? local : "") / "Programs" / "Vyrebrowser";
}

std::optional<std::string> display_icon_folder(std::string_view display_icon) {
    std::string value = strip_quotes(std::string(display_icon));
    while (value.size() >= 2 && value.compare(value.size() - 2, 2, ",0") == 0) {
        value.resize(value.size() - 2);
    }
    // The path routine reads the value as Windows would run it: quotes, variables, spaces.
    auto command = win::parse_program_command(value);
    const std::string program = command ? command->program : value;
    const size_t cut = program.find_last_of("\\/");
    if (cut == std::string::npos || cut == 0) {
        return std::nullopt;
    }
    return strip_quotes(program.substr(0, cut));
}

std::filesystem::path vyrebrowser_install_dir() {
    std::optional<std::string> candidate;
    if (auto location = uninstall_value("InstallLocation")) {
        candidate = strip_quotes(*location);
    } else if (auto icon = uninstall_value("DisplayIcon")) {
        candidate = display_icon_folder(*icon);
    }
    if (!candidate) {
        return default_vyrebrowser_dir();
    }
    const std::filesystem::path dir(*candidate);
    return win::file_exists(dir / "vyrebrowser.exe") ? dir : default_vyrebrowser_dir();
}

base::Result<std::filesystem::path> vyrebrowser_exe_path() {
    return vyrebrowser_install_dir() / "vyrebrowser.exe";
}

std::optional<std::filesystem::path> shipped_vyrebrowser_installer(const BrowserPlaces& places) {
    auto path = places.resource_dir / "apps" / "Vyrebrowser-setup.exe";
    if (!win::file_exists(path)) {
        return std::nullopt;
    }
    return path;
}

bool vyrebrowser_running() {
    return platform::running_exe_names().count("vyrebrowser.exe") > 0;
}

namespace {

// What the install folder, the uninstall entry and the shipped installer say; whether it runs
// takes a walk over every process, so it is asked apart.
VyrebrowserStatus install_facts(const BrowserPlaces& places) {
    VyrebrowserStatus s;
    const auto exe = vyrebrowser_install_dir() / "vyrebrowser.exe";
    s.installed = win::file_exists(exe);
    s.version = uninstall_value("DisplayVersion").value_or("");
    s.path = exe.string();
    s.bundled = shipped_vyrebrowser_installer(places).has_value();
    if (auto text =
            base::read_regular_file(places.resource_dir / "apps" / "Vyrebrowser.version", 4096)) {
        s.bundledVersion = trim_version(*text);
    }
    return s;
}

}  // namespace

VyrebrowserStatus vyrebrowser_install_info(const BrowserPlaces& places) {
    VyrebrowserStatus s = install_facts(places);
    s.running = vyrebrowser_running();
    return s;
}

void installed_apps_changed() {
    events::installed_apps_changed().publish();
}

base::Result<VyrebrowserStatus> run_vyrebrowser_installer(const BrowserPlaces& places,
                                                          const BrowserProgress& progress) {
    auto installer = shipped_vyrebrowser_installer(places);
    if (!installer) {
        return base::err("The Vyrebrowser installer isn't included in this Vyreshell build.");
    }
    if (vyrebrowser_running()) {
        return base::err(std::string(k_close_first));
    }
    progress("Starting the installer…", 5);
    const auto target = default_vyrebrowser_dir();
    const int64_t started_at = base::clock_ms();
    auto process = win::create_process_with_handle(
        installer->string(), {"/S", "/D=" + target.string()}, win::k_create_no_window);
    if (!process) {
        return base::err("Couldn't start the installer: " + process.error());
    }
    std::error_code ec;
    const auto installer_size = std::filesystem::file_size(*installer, ec);
    uint64_t expected = ec ? 20000000 : installer_size * 2;
    if (expected == 0) {
        expected = 1;
    }
    for (;;) {
        auto code = win::get_exit_code(*process);
        if (!code) {
            return base::err(win_error("GetExitCodeProcess"));
        }
        if (*code != win::k_still_active) {
            if (*code != 0) {
                return base::err("The installer stopped with code " + signed_code(*code) + ".");
            }
            progress("Checking…", 95);
            if (!win::file_exists(vyrebrowser_install_dir() / "vyrebrowser.exe")) {
                return base::err("The installer finished but vyrebrowser.exe isn't there.");
            }
            installed_apps_changed();
            progress("Installed", 100);
            return vyrebrowser_install_info(places);
        }
        if (base::clock_ms() - started_at >= k_install_limit_ms) {
            (void)win::terminate_process(*process, 1);
            return base::err("The installer took too long.");
        }
        const uint64_t done = services::dir_files_size(target);
        const uint64_t pct = std::min<uint64_t>(90, 10 + done * 80 / expected);
        progress("Installing…", static_cast<int>(pct));
        base::sleep_on_clock(k_poll_ms);
    }
}

base::Result<VyrebrowserStatus> uninstall_vyrebrowser(const BrowserPlaces& places,
                                                      const BrowserProgress& progress) {
    if (vyrebrowser_running()) {
        return base::err(std::string(k_close_first));
    }
    const auto folder = vyrebrowser_install_dir();
    const auto uninstaller = folder / "uninstall.exe";
    if (!win::file_exists(uninstaller)) {
        return base::err("Vyrebrowser's uninstaller wasn't found.");
    }
    progress("Removing…", 30);
    auto process = win::create_process_with_handle(
        uninstaller.string(), {"/S", "_?=" + folder.string()}, win::k_create_no_window);
    if (!process) {
        return base::err(process.error());
    }
    if (!win::wait_for_exit(*process)) {
        return base::err(win_error("WaitForSingleObject"));
    }
    auto code = win::get_exit_code(*process);
    if (!code) {
        return base::err(win_error("GetExitCodeProcess"));
    }
    if (*code != 0) {
        return base::err("The uninstaller stopped with code " + signed_code(*code) + ".");
    }
    (void)win::delete_file(uninstaller);
    std::error_code ec;
    if (std::filesystem::is_empty(folder, ec) && !ec) {
        std::filesystem::remove(folder, ec);
    }
    installed_apps_changed();
    progress("Removed", 100);
    return vyrebrowser_install_info(places);
}

std::mutex& vyrebrowser_install_lock() {
    static std::mutex lock;
    return lock;
}

void vyrebrowser_update_pass(const BrowserUpdateOps& ops, std::string& last_tried) {
    // Every 30 s for the life of the shell: the process walk comes only once an update is due.
    const auto info = install_facts(ops.places);
    if (!info.installed || !info.bundled || info.bundledVersion.empty() ||
        !version_is_newer(info.bundledVersion, info.version) || info.bundledVersion == last_tried ||
        vyrebrowser_running()) {
        return;
    }
    if (auto busy = ops.user_busy(); !busy.ok() || *busy) {
        return;
    }
    // An install from the settings page is running: this version waits for the next pass.
    std::unique_lock lock(vyrebrowser_install_lock(), std::try_to_lock);
    if (!lock.owns_lock()) {
        return;
    }
    last_tried = info.bundledVersion;
    auto done = run_vyrebrowser_installer(ops.places, ops.progress);
    if (!done) {
        ops.log("update to " + info.bundledVersion + " failed: " + done.error());
    } else {
        ops.log("updated " + info.version + " → " + info.bundledVersion);
    }
}

namespace {

BrowserProgress progress_to(fw::App& app) {
    return [&app](std::string_view stage, int pct) {
        std::string payload = "{\"pct\":" + std::to_string(pct) + ",\"stage\":";
        base::codec::append_json_string(payload, stage);
        payload += "}";
        app.emit_json_text("vyrebrowser://progress", std::move(payload));
    };
}

}  // namespace

base::Status vyrebrowser_update_thread(fw::App& app) {
    BrowserUpdateOps ops;
    ops.places = default_browser_places();
    ops.user_busy = services::user_busy;
    ops.progress = progress_to(app);
    ops.log = [](std::string_view text) { platform::write_log("vyrebrowser", text); };
    std::string last_tried;
    base::sleep_on_clock(40000);
    for (;;) {
        vyrebrowser_update_pass(ops, last_tried);
        base::sleep_on_clock(30000);
    }
}

namespace {

using commands::Call;
using commands::Reply;

Reply status_reply(const base::Result<VyrebrowserStatus>& status) {
    if (!status) {
        return Reply::error(status.error());
    }
    return Reply::json_text(base::codec::write_text(*status, base::codec::Layout::Compact));
}

Reply vyrebrowser_status_owner(const Call&) {
    return status_reply(vyrebrowser_install_info(default_browser_places()));
}

Reply vyrebrowser_install_owner(const Call& call) {
    std::lock_guard lock(vyrebrowser_install_lock());
    return status_reply(run_vyrebrowser_installer(default_browser_places(), progress_to(call.app)));
}

Reply vyrebrowser_uninstall_owner(const Call& call) {
    std::lock_guard lock(vyrebrowser_install_lock());
    return status_reply(uninstall_vyrebrowser(default_browser_places(), progress_to(call.app)));
}

}  // namespace

base::Status register_vyrebrowser_owners() {
    static constexpr std::array<commands::OwnerEntry, 3> k_owners = {{
        {"vyrebrowser_install", vyrebrowser_install_owner},
        {"vyrebrowser_status", vyrebrowser_status_owner},
        {"vyrebrowser_uninstall", vyrebrowser_uninstall_owner},
    }};
    return commands::register_owners(k_owners);
}

}  // namespace shell::account
