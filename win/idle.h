#pragma once
// The system's tick count and the time of the user's last input, in its milliseconds.
#include <cstdint>
#include <optional>

namespace win {

// GetTickCount: milliseconds since the system started, wrapping at 2^32.
uint32_t get_tick_count();
// GetLastInputInfo: the tick count of the last keyboard or pointer input; none when the call
// fails (last_error says why).
std::optional<uint32_t> get_last_input_tick();

}  // namespace win
