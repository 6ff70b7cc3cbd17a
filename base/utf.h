#pragma once
#include <string>
#include <string_view>

namespace base {

// The text without ASCII white space (blank, tab, line feed, vertical tab, form feed, carriage
// return) at either end.
std::string_view trim_ascii_space(std::string_view text);

// Lossy conversions: invalid sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view s);
std::string utf16_to_utf8(std::u16string_view s);
// The scalar values of UTF-8 text, invalid sequences as U+FFFD.
std::u32string utf8_to_utf32(std::string_view s);
// Full Unicode lower-casing (locale independent), of UTF-8 text.
std::string to_lower(std::string_view utf8);
// Number of Unicode scalar values in valid UTF-8 (invalid bytes count one each).
size_t utf8_length(std::string_view s);
// The first n scalar values of s.
std::string utf8_prefix(std::string_view s, size_t n);
bool is_valid_utf8(std::string_view s);
// WTF-8: UTF-8 that also holds a lone UTF-16 surrogate, as its own three-byte form, so that any
// UTF-16 text (Windows allows lone surrogates in names and registry strings) converts both ways
// without loss. Other invalid bytes become U+FFFD. A lone surrogate converted with utf16_to_utf8
// becomes U+FFFD, one per unit, as Windows' own conversion does.
std::u16string wtf8_to_utf16(std::string_view s);
std::string utf16_to_wtf8(std::u16string_view s);

}  // namespace base
