#pragma once
// Inside the stand-in: every thread's queue, where its posted messages, its timers and the calls
// of the hooks it installed run, and the count the hooks' handles come from.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "win/hooks.h"

namespace win::sim::detail {

// Gives the calling thread its queue, as a thread that installs a hook or a timer gets one.
void make_thread_queue();
// Queues fn for that thread, to run when it next reads its messages; false when it has none.
bool post_call(uint32_t thread, std::function<void()> fn);
// The time messages and hook events carry, in milliseconds.
uint32_t clock_time();
// A new hook handle; window-event and keyboard hooks draw from one count.
HookHandle next_hook_handle();
// Takes the hook with that handle out of a list of hooks; false when the list holds none.
template <class Hook>
bool erase_hook(std::vector<Hook>& hooks, HookHandle id) {
    auto it = std::find_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.id == id; });
    if (it == hooks.end()) {
        return false;
    }
    hooks.erase(it);
    return true;
}

}  // namespace win::sim::detail
