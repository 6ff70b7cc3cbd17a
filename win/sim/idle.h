#pragma once
// Controls of the stand-in's tick count and last input.
#include <cstdint>
#include <optional>

namespace win::sim {

// Holds the tick count at this value (none: it follows the steady clock again).
void set_tick_count(std::optional<uint32_t> tick);
// The tick of the last input (until set: the tick at which this process first asked).
void set_last_input_tick(uint32_t tick);

}  // namespace win::sim
