#pragma once
// PNG encoding of 8-bit RGBA pixels.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace base {

// rgba holds width * height * 4 bytes, row by row from the top. Nothing for a size of 0 or a
// buffer of the wrong length.
std::optional<std::string> encode_png_rgba(int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace base
