/*
 * Runs the core commands through the app's dispatcher as a page would call them, and checks both
 * the answer and what it leaves behind: the settings file, the log, a launch, an event or the end
 * of the loop. The fixture registers the app's owners before each test, and calls come from the
 * settings window unless a test names another label. Work posted to the main queue takes effect
 * only when it is drained, so tests that look at windows or events drain first. Answers are
 * compared as text where the order of members matters, and parsed where only a value does.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/file.h"
#include "base/threads.h"
#include "framework/headless/headless.h"
#include "shell/app/app.h"
#include "shell/commands/commands.h"
#include "shell/core/lifecycle.h"
#include "shell/core/owners.h"
#include "shell/core/windows.h"
#include "shell/platform/platform.h"
#include "shell/settings/save.h"
#include "shell/settings/store.h"
#include "tests/support/shell_app.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;
namespace hl = fw::headless;
using namespace shell::core;

namespace {

struct CoreOwners : shell::app::testing::ShellApp<&shell::app::register_owners> {
    hl::Answer call(const std::string& name, const std::string& args = "{}",
                    const std::string& label = "settings") {
        return call_from(label, name, args);
    }
};

}  // namespace

// The fixture has registered these rows already, so a repeat fails on log_page and names it. The
// last line shows that the failed attempt leaves the first owner in place and answering.
TEST_F(CoreOwners, ASecondRegistrationOfTheirRowsFails) {
    auto again = register_owners();
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(),
              "Cannot register the owner of command \"log_page\": the command already has an "
              "owner.");
    EXPECT_EQ(call("log_page", R"({"kind":"info","msg":"still here"})").body, "null");
}

// With the revision of the record, which the change events carry alike.
TEST_F(CoreOwners, GetSettingsAnswersTheStoredRecordInDeclarationOrder) {
    auto stored = shell::settings::load_settings();
    stored.theme.accent = "#abcdef";
    ASSERT_TRUE(shell::settings::write_settings_file(stored).ok());
    auto a = call("get_settings");
    ASSERT_TRUE(a.ok) << a.body;
    const auto now = shell::settings::settings_store().stored();
    EXPECT_EQ(a.body, shell::settings::stored_settings_json(*now.settings, now.revision));
    EXPECT_TRUE(a.body.starts_with("{\"theme\":{\"name\":")) << a.body.substr(0, 40);
    EXPECT_EQ((*base::parse_json(a.body))["theme"]["accent"], "#abcdef");

    // Writing the same record once more still counts as a write: the revision goes up by exactly
    // one although no setting differs.
    ASSERT_TRUE(shell::settings::write_settings_file(stored).ok());
    auto b = call("get_settings");
    EXPECT_EQ((*base::parse_json(b.body))["revision"],
              (*base::parse_json(a.body))["revision"].get<uint64_t>() + 1);
}

// The second pass runs with the release already stored, and must give the same answer and keep the
// same value.
TEST_F(CoreOwners, WhatsNewSeenStoresTheReleaseEachTime) {
    for (int i = 0; i < 2; ++i) {
        auto a = call("whats_new_seen");
        EXPECT_TRUE(a.ok) << a.body;
        EXPECT_EQ(a.body, "null");
        EXPECT_EQ(shell::settings::load_settings().whatsNewSeen, "2026-11-23.1");
    }
    // Reading the file itself proves that the value reached the disk and not just the store's copy
    // in memory.
    auto file = base::read_file(shell::settings::settings_store().path());
    ASSERT_TRUE(file.ok());
    EXPECT_NE(file->find("\"whatsNewSeen\": \"2026-11-23.1\""), std::string::npos);
}

// Taking the tab also clears it. It is null before a window was opened with one, sysinfo on the
// first call after that, and null again on the next.
TEST_F(CoreOwners, TakePendingTabAnswersTheSettingsWindowsTabOnce) {
    EXPECT_EQ(call("take_pending_tab").body, "null");
    ASSERT_TRUE(open_settings_window(*app, "sysinfo").ok());
    EXPECT_EQ(call("take_pending_tab").body, "\"sysinfo\"");
    EXPECT_EQ(call("take_pending_tab").body, "null");
}

// The code in the arguments has no effect: 5 is passed and the loop still ends with 0. The quit is
// asked for before the loop starts, so run must honour a request that is already waiting, or this
// test would never return.
TEST_F(CoreOwners, QuitAppEndsTheLoopWithCodeZero) {
    EXPECT_EQ(call("quit_app", R"({"code":5})").body, "null");
    const int code = fw::AppBuilder::run(*app, [](fw::App&, const fw::RunEvent&) {});
    EXPECT_EQ(code, 0);
}

// The label in the log line comes from the calling window and not from the arguments, so a call
// made as bar is logged as bar:error.
TEST_F(CoreOwners, LogPageWritesTheCallersLabel) {
    EXPECT_EQ(call("log_page", R"({"kind":"error","msg":"boom"})", "bar").body, "null");
    auto text = base::read_file(shell::platform::log_file_path());
    ASSERT_TRUE(text.ok());
    EXPECT_NE(text->find(" [bar:error] boom\n"), std::string::npos) << *text;
}

TEST_F(CoreOwners, OpenLogFolderCreatesTheFolderAgainAndOpensIt) {
    std::error_code ec;
    // The folder is removed first, so that finding it afterwards shows the command made it.
    fs::remove_all(shell::platform::logs_dir(), ec);
    // Launches are counted from here, so that entries recorded earlier do not matter.
    const size_t before = win::sim::launches().size();
    EXPECT_EQ(call("open_log_folder").body, "null");
    EXPECT_TRUE(fs::is_directory(shell::platform::logs_dir()));
    auto launches = win::sim::launches();
    ASSERT_EQ(launches.size(), before + 1);
    EXPECT_NE(launches.back().dump().find(shell::platform::logs_dir().string()), std::string::npos)
        << launches.back().dump();
}

// The change event carries the record as the writer wrote it: members in declaration order, not
// in the sorted order of a parsed value.
TEST_F(CoreOwners, SaveSettingsSendsTheChangeEventInDeclarationOrder) {
    fw::WindowOptions o;
    o.label = "settings";
    // The event is expected at this window, so it has to exist before the save. The events are
    // cleared after the drain to drop whatever building it sent.
    ASSERT_TRUE(app->build_window(o).ok());
    base::drain_main_queue();
    hl::clear_events(*app);
    // Without the settings key the call is refused. The events are not cleared again after it, so
    // the count of one further down also shows that the refusal sent no change event.
    EXPECT_EQ(call("save_settings").body,
              "invalid args `settings` for command `save_settings`: command save_settings "
              "missing required key settings");
    // An empty object is accepted, and the answer is a full record that starts with the theme.
    auto saved = call("save_settings", R"({"settings":{}})");
    ASSERT_TRUE(saved.ok) << saved.body;
    base::drain_main_queue();
    std::vector<hl::EmittedEvent> changed;
    for (const auto& e : hl::events(*app)) {
        if (e.name == "settings://changed") {
            changed.push_back(e);
        }
    }
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].target, "settings");
    // The page that saved and the pages that listen get the same bytes, so neither can see another
    // member order or revision.
    EXPECT_EQ(changed[0].payload_text, saved.body);
    EXPECT_TRUE(changed[0].payload_text.starts_with("{\"theme\":{\"name\":"))
        << changed[0].payload_text.substr(0, 40);
}
