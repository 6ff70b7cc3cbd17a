// The live system figures: Linux's own (/proc, /sys, statvfs), unless a test scripted a sequence
// for a call in the machine state.
#include "win/figures.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "win/error.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

namespace win {
namespace {

using base::Json;
using namespace sim::detail;

// The scripted answer of a call, taking it from the sequence; none when the call is Linux's.
// An entry that is null stands for a failed call.
std::optional<Json> scripted(const char* call) {
    // With no script for the call, this look at the snapshot is enough and the state is not
    // updated.
    auto snap = state_snapshot(k_machine_file);
    auto figures = snap->find("figures");
    if (figures == snap->end() || !figures->contains(call)) {
        return std::nullopt;
    }
    Json answer;
    // The sequence is looked up again inside the update, since it may have changed after the
    // snapshot was taken. An empty sequence answers null, so the call fails rather than falling
    // back to Linux.
    update_state(k_machine_file, [&](Json& s) {
        Json& seq = s["figures"][call];
        if (!seq.is_array() || seq.empty()) {
            answer = nullptr;
            return false;
        }
        answer = seq.front();
        // The last entry stays and answers every later call: a script of A, B gives A, B, B and so
        // on.
        if (seq.size() == 1) {
            return false;
        }
        seq.erase(seq.begin());
        return true;
    });
    return answer;
}

// No sequence removes the call's script, which hands the call back to Linux. An empty sequence is
// different: it is stored as an empty array, which scripted() answers with null.
template <class T>
void set_script(const char* call, const std::optional<std::vector<T>>& sequence,
                const std::function<Json(const T&)>& to_json) {
    update_state(k_machine_file, [&](Json& s) {
        if (!sequence) {
            if (s.contains("figures")) {
                s["figures"].erase(call);
            }
            return true;
        }
        Json seq = Json::array();
        for (const T& entry : *sequence) {
            seq.push_back(to_json(entry));
        }
        s["figures"][call] = std::move(seq);
        return true;
    });
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Clock ticks to 100-ns units.
uint64_t to_file_time(uint64_t ticks) {
    static const long hz = ::sysconf(_SC_CLK_TCK);
    // At 100 ticks a second one tick is 10,000,000 / 100 = 100,000 units, so 250 ticks become
    // 25,000,000, or 2.5 seconds. If sysconf gives no usable rate, 100 is assumed.
    return ticks * (10'000'000ull / static_cast<uint64_t>(hz > 0 ? hz : 100));
}

std::optional<CpuTimes> linux_cpu_times() {
    std::ifstream in("/proc/stat");
    std::string label;
    uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    // The first line of /proc/stat sums all processors and is labelled plain "cpu"; the lines for
    // single processors come after it and are not read.
    if (!(in >> label >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal) ||
        label != "cpu") {
        return std::nullopt;
    }
    CpuTimes t;
    t.idle = to_file_time(idle + iowait);
    // GetSystemTimes counts idle time within kernel time, so it is added here too. With 70 idle,
    // 30 system and 20 user ticks, kernel covers 100, and kernel + user - idle gives the 50 busy
    // ones.
    t.kernel = to_file_time(system + irq + softirq + steal) + t.idle;
    t.user = to_file_time(user + nice);
    return t;
}

std::optional<std::vector<IfRow>> linux_if_table() {
    std::ifstream in("/proc/net/dev");
    if (!in) {
        return std::nullopt;
    }
    std::vector<IfRow> rows;
    std::string line;
    const std::filesystem::path sys = "/sys/class/net";
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;  // the two heading lines
        }
        std::string name = line.substr(0, colon);
        // /proc/net/dev pads names on the left to align them; the padding must go before the name
        // is used in a /sys path.
        name.erase(0, name.find_first_not_of(' '));
        std::istringstream fields(line.substr(colon + 1));
        // The first eight columns count received traffic and the next eight sent traffic, each
        // group starting with bytes: hence v[0] and v[8].
        uint64_t v[9] = {};
        for (auto& x : v) {
            fields >> x;
        }
        IfRow row;
        row.alias = name;
        row.in_octets = v[0];
        row.out_octets = v[8];
        std::error_code ec;
        // An interface that is neither loopback nor wireless keeps the type a new IfRow starts
        // with.
        if (name == "lo") {
            row.type = k_if_type_software_loopback;
        } else if (std::filesystem::exists(sys / name / "wireless", ec)) {
            row.type = k_if_type_wireless;
        }
        // The "device" link exists only for interfaces backed by a device; bridges and other
        // purely virtual ones have none.
        row.hardware_interface = std::filesystem::exists(sys / name / "device", ec);
        std::string state = read_text(sys / name / "operstate");
        // Drops the newline that ends the file. For an unreadable file the search finds nothing,
        // npos + 1 wraps to 0 and the empty text stays empty, which counts as down below.
        state.erase(state.find_last_not_of(" \n") + 1);
        // Drivers that do not track their state, loopback among them, report "unknown" while
        // working, so that counts as up.
        row.oper_status =
            state == "up" || state == "unknown" ? k_if_oper_status_up : k_if_oper_status_down;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<MemoryStatus> linux_memory() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    uint64_t kb = 0;
    std::string unit;
    MemoryStatus m;
    bool total = false, avail = false;
    while (in >> key >> kb) {
        // Takes the rest of the line, usually " kB"; otherwise the unit would be read as the next
        // key and the loop would stop.
        std::getline(in, unit);
        if (key == "MemTotal:") {
            m.total_phys = kb * 1024;
            total = true;
        } else if (key == "MemAvailable:") {
            m.avail_phys = kb * 1024;
            avail = true;
        }
    }
    // Both figures must be found, so a missing file or a missing line fails the call instead of
    // reporting zero.
    if (!total || !avail) {
        return std::nullopt;
    }
    return m;
}

// The field names must match those get_system_times_cpu reads back; null marks a call that is to
// fail.
Json cpu_json(const std::optional<CpuTimes>& t) {
    return t ? Json{{"idle", t->idle}, {"kernel", t->kernel}, {"user", t->user}} : Json(nullptr);
}

Json rows_json(const std::optional<std::vector<IfRow>>& rows) {
    if (!rows) {
        return nullptr;
    }
    Json a = Json::array();
    for (const auto& r : *rows) {
        a.push_back({{"alias", r.alias},
                     {"type", r.type},
                     {"oper_status", r.oper_status},
                     {"hardware", r.hardware_interface},
                     {"in", r.in_octets},
                     {"out", r.out_octets}});
    }
    return a;
}

}  // namespace

std::optional<CpuTimes> get_system_times_cpu() {
    // An injected failure is taken before the script is consulted, so it uses up no scripted
    // entry.
    if (take_failure("GetSystemTimes")) {
        return std::nullopt;
    }
    if (auto s = scripted("cpu_times")) {
        if (!s->is_object()) {
            return std::nullopt;
        }
        // The type of the default decides the type value() returns: uint64_t{0} keeps all 64 bits
        // where a plain 0 would give an int.
        return CpuTimes{s->value("idle", uint64_t{0}), s->value("kernel", uint64_t{0}),
                        s->value("user", uint64_t{0})};
    }
    return linux_cpu_times();
}

std::optional<std::vector<IfRow>> get_if_table2() {
    if (take_failure("GetIfTable2")) {
        return std::nullopt;
    }
    if (auto s = scripted("if_table")) {
        if (!s->is_array()) {
            return std::nullopt;
        }
        std::vector<IfRow> rows;
        for (const auto& r : *s) {
            IfRow row;
            // Fields left out of a scripted row describe a wired hardware interface that is up and
            // has no traffic.
            row.alias = r.value("alias", "");
            row.type = r.value("type", k_if_type_ethernet);
            row.oper_status = r.value("oper_status", k_if_oper_status_up);
            row.hardware_interface = r.value("hardware", true);
            row.in_octets = r.value("in", uint64_t{0});
            row.out_octets = r.value("out", uint64_t{0});
            rows.push_back(std::move(row));
        }
        return rows;
    }
    return linux_if_table();
}

std::optional<MemoryStatus> global_memory_status() {
    if (take_failure("GlobalMemoryStatusEx")) {
        return std::nullopt;
    }
    if (auto s = scripted("memory")) {
        if (!s->is_object()) {
            return std::nullopt;
        }
        return MemoryStatus{s->value("total", uint64_t{0}), s->value("avail", uint64_t{0})};
    }
    return linux_memory();
}

std::optional<DiskSpace> get_disk_free_space(const std::string& root) {
    if (auto code = take_failure("GetDiskFreeSpaceExW")) {
        set_last_error(static_cast<uint32_t>(*code));
        return std::nullopt;
    }
    auto native = sim::native_path(root);
    // A normalised path keeps a trailing slash, so /r/ and /r would differ as text. The slashes
    // are stripped on both sides, but a lone "/" is kept.
    auto folder = [](const std::filesystem::path& p) {
        std::string text = p.lexically_normal().string();
        while (text.size() > 1 && text.back() == '/') {
            text.pop_back();
        }
        return text;
    };
    if (native && folder(*native) == folder(sim::root())) {
        if (auto s = scripted("disk_c")) {
            if (!s->is_object()) {
                set_last_error(k_error_path_not_found);
                return std::nullopt;
            }
            return DiskSpace{s->value("total", uint64_t{0}), s->value("free", uint64_t{0})};
        }
    }
    struct statvfs st {};
    if (!native || ::statvfs(native->c_str(), &st) != 0) {
        set_last_error(k_error_path_not_found);
        return std::nullopt;
    }
    // Block counts are in units of f_frsize, and the cast makes the product 64 bits wide. f_bavail
    // leaves out the blocks reserved for the superuser.
    return DiskSpace{static_cast<uint64_t>(st.f_blocks) * st.f_frsize,
                     static_cast<uint64_t>(st.f_bavail) * st.f_frsize};
}

uint64_t get_tick_count64() {
    // Unlike the other figures, a null or otherwise unusable answer does not fail the call but
    // falls through to the machine's uptime.
    if (auto s = scripted("tick_count"); s && s->is_number_unsigned()) {
        return s->get<uint64_t>();
    }
    std::ifstream in("/proc/uptime");
    double secs = 0;
    in >> secs;
    // The file gives seconds with a fraction: 12.34 becomes 12340 ms. If it cannot be read, the
    // result is 0.
    return static_cast<uint64_t>(secs * 1000.0);
}

uint32_t logical_processor_count() {
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    // Never answers 0, even when sysconf fails with -1.
    return n > 0 ? static_cast<uint32_t>(n) : 1;
}

namespace sim {

// The outer optional removes the script when empty; an empty inner one is a single failing call.
// The sequence {none, t} fails once and then answers t from there on.
void script_cpu_times(const std::optional<std::vector<std::optional<CpuTimes>>>& sequence) {
    set_script<std::optional<CpuTimes>>("cpu_times", sequence, cpu_json);
}

void script_if_table(
    const std::optional<std::vector<std::optional<std::vector<IfRow>>>>& sequence) {
    set_script<std::optional<std::vector<IfRow>>>("if_table", sequence, rows_json);
}

void script_memory_status(const std::optional<std::vector<std::optional<MemoryStatus>>>& sequence) {
    set_script<std::optional<MemoryStatus>>("memory", sequence, [](const auto& m) {
        return m ? Json{{"total", m->total_phys}, {"avail", m->avail_phys}} : Json(nullptr);
    });
}

void script_disk_space(const std::optional<std::vector<std::optional<DiskSpace>>>& sequence) {
    set_script<std::optional<DiskSpace>>("disk_c", sequence, [](const auto& d) {
        return d ? Json{{"total", d->total}, {"free", d->free}} : Json(nullptr);
    });
}

// Entries are plain numbers, since a tick count has no way to report failure.
void script_tick_count(const std::optional<std::vector<uint64_t>>& sequence) {
    set_script<uint64_t>("tick_count", sequence, [](const uint64_t& t) { return Json(t); });
}

}  // namespace sim
}  // namespace win
