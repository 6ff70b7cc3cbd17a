#pragma once
// Where the shell's pop-ups and the start menu go in a work area: pure functions of the monitor
// and the bar, so each case is a row of a table.
#include <cstdint>
#include <optional>
#include <string>

namespace shell::services {

struct RectI {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct StartPlace {
    double width = 0, height = 0, x = 0, y = 0;  // logical pixels
};
// Size and place in a work area (origin and size in physical pixels) at scale s.
StartPlace start_menu_place(double left, double top, double work_width, double work_height,
                            double scale, bool left_layout);

// The control centre and the media player, opened below or beside the bar.
struct PopupInputs {
    double scale = 1.0;
    RectI work;                     // the primary monitor's work area, physical pixels
    std::optional<RectI> bar;       // an enabled bar's rectangle
    std::string bar_position;       // top, bottom, left or right
    std::optional<int32_t> anchor;  // the anchor point on the bar's long axis, physical pixels
    std::string zone = "right";
    double width = 0, height = 0;  // logical pixels asked for
};
struct PopupPlace {
    int32_t x = 0, y = 0;          // physical pixels
    double width = 0, height = 0;  // logical pixels
};
PopupPlace place_popup(const PopupInputs& in);

}  // namespace shell::services
