/*
 * Finds out what is installed and running, and writes and starts the carried installer. The
 * registry's uninstall entry gives the version and the folder; shell_exe_path builds on that
 * folder, and installed_file_version asks PowerShell about the file there. Version texts become
 * number lists before they are compared. The stored argument list is the one shared state, guarded
 * by its mutex; parse_setup_args sees an empty list until set_process_args has run.
 */
#include "setup/probes.h"
#include "base/utf.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "win/error.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/processes.h"
#include "win/programs.h"
#include "win/registry.h"
#include "win/shell.h"

namespace setup {
namespace {

constexpr const char* k_uninstall_key =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vyreshell";

std::mutex g_args_lock;
std::vector<std::string> g_args;

// Digits with one optional leading "+", nothing else; none when it does not fit.
template <class T>
std::optional<T> parse_unsigned(std::string_view text) {
    // from_chars takes no plus sign itself, so one is dropped here: "+7" gives 7, while "++7" and
    // "-7" give none.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    T value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text, so "12a" gives none instead of 12.
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> read_text(const char* name) {
    auto v =
        win::reg_get_value(win::RegRoot::current_user, k_uninstall_key, name, win::k_rrf_rt_reg_sz);
    if (!v) {
        return std::nullopt;
    }
    std::string text = v->text;
    // Registry strings may be stored with their terminating zero, which would spoil comparisons
    // and paths.
    while (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    return text;
}

// Invalid UTF-8 bytes become U+FFFD, as a lossy decode does.
std::string lossy_utf8(const std::string& bytes) {
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        auto c = static_cast<unsigned char>(bytes[i]);
        // The lead byte tells the sequence's length; 0 marks a byte that cannot start one. On a
        // failure just that one byte is replaced and reading resumes at the next: E2 82 41 gives
        // two U+FFFD and then "A".
        size_t len = c < 0x80           ? 1
                     : (c >> 5) == 0x6  ? 2
                     : (c >> 4) == 0xE  ? 3
                     : (c >> 3) == 0x1E ? 4
                                        : 0;
        bool ok = len > 0 && i + len <= bytes.size();
        for (size_t k = 1; ok && k < len; ++k) {
            ok = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        }
        if (ok) {
            out.append(bytes, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::string system_error_text(int code) {
    return std::generic_category().message(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

void set_process_args(std::vector<std::string> args) {
    std::lock_guard g(g_args_lock);
    g_args = std::move(args);
}

SetupArgs parse_setup_args() {
    std::vector<std::string> args;
    {
        std::lock_guard g(g_args_lock);
        args = g_args;
    }
    return parse_setup_args_from(args);
}

SetupArgs parse_setup_args_from(const std::vector<std::string>& args) {
    SetupArgs out;
    // Index 0 is the program's path. The first --wait decides, and a missing or unreadable number
    // leaves wait_pid empty.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--wait") {
            if (i + 1 < args.size()) {
                out.wait_pid = parse_unsigned<uint32_t>(args[i + 1]);
            }
            break;
        }
    }
    // A pass of its own, because the loop above stops at --wait and --update may stand on either
    // side of it.
    for (size_t i = 1; i < args.size(); ++i) {
        out.update = out.update || args[i] == "--update";
    }
    return out;
}

std::optional<UninstallEntry> read_uninstall_entry() {
    auto version = read_text("DisplayVersion");
    if (!version) {
        return std::nullopt;
    }
    auto location = read_text("InstallLocation");
    if (!location) {
        return std::nullopt;
    }
    std::string_view loc = *location;
    while (!loc.empty() && loc.front() == '"') {
        loc.remove_prefix(1);
    }
    while (!loc.empty() && loc.back() == '"') {
        loc.remove_suffix(1);
    }
    return UninstallEntry{*version, std::string(loc)};
}

std::filesystem::path shell_exe_path() {
    std::filesystem::path folder;
    if (auto entry = read_uninstall_entry()) {
        folder = entry->install_location;
    } else {
        auto local = win::get_env("LOCALAPPDATA");
        folder = std::filesystem::path(local.value_or("")) / "Programs" / "Vyreshell";
    }
    return folder / "vyreshell.exe";
}

std::string product_version_command(const std::string& path) {
    return "(Get-Item -LiteralPath " + win::powershell_literal(path) +
           ").VersionInfo.ProductVersion";
}

// Gives none when the file is missing, PowerShell cannot be run or it prints nothing but white
// space.
std::optional<std::string> installed_file_version() {
    auto path = shell_exe_path();
    if (!win::get_file_attributes(path)) {
        return std::nullopt;
    }
    auto ran = win::run_program(
        "powershell",
        {"-NoProfile", "-NonInteractive", "-Command", product_version_command(path.string())},
        win::k_create_no_window);
    if (!ran) {
        return std::nullopt;
    }
    // The view must not outlive the text it is cut from.
    const std::string out = lossy_utf8(ran->out);
    auto text = base::trim_ascii_space(out);
    if (text.empty()) {
        return std::nullopt;
    }
    return std::string(text);
}

std::vector<uint64_t> parse_version(std::string_view text) {
    std::vector<uint64_t> parts;
    while (true) {
        auto dot = text.find('.');
        auto part = base::trim_ascii_space(text.substr(0, dot));
        // A part that is no plain number counts as 0, so "1.x.2" gives {1, 0, 2} and an empty text
        // gives {0}.
        parts.push_back(parse_unsigned<uint64_t>(part).value_or(0));
        if (dot == std::string_view::npos) {
            break;
        }
        text.remove_prefix(dot + 1);
    }
    return parts;
}

std::strong_ordering compare_versions(std::string_view a, std::string_view b) {
    auto x = parse_version(a);
    auto y = parse_version(b);
    // Compares number by number, so 0.3.20 is above 0.3.9. When one list is the start of the
    // other, the shorter is lower: 1.0 is below 1.0.0.
    return std::lexicographical_compare_three_way(x.begin(), x.end(), y.begin(), y.end());
}

std::string session_filter() {
    return "SESSION eq " + std::to_string(win::current_session_id());
}

bool process_running(const std::string& filter) {
    auto ran =
        win::run_program("tasklist", {"/FI", filter, "/FI", session_filter(), "/NH", "/FO", "CSV"},
                         win::k_create_no_window);
    if (!ran) {
        return false;
    }
    // tasklist prints a notice instead of a row when nothing matches, so an image name's ".exe" in
    // the output is the sign of a match.
    return lossy_utf8(ran->out).find(".exe") != std::string::npos;
}

base::Status write_payload_bytes(const std::filesystem::path& destination, std::string_view bytes) {
    std::FILE* f = std::fopen(destination.c_str(), "wb");
    if (!f) {
        return base::err(system_error_text(errno));
    }
    size_t done = 0;
    while (done < bytes.size()) {
        size_t n = std::fwrite(bytes.data() + done, 1, bytes.size() - done, f);
        if (n == 0) {
            if (errno == EINTR) {
                std::clearerr(f);
                continue;
            }
            // Kept before fclose can change errno; EIO stands in when none was set, so the text
            // does not report success.
            int e = errno ? errno : EIO;
            std::fclose(f);
            return base::err(system_error_text(e));
        }
        done += n;
    }
    // Buffered bytes may not be written out until here, so a full disk can show up as a failed
    // close.
    if (std::fclose(f) != 0) {
        return base::err(system_error_text(errno));
    }
    // A program file must be marked runnable where the file system keeps that mark.
    std::error_code ec;
    std::filesystem::permissions(
        destination, std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec,
        std::filesystem::perm_options::add, ec);
    return {};
}

base::Status write_payload(const std::filesystem::path& destination) {
    return write_payload_bytes(destination, carried_package());
}

// The file goes to the temp folder as Vyreshell_0.3.20_setup.exe, replacing one left there before.
// Success means that the installer was started, not that it has finished.
base::Status run_classic_installer_with(std::string_view package) {
    auto temp = win::temp_path();
    if (!temp) {
        return base::err(win::error_description(win::last_error()));
    }
    auto destination = *temp / ("Vyreshell_" + std::string(CARRIED_VERSION) + "_setup.exe");
    if (auto written = write_payload_bytes(destination, package); !written) {
        return written;
    }
    if (!win::create_process(destination.string(), {}, 0)) {
        return base::err(win::error_description(win::last_error()));
    }
    return {};
}

base::Status run_classic_installer() {
    return run_classic_installer_with(carried_package());
}

}  // namespace setup
