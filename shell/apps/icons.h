#pragma once
// Icons of apps and files as PNG data addresses, cached in cache\icons.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::apps {

// The cache file name of a key: SipHash-1-3 (zero key) of the key's bytes and one 0xFF byte, as
// 16 lower-case hexadecimal digits, then ".png".
std::string icon_cache_file_name(std::string_view key);

// Straight RGBA from premultiplied BGRA.
std::vector<uint8_t> unpremultiply_bgra(const std::vector<uint8_t>& bgra);

// The shell's picture of the item, as PNG bytes; nothing when it has none.
std::optional<std::string> shell_icon_png(const std::string& parsing_name, int size);

// The data address of the icon, from the cache or the shell; nothing on any failure and for a size
// outside 1 to 1024.
std::optional<std::string> app_icon(std::string_view app_id, int size);
std::optional<std::string> exe_icon(std::string_view path, int size);

}  // namespace shell::apps
