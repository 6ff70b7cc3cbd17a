#pragma once
// The automatic day and night look: one switching step, the thread that runs it every minute,
// the marker of the last switch, and looking up the user's city for the sun times.
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>

#include "base/result.h"
#include "shell/looks/daynight.h"
#include "shell/looks/neighbours.h"

namespace shell::looks {

// state\autolook.txt: "day:<id>" or "night:<id>" after the last successful switch.
std::filesystem::path autolook_state_path();
// Deletes the marker (and its copy in memory); a failure is ignored.
void clear_autolook_state();

// The clock reading of now from Windows' UTC and local time.
base::Result<ClockReading> system_clock_now();

// One switching step: applies the day or night look when the wanted phase and look differ from
// the last switch's. Silent but for the log; steps never overlap.
void auto_look_tick(const Neighbours& n);

// The thread's body: 20 s after start, then a step every 60 s after the previous one ended, on
// the timer service's clock. Runs until stop is requested (the shell never asks).
void auto_look_loop(const Neighbours& n, std::stop_token stop);

// The sun times of the stored place, or none when no place is stored.
std::optional<SunTimes> auto_look_sun(const Neighbours& n);

// Looks the city up with the geocoding service, stores it as the sun mode's place, switches to
// its phase's look at once and answers its sun times.
base::Result<SunTimes> auto_look_city(const Neighbours& n, std::string_view city);

}  // namespace shell::looks
