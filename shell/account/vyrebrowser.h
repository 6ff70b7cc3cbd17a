#pragma once
// The companion browser: where it is installed, installing or updating it from the installer
// shipped beside the shell, removing it, and the background updater.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/codec.h"
#include "base/result.h"

namespace fw {
class App;
}

namespace shell::account {

inline constexpr std::string_view k_vyrebrowser_uninstall_key =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vyrebrowser";

struct VyrebrowserStatus {
    bool installed = false;
    std::string version;
    std::string path;
    bool bundled = false;
    std::string bundledVersion;
    bool running = false;
};
const base::codec::Table& codec_table(const VyrebrowserStatus*);

// Where the shipped installer is looked for: the shell's resource folder, its executable's once
// installed, the build's folder for it when run from the build.
struct BrowserPlaces {
    std::filesystem::path resource_dir;
};
BrowserPlaces default_browser_places();

std::filesystem::path default_vyrebrowser_dir();
std::filesystem::path vyrebrowser_install_dir();
// The folder a DisplayIcon value names the file of, quotes and ",0" taken off; none without one.
std::optional<std::string> display_icon_folder(std::string_view display_icon);
std::optional<std::filesystem::path> shipped_vyrebrowser_installer(const BrowserPlaces& places);
bool vyrebrowser_running();
VyrebrowserStatus vyrebrowser_install_info(const BrowserPlaces& places);

// Receives each progress step: its text and percentage.
using BrowserProgress = std::function<void(std::string_view stage, int pct)>;
base::Result<VyrebrowserStatus> run_vyrebrowser_installer(const BrowserPlaces& places,
                                                          const BrowserProgress& progress);
base::Result<VyrebrowserStatus> uninstall_vyrebrowser(const BrowserPlaces& places,
                                                      const BrowserProgress& progress);

// Tells the shell's app lists (the Start menu's, the launcher's) that an install or removal went
// through, so that they take the browser in or leave it out at once: publishes
// events::installed_apps_changed. Install and removal call it before they answer.
void installed_apps_changed();

// The one install or removal at a time: the page's waits for it, the updater skips when taken.
std::mutex& vyrebrowser_install_lock();

// One pass of the background updater; last_tried keeps the version tried in this run.
struct BrowserUpdateOps {
    BrowserPlaces places;
    std::function<base::Result<bool>()> user_busy;
    BrowserProgress progress;
    std::function<void(std::string_view text)> log;
};
void vyrebrowser_update_pass(const BrowserUpdateOps& ops, std::string& last_tried);
// 40 s, then a pass every 30 s on the timer service's clock; never returns in the shell.
base::Status vyrebrowser_update_thread(fw::App& app);

base::Status register_vyrebrowser_owners();

}  // namespace shell::account
