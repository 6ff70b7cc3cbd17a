/*
 * Checks how the program decides between day and night. Clock texts are parsed to minutes of the
 * day, and a ClockReading holds the day of the year, the UTC minute and the local offset. From
 * these wanted_phase picks a phase, comparing local minutes with fixed times, or UTC minutes with
 * the sunrise and sunset from sun_events. sun_times turns the same events into local texts for
 * display.
 */
#include <gtest/gtest.h>

#include "shell/looks/daynight.h"

using shell::looks::ClockReading;
using shell::looks::Phase;
using shell::looks::SunEvents;
using shell::settings::AutoLook;

namespace {

// Builds a reading from a local time by taking the offset away and folding the result into one
// day. C++ keeps the sign in %, hence the added 1440: local 07:30 with offset 600 gives 450 - 600
// = -150, which folds to 1290, or 21:30 UTC.
ClockReading local_at(int local_minute, int offset = 0) {
    ClockReading r;
    r.day_of_year = 100;
    r.local_offset = offset;
    r.utc_minute = ((local_minute - offset) % 1440 + 1440) % 1440;
    return r;
}

AutoLook fixed(const char* day_at, const char* night_at) {
    AutoLook a;
    a.enabled = true;
    a.dayAt = day_at;
    a.nightAt = night_at;
    return a;
}

}  // namespace

TEST(ClockTime, ParsesOnlyHoursAndMinutesInRange) {
    struct Case {
        const char* text;
        std::optional<uint32_t> minute;
    };
    // Each half is an unsigned number that may have a plus sign and leading zeros, so "7:5" is 7 *
    // 60 + 5 = 425. Spaces, a minus sign and an empty half are refused. 4294967296 is two to the
    // 32nd power: it must be refused and not wrap round to hour 0.
    const Case cases[] = {
        {"07:00", 420},
        {"7:5", 425},
        {"+7:+05", 425},
        {"00:00", 0},
        {"23:59", 1439},
        {"24:00", {}},
        {"07:60", {}},
        {"25:00", {}},
        {"07:00:00", {}},
        {"7", {}},
        {"", {}},
        {":", {}},
        {"7:", {}},
        {":30", {}},
        {"-1:00", {}},
        {" 7:00", {}},
        {"7 :00", {}},
        {"+:00", {}},
        {"0x7:00", {}},
        {"07:0a", {}},
        {"4294967296:00", {}},
        {"00000000000000000007:00", 420},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell::looks::parse_clock_time(c.text), c.minute) << '"' << c.text << '"';
    }
}

TEST(ClockTime, FormatsFoldedIntoOneDay) {
    // Negative minutes count back from midnight: -1441 plus two days of 1440 is 1439, or 23:59. In
    // the other direction, 2885 less two days is 5.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "00:00"},  {425, "07:05"},   {1439, "23:59"}, {1440, "00:00"},
        {-1, "23:59"}, {-1441, "23:59"}, {2885, "00:05"},
    };
    for (const auto& [minutes, text] : cases) {
        EXPECT_EQ(shell::looks::format_clock_time(minutes), text) << minutes;
    }
}

TEST(ClockReading, CountsDaysAndFoldsTheOffset) {
    struct Case {
        int year, month, day;
        int doy;
    };
    // The years cover the leap rule: 2024 and 2000 have a 29 February, 1900 does not. A month
    // outside 1 to 12 still gives a number: month 0 adds no days before the given one, and month
    // 13 counts like December, 334 + 1 = 335.
    const Case days[] = {
        {2026, 1, 1, 1},     {2026, 3, 1, 60},    {2024, 3, 1, 61}, {2024, 2, 29, 60},
        {2000, 12, 31, 366}, {1900, 12, 31, 365}, {2026, 0, 5, 5},  {2026, 13, 1, 335},
    };
    for (const auto& c : days) {
        EXPECT_EQ(shell::looks::day_of_year(c.year, c.month, c.day), c.doy)
            << c.year << "-" << c.month << "-" << c.day;
    }
    // Local 00:30 while UTC is 23:30 the day before is one hour ahead, not 23 behind.
    const std::tuple<int, int, int> offsets[] = {
        {30, 1410, 60}, {1410, 30, -60},         {600, 0, 600}, {0, 720, -720},
        {720, 0, 720},  {1439, 718, 721 - 1440}, {5, 5, 0},
    };
    for (const auto& [local, utc, offset] : offsets) {
        EXPECT_EQ(shell::looks::fold_local_offset(local, utc), offset) << local << " " << utc;
    }
    // The date is 334 + 16 = day 350. The UTC minute is 1410 and the local one 30; the raw
    // difference of -1380 folds to 60.
    const ClockReading r = shell::looks::clock_reading(2026, 12, 16, 23 * 60 + 30, 30);
    EXPECT_EQ(r, (ClockReading{350, 1410, 60}));
}

