/*
 * Saves a registry key to a file before a change and puts recorded cursors, sounds or a
 * lock-screen picture back from a journal entry. The restore routines look for the entry's
 * "previous" member and check its JSON type before use, since the journal is a file that other
 * programs write too. Registry writes go one by one and stop at the first failure, so values
 * written before it stay restored.
 */
#include "shell/services/restore.h"

#include <cmath>
#include <filesystem>

#include "base/file.h"
#include "shell/platform/platform.h"
#include "shell/platform/user_registry.h"
#include "shell/platform/winrt.h"
#include "shell/services/journal.h"
#include "shell/settings/store.h"
#include "win/processes.h"
#include "win/programs.h"
#include "win/registry.h"

namespace shell::services {
namespace {

using base::Json;

constexpr std::string_view k_cursors_key = "Control Panel\\Cursors";

// The stamp names a folder: whatever PowerShell printed that is not a plain stamp (a separator, a
// "..", nothing at all) would put the backup somewhere else, so it falls back to "now".
std::string backup_stamp() {
    auto out = powershell_output("Get-Date -Format yyyyMMdd-HHmmss");
    if (!out) {
        return "now";
    }
    const std::string& stamp = *out;
    bool plain = !stamp.empty();
    for (char c : stamp) {
        bool ok =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
        // One bad character spoils the whole stamp; it is not cut out, so "2024/01" becomes "now"
        // and not "202401".
        plain = plain && ok;
    }
    return plain ? stamp : "now";
}

// A number of the journal as the DWORD it stood for: a non-negative integer by its low 32 bits,
// anything else as 0.
uint32_t dword_of(const Json& n) {
    if (n.is_number_unsigned()) {
        // Keeps the low 32 bits: 4294967297 becomes 1.
        return static_cast<uint32_t>(n.get<uint64_t>());
    }
    if (n.is_number_integer()) {
        return 0;  // a signed integer that is not unsigned is negative
    }
    // Only floats should get this far: get throws on a value that is not a number, so the caller
    // tests is_number first.
    double d = n.get<double>();
    // The bound is 2 to the 64th, because casting a double outside the target's range is
    // undefined. NaN fails the first comparison. 32.0 gives 32, while 32.5 and -1.0 give 0.
    if (d >= 0 && d < 18446744073709551616.0 && std::floor(d) == d) {
        return static_cast<uint32_t>(static_cast<uint64_t>(d));
    }
    return 0;
}

}  // namespace

void reg_delete_value(std::string_view subkey, std::string_view name) {
    (void)win::reg_delete_value(win::RegRoot::current_user, std::string(subkey), std::string(name));
}

base::Result<std::string> export_registry_backup(std::string_view key, std::string_view name) {
    const auto folder =
        platform::data_subdir("backups") / (backup_stamp() + "-" + std::string(name));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The error code is tested and not the return value, which is also false when the folder
    // already exists.
    if (ec) {
        return base::err(base::os_error_text(ec.value()));
    }
    const auto file = folder / (std::string(name) + ".reg");
    // With /y reg.exe replaces an existing file without asking; the question would wait for an
    // answer in a window that is not shown.
    auto run = win::run_program("reg.exe", {"export", std::string(key), file.string(), "/y"},
                                win::k_create_no_window);
    if (!run) {
        return base::err(run.error());
    }
    if (run->exit_code != 0) {
        return base::err("could not back up " + std::string(key));
    }
    return file.string();
}

base::Status restore_cursor_scheme(const Json& entry) {
    // Stays null when the entry has no usable "previous"; the scheme is then still removed and the
    // cursors reloaded.
    const Json* previous = nullptr;
    if (entry.is_object()) {
        auto p = entry.find("previous");
        if (p != entry.end() && p->is_object()) {
            previous = &*p;
        }
    }
    if (previous) {
        for (const auto& [name, value] : previous->items()) {
            const bool is_default = name == "(Default)";
            // The registry knows a key's default value by the empty name; "(Default)" is only how
            // the journal writes it.
            const std::string value_name = is_default ? std::string() : name;
            if (value.is_string()) {
                if (auto w =
                        platform::reg_set_string(k_cursors_key, value_name,
                                                 value.get_ref<const std::string&>(), !is_default);
                    !w) {
                    return w;
                }
            } else if (value.is_number()) {
                if (auto w = platform::set_cursor_dword(value_name, dword_of(value)); !w) {
                    return w;
                }
            } else if (value.is_null()) {
                // Null records that the value was absent, so deleting it brings that state back.
                reg_delete_value(k_cursors_key, value_name);
            }
        }
    }
    reg_delete_value("Control Panel\\Cursors\\Schemes", "Vyreshell");
    platform::reload_system_cursors();
    return {};
}

base::Status restore_sound_scheme(const Json& entry) {
    if (!entry.is_object()) {
        return {};
    }
    auto previous = entry.find("previous");
    if (previous == entry.end() || !previous->is_object()) {
        return {};
    }
    for (const auto& [event, value] : previous->items()) {
        // The member's name becomes part of the path: "SystemHand" leads to
        // AppEvents\Schemes\Apps\.Default\SystemHand\.Current.
        const std::string subkey = "AppEvents\\Schemes\\Apps\\.Default\\" + event + "\\.Current";
        if (value.is_string()) {
            if (auto w =
                    platform::reg_set_string(subkey, "", value.get_ref<const std::string&>(), true);
                !w) {
                return w;
            }
        } else {
            reg_delete_value(subkey, "");
        }
    }
    return {};
}

base::Status restore_lockscreen_picture(const Json& entry) {
    platform::winrt_init();
    std::string previous;
    if (entry.is_object()) {
        auto it = entry.find("previous");
        if (it != entry.end() && it->is_string()) {
            previous = it->get<std::string>();
        }
    }
    std::error_code ec;
    // With ec a path that cannot be examined counts as missing and does not throw.
    if (previous.empty() || !std::filesystem::is_regular_file(previous, ec)) {
        return base::Err{"the saved lock-screen picture is missing"};
    }
    if (auto set = platform::winrt_set_lockscreen_file(previous); !set) {
        return set;
    }
    (void)settings::settings_store().update([](settings::Settings& s) {
        // Reached only once the picture is set, so a failed restore leaves this setting as it was.
        s.lockFollowsLook = false;
        return true;
    });
    return {};
}

}  // namespace shell::services
