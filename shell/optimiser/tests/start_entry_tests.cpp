/*
 * Checks that the start-with-Windows switch keeps the Run value, the backup of the Run key and the
 * change journal in step. Each test turns the entry on or off on a fresh simulated machine and
 * reads the three back through the helpers. Turning it on needs a backup before the value is
 * written, and a failure on the way leaves neither a value nor a journal entry. Turning it off
 * closes the open entries only once the value is really gone.
 */
#include <gtest/gtest.h>

#include "base/json.h"
#include "shell/optimiser/start_entry.h"
#include "shell/platform/platform.h"
#include "shell/services/journal.h"
#include "win/error.h"
#include "win/processes.h"
#include "win/programs.h"
#include "win/registry.h"
#include "win/sim/sim.h"

namespace shell::optimiser {
namespace {

using base::Json;
using win::RegRoot;
using win::RegValue;

constexpr const char* k_run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Planned failures name a registry call by its path in capitals with the value name at the end, so
// this must follow any change of k_run.
constexpr const char* k_run_value_call =
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUN\\VYRESHELL";

// Accepts a value of any type, so a wrong type is seen by the comparison instead of looking like a
// missing value.
std::optional<RegValue> run_value() {
    return win::reg_get_value(RegRoot::current_user, k_run, "Vyreshell", win::k_rrf_rt_any);
}

size_t backups() {
    size_t n = 0;
    std::error_code ec;
    // With an error code the iterator does not throw: a folder that cannot be opened gives an
    // empty range and a count of 0.
    for (const auto& d :
         std::filesystem::directory_iterator(platform::data_subdir("backups"), ec)) {
        n += d.path().filename().string().ends_with("-Run-startwithwindows") ? 1 : 0;
    }
    return n;
}

// One flag for each entry of this kind, in journal order, true while it is open.
std::vector<bool> start_entries_open() {
    std::vector<bool> open;
    for (const auto& e : services::load_changes()) {
        if (e.value("kind", "") == "startwithwindows") {
            open.push_back(services::is_open_change(e, "startwithwindows"));
        }
    }
    return open;
}

class StartEntry : public ::testing::Test {
  protected:
    win::sim::TestRoot root_;
};

TEST_F(StartEntry, OnWritesTheQuotedPathEachTimeAndRecordsOnce) {
    ASSERT_TRUE(set_start_with_windows(true).ok());
    // A foreign text in place of the value: the second call must write again although the switch
    // is already on. The journal must still hold one entry afterwards.
    ASSERT_TRUE(win::reg_set_value(RegRoot::current_user, k_run, "Vyreshell",
                                   RegValue::sz("stale")) == win::k_error_success);
    ASSERT_TRUE(set_start_with_windows(true).ok());
    EXPECT_EQ(run_value(), RegValue::sz("\"" + win::current_exe_path().value() + "\" --autostart"));
    EXPECT_GE(backups(), 1u);
    const auto entries = services::load_changes();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["tweak"], "app:start-with-windows");
    EXPECT_EQ(entries[0]["path"], "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    EXPECT_EQ(entries[0]["name"], "Vyreshell");
    EXPECT_EQ(entries[0]["undone"], false);
}

TEST_F(StartEntry, OffClosesEveryOpenEntryOnceTheValueIsGone) {
    // An entry without the undone field and one with a text in it must both read as closed
    // afterwards, while the entry of another kind stays open.
    ASSERT_TRUE(services::save_changes({Json{{"kind", "startwithwindows"}},
                                        Json{{"kind", "startwithwindows"}, {"undone", "no"}},
                                        Json{{"kind", "cursors"}}})
                    .ok());
    // No value at all: reg.exe's error exit does not matter.
    ASSERT_TRUE(set_start_with_windows(false).ok());
    EXPECT_EQ(start_entries_open(), (std::vector<bool>{false, false}));
    EXPECT_TRUE(services::has_open_change("cursors"));

    ASSERT_TRUE(set_start_with_windows(true).ok());
    ASSERT_TRUE(set_start_with_windows(false).ok());
    EXPECT_FALSE(run_value());
    // The two planted entries are still there, and the third comes from the switch being turned on
    // in between.
    EXPECT_EQ(start_entries_open(), (std::vector<bool>{false, false, false}));
}

TEST_F(StartEntry, OffThatLeavesTheValueInPlaceKeepsTheEntriesOpen) {
    ASSERT_TRUE(set_start_with_windows(true).ok());
    // Error 5 is access denied. The value survives, so its entry must stay open: it describes a
    // change that is still in effect.
    win::sim::fail_call(std::string("RegDeleteValueW:") + k_run_value_call, 5);
    EXPECT_EQ(set_start_with_windows(false).error(), "could not remove the Run value");
    EXPECT_TRUE(run_value());
    EXPECT_EQ(start_entries_open(), std::vector<bool>{true});
}

TEST_F(StartEntry, FailuresAnswerTheirTextAndLeaveTheRunKeyAlone) {
    struct Case {
        const char* call;
        int64_t code;
        std::string error;
    };
    const Case cases[] = {
        // The backup comes first: without it the key is not touched.
        {"CreateProcessW:REG.EXE", 2, win::error_description(2)},
        {"RegSetKeyValueW:SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUN\\VYRESHELL", 5,
         "could not write the Run key"},
    };
    for (const auto& c : cases) {
        // The failure is planned for one call only. In the second case the backup therefore works
        // again, and the write is what fails.
        win::sim::fail_call(c.call, c.code, 1);
        EXPECT_EQ(set_start_with_windows(true).error(), c.error) << c.call;
        EXPECT_FALSE(run_value());
        EXPECT_TRUE(services::load_changes().empty());
    }
    // Here the backup has no key to read, so the answer is the backup's own text and not that of a
    // process that could not start.
    ASSERT_EQ(win::reg_delete_key(RegRoot::current_user, k_run), win::k_error_success);
    EXPECT_EQ(set_start_with_windows(true).error(),
              "could not back up HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    EXPECT_FALSE(run_value());
}

}  // namespace
}  // namespace shell::optimiser
