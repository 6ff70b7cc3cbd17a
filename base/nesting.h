#pragma once
// The nesting limit of every JSON text from outside, checked before the text is read.
#include <cstddef>
#include <string_view>

#include "base/result.h"

namespace base {

// The most levels of objects and arrays a text from outside may nest: the strict readers' limit
// (the record codec's reader and parse_json_strict at their defaults). Copying, writing and
// comparing a value recurse once per level, so a deeper one is refused where it enters, before
// anything holds it.
inline constexpr size_t k_max_nesting = 127;

// Whether the text nests no deeper than max_levels, found in one pass without parsing it
// (brackets inside strings do not count; malformed text is left to its reader). The refusal is the
// strict reader's: "recursion limit exceeded at line L column C", at the first bracket too deep.
Status check_nesting(std::string_view text, size_t max_levels = k_max_nesting);

}  // namespace base
