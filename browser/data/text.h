#pragma once
// Small text steps of the data services.
#include <string>
#include <string_view>
#include <vector>

namespace browser::data {

// Unicode white space at both ends removed (UTF-8 in and out).
std::string_view trim_unicode(std::string_view s);
// The pieces between runs of Unicode white space; no empty pieces.
std::vector<std::string> split_words(std::string_view s);

}  // namespace browser::data
