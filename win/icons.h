#pragma once
// The program's own icon resource and the system's icon size.
#include <cstdint>
#include <optional>
#include <vector>

namespace win {

// GetSystemMetrics(SM_CXICON / SM_CYICON); 0 when unknown.
int icon_size_metric(bool height);

// LoadImageW of an icon resource of the program's own module at a size, read back through
// GetIconInfo and GetDIBits as 32-bit pixels in blue, green, red, alpha order. A monochrome icon
// has no colour image. None when the resource cannot be loaded.
struct ProgramIcon {
    int width = 0;
    int height = 0;
    std::optional<std::vector<uint8_t>> colour_bgra;
    std::vector<uint8_t> mask_bgra;
};
std::optional<ProgramIcon> load_program_icon(int resource_id, int width, int height);

}  // namespace win