TEST(WantedPhase, FixedTimesDecideByTheLocalMinute) {
    struct Case {
        const char* day_at;
        const char* night_at;
        int local;
        int offset;
        std::optional<Phase> phase;
    };
    // Day starts on the minute of day_at and ends just before night_at. In the case with offset
    // 600 the UTC time is 21:30, which would give night if it were the one compared. A time that
    // doesn't parse gives no phase at all, even when the other one is good.
    const Case cases[] = {
        {"07:00", "19:00", 6 * 60 + 59, 0, Phase::Night},
        {"07:00", "19:00", 7 * 60, 0, Phase::Day},
        {"07:00", "19:00", 18 * 60 + 59, 0, Phase::Day},
        {"07:00", "19:00", 19 * 60, 0, Phase::Night},
        // The local minute, not the UTC one, is compared: 07:30 local at UTC-8.
        {"07:00", "19:00", 7 * 60 + 30, -480, Phase::Day},
        {"07:00", "19:00", 7 * 60 + 30, 600, Phase::Day},
        // A day that runs over midnight.
        {"22:00", "06:00", 23 * 60, 0, Phase::Day},
        {"22:00", "06:00", 5 * 60 + 59, 0, Phase::Day},
        {"22:00", "06:00", 12 * 60, 0, Phase::Night},
        {"22:00", "06:00", 6 * 60, 0, Phase::Night},
        // Equal times are always night.
        {"08:00", "08:00", 8 * 60, 0, Phase::Night},
        {"08:00", "08:00", 20 * 60, 0, Phase::Night},
        {"7:5", "19:00", 7 * 60 + 5, 0, Phase::Day},
        {"7:5", "19:00", 7 * 60 + 4, 0, Phase::Night},
        {"25:00", "19:00", 12 * 60, 0, std::nullopt},
        {"07:00", "07:60", 12 * 60, 0, std::nullopt},
        {"", "19:00", 12 * 60, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            shell::looks::wanted_phase(fixed(c.day_at, c.night_at), local_at(c.local, c.offset)),
            c.phase)
            << c.day_at << "-" << c.night_at << " at " << c.local << " offset " << c.offset;
    }
}

// Coordinates alone don't switch to the sun. At 03:00 the fixed times say night; once a place is
// named, the same reading falls under the midnight sun and gives day.
TEST(WantedPhase, SunModeWithoutAPlaceUsesTheFixedTimes) {
    AutoLook a = fixed("07:00", "19:00");
    a.sun = true;
    a.lat = 69.65;  // in its summer the sun stays up all day here
    a.lon = 18.96;
    ClockReading summer = local_at(3 * 60);
    summer.day_of_year = 172;
    EXPECT_EQ(shell::looks::wanted_phase(a, summer), Phase::Night);
    a.place = "Tromsø, Norway";
    EXPECT_EQ(shell::looks::wanted_phase(a, summer), Phase::Day);
}

