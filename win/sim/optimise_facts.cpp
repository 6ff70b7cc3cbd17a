/*
 * Keeps facts about the simulated machine as members of one JSON object. Setters and counters edit
 * it in update_state callbacks that answer whether they changed something; readers take a copy
 * through read_state and use defaults for members never set. Power plans are not in that object:
 * their functions work on the table behind power_plans_state and change_power_plans, and ask
 * powercfg_failure before they change it. Creating a restore point ties several facts together: a
 * set error, the protection switch, the throttle from the registry and the points already stored.
 */
#include "win/sim/optimise_facts.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>

#include "win/registry.h"
#include "win/sim/optimiser_sim.h"
#include "win/sim/state.h"

// Kept in one state file of the stand-in, so the shell and the stand-in PowerShell it starts
// see one machine.
namespace win::sim {
namespace {

using base::Json;
using detail::array_of;
using detail::read_state;
using detail::update_state;

constexpr const char* k_optimise_file = "optimise.json";
// In lower case because duplicate_plan compares it with the result of lower_guid.
constexpr const char* k_high_performance = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";

// The system clock, not a steady one: the times go into the state file and must mean the same to
// each process that reads it.
int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string lower_guid(std::string s) {
    // The lambda takes unsigned char because std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

void set_system_protection(bool on) {
    update_state(k_optimise_file, [&](Json& s) {
        // Stored inverted, so a state without this member means protection is on.
        s["protection_off"] = !on;
        return true;
    });
}

void add_restore_point(const std::string& description, int64_t age_ms) {
    update_state(k_optimise_file, [&](Json& s) {
        // A missing member is null here and push_back turns null into an array, so the first point
        // needs no setup. An age of 3600000 dates the point one hour back.
        s["restore_points"].push_back(
            {{"description", description}, {"created", now_ms() - age_ms}});
        return true;
    });
}

void set_restore_point_error(const std::optional<std::string>& text) {
    update_state(k_optimise_file, [&](Json& s) {
        if (text) {
            // An empty text still counts as an error, since create_restore_point tests only that
            // the member exists. It stays in force until none is passed.
            s["restore_error"] = *text;
        } else {
            s.erase("restore_error");
        }
        return true;
    });
}

std::vector<RestorePoint> restore_points() {
    std::vector<RestorePoint> out;
    const Json s = read_state(k_optimise_file);
    for (const auto& p : detail::array_of(s, "restore_points")) {
        out.push_back({p.value("description", ""), p.value("created", int64_t{0})});
    }
    return out;
}

// The tests run in order: set error, protection, throttle. The first that applies ends the call
// with nothing stored. Only the set error becomes a failed status, so a caller that must know
// whether a point was made has to look at restore_points().
base::Status create_restore_point(const std::string& description) {
    // The throttle in minutes; a missing value stands for a day.
    int64_t minutes = 1440;
    if (auto v = reg_get_value(RegRoot::local_machine,
                               "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore",
                               "SystemRestorePointCreationFrequency", k_rrf_rt_reg_dword)) {
        minutes = static_cast<int64_t>(v->number);
    }
    std::optional<std::string> error;
    update_state(k_optimise_file, [&](Json& s) {
        if (s.contains("restore_error")) {
            // Handed out through the captured optional, as the callback itself can answer only
            // true or false.
            error = s["restore_error"].get<std::string>();
            return false;
        }
        if (s.value("protection_off", false)) {
            return false;
        }
        const int64_t now = now_ms();
        for (const auto& p : detail::array_of(s, "restore_points")) {
            // With 1440 minutes the limit is 86400000 ms: a point two hours old (7200000) refuses
            // the new one, a point exactly a day old does not. With 0 minutes only a point dated
            // in the future refuses it.
            if (now - p.value("created", int64_t{0}) < minutes * 60000) {
                return false;
            }
        }
        s["restore_points"].push_back({{"description", description}, {"created", now}});
        return true;
    });
    if (error) {
        return base::Err{*error};
    }
    return {};
}

namespace detail {

// Draws 32 hex digits with a dash before digits 8, 12, 16 and 20, which gives the 8-4-4-4-12
// grouping and 36 characters. Digit 12 is the fixed version digit, so it takes no random value.
// The generator is seeded once per thread.
std::string new_guid() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static const char* k_hex = "0123456789abcdef";
    std::string g;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) {
            g += '-';
        }
        if (i == 12) {
            g += '4';
            continue;
        }
        g += k_hex[rng() & 0xF];
    }
    return g;
}

std::vector<PlanRow> plan_table() {
    std::vector<PlanRow> out;
    const Json s = power_plans_state();
    for (const auto& p : array_of(s, "plans")) {
        out.push_back({p.value("guid", ""), p.value("name", "")});
    }
    return out;
}

std::optional<std::string> powercfg_failed(const std::string& verb) {
    return powercfg_failure(verb);
}

std::string active_plan_guid() {
    return power_plans_state().value("active", "");
}

// GUIDs match in any case, but the table's own spelling is stored as active. With no match the
// callback answers false and the active plan stays as it was.
base::Status activate_plan(const std::string& guid) {
    if (auto f = powercfg_failure("/setactive")) {
        return base::Err{*f};
    }
    bool found = false;
    change_power_plans([&](Json& s) {
        for (const auto& p : s["plans"]) {
            if (lower_guid(p.value("guid", "")) == lower_guid(guid)) {
                s["active"] = p.value("guid", "");
                found = true;
            }
        }
        return found;
    });
    if (!found) {
        return base::Err{
            "Unable to perform operation. An invalid parameter was specified or the "
            "power scheme does not exist."};
    }
    return {};
}

base::Result<std::string> duplicate_plan(const std::string& guid) {
    if (auto f = powercfg_failure("/duplicatescheme")) {
        return base::Err{*f};
    }
    std::string made;
    change_power_plans([&](Json& s) {
        // Stays null until a source plan is found; the tests below rely on that to tell an unknown
        // GUID from a known one.
        Json copy;
        for (const auto& p : s["plans"]) {
            if (lower_guid(p.value("guid", "")) == lower_guid(guid)) {
                copy = p;
            }
        }
        // Windows still knows the schemes it ships when the list no longer holds them.
        if (copy.is_null() && lower_guid(guid) == k_high_performance) {
            copy = {{"name", "High performance"}};
        }
        if (copy.is_null()) {
            return false;
        }
        made = detail::new_guid();
        // The copy carries the source's GUID until this line replaces it; the name and any other
        // members stay as in the source.
        copy["guid"] = made;
        s["plans"].push_back(copy);
        return true;
    });
    if (made.empty()) {
        return base::Err{
            "Unable to perform operation. An invalid parameter was specified or the "
            "power scheme does not exist."};
    }
    return made;
}

// The active plan is not deleted: it fails with the same error text as an unknown GUID.
base::Status delete_plan(const std::string& guid) {
    if (auto f = powercfg_failure("/delete")) {
        return base::Err{*f};
    }
    bool gone = false;
    change_power_plans([&](Json& s) {
        auto& list = s["plans"];
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (lower_guid(it->value("guid", "")) == lower_guid(guid) &&
                lower_guid(s.value("active", "")) != lower_guid(guid)) {
                list.erase(it);
                gone = true;
                // erase invalidates the iterator, so the loop must end here; one call removes one
                // row at most.
                break;
            }
        }
        return gone;
    });
    if (!gone) {
        return base::Err{
            "Unable to perform operation. An invalid parameter was specified or the "
            "power scheme does not exist."};
    }
    return {};
}

}  // namespace detail

