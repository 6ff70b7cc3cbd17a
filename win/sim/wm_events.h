#pragma once
// Inside the stand-in: the window calls raise the events that window-event hooks hear.
#include <cstdint>

#include "win/types.h"

namespace win::sim::detail {

// Hands the event to every hook of this process that asks for it; never call it while a state
// file is locked.
// Forgets the keys held, the keys seen and the Start menu (a fresh machine's).
void reset_input();

void notify_window_event(uint32_t event, Hwnd hwnd, int32_t id_object = 0, int32_t id_child = 0);

}  // namespace win::sim::detail
