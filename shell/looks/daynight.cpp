/*
 * Works out whether the day or the night look applies at a given moment, from the sun at a place
 * or from two fixed clock times. A ClockReading carries the UTC minute and the local offset: the
 * sun is computed and compared in UTC, while fixed times are compared in local minutes. Both
 * comparisons end in the same half-open interval test, which may cross midnight. Nothing is kept
 * between calls except the codec table, so results depend only on the arguments.
 */
#include "shell/looks/daynight.h"

#include <cmath>
#include <limits>

namespace shell::looks {
namespace {

constexpr double k_deg = 0.017453292519943295;  // pi / 180
constexpr int k_day_minutes = 1440;

// The limit is tested after each digit, so v is at most 4294967295 before the next multiplication
// and the 64-bit sum cannot overflow, however long the text is.
std::optional<uint32_t> parse_unsigned(std::string_view s) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    if (s.empty()) {
        return std::nullopt;
    }
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        v = v * 10 + static_cast<uint64_t>(c - '0');
        if (v > std::numeric_limits<uint32_t>::max()) {
            return std::nullopt;
        }
    }
    return static_cast<uint32_t>(v);
}

// Century years count only when divisible by 400: 2000 is a leap year, 1900 is not.
bool leap_year(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// std::fmod keeps the sign of v, so a negative remainder is lifted by m: -30 with 360 gives 330.
double positive_fmod(double v, double m) {
    double r = std::fmod(v, m);
    return r < 0 ? r + m : r;
}

// One sunrise or sunset of the almanac's method with the official zenith (90° 50'); none when
// the sun does not cross the horizon that day, with never_rises telling which way it fails.
std::optional<uint32_t> sun_event_minute(int n, double latitude, double longitude, bool rising,
                                         bool& never_rises) {
    const double lng_hour = longitude / 15.0;
    // The approximate moment of the event in days: 6:00 or 18:00 local solar time, moved to UTC by
    // the longitude at 15 degrees an hour. At longitude 0 on day 172 a sunrise starts from 172.25.
    const double t = n + ((rising ? 6.0 : 18.0) - lng_hour) / 24.0;
    const double m = 0.9856 * t - 3.289;
    double l = m + 1.916 * std::sin(m * k_deg) + 0.020 * std::sin(2 * m * k_deg) + 282.634;
    l = positive_fmod(l, 360.0);
    double ra = std::atan(0.91764 * std::tan(l * k_deg)) / k_deg;
    ra = positive_fmod(ra, 360.0);
    // atan loses the quadrant, so ra is moved into that of l before degrees become hours. With l =
    // 100, ra comes out near 280.9; adding 90 - 270 gives 100.9, or about 6.7 hours.
    ra = (ra + (std::floor(l / 90.0) * 90.0 - std::floor(ra / 90.0) * 90.0)) / 15.0;
    const double sin_dec = 0.39782 * std::sin(l * k_deg);
    const double cos_dec = std::cos(std::asin(sin_dec));
    const double cos_h = (std::cos(90.833 * k_deg) - sin_dec * std::sin(latitude * k_deg)) /
                         (cos_dec * std::cos(latitude * k_deg));
    // The cosine of the hour angle leaves -1 to 1 when the horizon is not crossed: above 1 the sun
    // stays below it all day, below -1 it stays above.
    if (cos_h > 1.0) {
        never_rises = true;
        return std::nullopt;
    }
    if (cos_h < -1.0) {
        never_rises = false;
        return std::nullopt;
    }
    double h = std::acos(cos_h) / k_deg;
    // acos gives the angle on the afternoon side; sunrise is its mirror image before noon.
    if (rising) {
        h = 360.0 - h;
    }
    h /= 15.0;
    double ut = h + ra - 0.06571 * t - 6.622 - lng_hour;
    ut = positive_fmod(ut, 24.0);
    double minutes = std::round(ut * 60.0);
    // Written as a negation so that NaN, which fails every comparison, also becomes 0 before the
    // conversion to an integer.
    if (!(minutes >= 0.0)) {
        minutes = 0.0;
    } else if (minutes > 4294967295.0) {
        minutes = 4294967295.0;
    }
    // Rounding can reach 1440, as 23.995 hours does, and the remainder turns that into minute 0.
    return static_cast<uint32_t>(static_cast<uint64_t>(minutes) % k_day_minutes);
}

int local_minute_of(const ClockReading& now) {
    // The sum can leave the day on either side: UTC minute 30 with offset -60 gives -30, which
    // becomes 1410.
    int v = (now.utc_minute + now.local_offset) % k_day_minutes;
    return v < 0 ? v + k_day_minutes : v;
}

// The start belongs to the interval and the end does not. When from is later than to the interval
// runs over midnight: from 1200 to 300, both 1300 and 100 are inside and 600 is not.
bool between(uint32_t now, uint32_t from, uint32_t to) {
    if (from <= to) {
        return from <= now && now < to;
    }
    return now >= from || now < to;
}

}  // namespace

std::optional<uint32_t> parse_clock_time(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    auto h = parse_unsigned(text.substr(0, colon));
    auto m = parse_unsigned(text.substr(colon + 1));
    if (!h || !m || *h >= 24 || *m >= 60) {
        return std::nullopt;
    }
    return *h * 60 + *m;
}