TEST(SunEvents, GivesTheAlmanacsMinutesAndTheAllDayCases) {
    struct Case {
        const char* where;
        int doy;
        double lat, lon;
        SunEvents::Kind kind;
        int sunrise, sunset;  // UTC minutes, checked to within two minutes
    };
    const Case cases[] = {
        // London at the summer solstice: 03:43 and 20:21 UTC.
        {"London", 172, 51.5074, -0.1278, SunEvents::Kind::Times, 3 * 60 + 43, 20 * 60 + 21},
        // London at the winter solstice: 08:04 and 15:54 UTC.
        {"London", 355, 51.5074, -0.1278, SunEvents::Kind::Times, 8 * 60 + 4, 15 * 60 + 54},
        // East of Greenwich the UTC sunset comes before the UTC sunrise: Sydney in January,
        // 18:59 and 09:10 UTC (05:59 and 20:10 summer time).
        {"Sydney", 15, -33.8688, 151.2093, SunEvents::Kind::Times, 18 * 60 + 59, 9 * 60 + 10},
        {"Tromsø summer", 172, 69.6492, 18.9553, SunEvents::Kind::StaysUp, 0, 0},
        {"Tromsø winter", 355, 69.6492, 18.9553, SunEvents::Kind::StaysDown, 0, 0},
        {"South Pole in December", 355, -89.9, 0.0, SunEvents::Kind::StaysUp, 0, 0},
    };
    for (const auto& c : cases) {
        const SunEvents e = shell::looks::sun_events(c.doy, c.lat, c.lon);
        ASSERT_EQ(e.kind, c.kind) << c.where;
        // Without a sunrise and sunset there are no minutes to compare; the zeros in those rows
        // are not checked.
        if (c.kind != SunEvents::Kind::Times) {
            continue;
        }
        EXPECT_NEAR(static_cast<int>(e.sunrise), c.sunrise, 2) << c.where;
        EXPECT_NEAR(static_cast<int>(e.sunset), c.sunset, 2) << c.where;
        // The tolerance above would let a minute of 1440 or more through near midnight, so the
        // fold into one day is checked separately.
        EXPECT_LT(e.sunrise, 1440u);
        EXPECT_LT(e.sunset, 1440u);
    }
}

TEST(WantedPhase, SunModeComparesUtcMinutesAcrossUtcMidnight) {
    AutoLook a;
    a.enabled = true;
    a.sun = true;
    a.place = "Sydney, Australia";
    a.lat = -33.8688;
    a.lon = 151.2093;
    const SunEvents e = shell::looks::sun_events(15, a.lat, a.lon);
    // The cases below rest on this order. Day runs from sunrise at about 1139 through UTC midnight
    // to sunset at about 550, so both 1439 and 0 are day, and night is the stretch between sunset
    // and sunrise.
    ASSERT_GT(e.sunrise, e.sunset);
    const std::pair<uint32_t, Phase> cases[] = {
        {e.sunrise, Phase::Day},    {e.sunrise - 1, Phase::Night}, {0, Phase::Day},
        {e.sunset - 1, Phase::Day}, {e.sunset, Phase::Night},      {1439, Phase::Day},
    };
    for (const auto& [utc, phase] : cases) {
        // The offset of 600 makes local minutes differ from UTC ones, so comparing the local
        // minute would fail here.
        ClockReading r{15, static_cast<int>(utc), 600};
        EXPECT_EQ(shell::looks::wanted_phase(a, r), phase) << utc;
    }
}

TEST(SunTimes, ShowsLocalTimesOrTheAllDayNote) {
    AutoLook a;
    // With no place set there is nothing to show, whatever the coordinates hold.
    EXPECT_EQ(shell::looks::sun_times(a, local_at(0)), std::nullopt);

    a.place = "London, United Kingdom";
    a.lat = 51.5074;
    a.lon = -0.1278;
    // British summer time: one hour ahead of UTC; `sun` off does not matter.
    ClockReading r{172, 12 * 60, 60};
    const SunEvents e = shell::looks::sun_events(172, a.lat, a.lon);
    auto t = shell::looks::sun_times(a, r);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->place, "London, United Kingdom");
    // Expected texts come from the same events moved by the reading's offset of 60 minutes, so
    // this checks the conversion and the format; the minutes themselves are checked in the
    // SunEvents test.
    EXPECT_EQ(t->sunrise, shell::looks::format_clock_time(e.sunrise + 60));
    EXPECT_EQ(t->sunset, shell::looks::format_clock_time(e.sunset + 60));
    EXPECT_EQ(t->note, "");

    a.place = "Tromsø";
    a.lat = 69.6492;
    a.lon = 18.9553;
    const std::pair<int, std::string_view> all_day[] = {
        {172, shell::looks::k_sun_stays_up_note},
        {355, shell::looks::k_sun_stays_down_note},
    };
    // When the sun doesn't cross the horizon both times are empty and the note takes their place.
    // The exact JSON is compared, which also fixes the order of the keys and leaves the ø
    // unescaped.
    for (const auto& [doy, note] : all_day) {
        auto s = shell::looks::sun_times(a, ClockReading{doy, 600, 60});
        ASSERT_TRUE(s);
        EXPECT_EQ(
            shell::looks::sun_times_json(*s),
            R"({"place":"Tromsø","sunrise":"","sunset":"","note":")" + std::string(note) + R"("})");
    }
}
