#pragma once
// The guided tour's window: a small card that never takes the focus, sized and placed for each
// step next to what it talks about, and the bar's glow on the module the step points at.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace fw {
class App;
}

namespace shell::core {

// What the tour reaches that the window table does not offer, so tests can record it.
struct TourOps {
    // Adds WS_EX_NOACTIVATE to a window's extended style.
    std::function<base::Status(int64_t hwnd)> add_no_activate;
    std::function<base::Status()> hide_settings_window;
};
TourOps tour_ops(fw::App& app);

// The rectangle the bar last reported for a glowing module, physical screen pixels.
struct TourAnchor {
    std::string key;
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool operator==(const TourAnchor&) const = default;
};

// Shows the window "tutorial" without activating it, building it first when it is missing; a
// failed build is ignored. The page's first placement positions it.
void open_tour_window(fw::App& app);
void open_tour_window(fw::App& app, const TourOps& ops);

// The four commands' work.
void tutorial_point(fw::App& app, std::string_view spot, std::optional<double> height,
                    std::optional<std::string> glow);
// caller: the label of the window whose page measured the rectangle (CSS pixels).
void tutorial_anchor(fw::App& app, std::string_view caller, double x, double y, double w, double h);
// The settings write error's text when the tour cannot be marked done; the card then stays.
base::Status tutorial_finish(fw::App& app);
void tutorial_replay(fw::App& app, const TourOps& ops);

// True while the current step points at the dock; the dock stays shown meanwhile.
std::atomic<bool>& tour_shows_dock();
std::string tour_glow();
std::optional<TourAnchor> tour_anchor();

}  // namespace shell::core