std::string format_clock_time(int64_t minutes) {
    // The remainder keeps the sign, so -30 needs a day added to become 1410, written "23:30".
    int64_t v = minutes % k_day_minutes;
    if (v < 0) {
        v += k_day_minutes;
    }
    const int h = static_cast<int>(v / 60);
    const int m = static_cast<int>(v % 60);
    std::string out(5, '0');
    out[0] = static_cast<char>('0' + h / 10);
    out[1] = static_cast<char>('0' + h % 10);
    out[2] = ':';
    out[3] = static_cast<char>('0' + m / 10);
    out[4] = static_cast<char>('0' + m % 10);
    return out;
}

int day_of_year(int year, int month, int day_of_month) {
    static constexpr int k_before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    if (month < 1) {
        month = 1;
    } else if (month > 12) {
        month = 12;
    }
    int n = day_of_month + k_before[month - 1];
    // The table holds the days before each month of a common year, so the leap day is added from
    // March on: 1 March 2024 is 1 + 59 + 1 = 61.
    if (leap_year(year) && month >= 3) {
        ++n;
    }
    return n;
}

// The two minutes may belong to different dates. Local 10 and UTC 1430 differ by -1420, which
// folds to 20; a difference of exactly 720 or -720 stays as it is.
int fold_local_offset(int local_minute, int utc_minute) {
    int d = local_minute - utc_minute;
    if (d >= 721) {
        d -= k_day_minutes;
    } else if (d < -720) {
        d += k_day_minutes;
    }
    return d;
}

ClockReading clock_reading(int utc_year, int utc_month, int utc_day, int utc_minute,
                           int local_minute) {
    ClockReading r;
    r.day_of_year = day_of_year(utc_year, utc_month, utc_day);
    r.utc_minute = utc_minute;
    r.local_offset = fold_local_offset(local_minute, utc_minute);
    return r;
}

// Both events are computed for the same day number and reduced to UTC minutes separately, so far
// from Greenwich the sunset can be the smaller number. never_rises is read only after an event
// came back empty, since it is not set otherwise.
SunEvents sun_events(int n, double latitude, double longitude) {
    SunEvents out;
    bool never_rises = false;
    auto rise = sun_event_minute(n, latitude, longitude, true, never_rises);
    if (!rise) {
        out.kind = never_rises ? SunEvents::Kind::StaysDown : SunEvents::Kind::StaysUp;
        return out;
    }
    auto set = sun_event_minute(n, latitude, longitude, false, never_rises);
    if (!set) {
        out.kind = never_rises ? SunEvents::Kind::StaysDown : SunEvents::Kind::StaysUp;
        return out;
    }
    out.sunrise = *rise;
    out.sunset = *set;
    return out;
}

std::string_view phase_word(Phase p) {
    return p == Phase::Day ? "day" : "night";
}

std::optional<Phase> wanted_phase(const settings::AutoLook& a, const ClockReading& now) {
    if (a.sun && !a.place.empty()) {
        const SunEvents sun = sun_events(now.day_of_year, a.lat, a.lon);
        switch (sun.kind) {
            case SunEvents::Kind::StaysUp:
                return Phase::Day;
            case SunEvents::Kind::StaysDown:
                return Phase::Night;
            case SunEvents::Kind::Times:
                break;
        }
        // Sunrise and sunset are UTC minutes, so the UTC minute is compared directly and the local
        // offset plays no part.
        const uint32_t utc = static_cast<uint32_t>(now.utc_minute);
        return between(utc, sun.sunrise, sun.sunset) ? Phase::Day : Phase::Night;
    }
    auto day_at = parse_clock_time(a.dayAt);
    auto night_at = parse_clock_time(a.nightAt);
    if (!day_at || !night_at) {
        return std::nullopt;
    }
    // Equal times make an empty day: always night.
    const uint32_t local = static_cast<uint32_t>(local_minute_of(now));
    return between(local, *day_at, *night_at) ? Phase::Day : Phase::Night;
}

// The pointer is unnamed and never read; its type alone selects this overload. The table is built
// on the first call and shared afterwards.
const base::codec::Table& codec_table(const SunTimes*) {
    using base::codec::field;
    static const base::codec::Table t =
        base::codec::table<SunTimes>("SunTimes", +[] { return SunTimes{}; },
                                     {
                                         field<&SunTimes::place>("place"),
                                         field<&SunTimes::sunrise>("sunrise"),
                                         field<&SunTimes::sunset>("sunset"),
                                         field<&SunTimes::note>("note"),
                                     });
    return t;
}

std::string sun_times_json(const SunTimes& t) {
    return base::codec::write_text(t, base::codec::Layout::Compact);
}

std::optional<SunTimes> sun_times(const settings::AutoLook& a, const ClockReading& now) {
    if (a.place.empty()) {
        return std::nullopt;
    }
    SunTimes out;
    out.place = a.place;
    const SunEvents sun = sun_events(now.day_of_year, a.lat, a.lon);
    switch (sun.kind) {
        case SunEvents::Kind::StaysUp:
            out.note = std::string(k_sun_stays_up_note);
            break;
        case SunEvents::Kind::StaysDown:
            out.note = std::string(k_sun_stays_down_note);
            break;
        case SunEvents::Kind::Times:
            // The sum is made in 64 signed bits, because an unsigned one would wrap below zero.
            // Sunrise 60 with offset -120 gives -60, shown as "23:00".
            out.sunrise = format_clock_time(int64_t{sun.sunrise} + now.local_offset);
            out.sunset = format_clock_time(int64_t{sun.sunset} + now.local_offset);
            break;
    }
    return out;
}

}  // namespace shell::looks
