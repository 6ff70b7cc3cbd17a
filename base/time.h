#pragma once
#include <cstdint>
#include <string>

namespace base {

// Milliseconds since 1970-01-01 UTC, from the system clock.
int64_t now_ms();
int64_t now_secs();

// "YYYY-MM-DD HH:MM:SSZ" for whole seconds since the epoch (negative counts as 0), proleptic
// Gregorian. Writes exactly 20 bytes into out; allocation-free so the crash path can use it.
void format_utc(int64_t secs, char out[20]);
std::string utc_text(int64_t secs);

}  // namespace base