void set_recycle_bin(const std::vector<uint64_t>& item_sizes) {
    update_state(k_optimise_file, [&](Json& s) {
        s["recycle_bin"] = item_sizes;
        return true;
    });
}

std::vector<uint64_t> recycle_bin() {
    std::vector<uint64_t> out;
    const Json s = read_state(k_optimise_file);
    for (const auto& v : detail::array_of(s, "recycle_bin")) {
        out.push_back(v.get<uint64_t>());
    }
    return out;
}

void empty_recycle_bin() {
    update_state(k_optimise_file, [&](Json& s) {
        s["recycle_bin"] = Json::array();
        // Counts each call, also when the bin was already empty.
        s["recycle_bin_empties"] = s.value("recycle_bin_empties", 0) + 1;
        return true;
    });
}

int recycle_bin_empties() {
    return read_state(k_optimise_file).value("recycle_bin_empties", 0);
}

void set_dism_output(const std::vector<std::string>& lines) {
    update_state(k_optimise_file, [&](Json& s) {
        s["dism_output"] = lines;
        return true;
    });
}

std::vector<std::string> dism_output() {
    const Json s = read_state(k_optimise_file);
    // Only a state that was never set gives the default success text; an empty list that was set
    // is returned as empty.
    if (!s.contains("dism_output")) {
        return {"Deployment Image Servicing and Management tool",
                "Version: 10.0.22621.2792",
                "",
                "Image Version: 10.0.22631.2861",
                "",
                "[==========================100.0%==========================]",
                "The operation completed successfully."};
    }
    return s["dism_output"].get<std::vector<std::string>>();
}

void note_dism_run() {
    update_state(k_optimise_file, [&](Json& s) {
        s["dism_runs"] = s.value("dism_runs", 0) + 1;
        return true;
    });
}

int dism_runs() {
    return read_state(k_optimise_file).value("dism_runs", 0);
}

void note_cleanmgr_run(const std::vector<std::string>& handlers) {
    update_state(k_optimise_file, [&](Json& s) {
        // One inner list per run, so a run without handlers still counts as an entry.
        s["cleanmgr_runs"].push_back(handlers);
        return true;
    });
}

std::vector<std::vector<std::string>> cleanmgr_runs() {
    std::vector<std::vector<std::string>> out;
    const Json s = read_state(k_optimise_file);
    for (const auto& r : detail::array_of(s, "cleanmgr_runs")) {
        out.push_back(r.get<std::vector<std::string>>());
    }
    return out;
}

void set_boot_record(const std::optional<BootRecord>& record, bool readable_unelevated) {
    update_state(k_optimise_file, [&](Json& s) {
        if (record) {
            s["boot_record"] = {{"boot_ms", record->boot_ms},
                                {"recorded", record->recorded_ms},
                                {"open", readable_unelevated}};
        } else {
            s.erase("boot_record");
        }
        return true;
    });
}

// A caller can't tell a missing record from one it may not read: both answer none. Without
// elevation the record is given only when it was stored as open.
std::optional<BootRecord> read_boot_record(bool elevated) {
    const Json s = read_state(k_optimise_file);
    if (!s.contains("boot_record")) {
        return std::nullopt;
    }
    const Json& r = s["boot_record"];
    if (!elevated && !r.value("open", false)) {
        return std::nullopt;
    }
    return BootRecord{r.value("boot_ms", int64_t{0}), r.value("recorded", int64_t{0})};
}

}  // namespace win::sim
