#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace base {

std::string base64_encode(std::string_view bytes);
// Standard alphabet with padding; nullopt on any other character or a bad length.
std::optional<std::string> base64_decode(std::string_view text);
// Raw 32-byte digest.
std::string sha256(std::string_view bytes);
std::string hex_lower(std::string_view bytes);
// The value of one hexadecimal digit, either case; -1 for any other character.
int hex_digit(char c);

}  // namespace base
