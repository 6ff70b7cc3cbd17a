// The session's processes. Each call reads the system afresh: nothing here is cached, so a
// process that starts or ends meanwhile is at worst missed or counted without memory.
#include "shell/apps/running.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>

#include "base/codec.h"
#include "base/utf.h"
#include "shell/platform/platform.h"
#include "win/processes.h"

namespace shell::apps {
namespace {

// Applied after sorting, so the names cut off are those using the least memory.
constexpr size_t k_max_listed = 40;

// Compared byte for byte with lower-cased names, so a new entry must be written in lower case or
// it protects nothing. The array's size has to grow with it.
constexpr std::array<std::string_view, 41> protected_process_names = {
    "system",
    "idle",
    "registry",
    "smss.exe",
    "csrss.exe",
    "wininit.exe",
    "winlogon.exe",
    "services.exe",
    "lsass.exe",
    "lsaiso.exe",
    "svchost.exe",
    "dwm.exe",
    "explorer.exe",
    "fontdrvhost.exe",
    "sihost.exe",
    "ctfmon.exe",
    "taskhostw.exe",
    "runtimebroker.exe",
    "searchhost.exe",
    "startmenuexperiencehost.exe",
    "shellexperiencehost.exe",
    "textinputhost.exe",
    "lockapp.exe",
    "logonui.exe",
    "msmpeng.exe",
    "nissrv.exe",
    "securityhealthservice.exe",
    "securityhealthsystray.exe",
    "smartscreen.exe",
    "mpcmdrun.exe",
    "audiodg.exe",
    "conhost.exe",
    "dllhost.exe",
    "wudfhost.exe",
    "spoolsv.exe",
    "memcompression",
    "secure system",
    "applicationframehost.exe",
    "vyreshell.exe",
    "msedgewebview2.exe",
    "claude.exe",
};

// A failed session query is an answer of its own: two failures match, a failure and a session
// do not.
using SessionAnswer = std::optional<uint32_t>;

SessionAnswer own_session() {
    return win::process_session_id(win::current_pid());
}

// Asks only for limited query rights, which Windows grants for more processes than full query
// rights. A process that cannot be opened gives an empty path.
std::string pid_exe_path(uint32_t pid) {
    auto p = win::open_process(pid, win::k_process_query_limited_information);
    if (!p) {
        return {};
    }
    return base::utf16_to_utf8(
        base::utf8_to_utf16(win::query_full_image_name(*p, 1024).value_or("")));
}

// A process that cannot be opened or measured counts as 0 bytes, so it adds to its name's count
// but not to the memory.
uint64_t working_set(uint32_t pid) {
    auto p = win::open_process(pid, win::k_process_query_limited_information);
    if (!p) {
        return 0;
    }
    return win::process_working_set(*p).value_or(0);
}

std::string couldnt_end(std::string_view name) {
    return "Couldn't end " + std::string(name) + " (it may be running as administrator).";
}

}  // namespace

// The caller must lower-case the name first; nothing is folded here. apps_running and app_end
// share this test, so a name hidden from the list cannot be ended by typing it either.
bool is_protected_process_name(std::string_view lower_name) {
    // Ending one of ours would leave the shell without its watchdog, its browser or its update.
    return std::find(protected_process_names.begin(), protected_process_names.end(), lower_name) !=
               protected_process_names.end() ||
           platform::is_own_program_image(lower_name);
}

std::vector<RunningApp> apps_running() {
    const SessionAnswer mine = own_session();
    const uint32_t self = win::current_pid();
    std::map<std::string, RunningApp> by_name;
    // A failed snapshot is treated as an empty one, so the answer is an empty list and not an
    // error.
    for (const auto& process : win::process_snapshot().value_or(std::vector<win::ProcessEntry>{})) {
        std::string key = base::to_lower(process.exe_name);
        // The session is asked for last, so the system is queried only about processes that passed
        // the comparisons of pid and name.
        if (process.pid == self || is_protected_process_name(key) ||
            win::process_session_id(process.pid) != mine) {
            continue;
        }
        // The key is moved into the map, so it must not be read after this line. The first process
        // of a name sets the name and path shown, and later ones only add up: three processes of
        // 100, 50 and 25 MB become one entry with count 3 and 175 MB.
        auto [it, added] = by_name.try_emplace(std::move(key));
        RunningApp& entry = it->second;
        if (added) {
            entry.name = process.exe_name;
            entry.path = pid_exe_path(process.pid);
        }
        ++entry.count;
        entry.memory += working_set(process.pid);
    }
    std::vector<RunningApp> out;
    for (auto& [key, entry] : by_name) {
        // A total of zero means none of the name's processes could be measured, so the name is
        // left out.
        if (entry.memory > 0) {
            out.push_back(std::move(entry));
        }
    }
    // The map handed the entries over in order of their lower-case names, and a stable sort keeps
    // that order among equal amounts of memory.
    std::stable_sort(out.begin(), out.end(),
                     [](const RunningApp& a, const RunningApp& b) { return a.memory > b.memory; });
    if (out.size() > k_max_listed) {
        out.resize(k_max_listed);
    }
    return out;
}

std::string running_apps_json(const std::vector<RunningApp>& apps) {
    std::string out = "[";
    for (const RunningApp& a : apps) {
        // Longer than the opening bracket means an entry is already there and needs a comma after
        // it.
        if (out.size() > 1) {
            out += ',';
        }
        out += "{\"name\":";
        base::codec::append_json_string(out, a.name);
        out += ",\"count\":" + std::to_string(a.count) + ",\"memory\":" + std::to_string(a.memory) +
               ",\"path\":";
        base::codec::append_json_string(out, a.path);
        out += '}';
    }
    return out + "]";
}

base::Result<uint32_t> app_end(std::string_view name) {
    const std::string wanted = base::to_lower(name);
    // Checked before looking for processes, so a protected name gets this answer whether or not it
    // is running.
    if (is_protected_process_name(wanted)) {
        return base::err("Windows and security processes can't be ended from here.");
    }
    const SessionAnswer mine = own_session();
    const uint32_t self = win::current_pid();
    uint32_t ended = 0;
    for (const auto& process : win::process_snapshot().value_or(std::vector<win::ProcessEntry>{})) {
        if (process.pid == self || base::to_lower(process.exe_name) != wanted ||
            win::process_session_id(process.pid) != mine) {
            continue;
        }
        // A process that refuses to be opened or ended is passed over and the others are still
        // tried: if one of three refuses, the answer is 2.
        if (auto p = win::open_process(process.pid, win::k_process_terminate)) {
            if (win::terminate_process(*p, 1)) {
                ++ended;
            }
        }
    }
    // Also reached when no process has this name or the snapshot failed; the user then reads the
    // same text.
    if (ended == 0) {
        return base::err(couldnt_end(name));
    }
    return ended;
}

// The patterns are broad on purpose of coverage: any name containing "game" or "shipping" counts,
// as do names ending in "-win64.exe". The short list holds names that none of the patterns would
// catch. Expects a lower-cased name.
bool is_game_exe(std::string_view lower_name) {
    static constexpr std::array<std::string_view, 4> k_known = {"cs2.exe", "javaw.exe",
                                                                "r5apex.exe", "valorant.exe"};
    return lower_name.find("shipping") != std::string_view::npos ||
           lower_name.find("game") != std::string_view::npos ||
           lower_name.ends_with("-win64.exe") ||
           std::find(k_known.begin(), k_known.end(), lower_name) != k_known.end();
}

std::vector<std::string> running_games() {
    // The core's set keeps each name's own case; the games are named lower-case, once each.
    std::set<std::string> games;
    for (const std::string& name : platform::running_exe_names()) {
        std::string lower = base::to_lower(name);
        if (is_game_exe(lower)) {
            games.insert(std::move(lower));
        }
    }
    return {games.begin(), games.end()};
}

}  // namespace shell::apps
