#pragma once
// The one answer of every neighbour that is not built yet, so each such path is found by one grep.
#include <string_view>

#include "base/result.h"

namespace shell::settings {

// "<what> is not available yet."
base::Err not_available_yet(std::string_view what);

}  // namespace shell::settings
