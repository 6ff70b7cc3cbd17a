#include "win/icons.h"

#include <algorithm>
#include <cmath>

#include "win/sim/state.h"

namespace win {
namespace {

constexpr int k_program_icon = 32512;

}  // namespace

int icon_size_metric(bool height) {
    auto machine = sim::detail::read_state(sim::detail::k_machine_file);
    const char* key = height ? "iconHeight" : "iconWidth";
    if (machine.contains(key) && machine[key].is_number_integer())
        return machine[key].get<int>();
    return 32;
}

std::optional<ProgramIcon> load_program_icon(int resource_id, int width, int height) {
    if (resource_id != k_program_icon || width <= 0 || height <= 0)
        return std::nullopt;
    if (sim::detail::take_failure("LoadImageW"))
        return std::nullopt;
    // The Linux build carries no resource section, so the program's icon is drawn here: a
    // rounded square in the default accent with a light bar across, anti-aliased at the edge.
    ProgramIcon icon;
    icon.width = width;
    icon.height = height;
    std::vector<uint8_t> px(static_cast<size_t>(width) * height * 4);
    std::vector<uint8_t> mask(px.size(), 0);
    double r = std::min(width, height) * 0.22;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double cx = std::clamp(x + 0.5, r, width - r);
            double cy = std::clamp(y + 0.5, r, height - r);
            double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            double a = std::clamp(r - d + 0.5, 0.0, 1.0);
            bool bar =
                y >= height * 0.42 && y < height * 0.58 && x >= width * 0.22 && x < width * 0.78;
            uint8_t* p = &px[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = bar ? 0xee : 0xd1;  // blue
            p[1] = bar ? 0xe8 : 0x93;  // green
            p[2] = bar ? 0xe6 : 0x17;  // red
            p[3] = static_cast<uint8_t>(std::lround(a * 255));
        }
    }
    icon.colour_bgra = std::move(px);
    icon.mask_bgra = std::move(mask);
    return icon;
}

}  // namespace win
