/*
 * Builds a list of key and value lines from the registry, the environment, Windows' own figures
 * and one settings snapshot, then writes the list as JSON. The helpers in the unnamed namespace
 * read or format one kind of source each, and collect_sysfetch_lines puts their results in order.
 * No state is kept here between calls. A source that can't be read falls back to a default, a zero
 * or empty text, or adds no line, so the remaining lines are still collected. The order of the
 * list matters to readers: the title comes first and the locale last.
 */
#include "shell/widgets/sysfetch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/json.h"
#include "base/utf.h"
#include "shell/commands/commands.h"
#include "shell/platform/platform.h"
#include "shell/services/system_facts.h"
#include "shell/settings/store.h"
#include "shell/widgets/stats.h"
#include "win/figures.h"
#include "win/monitors.h"
#include "win/registry.h"

namespace shell::widgets {
namespace {

// The platform registry calls take the root as an integer while the win ones take the enum, so
// both forms are used below.
constexpr uintptr_t k_hklm = static_cast<uintptr_t>(win::RegRoot::local_machine);
constexpr uintptr_t k_hkcu = static_cast<uintptr_t>(win::RegRoot::current_user);
// The trailing backslash lets display_adapters append a four-digit index, 0000 to 0007.
constexpr const char* k_adapters =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\";
constexpr size_t k_max_adapters = 8;
constexpr size_t k_max_subkey_units = 260;
constexpr uint32_t k_windows_11_build = 22000;

// An unset variable and one whose bytes are not valid UTF-8 both give empty text, so callers have
// one case to test.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v && base::is_valid_utf8(v) ? std::string(v) : std::string();
}

std::string gib(uint64_t bytes) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f GiB", static_cast<double>(bytes) / (1ull << 30));
    return buf;
}

// The search resumes behind the inserted text, so a replacement containing the searched text can't
// loop. The searched text must not be empty, as it would match at every position.
void replace_all(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
        s.replace(at, from.size(), to);
    }
}

