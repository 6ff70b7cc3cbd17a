#pragma once
// Windows' power plans, listed and switched through powercfg. The plan that was active before the
// first switch goes into the change journal, so undoing all changes can switch back to it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace shell::optimiser {

struct PowerPlan {
    std::string guid;  // as powercfg prints it
    std::string name;  // in the language of Windows
    bool active = false;
};

// powercfg.exe with these arguments, without a console window. Its standard output (decoded as
// UTF-8, invalid bytes replaced), or the system's text when it cannot start, or its trimmed
// standard error (possibly empty) when it exits with a code other than 0.
base::Result<std::string> run_powercfg(const std::vector<std::string>& args);

// One line of "powercfg /list": the GUID after "GUID:" (exactly 36 characters), the name in the
// first parentheses, active when the line ends with "*"; none for any other line.
std::optional<PowerPlan> parse_power_plan_line(std::string_view line);

// The plans in the order powercfg prints them (none recognised: an empty list).
base::Result<std::vector<PowerPlan>> list_power_plans();

// Makes the plan active. Only a switch away from another active plan, while no earlier switch is
// still open in the journal, records the plan it leaves.
base::Status set_power_plan(const std::string& guid);

// The owners of power_plans and power_plan_set.
base::Status register_power_owners();

}  // namespace shell::optimiser
