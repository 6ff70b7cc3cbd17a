// Window subclasses, kept per process as comctl32 keeps them: a chain of procedures per window,
// newest first, and the position in each chain of the messages being handled on this thread.
#include <map>
#include <mutex>
#include <vector>

#include "win/error.h"
#include "win/monitors.h"
#include "win/sim/state.h"
#include "win/sim/window_table.h"
#include "win/windows.h"

namespace win {
namespace {

using namespace sim::detail;

struct SubclassEntry {
    SubclassProc proc = nullptr;
    uintptr_t id = 0;
    uintptr_t ref_data = 0;
};

std::mutex g_subclass_lock;
std::map<Hwnd, std::vector<SubclassEntry>>& subclass_chains() {
    // Never freed: windows held by static objects are removed at exit, after any static here.
    static auto& all = *new std::map<Hwnd, std::vector<SubclassEntry>>;
    return all;
}

// A message on its way down a window's chain. The chain is the one the message started with, so
// a procedure that removes itself or another one does not pull the chain from under the walk.
struct SubclassFrame {
    Hwnd hwnd = 0;
    std::vector<SubclassEntry> chain;
    size_t next = 0;
};
thread_local std::vector<SubclassFrame> t_subclass_frames;

}  // namespace

namespace sim::detail {

void forget_subclasses(Hwnd hwnd) {
    std::lock_guard g(g_subclass_lock);
    subclass_chains().erase(hwnd);
}

}  // namespace sim::detail

bool set_window_subclass(Hwnd hwnd, SubclassProc proc, uintptr_t id, uintptr_t ref_data) {
    if (auto code = failure("SetWindowSubclass")) {
        set_last_error(*code);
        return false;
    }
    if (proc == nullptr || !own_control(hwnd)) {
        set_last_error(k_error_invalid_window_handle);
        return false;
    }
    std::lock_guard g(g_subclass_lock);
    auto& chain = subclass_chains()[hwnd];
    for (auto& s : chain) {
        if (s.proc == proc && s.id == id) {
            s.ref_data = ref_data;
            return true;
        }
    }
    chain.insert(chain.begin(), SubclassEntry{proc, id, ref_data});
    return true;
}

bool remove_window_subclass(Hwnd hwnd, SubclassProc proc, uintptr_t id) {
    std::lock_guard g(g_subclass_lock);
    auto it = subclass_chains().find(hwnd);
    if (it == subclass_chains().end()) {
        return false;
    }
    auto& chain = it->second;
    for (auto s = chain.begin(); s != chain.end(); ++s) {
        if (s->proc == proc && s->id == id) {
            chain.erase(s);
            if (chain.empty()) {
                subclass_chains().erase(it);
            }
            return true;
        }
    }
    return false;
}

int64_t def_subclass_proc(Hwnd hwnd, uint32_t message, uint64_t wparam, int64_t lparam) {
    for (size_t i = t_subclass_frames.size(); i-- > 0;) {
        if (t_subclass_frames[i].hwnd != hwnd) {
            continue;
        }
        // Indexed, not held by reference: a procedure may send further messages, which grows the
        // list of frames.
        if (t_subclass_frames[i].next >= t_subclass_frames[i].chain.size()) {
            return 0;
        }
        const SubclassEntry s = t_subclass_frames[i].chain[t_subclass_frames[i].next++];
        return s.proc(hwnd, message, wparam, lparam, s.id, s.ref_data);
    }
    // Outside a chain: the window's own procedure, which handles none of these messages.
    return 0;
}

int64_t send_message(Hwnd hwnd, uint32_t message, uint64_t wparam, int64_t lparam) {
    if (auto code = failure("SendMessageW")) {
        set_last_error(*code);
        return 0;
    }
    if (!is_window(hwnd)) {
        set_last_error(k_error_invalid_window_handle);
        return 0;
    }
    // Explorer's desktop folder view answers its own "Show desktop icons" command.
    if (message == 0x0111 && (wparam & 0xFFFF) == 0x7402 &&
        sim::detail::toggle_desktop_icons(hwnd)) {
        return 0;
    }
    SubclassFrame frame{hwnd, {}, 0};
    {
        std::lock_guard g(g_subclass_lock);
        if (auto it = subclass_chains().find(hwnd); it != subclass_chains().end()) {
            frame.chain = it->second;
        }
    }
    if (frame.chain.empty()) {
        return 0;
    }
    t_subclass_frames.push_back(std::move(frame));
    struct Pop {
        ~Pop() { t_subclass_frames.pop_back(); }
    } pop;
    return def_subclass_proc(hwnd, message, wparam, lparam);
}

void screens_changed() {
    const auto width = static_cast<uint32_t>(get_system_metric(k_sm_cxscreen)) & 0xFFFF;
    const auto height = static_cast<uint32_t>(get_system_metric(k_sm_cyscreen)) & 0xFFFF;
    const auto size = static_cast<int64_t>(width | (height << 16));
    for (Hwnd hwnd : own_windows()) {
        if (get_parent(hwnd) == 0) {
            post_message(hwnd, k_wm_displaychange, 32, size);
        }
    }
}

}  // namespace win
