/*
 * Checks that the note, weather, stats and sysfetch commands answer when called by name through
 * the app's dispatcher, as a widget page would call them. The fixture registers the command
 * owners, builds a headless app around the shared invoke handler and sends calls from the
 * "widget-note" window. Simulated memory and disk figures make the expected numbers exact, and the
 * settings store starts fresh, so the note and the missing city are known beforehand.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/json.h"
#include "base/threads.h"
#include "framework/headless/headless.h"
#include "shell/commands/commands.h"
#include "shell/settings/store.h"
#include "shell/widgets/data_owners.h"
#include "tests/support/bare_app.h"
#include "win/sim/sim.h"

namespace hl = fw::headless;
namespace settings = shell::settings;

namespace {

constexpr const char* k_url = "vyreshell://localhost/index.html";

struct DataCommands : ::testing::Test {
    win::sim::TestRoot root;
    std::unique_ptr<fw::App> app;

    void SetUp() override {
        base::mark_main_thread();
        settings::start_fresh_settings_store();
        ASSERT_TRUE(shell::commands::register_own_owners().ok());
        ASSERT_TRUE(shell::widgets::register_widget_data_owners().ok());
        fw::AppBuilder b;
        b.invoke_handler(shell::commands::invoke_handler);
        auto built = b.build(test_support::bare_shell_context());
        ASSERT_TRUE(built.ok()) << built.error();
        app = std::move(built.value());
    }
    // The owners go first, then the queued tasks run while the app still exists, and the app is
    // destroyed last.
    void TearDown() override {
        shell::commands::test_hooks::clear_owners();
        base::drain_main_queue();
        app.reset();
    }
    hl::Answer call(const std::string& name, const std::string& args) {
        return hl::call(*app, name, args, "widget-note", k_url);
    }
};

}  // namespace

TEST_F(DataCommands, AnswerThroughTheDispatcher) {
    // Total 1000 with 250 available gives the 750 used below; a disk of 100 with 40 free gives 60
    // used of 100.
    win::sim::script_memory_status({{win::MemoryStatus{1000, 250}}});
    win::sim::script_disk_space({{win::DiskSpace{100, 40}}});

    auto note = call("note_save", R"({"text":"buy milk"})");
    ASSERT_TRUE(note.ok) << note.body;
    EXPECT_EQ(note.body, "null");
    // Reads the settings back, since the "null" answer alone would not show that the text was
    // stored.
    EXPECT_EQ(settings::load_settings().note, "buy milk");

    // No city is set in the fresh settings, so the command fails with the text meant for the user.
    auto weather = call("weather", R"({"refresh":false})");
    ASSERT_FALSE(weather.ok);
    EXPECT_EQ(weather.body, "Set your city in Settings \xE2\x86\x92 Widgets \xE2\x86\x92 Weather.");

    auto stats = call("stats_now", "{}");
    ASSERT_TRUE(stats.ok) << stats.body;
    auto snapshot = base::parse_json(stats.body);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ((*snapshot)["disk"], base::Json::array({60, 100}));
    EXPECT_EQ((*snapshot)["ramUsed"], 750);

    auto fetch = call("sysfetch", "{}");
    ASSERT_TRUE(fetch.ok) << fetch.body;
    auto lines = base::parse_json(fetch.body);
    ASSERT_TRUE(lines && lines->is_array() && !lines->empty());
    EXPECT_EQ((*lines)[0]["key"], "title");
    EXPECT_EQ(lines->back()["key"], "Locale");

    // A text that is not one is refused before the note changes.
    auto bad = call("note_save", R"({"text":5})");
    ASSERT_FALSE(bad.ok);
    // Finding the text at position 0 makes this a prefix check; the parser's own wording behind it
    // is left open.
    EXPECT_EQ(bad.body.rfind("invalid args `text` for command `note_save`: ", 0), 0u) << bad.body;
    EXPECT_EQ(settings::load_settings().note, "buy milk");
}
