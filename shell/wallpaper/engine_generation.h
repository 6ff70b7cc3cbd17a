#pragma once
// The one counter shared by every request that starts or stops a Wallpaper Engine wallpaper. A
// delayed stop carries the value its own request produced and gives up as soon as the counter
// has moved on, so a later open or stop always wins over an earlier follow-up.
#include <atomic>
#include <cstdint>

namespace shell::wallpaper {

inline std::atomic<uint64_t> close_generation{0};

// Increments the counter and answers the new value, the generation of the caller's request.
inline uint64_t next_close_generation() {
    return close_generation.fetch_add(1, std::memory_order_acq_rel) + 1;
}

}  // namespace shell::wallpaper
