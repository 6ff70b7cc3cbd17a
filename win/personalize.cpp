/*
 * Combines live reads of the user's registry key and the power status, keeping nothing between
 * calls, so a changed setting shows at the next one.
 */
#include "win/personalize.h"

#include "win/power.h"
#include "win/registry.h"

namespace win {

std::optional<uint32_t> personalize_dword(const std::string& name) {
    auto v = reg_get_value(RegRoot::current_user,
                           "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                           name, k_rrf_rt_reg_dword);
    if (!v || v->type != k_reg_dword) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(v->number);
}

bool transparency_effects_on() {
    if (auto t = personalize_dword("EnableTransparency"); t && *t == 0) {
        return false;
    }
    auto status = get_system_power_status();
    // A failed power query counts as battery saver off.
    return !(status && status->system_status_flag == 1);
}

}  // namespace win
