#pragma once
#include <string>
#include <string_view>

namespace base {

// Lossy conversions: invalid sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view s);
std::string utf16_to_utf8(std::u16string_view s);
// Full Unicode lower-casing (locale independent), of UTF-8 text.
std::string to_lower(std::string_view utf8);
// Number of Unicode scalar values in valid UTF-8 (invalid bytes count one each).
size_t utf8_length(std::string_view s);
// The first n scalar values of s.
std::string utf8_prefix(std::string_view s, size_t n);
bool is_valid_utf8(std::string_view s);

}  // namespace base
