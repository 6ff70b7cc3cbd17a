/*
 * Supplies the tick count and the tick of the last input, from which idle time is worked out. Both
 * come from one lock-guarded pair of optional values, so a test can freeze the clock and place the
 * last input exactly.
 */
#include "win/idle.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "win/sim/idle.h"
#include "win/sim/state.h"

namespace win {
namespace {

std::mutex g_lock;
std::optional<uint32_t> g_tick;
std::optional<uint32_t> g_last_input;

uint32_t steady_tick() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Cut to 32 bits, the count wraps to 0 after about 49.7 days, as on Windows; unsigned
    // subtraction still gives the right distance across the wrap.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

uint32_t tick_locked() {
    return g_tick ? *g_tick : steady_tick();
}

}  // namespace

uint32_t get_tick_count() {
    std::lock_guard g(g_lock);
    return tick_locked();
}

std::optional<uint32_t> get_last_input_tick() {
    if (auto code = sim::detail::take_failure("GetLastInputInfo")) {
        sim::detail::set_last_error(static_cast<uint32_t>(*code));
        return std::nullopt;
    }
    std::lock_guard g(g_lock);
    if (!g_last_input) {
        g_last_input = tick_locked();
    }
    return g_last_input;
}

namespace sim {

void set_tick_count(std::optional<uint32_t> tick) {
    std::lock_guard g(g_lock);
    g_tick = tick;
}

void set_last_input_tick(uint32_t tick) {
    std::lock_guard g(g_lock);
    g_last_input = tick;
}

}  // namespace sim
}  // namespace win
