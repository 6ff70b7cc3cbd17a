/*
 * Exercises the Vyrebrowser install, removal and background update code against a simulated
 * Windows: a registry, a process list and a scripted installer that takes its orders from a mode
 * file. The fixture gives each test its own root folder and settings store, and ship() puts
 * installer, mode and version files where the code under test looks for them. Tests then call the
 * install, uninstall, status or update functions and compare results, reported progress and
 * recorded launches. Shipping has to come before the call, because an absent installer is an error
 * case of its own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/file.h"
#include "base/threads.h"
#include "base/utf.h"
#include "shell/account/account.h"
#include "shell/account/vyrebrowser.h"
#include "shell/events/events.h"
#include "shell/settings/store.h"
#include "win/registry.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;
using namespace shell::account;

namespace {

// Collects progress reports under a lock, since the hanging-installer test has them arrive from a
// second thread. The callback keeps a pointer to this object, so the object must outlive every use
// of fn().
struct Progress {
    std::mutex lock;
    std::vector<std::pair<std::string, int>> steps;
    BrowserProgress fn() {
        return [this](std::string_view stage, int pct) {
            std::lock_guard g(lock);
            steps.emplace_back(std::string(stage), pct);
        };
    }
    // Returns a copy and leaves the list as it is, so an instance used for several runs holds the
    // steps of them all.
    std::vector<std::pair<std::string, int>> take() {
        std::lock_guard g(lock);
        return steps;
    }
};

// A fresh stand-in root with the scripted installer shipped in a resource folder of its own.
class BrowserTest : public ::testing::Test {
  protected:
    // The resource folder lies inside the test root, so nothing shipped by one test is there for
    // the next.
    void SetUp() override {
        shell::settings::start_fresh_settings_store();
        ::setenv("VYRE_SIM_TOOL", VYRE_SIM_TOOL, 1);
        places.resource_dir = root.path() / "resources";
        fs::create_directories(places.resource_dir / "apps");
    }
    win::sim::TestRoot root;
    BrowserPlaces places;

    fs::path installer() const { return places.resource_dir / "apps" / "Vyrebrowser-setup.exe"; }
    // Ships the scripted installer without its execute bit, as a copied package would have it.
    void ship(const std::string& mode, const std::string& version_file = "0.1.6") {
        // Overwriting lets a test ship again with another mode or version, as the outcome and
        // updater tests do in loops.
        fs::copy_file(VYRE_SCRIPTED_INSTALLER, installer(), fs::copy_options::overwrite_existing);
        ::chmod(installer().c_str(), 0644);
        // A failed ASSERT here leaves only this helper; the calling test goes on after it.
        ASSERT_TRUE(
            base::write_file_atomic(places.resource_dir / "apps" / "Vyrebrowser-setup.mode", mode));
        ASSERT_TRUE(base::write_file_atomic(places.resource_dir / "apps" / "Vyrebrowser.version",
                                            version_file));
    }
    // Writes one string value of the uninstall entry under the current user's registry root; 0 is
    // the registry's success code.
    void set_entry(const std::string& name, const std::string& value) {
        ASSERT_EQ(
            win::reg_set_value(win::RegRoot::current_user, std::string(k_vyrebrowser_uninstall_key),
                               name, win::RegValue::sz(value)),
            0u);
    }
};

}  // namespace

TEST_F(BrowserTest, StatusWithoutShippedFiles) {
    auto s = vyrebrowser_install_info(places);
    EXPECT_FALSE(s.installed);
    EXPECT_FALSE(s.bundled);
    EXPECT_EQ(s.bundledVersion, "");
    // The path is filled in even with nothing installed: it names where the default install would
    // put the program.
    EXPECT_EQ(s.path, (default_vyrebrowser_dir() / "vyrebrowser.exe").string());
    // Pins the field names, their order and the compact form, so a renamed or moved field fails
    // here.
    EXPECT_EQ(base::codec::write_text(s, base::codec::Layout::Compact),
              "{\"installed\":false,\"version\":\"\",\"path\":\"" + s.path +
                  "\",\"bundled\":false,\"bundledVersion\":\"\",\"running\":false}");
    Progress p;
    auto r = run_vyrebrowser_installer(places, p.fn());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "The Vyrebrowser installer isn't included in this Vyreshell build.");

    // The version file's text is trimmed: the leading space and the newline must not reach
    // bundledVersion.
    ship("", " 0.1.6\n");
    EXPECT_EQ(vyrebrowser_install_info(places).bundledVersion, "0.1.6");
    EXPECT_TRUE(vyrebrowser_install_info(places).bundled);
}

TEST(BrowserDisplayIcon, NamesTheFolderOfItsFile) {
    struct Case {
        const char* value;
        std::optional<std::string> folder;
    };
    // The values come quoted or bare, with or without icon indexes, and with either kind of slash.
    // In the third case both trailing ",0" parts go before the file name is cut off, and the space
    // in the path stays. A bare file name has no folder, so the answer is nullopt and not an empty
    // string.
    const Case cases[] = {
        {"\"C:\\Apps\\VB\\vyrebrowser.exe\",0", "C:\\Apps\\VB"},
        {"\"C:\\Apps\\VB\\vyrebrowser.exe\"", "C:\\Apps\\VB"},
        {"C:\\Program Files\\VB\\vyrebrowser.exe,0,0", "C:\\Program Files\\VB"},
        {"/opt/vb/vyrebrowser.exe,0", "/opt/vb"},
        {"vyrebrowser.exe", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(display_icon_folder(c.value), c.folder) << c.value;
}

TEST_F(BrowserTest, InstallFolderFromTheUninstallEntry) {
    const fs::path elsewhere = root.path() / "Apps" / "VB";
    fs::create_directories(elsewhere);
    ASSERT_TRUE(base::write_file_atomic(elsewhere / "vyrebrowser.exe", "x"));
    const fs::path empty = root.path() / "Empty";
    fs::create_directories(empty);

    // With no InstallLocation set yet, the folder comes from DisplayIcon, and the file written
    // above makes it count as an install.
    set_entry("DisplayIcon", "\"" + (elsewhere / "vyrebrowser.exe").string() + "\",0");
    EXPECT_EQ(vyrebrowser_install_dir(), elsewhere);
    // InstallLocation wins, and without the program in it DisplayIcon is not tried.
    set_entry("InstallLocation", "\"" + empty.string() + "\"");
    EXPECT_EQ(vyrebrowser_install_dir(), default_vyrebrowser_dir());
    // A lone surrogate reads as U+FFFD, which names no folder.
    set_entry("InstallLocation",
              elsewhere.string() + base::utf16_to_wtf8(std::u16string(1, char16_t(0xDC00))));
    EXPECT_EQ(vyrebrowser_install_dir(), default_vyrebrowser_dir());
    // The same folder without quotes is accepted too, so quotes around InstallLocation are
    // optional.
    set_entry("InstallLocation", elsewhere.string());
    EXPECT_EQ(vyrebrowser_install_dir(), elsewhere);
    EXPECT_EQ(*vyrebrowser_exe_path(), elsewhere / "vyrebrowser.exe");
}

TEST_F(BrowserTest, InstallsRunsAndRemovesWithTheScriptedInstaller) {
    ship("");
    // The app lists hear of each install and removal that went through, before the answer.
    std::atomic<int> lists_told{0};
    const shell::events::Subscription heard =
        shell::events::installed_apps_changed().subscribe([&] { ++lists_told; });
    Progress p;
    auto installed = run_vyrebrowser_installer(places, p.fn());
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(lists_told, 1);
    EXPECT_TRUE(installed->installed);
    EXPECT_EQ(installed->version, "0.1.6");
    EXPECT_EQ(installed->path, (default_vyrebrowser_dir() / "vyrebrowser.exe").string());
    auto steps = p.take();
    // Only the first step and the last two are fixed. How many "Installing…" steps fall between
    // them depends on how the polls meet the installer, so their number isn't checked.
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps.front(), (std::pair<std::string, int>{"Starting the installer…", 5}));
    EXPECT_EQ(steps[steps.size() - 2], (std::pair<std::string, int>{"Checking…", 95}));
    EXPECT_EQ(steps.back(), (std::pair<std::string, int>{"Installed", 100}));
    auto launches = win::sim::launches();
    ASSERT_FALSE(launches.empty());
    EXPECT_EQ(launches[0]["args"],
              base::Json::array({"/S", "/D=" + default_vyrebrowser_dir().string()}));

    // Image names count only in their exact case.
    const uint32_t shouting = win::sim::start_process("C:\\VB\\VYREBROWSER.EXE");
    EXPECT_FALSE(vyrebrowser_install_info(places).running);
    const uint32_t browser = win::sim::start_process("C:\\VB\\vyrebrowser.exe");
    EXPECT_TRUE(vyrebrowser_install_info(places).running);
    // Both operations have the same signature, so one loop shows that each refuses while the
    // browser runs.
    for (auto* op : {&run_vyrebrowser_installer, &uninstall_vyrebrowser}) {
        auto refused = (*op)(places, p.fn());
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "Close Vyrebrowser first, then try again.");
    }
    EXPECT_EQ(lists_told, 1) << "a refused install or removal changed the apps";
    // The browser has to end before the removal below, which would otherwise be refused like the
    // two calls above.
    win::sim::end_process(browser, 0);
    win::sim::end_process(shouting, 0);

    Progress removal;
    auto removed = uninstall_vyrebrowser(places, removal.fn());
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_FALSE(removed->installed);
    EXPECT_EQ(removed->version, "");
    EXPECT_EQ(removal.take(),
              (std::vector<std::pair<std::string, int>>{{"Removing…", 30}, {"Removed", 100}}));
    EXPECT_FALSE(fs::exists(default_vyrebrowser_dir()));
    EXPECT_EQ(lists_told, 2);
    // The first removal took the folder and the uninstaller with it, so a second one is an error
    // and tells the app lists nothing.
    auto again = uninstall_vyrebrowser(places, removal.fn());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "Vyrebrowser's uninstaller wasn't found.");
    EXPECT_EQ(lists_told, 2);
}

TEST_F(BrowserTest, InstallerOutcomes) {
    struct Case {
        std::string mode;
        const char* fail_call;
        std::string error;
    };
    // Two cases end with an exit code, one exits without leaving the program behind, and the last
    // never starts. Error 5, injected below, must show up in the message together with the failed
    // call and the installer's path.
    const Case cases[] = {
        {"code=3", nullptr, "The installer stopped with code 3."},
        {"code=255", nullptr, "The installer stopped with code 255."},
        {"empty=1", nullptr, "The installer finished but vyrebrowser.exe isn't there."},
        {"", "CreateProcessW",
         "Couldn't start the installer: CreateProcessW " + installer().string() +
             " failed (error 5)"},
    };
    for (const auto& c : cases) {
        ship(c.mode);
        if (c.fail_call)
            win::sim::fail_call(c.fail_call, 5, 1);
        Progress p;
        auto r = run_vyrebrowser_installer(places, p.fn());
        ASSERT_FALSE(r) << c.mode;
        EXPECT_EQ(r.error(), c.error) << c.mode;
        // 95 and 100 belong to the later "Checking…" and "Installed" stages, so the installing
        // stage may not go past 90 in any outcome.
        for (const auto& [stage, pct] : p.take()) {
            if (stage == "Installing…") {
                EXPECT_LE(pct, 90) << c.mode;
            }
        }
    }
}

TEST_F(BrowserTest, AHangingInstallerIsEndedAfter181Seconds) {
    // Time moves only when the test advances this clock, so the three-minute limit is reached
    // without waiting for it.
    base::ManualClock clock;
    // Three times the installer's size against the expected twice: the bar stops at 90.
    ship("");
    const auto size = fs::file_size(installer());
    // Shipped a second time because the mode text needs the installer's size, which is read from
    // the first copy.
    ship("hang=" + std::to_string(3 * size));
    Progress p;
    // Written by the worker thread and read only after join(), so it needs no lock; the loop below
    // watches the atomic flag instead.
    std::optional<base::Result<VyrebrowserStatus>> result;
    std::atomic<bool> done{false};
    std::thread t([&] {
        result = run_vyrebrowser_installer(places, p.fn());
        done = true;
    });
    int64_t waited = 0;
    bool wrote = false;
    // Waits until the worker sleeps on the manual clock. Advancing earlier would move time before
    // the worker had begun to wait, and the total counted below would be off.
    clock.wait_pending(1);
    while (!done) {
        if (!wrote) {
            // The first poll saw the empty folder; now the installer writes its file.
            ASSERT_TRUE(
                base::write_file_atomic(places.resource_dir / "apps" / "Vyrebrowser-setup.go", ""));
            const fs::path partial = default_vyrebrowser_dir() / "partial.bin";
            std::error_code ec;
            // Waits in real time, at most 2000 × 5 ms = 10 seconds, until the partial file has its
            // full size. While the file is missing, file_size returns the largest value, which
            // never equals 3 × size.
            for (int i = 0; i < 2000 && fs::file_size(partial, ec) != 3 * size; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            wrote = true;
        }
        clock.advance(250);
        waited += 250;
        // The worker either sleeps again or has given up.
        while (!done && clock.pending() == 0)
            std::this_thread::yield();
    }
    t.join();
    ASSERT_TRUE(result && !*result);
    EXPECT_EQ(result->error(), "The installer took too long.");
    // 181,000 ms is exactly 724 advances of 250 ms; giving up one poll earlier or later would
    // change the sum.
    EXPECT_EQ(waited, 181000);
    auto steps = p.take();
    ASSERT_GE(steps.size(), 3u);
    // The first poll found an empty folder, so the bar starts at 10. Step 0 is the start message,
    // which is why the range check below begins at index 1.
    EXPECT_EQ(steps[1], (std::pair<std::string, int>{"Installing…", 10}));
    EXPECT_EQ(steps.back(), (std::pair<std::string, int>{"Installing…", 90}));
    for (size_t i = 1; i < steps.size(); ++i) {
        EXPECT_GE(steps[i].second, 10);
        EXPECT_LE(steps[i].second, 90);
    }
    // The installer was ended.
    const auto pid = win::sim::launches().back()["pid"].get<uint32_t>();
    // The scripted installer runs as a real process, so its entry in /proc may linger a little
    // after it is ended.
    for (int i = 0; i < 2000 && fs::exists("/proc/" + std::to_string(pid)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
}

TEST_F(BrowserTest, TheUpdaterTriesEachNewerVersionOncePerRun) {
    // Sets up an installed 0.1.5: the program file makes the folder count as an install, and the
    // registry value gives the version.
    fs::create_directories(default_vyrebrowser_dir());
    ASSERT_TRUE(base::write_file_atomic(default_vyrebrowser_dir() / "vyrebrowser.exe", "old"));
    set_entry("DisplayVersion", "0.1.5");
    std::vector<std::string> log;
    std::atomic<bool> busy{false};
    BrowserUpdateOps ops;
    ops.places = places;
    ops.user_busy = [&]() -> base::Result<bool> { return busy.load(); };
    Progress p;
    ops.progress = p.fn();
    ops.log = [&](std::string_view t) { log.emplace_back(t); };
    // Carried from pass to pass, this is the updater's memory of what it has already attempted; a
    // fresh string would allow another attempt.
    std::string tried;

    // Never downgrades, nor reinstalls the same version.
    for (const char* shipped : {"0.1.4", "0.1.5", ""}) {
        // The mode makes a started installer fail with code 2, so an unwanted attempt would show
        // in both the log and the launches.
        ship("code=2", shipped);
        vyrebrowser_update_pass(ops, tried);
    }
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(win::sim::launches().empty());

    // The next three passes are held back by a busy user, a running browser and a held lock in
    // turn. None may mark 0.1.6 as tried, or the attempt further down would never happen.
    ship("code=2", "0.1.6");
    busy = true;
    vyrebrowser_update_pass(ops, tried);
    const uint32_t running = win::sim::start_process("C:\\VB\\vyrebrowser.exe");
    busy = false;
    vyrebrowser_update_pass(ops, tried);
    win::sim::end_process(running, 0);
    {
        // The settings page's install holds the lock: the updater leaves this pass alone.
        std::lock_guard page(vyrebrowser_install_lock());
        // Must return at once: this same thread holds the lock, so waiting for it would hang the
        // test.
        vyrebrowser_update_pass(ops, tried);
    }
    EXPECT_TRUE(log.empty());

    // The first pass runs the installer and fails; the second finds 0.1.6 already tried and adds
    // no line.
    vyrebrowser_update_pass(ops, tried);
    vyrebrowser_update_pass(ops, tried);
    EXPECT_EQ(log, std::vector<std::string>{
                       "update to 0.1.6 failed: The installer stopped with code 2."});

    // 0.1.7 differs from the tried version, so it gets its own attempt. The failed run changed
    // nothing, so the log still counts from 0.1.5.
    ship("", "0.1.7");
    vyrebrowser_update_pass(ops, tried);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "updated 0.1.5 → 0.1.7");
}

TEST_F(BrowserTest, RegistryVersionsAsTheSystemReadsThem) {
    const std::string lone_surrogate = base::utf16_to_wtf8(std::u16string(1, char16_t(0xD83D)));
    struct Case {
        std::string stored;
        std::string version;
    };
    // The limit counts UTF-16 units, not bytes. The explicit length 7 keeps two NULs after the
    // five characters, and reading stops at the first. In the last case 1022 digits and one
    // surrogate make 1023 units, which fit with the NUL although the surrogate takes three bytes
    // in the stored text.
    const Case cases[] = {
        {std::string("0.1.6\0\0", 7), "0.1.6"},
        {std::string(1023, '7'), std::string(1023, '7')},
        {std::string(1024, '7'), ""},  // with its NUL it no longer fits the 1,024 units read
        // A lone surrogate is one unit, read as U+FFFD.
        {"0.1.6" + lone_surrogate, "0.1.6\uFFFD"},
        {std::string(1022, '7') + lone_surrogate, std::string(1022, '7') + "\uFFFD"},
    };
    for (const auto& c : cases) {
        set_entry("DisplayVersion", c.stored);
        // Prints the stored length on failure, as the texts themselves run to a thousand
        // characters.
        EXPECT_EQ(vyrebrowser_install_info(places).version, c.version) << c.stored.size();
    }
}
