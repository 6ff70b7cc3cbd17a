#pragma once
// The day-and-night rules: clock texts, the clock reading, sunrise and sunset from a place's
// latitude and longitude, and which phase the settings want now. Pure functions, no clock read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/codec.h"
#include "shell/looks/neighbours.h"
#include "shell/settings/settings.h"

namespace shell::looks {

// "H:M" with one colon, each side an unsigned decimal (an optional "+", no sign, no blank), hours
// below 24 and minutes below 60: the minute of the day. "7:5" is 07:05; "07:00:00", "24:00", "7"
// and "" are not clock times.
std::optional<uint32_t> parse_clock_time(std::string_view text);
// The minutes folded into one day, as "HH:MM".
std::string format_clock_time(int64_t minutes);

// Day of the year of a date (month 0 counts as 1, above 12 as 12).
int day_of_year(int year, int month, int day_of_month);
// The local offset from the local and the UTC minute of the day, folded into -720 to 720.
int fold_local_offset(int local_minute, int utc_minute);
// The reading of one moment: the UTC date and minute, and the local minute of the same moment.
ClockReading clock_reading(int utc_year, int utc_month, int utc_day, int utc_minute,
                           int local_minute);

// Sunrise and sunset of a day, in UTC minutes of the day, or one of the all-day cases.
struct SunEvents {
    enum class Kind : uint8_t { Times, StaysUp, StaysDown };
    Kind kind = Kind::Times;
    uint32_t sunrise = 0;
    uint32_t sunset = 0;
    bool operator==(const SunEvents&) const = default;
};
SunEvents sun_events(int day_of_year, double latitude, double longitude);

enum class Phase : uint8_t { Day, Night };
std::string_view phase_word(Phase p);

// The phase the section wants at that reading; none when a fixed clock time does not parse. Sun
// mode needs a stored place; without one the fixed times decide.
std::optional<Phase> wanted_phase(const settings::AutoLook& a, const ClockReading& now);

// What the settings page shows of the sun at the stored place.
struct SunTimes {
    std::string place;
    std::string sunrise;
    std::string sunset;
    std::string note;
    bool operator==(const SunTimes&) const = default;
};
const base::codec::Table& codec_table(const SunTimes*);
std::string sun_times_json(const SunTimes& t);

inline constexpr std::string_view k_sun_stays_up_note =
    "The sun doesn't set there today, so the day look stays on.";
inline constexpr std::string_view k_sun_stays_down_note =
    "The sun doesn't rise there today, so the night look stays on.";

// None when no place is stored; `sun` and `enabled` are not looked at.
std::optional<SunTimes> sun_times(const settings::AutoLook& a, const ClockReading& now);

}  // namespace shell::looks
