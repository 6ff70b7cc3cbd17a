#include "win/sim/ps_common.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "base/file.h"
#include "win/sim/ps_text.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

namespace win::sim::ps {

namespace fs = std::filesystem;
using base::Json;

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {

std::tm local_fields(int64_t ns, int64_t& ticks) {
    const int64_t local = ns + int64_t{local_time_offset()} * 60'000'000'000;
    int64_t secs = local / 1'000'000'000;
    int64_t rest = local % 1'000'000'000;
    if (rest < 0) {
        rest += 1'000'000'000;
        --secs;
    }
    ticks = rest / 100;
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm f{};
    gmtime_r(&t, &f);
    return f;
}

}  // namespace

// (Get-Date).ToString('o') of a moment.
std::string iso_local(int64_t ns) {
    int64_t ticks = 0;
    const std::tm f = local_fields(ns, ticks);
    const int32_t offset = local_time_offset();
    const int32_t off = offset < 0 ? -offset : offset;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%07lld%c%02d:%02d",
                  f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec,
                  static_cast<long long>(ticks), offset < 0 ? '-' : '+', off / 60, off % 60);
    return buf;
}

std::string stamp_local(int64_t ns) {
    int64_t ticks = 0;
    const std::tm f = local_fields(ns, ticks);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", f.tm_year + 1900, f.tm_mon + 1,
                  f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec);
    return buf;
}

// ---- paths ----

fs::path native_or_throw(const std::string& windows) {
    auto p = native_path(windows);
    if (!p) {
        throw ScriptStop{"Cannot find drive. A drive with the name '" + windows.substr(0, 1) +
                         "' does not exist."};
    }
    return *p;
}

fs::path env_folder(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == 0) {
        throw ScriptStop{std::string("The environment variable ") + name + " is not set."};
    }
    // The stand-in's programs carry their folders as this machine's own paths.
    return v[0] == '/' ? fs::path(v) : native_or_throw(v);
}

fs::path data_root() {
    fs::path root = env_folder("LOCALAPPDATA") / "Vyreshell";
    std::error_code ec;
    fs::create_directories(root, ec);
    return root;
}

// ---- journal ----

// The whole journal: an array gives its entries, one object one entry, no file none.
std::vector<Json> read_journal(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        return {};
    }
    auto text = base::read_file(file);
    if (!text) {
        throw ScriptStop{text.error()};
    }
    std::string_view body = *text;
    while (body.substr(0, 3) == "\xEF\xBB\xBF") {
        body.remove_prefix(3);
    }
    if (trim_space(std::string(body)).empty()) {
        return {};
    }
    auto parsed = base::parse_file_json(body);
    if (!parsed) {
        throw ScriptStop{"Invalid JSON primitive: " + trim_space(std::string(body.substr(0, 16))) +
                         "."};
    }
    if (parsed->is_array()) {
        return parsed->get<std::vector<Json>>();
    }
    if (parsed->is_null()) {
        return {};
    }
    return {*parsed};
}

// Writes the journal as it is now, read again just before the write so that entries others added
// meanwhile stay: the marks of this run are applied by id and its new entries appended. The
// file is replaced through a temporary file, so a reader never sees half of it.
void save_journal(const fs::path& file, const std::vector<Json>& read_at_start,
                  const std::vector<Json>& added, const std::set<std::string>& marked,
                  const char* hold) {
    // Tests hold the run here to write the journal meanwhile, as the shell may.
    detail::wait_while_held(hold);
    std::vector<Json> now;
    try {
        now = read_journal(file);
    } catch (const ScriptStop&) {
        now = read_at_start;
    }
    for (auto& e : now) {
        if (e.is_object() && e.contains("id") && e["id"].is_string() &&
            marked.count(e["id"].get<std::string>()) > 0) {
            e["undone"] = true;
        }
    }
    now.insert(now.end(), added.begin(), added.end());
    if (auto w = base::write_file_atomic(file, base::dump_pretty(Json(now))); !w) {
        throw ScriptStop{w.error()};
    }
}

}  // namespace win::sim::ps
