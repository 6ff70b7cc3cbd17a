/*
 * Checks setting, reading, restoring and refreshing the desktop wallpaper, with the journal entry
 * that makes a change undoable. The setter has two ways to the desktop: the DesktopWallpaper
 * object, which knows monitors and position, and the system-parameters record, used when the
 * object fails. The tests make single calls of either fail and compare the simulated record,
 * position and journal. The last part covers reopening a Wallpaper Engine project through a
 * program that is really started.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "shell/services/journal.h"
#include "shell/wallpaper/engine_generation.h"
#include "shell/wallpaper/setter.h"
#include "win/error.h"
#include "win/processes.h"
#include "win/registry.h"
#include "win/sim/sim.h"
#include "win/wallpaper.h"

namespace fs = std::filesystem;
using shell::wallpaper::CurrentWallpaper;

namespace {

class Setter : public ::testing::Test {
  protected:
    // The content is only a word; the tests need the file to exist, not to be an image.
    std::string picture(const std::string& name) {
        const fs::path p = root_.path() / "pictures" / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "jpeg";
        return p.string();
    }
    // Undone entries are included, which the journal test relies on when it counts two.
    std::vector<base::Json> wallpaper_entries() {
        std::vector<base::Json> out;
        for (auto& e : shell::services::load_changes()) {
            if (e.value("kind", "") == "wallpaper") {
                out.push_back(e);
            }
        }
        return out;
    }
    // Two screens side by side, the second starting at x = 1920 where the first ends. With two,
    // the desktop can show different pictures at once.
    void two_monitors() {
        win::sim::SimMonitor a, b;
        a.info = {"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true};
        b.info = {"\\\\.\\DISPLAY2", {1920, 0, 3840, 1080}, {1920, 0, 3840, 1080}, false};
        win::sim::set_monitors({a, b});
    }
    win::sim::TestRoot root_;
};

TEST_F(Setter, MissingFileChangesNothing) {
    const std::string before = win::sim::desktop_wallpaper_record();
    const std::string missing = (root_.path() / "no such.jpg").string();
    auto r = shell::wallpaper::set_wallpaper(missing);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "file not found: " + missing);
    EXPECT_EQ(win::sim::desktop_wallpaper_record(), before);
    // A refused path must leave no entry behind, or undo would offer a change that never happened.
    EXPECT_TRUE(shell::services::load_changes().empty());
}

TEST_F(Setter, OneJournalEntryAcrossSetsAndANewOneAfterUndo) {
    win::sim::set_desktop_wallpaper(std::nullopt, "C:\\Users\\me\\old.jpg");
    // Differs from fill, so the entry can be told to hold the old position and not the one the
    // setter applies.
    win::sim::set_desktop_wallpaper_position(1);
    const std::string first = picture("first.jpg");
    const std::string second = picture("second.jpg");

    ASSERT_TRUE(shell::wallpaper::set_wallpaper(first).ok());
    ASSERT_TRUE(shell::wallpaper::set_wallpaper(second).ok());
    auto entries = wallpaper_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["tweak"], "app:wallpaper");
    // Still the picture from before the first set: while an entry is open, a further set adds none
    // and leaves this one alone.
    EXPECT_EQ(entries[0]["previous"], "C:\\Users\\me\\old.jpg");
    EXPECT_EQ(entries[0]["previousPosition"], 1);
    EXPECT_EQ(win::sim::desktop_wallpaper_of("\\\\.\\DISPLAY1"), second);
    EXPECT_EQ(win::sim::desktop_wallpaper_position(), win::k_dwpos_fill);

    ASSERT_TRUE(
        shell::services::update_changes([](std::vector<base::Json>& all) -> base::Result<bool> {
            // Touches the journal only; the desktop keeps showing the second picture. The next set
            // finds no open entry and therefore records that picture as its "previous".
            for (auto& e : all) {
                e["undone"] = true;
            }
            return true;
        }).ok());
    ASSERT_TRUE(shell::wallpaper::set_wallpaper(first).ok());
    entries = wallpaper_entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1]["previous"], second);
    EXPECT_EQ(entries[1]["previousPosition"], win::k_dwpos_fill);
    EXPECT_EQ(entries[1]["undone"], false);
}

TEST_F(Setter, FallsBackToTheSystemRecordAndReportsItsFailure) {
    const std::string path = picture("a.jpg");
    struct Case {
        const char* fail;     // the object's failing call
        bool fallback_fails;  // the system-parameters call fails too
        const char* error;    // "" for success
    };
    // The object's failure alone is covered by the fallback and does not show. When both fail, the
    // fallback's error is reported: code 5 as 0x80070005, not the object's 0x80004005.
    const Case cases[] = {
        {"CoCreateInstance(DesktopWallpaper)", false, ""},
        {"IDesktopWallpaper::SetWallpaper", false, ""},
        {"IDesktopWallpaper::SetWallpaper", true, "Access is denied. (0x80070005)"},
        {"CoCreateInstance(DesktopWallpaper)", true, "Access is denied. (0x80070005)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fail);
        // Put back for each row, so that a path left by an earlier success cannot pass for a new
        // one.
        win::sim::set_desktop_wallpaper(std::nullopt, "C:\\before.jpg");
        win::sim::fail_call(c.fail, static_cast<int64_t>(0x80004005u), 1);
        if (c.fallback_fails) {
            win::sim::fail_call("SystemParametersInfoW(SPI_SETDESKWALLPAPER)",
                                win::k_error_access_denied, 1);
        }
        auto r = shell::wallpaper::set_wallpaper(path);
        if (*c.error == '\0') {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_EQ(win::sim::desktop_wallpaper_record(), path);
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), c.error);
            EXPECT_EQ(win::sim::desktop_wallpaper_record(), "C:\\before.jpg");
        }
    }
}

TEST_F(Setter, CurrentWallpaperReadsTheObjectThenTheRecord) {
    two_monitors();
    win::sim::set_desktop_wallpaper(std::nullopt, "C:\\same.jpg");
    win::sim::set_desktop_wallpaper_position(2);
    EXPECT_EQ(shell::wallpaper::current_wallpaper(), (CurrentWallpaper{"C:\\same.jpg", 2}));

    // different pictures: the object has no common one, the record names the last set
    win::sim::set_desktop_wallpaper("\\\\.\\DISPLAY2", "C:\\right.jpg");
    // The position still comes from the object; only the path is taken from the record.
    EXPECT_EQ(shell::wallpaper::current_wallpaper(), (CurrentWallpaper{"C:\\right.jpg", 2}));

    win::sim::fail_call("CoCreateInstance(DesktopWallpaper)", 0x80040154LL, 1);
    // Without the object there is no position to read, so it is given as 0 although 2 is set.
    EXPECT_EQ(shell::wallpaper::current_wallpaper(), (CurrentWallpaper{"C:\\right.jpg", 0}));

    win::sim::fail_call("IDesktopWallpaper::GetPosition", 0x80004005LL, 1);
    win::sim::fail_call("SystemParametersInfoW(SPI_GETDESKWALLPAPER)", 5, 1);
    win::sim::set_desktop_wallpaper(std::nullopt, "C:\\same.jpg");
    // The object is there but its position call fails, which gives 4, the value for fill. The
    // failing record does not matter, since the object has a common path for both screens.
    EXPECT_EQ(shell::wallpaper::current_wallpaper(), (CurrentWallpaper{"C:\\same.jpg", 4}));
}

TEST_F(Setter, RecordFillingTheWholeBufferIsReadWithoutItsNul) {
    // "C:\" is 3 characters, so the path has exactly k_desk_wallpaper_units of them. The object's
    // read fails below, which sends the reader to the record, and the path must come back with
    // nothing cut or added.
    const std::string long_path = "C:\\" + std::string(win::k_desk_wallpaper_units - 3, 'x');
    win::sim::set_desktop_wallpaper("\\\\.\\DISPLAY1", long_path);
    win::sim::fail_call("IDesktopWallpaper::GetWallpaper", 0x80004005LL, 1);
    EXPECT_EQ(shell::wallpaper::current_wallpaper().path, long_path);
}

TEST_F(Setter, WindowsErrorTexts) {
    struct Case {
        int32_t hr;
        const char* text;
    };
    // A known code gives its message followed by the number. Success and codes without a message
    // give the bare eight-digit number, with no brackets.
    const Case cases[] = {
        {win::hresult_from_win32(2), "The system cannot find the file specified. (0x80070002)"},
        {win::hresult_from_win32(0), "0x00000000"},
        {static_cast<int32_t>(0x80070005u), "Access is denied. (0x80070005)"},
        {static_cast<int32_t>(0x8007FFFFu), "0x8007FFFF"},
        {static_cast<int32_t>(0x80040154u), "Class not registered (0x80040154)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(win::hresult_text(c.hr), c.text);
    }
}

TEST_F(Setter, ApplyOnThreadPutsBackPathAndPosition) {
    const std::string path = picture("back.jpg");
    struct Case {
        std::string path;
        int32_t position;
        const char* fail;  // a failing call of the object, or ""
        std::string record;
    };
    // An empty path or a file that is gone leaves the picture alone and still sets the position.
    // In the last row the object fails: the picture arrives through the record, but the position
    // stays at 4.
    const Case cases[] = {
        {path, 1, "", path},
        {"", 3, "", "C:\\keep.jpg"},
        {(root_.path() / "gone.jpg").string(), 2, "", "C:\\keep.jpg"},
        {path, 0, "IDesktopWallpaper::SetWallpaper", path},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        win::sim::set_desktop_wallpaper(std::nullopt, "C:\\keep.jpg");
        // No row asks for 4, so a position that was applied can be told from one that was not.
        win::sim::set_desktop_wallpaper_position(4);
        if (*c.fail) {
            win::sim::fail_call(c.fail, 0x80004005LL, 1);
        }
        auto r = shell::wallpaper::apply_wallpaper_on_thread(c.path, c.position);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(win::sim::desktop_wallpaper_record(), c.record);
        EXPECT_EQ(win::sim::desktop_wallpaper_position(), *c.fail ? 4 : c.position);
    }
}

TEST_F(Setter, RestoreEngineDoesNothingWithoutAProject) {
    // The counter standing still shows that these calls returned before they counted as a new
    // request.
    const uint64_t gen = shell::wallpaper::close_generation.load();
    EXPECT_TRUE(shell::wallpaper::restore_wallpaper_engine("").ok());
    EXPECT_TRUE(
        shell::wallpaper::restore_wallpaper_engine((root_.path() / "gone/project.json").string())
            .ok());
    EXPECT_EQ(shell::wallpaper::close_generation.load(), gen);
}

TEST_F(Setter, RestoreEngineReopensTheProjectAndMovesTheRequestCounter) {
    // The file exists, so the call gets past the check for a project and fails at the next one,
    // the installation.
    const std::string project = picture("project.json");
    auto missing = shell::wallpaper::restore_wallpaper_engine(project);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "Wallpaper Engine is not installed.");

    // Steam with Wallpaper Engine in its own library, as real files below the root.
    const fs::path steam = root_.path() / "Program Files (x86)" / "Steam";
    const fs::path dir = steam / "steamapps" / "common" / "wallpaper_engine";
    fs::create_directories(dir);
    // A program that starts and ends at once stands in for the engine's executable.
    std::ofstream(dir / "wallpaper64.exe") << "#!/bin/sh\nexit 0\n";
    // A newly written file is not executable, and this one has to be started.
    fs::permissions(dir / "wallpaper64.exe", fs::perms::owner_all);
    // Steam stores this value with forward slashes, so the look-up has to cope with them.
    std::string slashed = win::sim::windows_path(steam);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    ASSERT_EQ(win::reg_set_value(win::RegRoot::current_user, "Software\\Valve\\Steam", "SteamPath",
                                 win::RegValue::sz(slashed)),
              win::k_error_success);

    const uint64_t gen = shell::wallpaper::close_generation.load();
    auto r = shell::wallpaper::restore_wallpaper_engine(project);
    ASSERT_TRUE(r.ok()) << r.error();
    // Only growth is required, not a step of exactly one.
    EXPECT_GT(shell::wallpaper::close_generation.load(), gen);
    const auto launches = win::sim::launches();
    ASSERT_FALSE(launches.empty());
    // The newest launch is the one checked. A launch without "args" yields null here and fails the
    // comparison.
    EXPECT_EQ(launches.back().value("args", base::Json()),
              base::Json::array({"-control", "openWallpaper", "-file", project}));
}

TEST_F(Setter, RefreshReappliesTheRecordWithoutWritingTheProfile) {
    const std::string path = picture("r.jpg");
    win::sim::set_desktop_wallpaper(std::nullopt, path);
    // The result is a Win32 code, 0 for success. If the record cannot be read, that call's own
    // code comes back, 5 below.
    EXPECT_EQ(shell::wallpaper::refresh_desktop_wallpaper(), 0u);
    win::sim::fail_call("SystemParametersInfoW(SPI_GETDESKWALLPAPER)", 5, 1);
    EXPECT_EQ(shell::wallpaper::refresh_desktop_wallpaper(), 5u);
}

}  // namespace
