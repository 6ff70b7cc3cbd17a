#pragma once
// The pointer, touch input and keyboard layouts.
#include <cstdint>
#include <optional>
#include <string>

namespace win {

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Point&) const = default;
};

// GetCursorPos in screen coordinates; none when the call fails (last_error says why).
std::optional<Point> get_cursor_pos();
// Where the display layer sees the pointer while it reports its moves (the framework's move and
// size loop): Windows follows the pointer itself; the stand-in learns of it here, so that
// GetCursorPos answers where the pointer really is.
void pointer_moved_to(const Point& position);

// A keyboard layout handle (HKL): its low 16 bits are the language identifier.
using Hkl = uint64_t;

// GetKeyboardLayout of a thread (0: the calling thread); 0 when the thread is unknown or the
// call fails.
Hkl get_keyboard_layout(uint32_t thread_id);
// LCIDToLocaleName with flags 0: the name ("en-US"; empty for the invariant locale); none when
// the identifier names no locale or the call fails (last_error says why).
std::optional<std::string> lcid_to_locale_name(uint32_t lcid);

}  // namespace win