std::string plural(uint64_t n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

// Counts the entries that have a DisplayName under the three uninstall keys. A program registered
// under two of them counts twice, and a key that can't be listed adds nothing.
uint64_t installed_programs() {
    const std::pair<win::RegRoot, const char*> keys[] = {
        {win::RegRoot::local_machine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
        {win::RegRoot::local_machine,
         "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
        {win::RegRoot::current_user, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    };
    uint64_t count = 0;
    for (const auto& [root, path] : keys) {
        auto subkeys = win::reg_enum_subkeys(root, path);
        if (!subkeys) {
            continue;
        }
        for (const auto& name : *subkeys) {
            // A longer name ends the enumeration, as it overflows the name buffer.
            if (base::utf8_length(name) > k_max_subkey_units) {
                // Leaves only this key's loop; the names counted so far stay and the next key is
                // still read.
                break;
            }
            count += platform::reg_get_string(static_cast<uintptr_t>(root),
                                              std::string(path) + "\\" + name, "DisplayName")
                         .has_value();
        }
    }
    return count;
}

// Tries a fixed range of indexes rather than stopping at the first gap, since an adapter may sit
// behind a missing number. Basic, remote and virtual adapters are left out by their description.
std::vector<std::string> display_adapters() {
    std::vector<std::string> out;
    for (size_t i = 0; i < k_max_adapters; ++i) {
        char index[8];
        std::snprintf(index, sizeof index, "%04zu", i);
        const std::string key = std::string(k_adapters) + index;
        auto desc = platform::reg_get_string(k_hklm, key, "DriverDesc");
        if (!desc || desc->find("Basic Display") != std::string::npos ||
            desc->find("Remote") != std::string::npos ||
            desc->find("Virtual") != std::string::npos) {
            continue;
        }
        std::string value = *desc;
        auto memory =
            win::reg_get_value(win::RegRoot::local_machine, key, "HardwareInformation.qwMemorySize",
                               win::k_rrf_rt_reg_qword);
        // A missing or zero size leaves the bare name instead of showing "(0.00 GiB)".
        if (memory && memory->number != 0) {
            value += " (" + gib(memory->number) + ")";
        }
        // Compares the finished text, so two equal cards with equal memory give one line, while
        // the same name with another size gives a second.
        if (std::find(out.begin(), out.end(), value) == out.end()) {
            out.push_back(std::move(value));
        }
    }
    return out;
}

}  // namespace

// For 176,700,000 ms the days are 2, the 3,900 s left over make 1 hour, and the 300 s after that
// make 5 mins. Zero days or hours are left out, but the minutes stay, so a fresh start reads "0
// mins".
std::string uptime_text(uint64_t t) {
    const uint64_t days = t / 86'400'000;
    const uint64_t hours = (t / 1000 % 86'400) / 3600;
    const uint64_t minutes = (t / 1000 % 3600) / 60;
    std::string out;
    if (t >= 86'400'000) {
        out = plural(days, "day") + ", ";
    }
    if (hours >= 1) {
        out += plural(hours, "hour") + ", ";
    }
    return out + plural(minutes, "min");
}

// The percentage is cut, not rounded: 7.50 of 15.86 gives 47. A zero total divides by 1 instead,
// which yields 0% when used is zero too.
std::string used_of_total_text(uint64_t used, uint64_t total) {
    const uint64_t p = used * 100 / (total == 0 ? 1 : total);
    return gib(used) + " / " + gib(total) + " (" + std::to_string(p) + "%)";
}

std::vector<InfoLine> collect_sysfetch_lines() {
    const services::WindowsVersion version = services::windows_version();
    const std::string nt = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    std::string product = platform::reg_get_string(k_hklm, nt, "ProductName").value_or("Windows");
    const std::string display_version =
        platform::reg_get_string(k_hklm, nt, "DisplayVersion").value_or("");
    const uint32_t ubr = platform::reg_get_dword(k_hklm, nt, "UBR").value_or(0);
    // Windows 11 still stores "Windows 10" in ProductName, so the build number decides: "Windows
    // 10 Pro" on build 22631 becomes "Windows 11 Pro".
    if (version.build >= k_windows_11_build) {
        replace_all(product, "Windows 10", "Windows 11");
    }

    const std::string bios = "HARDWARE\\DESCRIPTION\\System\\BIOS";
    std::string board;
    for (const char* name : {"BaseBoardManufacturer", "BaseBoardProduct"}) {
        if (auto v = platform::reg_get_string(k_hklm, bios, name)) {
            // The space goes in only behind an earlier part, so a missing manufacturer leaves no
            // leading blank.
            board += (board.empty() ? "" : " ") + *v;
        }
    }
    const std::string cpu_name = std::string(base::trim_ascii_space(
        platform::reg_get_string(k_hklm, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                                 "ProcessorNameString")
            .value_or("")));
    const auto [ram_used, ram_total] = memory_usage();
    // The floors of 800 and 600 also cover a metric that comes back as 0.
    const int width = std::max(win::get_system_metric(win::k_sm_cxscreen), 800);
    const int height = std::max(win::get_system_metric(win::k_sm_cyscreen), 600);
    const auto disk = win::get_disk_free_space("C:\\");
    const auto s = settings::settings_snapshot();

    std::string locale = env("LANG");
    // LANG wins when it is set and readable; the user's Windows locale is the fallback.
    if (locale.empty()) {
        locale = platform::reg_get_string(k_hkcu, "Control Panel\\International", "LocaleName")
                     .value_or("");
    }

    std::vector<InfoLine> lines = {
        {"title", env("USERNAME") + "@" + env("COMPUTERNAME")},
        {"OS", product + " " + display_version + " x86_64"},
        {"Host", board},
        {"Kernel", "WIN32_NT 10.0." + std::to_string(version.build) + "." + std::to_string(ubr)},
        {"Uptime", uptime_text(win::get_tick_count64())},
        {"Packages", std::to_string(installed_programs()) + " (installed programs)"},
        {"Shell", "Vyreshell " + std::string(commands::k_app_version)},
        {"Display", std::to_string(width) + "x" + std::to_string(height)},
        {"WM", "Vyreshell-WM (" + (s->wm.tiling ? s->wm.layout : std::string("floating")) + ")"},
        {"Theme", s->theme.name},
        {"Font", s->theme.font + " / " + s->theme.monoFont},
        {"Terminal", s->wm.terminal},
        {"CPU", cpu_name + " (" + std::to_string(win::logical_processor_count()) + ")"},
    };
    // Added between CPU and Memory, with one line per adapter and none when the list is empty.
    for (auto& gpu : display_adapters()) {
        lines.push_back({"GPU", std::move(gpu)});
    }
    lines.push_back({"Memory", used_of_total_text(ram_used, ram_total)});
    // Free space is capped at the total so that the unsigned subtraction can't wrap. A failed
    // query leaves the value empty but keeps the line.
    lines.push_back(
        {"Disk (C:)",
         disk ? used_of_total_text(disk->total - std::min(disk->free, disk->total), disk->total)
              : std::string()});
    lines.push_back({"Locale", locale});
    return lines;
}

// An array of pairs rather than one object, because the GPU key can occur several times and the
// order must survive.
std::string sysfetch_json(const std::vector<InfoLine>& lines) {
    base::Json a = base::Json::array();
    for (const auto& l : lines) {
        a.push_back(base::Json{{"key", l.key}, {"value", l.value}});
    }
    return base::dump_compact(a);
}

}  // namespace shell::widgets
