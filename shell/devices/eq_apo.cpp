/*
 * Writes a ten-band equaliser setting as a file for Equalizer APO and reports whether that file is
 * in use and writable. Status, apply and setup each start by finding the config folder, from the
 * registry or else the program files folder, and it counts as installed only if it holds a
 * config.txt. Applying replaces the whole equaliser file, while setup hands the folder and the
 * user's account name to a PowerShell script.
 */
#include "shell/devices/eq_apo.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/utf.h"
#include "shell/commands/commands.h"
#include "shell/optimiser/runner.h"
#include "shell/platform/platform.h"
#include "win/error.h"
#include "win/files.h"
#include "win/programs.h"
#include "win/registry.h"

namespace shell::devices {
namespace {

using base::Json;

constexpr std::array<int, 10> k_bands = {31, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
constexpr const char* k_comment =
    "# Written by Vyreshell. Remove with Vyreshell > Optimiser > Undo all changes.";

// Two saves in quick succession (the command, a settings save) would otherwise interleave their
// writes into one file that is neither.
std::mutex& eq_file_lock() {
    static std::mutex m;
    return m;
}

// Adds a separator only where one is missing, so an InstallPath with or without a trailing
// backslash works. An empty folder gives the bare name, not a path from the drive's root.
std::string join_windows(std::string folder, std::string_view name) {
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') {
        folder += '\\';
    }
    return folder + std::string(name);
}

std::string tenth(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// An unset variable and one that isn't valid UTF-8 both come back empty, which leaves callers a
// single case to handle.
std::string env_text(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || !base::is_valid_utf8(v)) {
        return {};
    }
    return v;
}

bool config_includes_eq_file(const std::string& dir) {
    auto bytes = win::read_file_bytes(join_windows(dir, "config.txt"));
    if (!bytes || !base::is_valid_utf8(*bytes)) {
        return false;
    }
    std::string_view rest = *bytes;
    while (true) {
        const auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // The whole line must match once the CR and outer blanks are gone, so an include that is
        // commented out with "#" doesn't count.
        if (base::trim_ascii_space(line) == k_eq_include_line) {
            return true;
        }
        // Tested after the comparison, so a last line without a line break is still checked.
        if (nl == std::string_view::npos) {
            return false;
        }
        rest.remove_prefix(nl + 1);
    }
}

commands::Reply eq_status_owner(const commands::Call&) {
    return commands::Reply(eq_status());
}

commands::Reply eq_apply_owner(const commands::Call& call) {
    if (auto s = eq_apply(call.args.f32_list("gains"), call.args.boolean("enabled")); !s) {
        return commands::Reply::error(s.error());
    }
    return commands::Reply();
}

commands::Reply eq_setup_owner(const commands::Call& call) {
    auto r = eq_setup(call.app);
    if (!r) {
        return commands::Reply::error(r.error());
    }
    return commands::Reply(std::move(*r));
}

}  // namespace

std::optional<std::string> eq_apo_config_dir() {
    auto install = platform::reg_get_string(static_cast<uintptr_t>(win::RegRoot::local_machine),
                                            "SOFTWARE\\EqualizerAPO", "InstallPath");
    if (!install) {
        std::string program_files = env_text("ProgramFiles");
        install = join_windows(program_files.empty() ? "C:\\Program Files" : program_files,
                               "EqualizerAPO");
    }
    std::string dir = join_windows(*install, "config");
    if (!win::get_file_attributes(join_windows(dir, "config.txt"))) {
        return std::nullopt;
    }
    return dir;
}

std::optional<std::string> eq_file_path() {
    auto dir = eq_apo_config_dir();
    if (!dir) {
        return std::nullopt;
    }
    return join_windows(*dir, k_eq_file_name);
}

std::string eq_file_text(const std::vector<float>& gains, bool enabled) {
    std::array<double, 10> values{};
    double highest = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        // A missing gain counts as 0 and gains past the tenth are ignored. When disabled, every
        // band is 0, so the equaliser is switched off by writing a flat curve and not by removing
        // the file.
        const double g = enabled && i < gains.size() ? gains[i] : 0.0;
        values[i] = std::clamp(g, -12.0, 12.0);
        // Starting from 0, this holds the largest boost and ignores cuts. The preamp lowers
        // everything by that amount: with gains 6 and -3 and the rest 0 it is -6.0 dB, which
        // brings the boosted band back to 0 dB. A gain of 20 is clamped first, so the preamp never
        // goes below -12.0 dB.
        highest = std::max(highest, values[i]);
    }
    std::string text =
        std::string(k_comment) + "\r\nPreamp: " + tenth(-highest) + " dB\r\nGraphicEQ: ";
    for (size_t i = 0; i < values.size(); ++i) {
        text += (i ? "; " : "") + std::to_string(k_bands[i]) + " " + tenth(values[i]);
    }
    return text + "\r\n";
}

base::Status write_eq_file(const std::filesystem::path& dir, const std::vector<float>& gains,
                           bool enabled) {
    const std::string file = join_windows(dir.string(), k_eq_file_name);
    const std::string text = eq_file_text(gains, enabled);
    uint32_t code = 0;
    {
        std::lock_guard lock(eq_file_lock());
        // Create-always empties an existing file, so no tail of a longer earlier text can remain.
        code = win::open_file_for_write(file, win::k_create_always, text);
    }
    if (code != win::k_error_success) {
        return base::err("could not write " + file + ": " +
                         win::system_message(code).value_or("error " + std::to_string(code)));
    }
    return {};
}

Json eq_status() {
    auto dir = eq_apo_config_dir();
    bool ready = false;
    if (dir) {
        const std::string file = join_windows(*dir, k_eq_file_name);
        // Opening the file for writing tests whether this process may change it, and open-existing
        // neither creates nor empties it. The include line matters as well: without it in
        // config.txt, a writable file would still not be loaded from there.
        ready = win::file_exists(file) &&
                win::open_file_for_write(file, win::k_open_existing) == win::k_error_success &&
                config_includes_eq_file(*dir);
    }
    return Json{{"installed", dir.has_value()}, {"ready", ready}};
}

base::Status eq_apply(const std::vector<float>& gains, bool enabled) {
    auto dir = eq_apo_config_dir();
    if (!dir) {
        return base::err(k_eq_not_installed);
    }
    return write_eq_file(*dir, gains, enabled);
}

base::Result<Json> eq_setup(fw::App& app) {
    auto dir = eq_apo_config_dir();
    if (!dir) {
        return base::err(k_eq_not_installed);
    }
    const std::string user = env_text("USERDOMAIN") + "\\" + env_text("USERNAME");
    // Held in a named variable so that it lives until the script call below has returned.
    auto turn = optimiser::script_turn();
    std::vector<std::string> args = {"-Action", "Setup"};
    optimiser::add_named(args, "-ConfigDir", *dir);
    optimiser::add_named(args, "-User", user);
    return optimiser::run_ps_script(app, "eq-apo.ps1", args, true);
}

base::Status register_eq_owners() {
    static constexpr commands::OwnerEntry k_owners[] = {
        {"eq_status", eq_status_owner},
        {"eq_apply", eq_apply_owner},
        {"eq_setup", eq_setup_owner},
    };
    return commands::register_owners(k_owners);
}

}  // namespace shell::devices
