#pragma once
// The system clock as Windows gives it: the date and time of one moment in UTC and in the local
// time zone (GetSystemTime and GetLocalTime read together).
#include <cstdint>

namespace win {

struct CalendarTime {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to 31
    int hour = 0;
    int minute = 0;
    bool operator==(const CalendarTime&) const = default;
};

struct SystemTimes {
    CalendarTime utc;
    CalendarTime local;
};

SystemTimes get_system_times();

}  // namespace win
