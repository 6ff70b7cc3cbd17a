#pragma once
// Unicode white space at both ends of a UTF-8 text, as the look names and city names are trimmed.
#include <string_view>

namespace shell::looks {

std::string_view trim_white_space(std::string_view text);

}  // namespace shell::looks
