#include "base/heap.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace base {

void fix_heap_thresholds() {
#if defined(__GLIBC__)
    // Setting either one switches the library's own adjustment of both off. A block of 2 MiB or
    // more is mapped on its own: a frame of a bar or a popup (up to a 4K screen's bar, 1 MiB)
    // is copied in a new block for every frame of an animation, and a mapping of its own each
    // time costs a page fault for every page of it, every frame.
    ::mallopt(M_MMAP_THRESHOLD, 2 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    ::mallopt(M_ARENA_MAX, k_heap_arenas);
#endif
}

}  // namespace base
