#pragma once
// The Windows Runtime as the shell's subsystems use it: the thread's apartment, the wait for an
// asynchronous operation, and handing a picture to the lock screen (the lock-screen module sets
// it, the change journal's undo puts the earlier one back).
#include <optional>
#include <string>

#include "base/result.h"
#include "win/lockscreen.h"

namespace shell::platform {

// Puts the calling thread in the multithreaded apartment; any number of calls, failures ignored.
void winrt_init();

// Waits on this thread, without a time limit, until the operation has finished; answers its
// result (S_OK or its failure).
int32_t wait_for(const win::AsyncOperation& operation);

// Gives the file to Windows as the lock-screen picture. The errors name the path, or carry the
// advice for a lock screen that shows Windows spotlight.
base::Status winrt_set_lockscreen_file(const std::string& path);

}  // namespace shell::platform
