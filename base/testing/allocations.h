#pragma once

// Counts every allocation of the program it is linked into: allocations.cpp replaces the global
// operator new, so link it only into a test or benchmark program of its own.

#include <cstddef>

namespace base::testing {

// How many times operator new has run in this program so far.
size_t allocations();

}  // namespace base::testing
