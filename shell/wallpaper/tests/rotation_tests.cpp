/*
 * Checks which favourite the rotation shows and when. Two tests call Rotation::poll with invented
 * times and settings, so they need neither a clock nor a thread. The last one runs the real loop
 * in a thread on a manual clock and looks at the picture the simulated desktop ends up with.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/threads.h"
#include "shell/settings/store.h"
#include "shell/wallpaper/rotation.h"
#include "win/sim/sim.h"
#include "win/wallpaper.h"

namespace fs = std::filesystem;
using shell::wallpaper::k_rotation_poll_ms;
using shell::wallpaper::Rotation;

namespace {

class RotationOrder : public ::testing::Test {
  protected:
    // The files are really written, because a favourite without its file is passed over.
    shell::settings::WallpaperSettings favourites(const std::vector<std::string>& names,
                                                  uint32_t minutes) {
        shell::settings::WallpaperSettings w;
        w.rotate = true;
        w.rotateMinutes = minutes;
        for (const auto& n : names) {
            const auto p = root_.path() / (n + ".jpg");
            std::ofstream(p) << n;
            shell::settings::Favourite f;
            f.id = n;
            f.path = p.string();
            w.favourites.push_back(f);
        }
        return w;
    }
    // Polls every 30 s from start; each entry is the file name set at that poll or "".
    std::vector<std::string> run(Rotation& r, int64_t& now, int polls,
                                 const shell::settings::WallpaperSettings& w) {
        // now belongs to the caller, so a second run continues on the same time line. Time moves
        // before the poll: the first one comes 30 s after the start.
        std::vector<std::string> out;
        for (int i = 0; i < polls; ++i) {
            now += k_rotation_poll_ms;
            auto p = r.poll(now, w);
            out.push_back(p ? fs::path(*p).stem().string() : "");
        }
        return out;
    }
    win::sim::TestRoot root_;
};

TEST_F(RotationOrder, CyclesFromTheSecondFavouriteOncePerPeriod) {
    struct Case {
        std::vector<std::string> names;
        uint32_t minutes;
        std::vector<std::string> expected;  // one per 30 s poll
    };
    // One minute is two polls of 30 s, so the first change falls on the second poll and goes to B,
    // not A. 0 minutes behaves like 1, a single favourite is set again each period, and 2 minutes
    // take four polls.
    const Case cases[] = {
        {{"A", "B", "C"}, 1, {"", "B", "", "C", "", "A", "", "B"}},
        {{"A", "B", "C"}, 0, {"", "B", "", "C", "", "A", "", "B"}},
        {{"A"}, 1, {"", "A", "", "A"}},
        {{"A", "B"}, 2, {"", "", "", "B", "", "", "", "A"}},
    };
    for (const auto& c : cases) {
        // Labels a row by number: three names at 1 minute show as 31.
        SCOPED_TRACE(c.names.size() * 10 + c.minutes);
        int64_t now = 5'000'000;
        Rotation r(now);
        const auto w = favourites(c.names, c.minutes);
        EXPECT_EQ(run(r, now, static_cast<int>(c.expected.size()), w), c.expected);
    }
}

TEST_F(RotationOrder, MissingFileSkipsATurnAndOffRestartsThePeriod) {
    int64_t now = 0;
    Rotation r(now);
    auto w = favourites({"A", "B", "C"}, 1);
    // B's turn at the second poll passes with nothing set, and C follows a full period later, at
    // the fourth.
    fs::remove(w.favourites[1].path);
    EXPECT_EQ(run(r, now, 4, w), (std::vector<std::string>{"", "", "", "C"}));

    // A poll that finds it off makes the next change a whole period after that poll.
    auto off = w;
    off.rotate = false;
    // This poll is at 150 s. The next two are at 180 s and 210 s, so A comes at the second, 60 s
    // after the poll that found it off.
    EXPECT_EQ(run(r, now, 1, off), (std::vector<std::string>{""}));
    EXPECT_EQ(run(r, now, 2, w), (std::vector<std::string>{"", "A"}));
    // No favourites counts as off; the position survives a shorter list.
    auto none = w;
    none.favourites.clear();
    EXPECT_EQ(run(r, now, 1, none), (std::vector<std::string>{""}));
    auto two = favourites({"D", "E"}, 1);
    // A was at index 0, so the next turn is index 1, which is E in the new list.
    EXPECT_EQ(run(r, now, 2, two), (std::vector<std::string>{"", "E"}));
}

// The thread itself: it sleeps 30 s at a time on the timer service's clock and reads the settings
// again at each poll.
TEST_F(RotationOrder, TheThreadPollsEveryThirtySecondsOnTheClock) {
    shell::settings::start_fresh_settings_store();
    auto s = shell::settings::load_settings();
    s.wallpaper = favourites({"A", "B", "C"}, 1);
    ASSERT_TRUE(shell::settings::write_settings_file(s).ok());

    win::sim::set_desktop_wallpaper(std::nullopt, "before");
    // Made before the thread starts, so that its first sleep is already on this clock.
    base::ManualClock clock;
    std::atomic<bool> stop{false};
    std::thread rotation([&] { shell::wallpaper::run_rotation(stop); });
    // Bounded: the thread is asleep again once its poll is done.
    const auto asleep = [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (clock.pending() < 1 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return clock.pending() >= 1;
    };
    std::vector<std::string> shown;
    for (int i = 0; i < 6; ++i) {
        // Waits for a sleeper first, since advancing with nobody asleep would wake no one. The
        // second wait lets the poll finish before the record is read.
        ASSERT_TRUE(asleep()) << i;
        clock.advance(k_rotation_poll_ms);
        ASSERT_TRUE(asleep()) << i;
        shown.push_back(fs::path(win::sim::desktop_wallpaper_record()).stem().string());
        // Switched off after the fourth poll, when C is showing. Without the switch the sixth
        // would bring A.
        if (i == 3) {
            s.wallpaper.rotate = false;
            ASSERT_TRUE(shell::settings::write_settings_file(s).ok());
        }
    }
    // Set before the clock moves: woken first, the thread could miss the flag, sleep again and
    // leave join waiting.
    stop = true;
    clock.advance(k_rotation_poll_ms);
    rotation.join();
    EXPECT_EQ(shown, (std::vector<std::string>{"before", "B", "B", "C", "C", "C"}));
}

}  // namespace
