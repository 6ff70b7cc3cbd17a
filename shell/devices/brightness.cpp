/*
 * Turns a percentage into a level on a monitor's own scale and writes it to the primary display.
 * The command handler passes its argument on and turns a failure into an error reply. The setter
 * walks the physical monitors behind the primary display and stops at the first one that accepts
 * the level. Whichever step fails, the caller gets the same refusal text, and the on-screen
 * display appears only after a success.
 */
#include "shell/devices/brightness.h"

#include <algorithm>

#include "shell/commands/commands.h"
#include "shell/surface/osd.h"
#include "win/display.h"
#include "win/monitors.h"

namespace shell::devices {
namespace {

commands::Reply set_brightness_owner(const commands::Call& call) {
    const auto pct = static_cast<uint32_t>(call.args.unsigned_integer("pct"));
    if (auto s = set_monitor_brightness(call.app, pct); !s) {
        return commands::Reply::error(s.error());
    }
    return commands::Reply();
}

}  // namespace

uint32_t brightness_level(uint32_t minimum, uint32_t maximum, uint32_t pct) {
    // Widened, so a monitor reporting a range beyond 42,949,672 steps is not set to a wrapped
    // level; a range given upside down sets its minimum.
    if (maximum <= minimum) {
        return minimum;
    }
    const uint64_t span = maximum - minimum;
    // For a range of 20 to 220 and pct 75 the span is 200, so the result is 20 + 200 * 75 / 100 =
    // 170.
    return minimum + static_cast<uint32_t>(span * std::min<uint32_t>(pct, 100) / 100);
}

base::Status set_monitor_brightness(fw::App& app, uint32_t pct) {
    auto primary = win::monitor_from_point(0, 0, true);
    if (!primary) {
        return base::err(k_brightness_refused);
    }
    auto monitors = win::get_physical_monitors(*primary);
    if (!monitors || monitors->empty()) {
        return base::err(k_brightness_refused);
    }
    bool taken = false;
    for (const auto& m : *monitors) {
        auto range = win::get_monitor_brightness(m.handle);
        if (!range) {
            // A monitor that can't report its range is passed over, since the level is computed
            // from that range.
            continue;
        }
        if (win::set_monitor_brightness(m.handle,
                                        brightness_level(range->minimum, range->maximum, pct))) {
            taken = true;
            break;
        }
    }
    // Released before the refusal below can return, so both outcomes give the handles back.
    win::destroy_physical_monitors(*monitors);
    if (!taken) {
        return base::err(k_brightness_refused);
    }
    surface::OsdPayload osd;
    osd.kind = "brightness";
    osd.value = static_cast<int32_t>(std::min<uint32_t>(pct, 100));
    surface::show_osd(app, osd);
    return {};
}

base::Status register_brightness_owners() {
    static constexpr commands::OwnerEntry k_owners[] = {
        {"set_brightness", set_brightness_owner},
    };
    return commands::register_owners(k_owners);
}

}  // namespace shell::devices
