// The change journal written by two processes at once: the shell records its own changes while
// the optimisation script, in the stand-in's PowerShell, applies and takes back tweaks.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "base/json.h"
#include "shell/optimiser/runner.h"
#include "shell/optimiser/scan.h"
#include "shell/optimiser/undo.h"
#include "shell/services/journal.h"
#include "tests/support/shell_app.h"
#include "win/error.h"
#include "win/files.h"

namespace shell::optimiser {
namespace {

namespace fs = std::filesystem;
using base::Json;

struct SharedJournal : app::testing::ShellApp<&register_scan_owners> {
    void SetUp() override {
        ShellApp::SetUp();
        test_hooks::set_script_folder(fs::path(VYRE_SCRIPT_SOURCE_DIR));
    }
    void TearDown() override {
        test_hooks::set_script_folder(std::nullopt);
        ShellApp::TearDown();
    }
};

// A kind neither the shell's undo nor the script's reverses, so every recorded entry stays in
// the file to be counted, whatever the undo runs do.
constexpr const char* k_kind = "test-record";

TEST_F(SharedJournal, KeepsEveryEntryOfTheShellAndOfTheScriptWhileBothWrite) {
    auto plan = run_optimise_action(*app, "Plan", {}, false);
    ASSERT_TRUE(plan.ok()) << plan.error();
    std::string ids;
    std::string half;
    size_t settings = 0;
    for (const auto& t : *plan) {
        const std::string id = t["id"];
        ids += (ids.empty() ? "" : ";;") + id;
        if (half.size() < ids.size() / 2) {
            half = ids;
        }
        settings += t["items"].size();  // the power plan's one item is its one entry
    }

    // The shell records in a loop for as long as the script runs; bounded, in case it hangs.
    std::atomic<bool> done{false};
    std::atomic<int> recorded{0};
    std::atomic<int> failed{0};
    std::thread shell([&] {
        for (int n = 0; n < 1'000'000 && !done; ++n) {
            if (services::record_change(Json{{"kind", k_kind}, {"tweak", "app:test"}, {"n", n}})) {
                ++recorded;
            } else {
                ++failed;
            }
        }
    });
    auto applied = run_optimise_action(*app, "Apply", {"-Ids", ids}, true);
    auto some = run_optimise_action(*app, "Undo", {"-Ids", half}, true);
    auto all = undo_all_changes(*app);
    done = true;
    shell.join();
    ASSERT_TRUE(applied.ok()) << applied.error();
    ASSERT_TRUE(some.ok()) << some.error();
    ASSERT_TRUE(all.ok()) << all.error();
    EXPECT_EQ(failed, 0);
    EXPECT_GT(recorded, 0);

    std::map<int64_t, int> seen;
    size_t script_entries = 0;
    for (const auto& e : services::load_changes()) {
        if (e.value("kind", "") == k_kind) {
            ++seen[e.value("n", int64_t{-1})];
            EXPECT_TRUE(services::is_open_change(e, k_kind));
        } else {
            ++script_entries;
            EXPECT_EQ(e.value("undone", Json()), true) << e.dump();
        }
    }
    EXPECT_EQ(script_entries, settings);
    EXPECT_EQ(seen.size(), static_cast<size_t>(recorded.load()));
    for (const auto& [n, count] : seen) {
        EXPECT_EQ(count, 1) << n;
        EXPECT_TRUE(n >= 0 && n < recorded) << n;
    }
}

// The journal's lock is the one .NET takes for FileShare.None: while the shell holds it, no other
// open of the lock file gets it, in this process or in PowerShell's.
TEST_F(SharedJournal, TheLockFileOpensForOneHolderAtATime) {
    const fs::path lock = fs::path(services::changes_path()) += ".lock";
    const fs::path scripts = root.path() / "probe";
    fs::create_directories(scripts);
    std::ofstream(scripts / "lock-probe.ps1")
        << R"(param([string]$Lock, [string]$DataRoot, [string]$OutFile)
$opened = $true
try {
    $f = [System.IO.File]::Open($Lock, 'OpenOrCreate', 'ReadWrite', 'None')
    $f.Dispose()
} catch {
    $opened = $false
}
[System.IO.File]::WriteAllText($OutFile, (ConvertTo-Json @{ opened = $opened }))
)";
    test_hooks::set_script_folder(scripts);
    auto probe = [&] {
        auto r = run_ps_script(*app, "lock-probe.ps1", {"-Lock", lock.string()}, false);
        EXPECT_TRUE(r.ok()) << r.error();
        return r.ok() ? (*r)["opened"] == true : false;
    };
    win::UnsharedFile first;
    ASSERT_EQ(win::open_file_unshared(lock, first), win::k_error_success);
    win::UnsharedFile second;
    EXPECT_EQ(win::open_file_unshared(lock, second), win::k_error_sharing_violation);
    EXPECT_FALSE(probe());
    first = win::UnsharedFile();
    EXPECT_TRUE(probe());
    EXPECT_EQ(win::open_file_unshared(lock, second), win::k_error_success);
}

}  // namespace
}  // namespace shell::optimiser
