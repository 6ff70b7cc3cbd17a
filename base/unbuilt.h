#pragma once
// The one answer of a neighbour that is not built yet, so every unbuilt path is found by
// searching for this name.
#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

inline Err not_available_yet(std::string_view what) {
    std::string text(what);
    text += " is not available yet.";
    return Err{std::move(text)};
}

}  // namespace base
