/*
 * Checks user_busy against a simulated notification state and foreground window, and
 * dir_files_size against real files written below the test root.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/services/busy.h"
#include "shell/services/folder_size.h"
#include "win/session.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;

TEST(UserBusy, FollowsTheNotificationStateAndTheForegroundWindow) {
    struct Case {
        uint32_t state;
        const char* cls;
        win::Rect rect;
        bool busy;
    };
    const win::Rect whole{0, 0, 1920, 1080};
    // The first three states mean busy by themselves, whatever the window. When notifications are
    // accepted, the window decides: it must cover the whole 1920 × 1080, so one ending at 1040
    // does not count. Progman and WorkerW are the desktop's own windows, which cover the screen
    // without anything running full screen.
    const Case cases[] = {
        {win::k_quns_busy, "Notepad", {10, 10, 50, 50}, true},
        {win::k_quns_running_d3d_full_screen, "Notepad", {10, 10, 50, 50}, true},
        {win::k_quns_presentation_mode, "Progman", whole, true},
        {win::k_quns_accepts_notifications, "Notepad", whole, true},
        {win::k_quns_accepts_notifications, "Notepad", {0, 0, 1920, 1040}, false},
        {win::k_quns_accepts_notifications, "WorkerW", whole, false},
        {win::k_quns_accepts_notifications, "Progman", whole, false},
    };
    for (const auto& c : cases) {
        win::sim::TestRoot root;
        win::sim::set_notification_state(c.state);
        win::sim::WindowSpec spec;
        spec.class_name = c.cls;
        spec.rect = c.rect;
        spec.pid = win::sim::start_process("C:\\Apps\\app.exe");
        win::sim::set_foreground(win::sim::add_window(spec));
        auto busy = shell::services::user_busy();
        ASSERT_TRUE(busy.ok());
        EXPECT_EQ(*busy, c.busy) << c.state << " " << c.cls;
    }
}

TEST(DirFilesSize, CountsOnlyTheFilesDirectlyInside) {
    win::sim::TestRoot root;
    const fs::path dir = root.path() / "sized";
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "a.bin") << std::string(100, 'a');
    std::ofstream(dir / "b.bin") << std::string(23, 'b');
    std::ofstream(dir / "sub" / "c.bin") << std::string(1000, 'c');
    // The link leads to the 1000-byte file, so following it would show in the sum. Expected are
    // only 100 + 23 = 123 bytes.
    fs::create_symlink(dir / "sub" / "c.bin", dir / "link.bin");
    EXPECT_EQ(shell::services::dir_files_size(dir), 123u);
    // A missing folder counts as empty.
    EXPECT_EQ(shell::services::dir_files_size(root.path() / "missing"), 0u);
}
