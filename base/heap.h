#pragma once
// The process's heap as the system sees it.

namespace base {

// Keeps what a burst of work freed from staying in the heap. By default the C library raises its
// threshold for serving a large block from the heap each time such a block is freed, and its
// threshold for trimming the heap's top with it, so one burst of large short-lived blocks (a
// desktop's start: decoded pictures, scanned lists, page answers) leaves tens of MiB dirty in the
// heap for the rest of a program that runs all day. Fixed thresholds hand a block of 2 MiB or
// more back to the system when it is freed and trim the heap's top once a MiB of it is free.
// It also holds the process to k_heap_arenas heaps (see below). Call it once, at the start of
// main, before any thread.
void fix_heap_thresholds();

// By default the C library gives a thread that finds the heaps busy a heap of its own, up to
// eight per processor, and never gives one back: a desktop whose pools, watchers and engine run
// some seventy threads ends up with sixty heaps, each keeping the pages its thread once touched
// and the holes its frees left. Two heaps serve them all; each thread still keeps its own cache
// of small blocks, so an idle desktop's threads rarely meet at a heap's lock.
inline constexpr int k_heap_arenas = 2;
// The same bound, as the C library reads it from the environment of a process it starts.
inline constexpr const char* k_heap_arenas_tunable = "glibc.malloc.arena_max=2";

}  // namespace base
