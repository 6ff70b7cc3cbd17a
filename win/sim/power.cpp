// Keeping the machine awake and putting it to sleep: the stand-in records what was asked, for
// tests to look at, and stays up.
#include <unistd.h>

#include "win/power.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

namespace win {
namespace {

using base::Json;
using namespace sim::detail;

constexpr const char* k_power_requests_file = "power-requests.jsonl";

// Each thread has its own execution state; the machine's is the sum of them all.
thread_local uint32_t t_execution_state = k_es_continuous;

}  // namespace

uint32_t set_thread_execution_state(uint32_t flags) {
    if (take_failure("SetThreadExecutionState")) {
        return 0;
    }
    append_record(k_power_requests_file, Json{{"call", "SetThreadExecutionState"},
                                              {"pid", ::getpid()},
                                              {"thread", ::gettid()},
                                              {"flags", flags}});
    uint32_t previous = t_execution_state;
    if (flags & k_es_continuous) {
        t_execution_state = flags;
    }
    return previous;
}

bool set_suspend_state(bool hibernate, bool force, bool wake_events_disabled) {
    if (auto code = take_failure("SetSuspendState")) {
        set_last_error(static_cast<uint32_t>(*code));
        return false;
    }
    append_record(k_power_requests_file, Json{{"call", "SetSuspendState"},
                                              {"hibernate", hibernate},
                                              {"force", force},
                                              {"wake_events_disabled", wake_events_disabled}});
    return true;
}

namespace sim {
namespace {

std::vector<Json> power_requests(const std::string& call) {
    std::vector<Json> out;
    for (auto r : read_records(k_power_requests_file)) {
        if (r.value("call", "") == call) {
            r.erase("call");
            out.push_back(std::move(r));
        }
    }
    return out;
}

}  // namespace

std::vector<Json> execution_state_requests() {
    return power_requests("SetThreadExecutionState");
}

std::vector<Json> suspend_requests() {
    return power_requests("SetSuspendState");
}

}  // namespace sim
}  // namespace win
