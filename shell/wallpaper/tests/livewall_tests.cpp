/*
 * Drives opening and closing of the live wallpaper against a simulated desktop and checks the
 * order in which it calls its host. Each test makes a TestRoot first and a Host over it, which
 * sets an ordinary wallpaper, starts a fresh settings store and hands over callbacks that log
 * themselves. The video path travels through the settings file, since open_livewall takes no
 * argument. Repaints reach no callback; they are read from the simulator's own log, so a test has
 * to call note_repaints after a step to see them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "shell/settings/store.h"
#include "shell/wallpaper/wallpaper.h"
#include "win/sim/sim.h"
#include "win/wallpaper.h"
#include "win/windows.h"

namespace fs = std::filesystem;

namespace {

// The shell's side as the live wallpaper sees it: the window goes into the stand-in's table as
// the toolkit's windows do, and every call is written down in order.
struct Host {
    // Shared log of a step: "build", "destroy", "session live", "session still" and "repaint".
    // Tests clear it between steps, so an expected list covers one step.
    std::vector<std::string> calls;
    // 0 while no window exists. The destroy callback stays silent then, so a "destroy" in the log
    // means that a window really went.
    win::Hwnd window = 0;
    fs::path root;
    bool fail_build = false;
    // Held as long as the Host, because the callbacks given away capture its address. Declared
    // after calls and window, so it is destroyed before them.
    base::Lease given;

    // The callbacks capture this, so a Host must stay where it was built. Setting the picture
    // through the simulator adds no line to the repaint log.
    explicit Host(fs::path r) : root(std::move(r)) {
        // The ordinary wallpaper a close paints again.
        std::ofstream(root / "desk.jpg") << "jpeg";
        win::sim::set_desktop_wallpaper(std::nullopt, (root / "desk.jpg").string());
        shell::settings::start_fresh_settings_store();
        fs::create_directories(shell::settings::settings_store().path().parent_path());
        shell::wallpaper::LivewallHost h;
        h.build_window = [this]() -> base::Result<win::Hwnd> {
            calls.push_back("build");
            // Checked after the "build" entry is written, so a refused window still counts as one
            // build.
            if (fail_build) {
                return base::err("a window labelled livewall already exists");
            }
            window = win::add_own_window({"VyreWebWindow", "Vyreshell Live Wallpaper", {}, false},
                                         {[](int) {}, [](auto, auto) {}, [](bool) {}, {}});
            return window;
        };
        h.destroy_window = [this] {
            if (window != 0) {
                calls.push_back("destroy");
                win::remove_own_window(window);
                window = 0;
            }
        };
        h.set_session_live = [this](bool shown) {
            calls.push_back(std::string("session ") + (shown ? "live" : "still"));
        };
        given = shell::wallpaper::give_livewall_host(h);
    }

    // Each repaint of the ordinary wallpaper joins the calls where it happened.
    void note_repaints() {
        // Turns only the new lines of the log into entries: with three lines and seen at 2, one
        // "repaint" is added. A log that does not exist yet reads as no lines. Entries go to the
        // end of calls, wherever in the step the repaint happened.
        std::ifstream in(root / "sim" / "desktop.jsonl");
        std::string line;
        size_t n = 0;
        while (std::getline(in, line)) {
            ++n;
        }
        for (; seen < n; ++seen) {
            calls.push_back("repaint");
        }
    }
    // Log lines already reported. The log keeps growing during a test, so clearing calls must
    // leave this count alone.
    size_t seen = 0;
};

// A failed ASSERT in a helper returns from the helper only: the test is marked failed, but its
// next line still runs.
void set_live_path(const std::string& path) {
    ASSERT_TRUE(shell::settings::update_settings_file([&](shell::settings::Settings& s) {
                    s.wallpaper.livePath = path;
                    return true;
                }).ok());
}

// An error from livewall_open reads as not open.
bool is_open() {
    auto open = shell::wallpaper::livewall_open();
    return open.ok() && *open;
}

}  // namespace

TEST(Livewall, OpensBehindTheIconsAndClosesWithARepaint) {
    win::sim::TestRoot root;
    Host host(root.path());
    const fs::path video = root.path() / "clip.webm";
    std::ofstream(video) << "webm";
    set_live_path(video.string());

    ASSERT_TRUE(shell::wallpaper::open_livewall().ok());
    host.note_repaints();
    EXPECT_TRUE(is_open());
    EXPECT_FALSE(shell::wallpaper::livewall_paused().load());
    EXPECT_NE(win::get_parent(host.window), 0);
    EXPECT_TRUE(win::is_window_visible(host.window));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"build", "session live"}));

    // The same path again: the old window goes and the wallpaper is repainted before the new one.
    host.calls.clear();
    // Set by hand so that the later check shows opening again resets the flag.
    shell::wallpaper::livewall_paused().store(true);
    ASSERT_TRUE(shell::wallpaper::open_livewall().ok());
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"destroy", "session still", "build", "session live"}));
    // Cleared before the repaints are noted, because note_repaints would put this one after
    // "session live" and hide nothing but its true place.
    host.calls.clear();
    host.note_repaints();
    EXPECT_EQ(host.calls, std::vector<std::string>{"repaint"});
    EXPECT_FALSE(shell::wallpaper::livewall_paused().load());

    host.calls.clear();
    ASSERT_TRUE(shell::wallpaper::close_livewall().ok());
    host.note_repaints();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"destroy", "session still", "repaint"}));
    EXPECT_FALSE(is_open());

    // Nothing open: neither a repaint nor a session write.
    host.calls.clear();
    ASSERT_TRUE(shell::wallpaper::close_livewall().ok());
    host.note_repaints();
    EXPECT_TRUE(host.calls.empty());
}

// Each row first opens old.webm successfully and then opens again under changed conditions, which
// shows that the old window goes even when nothing new can take its place.
TEST(Livewall, ShowsNothingForAnEmptyOrMissingPathOrAFailedWindow) {
    struct Case {
        const char* what;
        std::string path;  // relative to the root; "" for none
        // Also decides the expected number of builds: without a file on disk, opening stops before
        // it asks for a window.
        bool create;
        bool fail_build;
        bool drop_progman;
        std::string error;  // "" for success
    };
    const Case cases[] = {
        {"no live path", "", false, false, false, ""},
        {"missing file", "gone.mp4", false, false, false, "file not found: "},
        {"window not built", "clip.mp4", true, true, false,
         "a window labelled livewall already exists"},
        {"no desktop", "clip.mp4", true, false, true, "(os error 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        win::sim::TestRoot root;
        Host host(root.path());
        const fs::path video = root.path() / "old.webm";
        std::ofstream(video) << "webm";
        set_live_path(video.string());
        ASSERT_TRUE(shell::wallpaper::open_livewall().ok());
        host.note_repaints();
        host.calls.clear();

        std::string path;
        if (!c.path.empty()) {
            path = (root.path() / c.path).string();
            if (c.create) {
                std::ofstream(path) << "mp4";
            }
        }
        set_live_path(path);
        host.fail_build = c.fail_build;
        if (c.drop_progman) {
            // Done after the first open, which needs this window to succeed. The second one builds
            // its window and then fails, so "build" is logged but "session live" is not.
            win::sim::remove_window(*win::find_window("Progman"));
        }
        auto r = shell::wallpaper::open_livewall();
        host.note_repaints();
        // The old live wallpaper is gone, and the ordinary one back, whatever follows.
        ASSERT_GE(host.calls.size(), 3u);
        // The size check above keeps begin() + 2 within range; the third entry it counts on is the
        // repaint, tested by count because its place varies.
        EXPECT_EQ(std::vector<std::string>(host.calls.begin(), host.calls.begin() + 2),
                  (std::vector<std::string>{"destroy", "session still"}));
        EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "repaint"), 1);
        EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "build"), c.create ? 1 : 0);
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok());
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
            // The other rows look for a part of the text; here the whole text is known, path
            // included.
            if (c.error == "file not found: ") {
                EXPECT_EQ(r.error(), "file not found: " + path);
            }
        }
        EXPECT_FALSE(is_open());
        EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "session live"), 0);
    }
}
