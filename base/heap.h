#pragma once
// The process's heap as the system sees it.

namespace base {

// Keeps what a burst of work freed from staying in the heap. By default the C library raises its
// threshold for serving a large block from the heap each time such a block is freed, and its
// threshold for trimming the heap's top with it, so one burst of large short-lived blocks (a
// desktop's start: decoded pictures, scanned lists, page answers) leaves tens of MiB dirty in the
// heap for the rest of a program that runs all day. Fixed thresholds hand a block of 2 MiB or
// more back to the system when it is freed and trim the heap's top once a MiB of it is free. Call
// it once, at the start of main, before any thread.
void fix_heap_thresholds();

}  // namespace base
