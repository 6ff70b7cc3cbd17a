/*
 * Turns the system clock into UTC and local calendar fields down to the minute, taking both from a
 * single reading so that they differ by the offset alone.
 */
#include "win/clock.h"

#include <chrono>

#include "win/sim/sim.h"

namespace win {
namespace {

CalendarTime calendar_of(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    // floor rounds towards the past, so an instant before 1970 still gets its own day and a
    // non-negative minute count.
    const auto days = floor<std::chrono::days>(t);
    const year_month_day ymd{days};
    const auto in_day = duration_cast<minutes>(t - days).count();
    CalendarTime c;
    c.year = static_cast<int>(ymd.year());
    c.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    c.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    // A count of 125 gives 02:05.
    c.hour = static_cast<int>(in_day / 60);
    c.minute = static_cast<int>(in_day % 60);
    return c;
}

}  // namespace

// The stand-in's local time is UTC moved by the machine's offset, which tests set.
SystemTimes get_system_times() {
    const auto now = std::chrono::system_clock::now();
    SystemTimes t;
    t.utc = calendar_of(now);
    t.local = calendar_of(now + std::chrono::minutes(sim::local_time_offset()));
    return t;
}

}  // namespace win
