#pragma once
// Inside the stand-in: the real pointer and keys of the X display it runs on. They are read only
// when VYRE_REAL_INPUT=1 says that no test drives the stand-in; tests feed both by hand.
#include <cstdint>
#include <functional>
#include <optional>

#include "win/input.h"

namespace win::sim::detail {

// A key of the keyboard as Windows names it: its virtual-key code, and whether it is one of the
// extended keys (the arrows, the block above them, the right-hand modifiers, the Windows keys).
struct VirtualKey {
    uint32_t vk = 0;
    bool extended = false;
};
// The key an X key symbol stands for; none for symbols Windows has no key of its own for.
std::optional<VirtualKey> virtual_key_of(uint32_t keysym);

// True when the switch is on and a display is there to read.
bool real_input_on();
// Where the real pointer is; none when it cannot be read.
std::optional<Point> real_pointer();
// Starts, once per process, the thread that hands every real key press and release to on_key,
// and every mouse button to on_button, as they happen on the display.
void watch_real_input(std::function<void(const VirtualKey& key, bool down)> on_key,
                      std::function<void(uint32_t vk, bool down)> on_button);

}  // namespace win::sim::detail
