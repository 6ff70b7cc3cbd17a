/*
 * Reads the system clock and writes epoch seconds as fixed-width UTC text. format_utc splits the
 * seconds into whole days and the rest of the day, has civil_from_days turn the days into a date,
 * and puts each digit straight into the caller's buffer. utc_text is the same text as a string.
 */
#include "base/time.h"

#include <chrono>

namespace base {
namespace {

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm).
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    // Counts from 1 March of year 0, so that a leap day is the last day of its counted year.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year before: day 0 gives mp 10, month 1 and year
    // 1969, raised here to 1970.
    y += (m <= 2);
}

void put2(char* p, unsigned v) {
    p[0] = static_cast<char>('0' + (v / 10) % 10);
    p[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t now_secs() { return now_ms() / 1000; }

void format_utc(int64_t secs, char out[20]) {
    if (secs < 0) {
        secs = 0;
    }
    int64_t days = secs / 86400;
    int64_t rem = secs % 86400;
    int64_t y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    auto yy = static_cast<unsigned>(y % 10000);
    out[0] = static_cast<char>('0' + yy / 1000);
    out[1] = static_cast<char>('0' + (yy / 100) % 10);
    put2(out + 2, yy % 100);
    out[4] = '-';
    put2(out + 5, m);
    out[7] = '-';
    put2(out + 8, d);
    out[10] = ' ';
    put2(out + 11, static_cast<unsigned>(rem / 3600));
    out[13] = ':';
    put2(out + 14, static_cast<unsigned>((rem / 60) % 60));
    out[16] = ':';
    put2(out + 17, static_cast<unsigned>(rem % 60));
    out[19] = 'Z';
}

std::string utc_text(int64_t secs) {
    char buf[20];
    format_utc(secs, buf);
    // format_utc writes no ending zero, so the length is given.
    return std::string(buf, 20);
}

}  // namespace base
