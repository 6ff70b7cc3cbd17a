/*
 * Gives the boot session id and the wallpaper refresh of the simulated machine. An id kept in the
 * machine state wins over the kernel's own, and the refresh only appends a record unless a planned
 * failure is taken.
 */
#include "win/session.h"

#include <fstream>

#include "win/sim/sim.h"
#include "win/sim/state.h"

namespace win {

std::optional<std::string> boot_session_id() {
    auto machine = sim::detail::read_state(sim::detail::k_machine_file);
    if (machine.contains("bootId")) {
        // null stands for a boot id that cannot be read
        if (!machine["bootId"].is_string())
            return std::nullopt;
        return machine["bootId"].get<std::string>();
    }
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    if (!(in >> id) || id.empty())
        return std::nullopt;
    return id;
}

namespace sim {

void set_boot_id(const std::optional<std::string>& id) {
    detail::update_state(detail::k_machine_file, [&](base::Json& m) {
        // No id is stored as null, not removed, since without the key boot_session_id would fall
        // back to the kernel's id.
        m["bootId"] = id ? base::Json(*id) : base::Json();
        return true;
    });
}

}  // namespace sim

bool refresh_desktop_wallpaper() {
    if (sim::detail::take_failure("SystemParametersInfoW"))
        return false;
    sim::detail::append_record(
        "desktop.jsonl", {{"call", "SystemParametersInfoW"}, {"action", "SPI_SETDESKWALLPAPER"}});
    return true;
}

}  // namespace win
