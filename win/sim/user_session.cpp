// The user's session: locking it, and the notification state Windows derives from what the user
// is doing (full-screen games, presentations, the quiet hour after a first sign-in).
#include "win/session.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

namespace win {
namespace {

using base::Json;
using namespace sim::detail;

constexpr const char* k_session_file = "session.jsonl";

}  // namespace

bool lock_workstation() {
    if (auto code = take_failure("LockWorkStation")) {
        set_last_error(static_cast<uint32_t>(*code));
        return false;
    }
    append_record(k_session_file, Json{{"call", "LockWorkStation"}});
    return true;
}

std::optional<uint32_t> query_user_notification_state() {
    if (take_failure("SHQueryUserNotificationState")) {
        return std::nullopt;
    }
    return state_snapshot(k_machine_file)
        ->value("notification_state", k_quns_accepts_notifications);
}

namespace sim {

void set_notification_state(uint32_t state) {
    detail::update_state(k_machine_file, [&](Json& s) {
        s["notification_state"] = state;
        return true;
    });
}

size_t workstation_locks() {
    return read_records(k_session_file).size();
}

}  // namespace sim
}  // namespace win
