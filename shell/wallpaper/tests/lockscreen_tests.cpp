/*
 * Checks how a picture becomes the lock screen, how the first original is kept, and how undo and
 * the follow setting behave. A change copies the source into the data directory, saves the picture
 * shown before it under backups, and writes a journal entry whose "previous" names that backup;
 * undo works from this entry. Some tests call the functions directly, others send the command as
 * the settings window would. The simulator plays Windows and can fail or hold back its single
 * operations.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "base/json.h"
#include "shell/services/journal.h"
#include "shell/services/restore.h"
#include "shell/settings/store.h"
#include "shell/wallpaper/lockscreen.h"
#include "tests/support/shell_app.h"
#include "win/lockscreen.h"
#include "win/sim/sim.h"
#include "win/wallpaper.h"

namespace fs = std::filesystem;
using shell::settings::Settings;

namespace {

// Adds short ways to make pictures, read the journal and send the command to the shared app
// fixture, which supplies the root and the data directory.
struct LockScreen : shell::app::testing::ShellApp<&shell::wallpaper::register_lockscreen_owners> {
    // Written in binary so that the bytes can be compared exactly with what the lock screen shows
    // later. The same name twice overwrites the file.
    std::string picture(const std::string& name, const std::string& bytes) {
        const fs::path p = root.path() / "pictures" / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    // One fixed name: a backup found here tells later changes that the original is already saved.
    fs::path backup() const { return data_dir() / "backups" / "lockscreen-original.jpg"; }
    // Filters by kind only, so undone entries are returned too. An entry without a kind counts as
    // "" and is skipped.
    std::vector<base::Json> lock_entries() {
        std::vector<base::Json> out;
        for (auto& e : shell::services::load_changes()) {
            if (e.value("kind", "") == "lockscreen") {
                out.push_back(e);
            }
        }
        return out;
    }
    // The answer's body is "null" on success and the plain error text on failure.
    fw::headless::Answer from_wallpaper(bool follow) {
        return call_from("settings", "lockscreen_from_wallpaper",
                         follow ? R"({"follow":true})" : R"({"follow":false})");
    }
    bool follows() { return shell::settings::settings_store().load().lockFollowsLook; }
    void set_follows(bool on) {
        ASSERT_TRUE(shell::settings::settings_store()
                        .update([on](Settings& s) {
                            s.lockFollowsLook = on;
                            return true;
                        })
                        .ok());
    }
};

// The copy is always called "lock"; only its extension comes from the source. "Shot.JPEG" becomes
// lock.jpeg, and a name without an extension gets .jpg.
TEST_F(LockScreen, CopiesUnderTheSourcesLowerCaseExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"Shot.JPEG", "lock.jpeg"},
        {"noext", "lock.jpg"},
        {"wall.png", "lock.png"},
    };
    for (const auto& [name, copy] : cases) {
        const std::string source = picture(name, std::string("bytes of ") + name);
        ASSERT_TRUE(shell::wallpaper::set_lockscreen_image(source).ok()) << name;
        const fs::path expected = data_dir() / "lockscreen" / copy;
        EXPECT_EQ(win::sim::lock_screen_file(), expected.string()) << name;
        EXPECT_EQ(win::sim::lock_screen_picture(), std::string("bytes of ") + name);
    }
}

TEST_F(LockScreen, KeepsTheFirstPictureOnceAndRecordsOnce) {
    // The length is given because of the NUL inside: 8 + 1 + 5 = 14 bytes. A literal alone would
    // end at "original", and a backup cut short there would go unnoticed.
    win::sim::set_lock_screen_picture(std::string("original\0bytes", 14));
    ASSERT_TRUE(shell::wallpaper::set_lockscreen_image(picture("a.jpg", "AAA")).ok());
    // Windows shows the shell's picture now; a second change must not take that as the original.
    ASSERT_TRUE(shell::wallpaper::set_lockscreen_image(picture("b.jpg", "BBB")).ok());

    EXPECT_EQ(*base::read_file(backup()), std::string("original\0bytes", 14));
    // Two changes, one read: the second finds the backup and leaves the stream alone.
    EXPECT_EQ(win::sim::lock_screen_stream_reads(), 1u);
    EXPECT_EQ(win::sim::lock_screen_picture(), "BBB");
    auto entries = lock_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["tweak"], "app:lockscreen");
    // The entry holds the path of the saved copy, since the original reached the shell as a stream
    // of bytes.
    EXPECT_EQ(entries[0]["previous"], backup().string());
    EXPECT_EQ(entries[0]["undone"], false);

    // With the backup there, a stream that cannot be read is never asked for.
    win::sim::fail_call("LockScreen.GetImageStream", 5);
    EXPECT_TRUE(shell::wallpaper::set_lockscreen_image(picture("c.jpg", "CCC")).ok());
    EXPECT_EQ(lock_entries().size(), 1u);
}

TEST_F(LockScreen, FailuresAnswerTheirTextsAndLeaveThePictureAsItWas) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        // Takes the path of the copy because the "file" row names it in its text.
        std::function<std::string(const std::string& copy)> error;
        // Tells on which side of the saving a step fails. The "stream" and "load" rows break while
        // the original is being read, so no backup may appear; the other two break later and leave
        // one.
        bool backup_kept;
    };
    // The failing calls are given plain Win32 codes, while the texts show them as HRESULTs with
    // 0x8007 in front: 2 becomes 0x80070002, and 87, which is 0x57, becomes 0x80070057.
    const std::vector<Case> cases = {
        {"spotlight", [] { win::sim::set_lock_screen_spotlight(true); },
         [](const std::string&) {
             return std::string(
                 "Windows didn't accept the lock-screen picture (Access is denied. "
                 "(0x80070005)). If your lock screen uses \"Windows spotlight\", "
                 "switch it to \"Picture\" in Settings → Personalisation → Lock "
                 "screen.");
         },
         true},
        {"file", [] { win::sim::fail_call("StorageFile.GetFileFromPathAsync", 2); },
         [](const std::string& copy) {
             return "couldn't open " + copy +
                    ": The system cannot find the file specified. (0x80070002)";
         },
         true},
        {"stream", [] { win::sim::fail_call("LockScreen.GetImageStream", 5); },
         [](const std::string&) {
             return std::string(
                 "couldn't read the current lock-screen picture: Access is denied. (0x80070005)");
         },
         false},
        {"load", [] { win::sim::fail_call("DataReader.LoadAsync", 87); },
         [](const std::string&) { return std::string("The parameter is incorrect. (0x80070057)"); },
         false},
    };
    for (const auto& c : cases) {
        // A new root for each row. The first row leaves a backup behind, and with that in place
        // the "stream" row would never reach the read it wants to fail.
        win::sim::TestRoot fresh;
        shell::settings::start_fresh_settings_store();
        win::sim::set_lock_screen_picture("before");
        c.arrange();
        const std::string source = picture("wall.jpg", "new");
        // Following is on while the command below asks for off. Finding it still on afterwards
        // shows that the choice is stored only once the picture was accepted.
        set_follows(true);
        win::sim::set_desktop_wallpaper(std::nullopt, source);
        auto answer = from_wallpaper(false);
        EXPECT_FALSE(answer.ok) << c.name;
        EXPECT_EQ(answer.body, c.error((data_dir() / "lockscreen" / "lock.jpg").string()))
            << c.name;
        EXPECT_EQ(win::sim::lock_screen_picture(), "before") << c.name;
        EXPECT_EQ(fs::exists(backup()), c.backup_kept) << c.name;
        // Holds for the rows that keep a backup as well: the journal gets its entry only after a
        // successful change.
        EXPECT_TRUE(lock_entries().empty()) << c.name;
        EXPECT_TRUE(follows()) << c.name;
    }
}

TEST_F(LockScreen, MissingWallpaperChangesNothing) {
    // An empty path is reported like a file that is gone, so the text then ends right after the
    // colon and space. Neither pass changes anything, which lets both share one root.
    for (const std::string& path : {std::string(), (root.path() / "gone.jpg").string()}) {
        win::sim::set_desktop_wallpaper(std::nullopt, path);
        auto answer = from_wallpaper(true);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.body, "file not found: " + path);
        EXPECT_FALSE(fs::exists(backup()));
        EXPECT_FALSE(win::sim::lock_screen_file());
        EXPECT_FALSE(follows());
    }
}

TEST_F(LockScreen, FollowSetsThePictureAndStoresTheChoice) {
    win::sim::set_desktop_wallpaper(std::nullopt, picture("wall.jpg", "W"));
    // The setting starts out off, so true followed by false makes both passes change the stored
    // value.
    for (bool follow : {true, false}) {
        auto answer = from_wallpaper(follow);
        ASSERT_TRUE(answer.ok) << answer.body;
        EXPECT_EQ(answer.body, "null");
        EXPECT_EQ(follows(), follow);
        EXPECT_EQ(win::sim::lock_screen_picture(), "W");
    }
}

// Windows finishes its operations later on its own threads: the work waits for each one.
TEST_F(LockScreen, WaitsForOperationsThatFinishLater) {
    win::sim::set_lock_screen_picture("first");
    const std::string source = picture("late.png", "late");
    // Must come before the work starts, or the first operation could finish before it is held.
    win::sim::hold_lock_screen_operations(true);
    // A thread of its own is needed: the call blocks on each held operation while this thread
    // completes them.
    auto work = std::async(std::launch::async,
                           [&] { return shell::wallpaper::set_lockscreen_image(source); });
    // The stream load, the file look-up and the picture change, one after the other.
    const auto ceiling = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int completed = 0;
    // The 1 ms wait paces the loop, and the ceiling ends it should the work never finish.
    while (work.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < ceiling) {
        if (win::sim::pending_lock_screen_operations() > 0) {
            // Still the old picture at each of the stops, the last included, since a held change
            // has not taken effect.
            EXPECT_EQ(win::sim::lock_screen_picture(), "first");
            win::sim::complete_lock_screen_operations();
            ++completed;
        }
    }
    // Lets go before the final wait. The future's destructor waits for the thread, so an operation
    // still held after a failed check would hang the test.
    win::sim::hold_lock_screen_operations(false);
    win::sim::complete_lock_screen_operations();
    ASSERT_EQ(work.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(work.get().ok());
    // Three separate completions show that the operations ran one at a time; two pending together
    // would have been counted once.
    EXPECT_EQ(completed, 3);
    EXPECT_EQ(win::sim::lock_screen_picture(), "late");
    EXPECT_EQ(*base::read_file(backup()), "first");
}

TEST_F(LockScreen, UndoPutsTheOriginalBackAndStopsFollowing) {
    win::sim::set_lock_screen_picture("original");
    win::sim::set_desktop_wallpaper(std::nullopt, picture("wall.jpg", "W"));
    ASSERT_TRUE(from_wallpaper(true).ok);
    ASSERT_TRUE(follows());
    auto entries = lock_entries();
    ASSERT_EQ(entries.size(), 1u);

    ASSERT_TRUE(shell::services::restore_lockscreen_picture(entries[0]).ok());
    EXPECT_EQ(win::sim::lock_screen_picture(), "original");
    // Windows is pointed at the backup file itself, not at a new copy of it.
    EXPECT_EQ(win::sim::lock_screen_file(), backup().string());
    EXPECT_FALSE(follows());
    // The backup outlives the undo: a later first change points at the same capture.
    EXPECT_TRUE(fs::exists(backup()));

    // An empty path, a path without a file and an entry without the key give the same error.
    const base::Json missing[] = {
        base::Json{{"kind", "lockscreen"}, {"previous", ""}},
        base::Json{{"kind", "lockscreen"}, {"previous", (root.path() / "none.jpg").string()}},
        base::Json{{"kind", "lockscreen"}},
    };
    for (const auto& entry : missing) {
        auto r = shell::services::restore_lockscreen_picture(entry);
        ASSERT_FALSE(r.ok()) << entry.dump();
        EXPECT_EQ(r.error(), "the saved lock-screen picture is missing");
    }
}

}  // namespace
