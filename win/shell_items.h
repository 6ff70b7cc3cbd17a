#pragma once
// Shell items by parsing name ("shell:AppsFolder\<app id>", a file's path): their image
// factory's bitmaps and the link properties of shortcut items.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win {

inline constexpr uint32_t k_siigbf_biggersizeok = 0x1;
inline constexpr uint32_t k_siigbf_icononly = 0x4;

// A bitmap as GetObjectW and GetDIBits read it back: its own size (which may be 0 × 0), and
// top-down 32-bit pixels in blue, green, red, alpha order with the colour premultiplied by alpha.
struct ItemBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
};

// SHCreateItemFromParsingName for IShellItemImageFactory, then GetImage of size × size with the
// flags; none when the item cannot be made or gives no image.
std::optional<ItemBitmap> shell_item_image(const std::string& parsing_name, int size,
                                           uint32_t flags);

// The link properties (IShellItem2) of a shortcut item: its target's path and its arguments;
// none when the item cannot be made or is no link.
struct ItemLink {
    std::string target;
    std::string arguments;
};
std::optional<ItemLink> shell_item_link(const std::string& parsing_name);

}  // namespace win
