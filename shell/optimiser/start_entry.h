#pragma once
// The shell's own entry under the per-user Run key, which has Windows start it at sign-in.
#include "base/result.h"

namespace shell::optimiser {

// On: backs the Run key up, writes "Vyreshell" as "\"<this executable>\" --autostart" and records
// one open "startwithwindows" entry (a second switch-on writes the value again but records
// nothing). Off: backs the key up, deletes the value and, once it is gone, marks every open
// "startwithwindows" entry undone; "could not remove the Run value" leaves them open. Blocks while
// reg.exe runs.
base::Status set_start_with_windows(bool enabled);

}  // namespace shell::optimiser
