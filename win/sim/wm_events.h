#pragma once
// Inside the stand-in: the window calls raise the events that window-event hooks hear.
#include <cstdint>

#include "win/types.h"

namespace win::sim::detail {

// Forgets the keys held, the keys seen and the Start menu (a fresh machine's).
void reset_input();

// Hands the event to every hook that asks for it, in this process and, through the journal, in
// the others; never call it while a state file is locked.
void notify_window_event(uint32_t event, Hwnd hwnd, int32_t id_object = 0, int32_t id_child = 0);

}  // namespace win::sim::detail
