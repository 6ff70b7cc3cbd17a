/*
 * Checks how sets of widgets are stored with looks, against a settings store and folder set up
 * afresh for each test. A set goes to a layouts file for a built-in look and into the look's own
 * file otherwise. A pending save names a look, and save_widgets_to_active_look uses it up: it
 * writes when that look is still active and its set differs, and then tells the listeners. The
 * last test covers the lock around the looks and the counter of internal settings writes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "base/file.h"
#include "shell/settings/look_files.h"
#include "shell/settings/store.h"
#include "shell/widgets/widgetsets.h"
#include "win/sim/sim.h"

using namespace shell::widgets;
namespace settings = shell::settings;
namespace fs = std::filesystem;

namespace {

// The pending save is process-wide and outlives a test, so SetUp takes it and throws it away.
struct WidgetSets : ::testing::Test {
    win::sim::TestRoot root;
    void SetUp() override {
        settings::start_fresh_settings_store();
        (void)take_pending_widget_save();
    }
    // The note is the one field set, which is enough to tell two sets apart.
    static settings::WidgetSet set_with_note(const std::string& note) {
        settings::WidgetSet s;
        s.note = note;
        return s;
    }
    // Without widgets the look exists but has no set stored, which differs from a look that has an
    // empty one.
    static void own_look(const std::string& id, std::optional<settings::WidgetSet> widgets) {
        settings::Look l;
        l.id = id;
        l.name = "Mine " + id;
        l.savedWidgets = std::move(widgets);
        ASSERT_TRUE(settings::save_look_file(l).ok());
    }
};

}  // namespace

TEST_F(WidgetSets, SavesGoToTheLayoutsFileOrTheOwnLooksFile) {
    auto built_in = save_widget_set_to_look("midnight-rain", set_with_note("b"));
    ASSERT_TRUE(built_in.ok()) << built_in.error();
    // The result is the look's display name, not the id it was called with.
    EXPECT_EQ(*built_in, "Midnight Rain");
    EXPECT_TRUE(fs::exists(settings::presets_dir() / "layouts" / "midnight-rain.json"));
    EXPECT_EQ(load_look_widgets("midnight-rain"), set_with_note("b"));

    own_look("mine", std::nullopt);
    // A look that exists without a set loads as nothing, the same as a look that does not exist.
    EXPECT_FALSE(load_look_widgets("mine"));
    auto own = save_widget_set_to_look("mine", set_with_note("o"));
    ASSERT_TRUE(own.ok());
    EXPECT_EQ(*own, "Mine mine");
    EXPECT_EQ(load_look_widgets("mine"), set_with_note("o"));

    // The first id is well formed but has no look behind it. The other two are refused for their
    // form: a dot or an empty id is not allowed in what becomes a file name.
    const std::pair<const char*, const char*> failures[] = {
        {"gone", "That look doesn't exist any more."},
        {"a.b", "bad look id"},
        {"", "bad look id"},
    };
    for (const auto& [id, text] : failures) {
        auto r = save_widget_set_to_look(id, set_with_note("x"));
        ASSERT_FALSE(r.ok()) << id;
        EXPECT_EQ(r.error(), text);
        EXPECT_FALSE(load_look_widgets(id));
    }
}

TEST_F(WidgetSets, ThePendingSaveGoesIntoTheActiveLookOnlyWhenItChanged) {
    own_look("mine", set_with_note("old"));
    // The set to be saved is built from the current settings, so their note "new" is what should
    // reach the look.
    ASSERT_TRUE(settings::update_settings_file([](settings::Settings& s) {
                    s.activeLook = "mine";
                    s.note = "new";
                    return true;
                }).ok());
    std::vector<WidgetsSaved> heard;
    const shell::events::Subscription heard_saves =
        widgets_saved().subscribe([&](const WidgetsSaved& w) { heard.push_back(w); });

    set_pending_widget_save("other");  // no longer the active look: dropped
    // A pending save for a look that is no longer active counts as success and is used up without
    // a write.
    ASSERT_TRUE(save_widgets_to_active_look().ok());
    EXPECT_EQ(load_look_widgets("mine")->note, "old");
    EXPECT_FALSE(take_pending_widget_save());

    set_pending_widget_save("mine");
    ASSERT_TRUE(save_widgets_to_active_look().ok());
    EXPECT_EQ(load_look_widgets("mine")->note, "new");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].name, "Mine mine");
    // The look already held the set "old", so this is not its first one.
    EXPECT_FALSE(heard[0].first);

    set_pending_widget_save("mine");  // the same set again: nothing written, nothing heard
    ASSERT_TRUE(save_widgets_to_active_look().ok());
    EXPECT_EQ(heard.size(), 1u);

    // The first set stored in a look says so; a look whose file went is logged.
    own_look("bare", std::nullopt);
    ASSERT_TRUE(settings::update_settings_file([](settings::Settings& s) {
                    s.activeLook = "bare";
                    return true;
                }).ok());
    set_pending_widget_save("bare");
    ASSERT_TRUE(save_widgets_to_active_look().ok());
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(heard[1].first);
    EXPECT_EQ(load_look_widgets("bare")->note, "new");

    // The log hook's lambda captures nothing, so the list has to be static for it to reach. It is
    // cleared because a static keeps its lines when the test is repeated in one process.
    static std::vector<std::string> logged;
    logged.clear();
    // The hook stays in place as long as the lease is held, here to the end of the test.
    const base::Lease log =
        settings::give_log_hook([](std::string_view kind, std::string_view message) {
            logged.push_back(std::string(kind) + ": " + std::string(message));
        });
    // The look stays active in the settings while its file goes, so the save gets past the check
    // for the active look and fails at the file.
    fs::remove(settings::presets_dir() / "bare.json");
    set_pending_widget_save("bare");
    auto gone = save_widgets_to_active_look();
    EXPECT_EQ(gone.error(), "That look doesn't exist any more.");
    EXPECT_EQ(logged, (std::vector<std::string>{
                          "widgets: couldn't save the widgets to look bare: That look doesn't "
                          "exist any more."}));
    // A failed save is logged and returned but not announced to the listeners.
    EXPECT_EQ(heard.size(), 2u);

    // The failed save used up its pending entry too, so there is nothing left to discard.
    EXPECT_FALSE(discard_pending_widget_save("mine"));
    set_pending_widget_save("mine");
    // Another look's id must leave the entry alone, which the next line shows by still finding it.
    EXPECT_FALSE(discard_pending_widget_save("other"));
    EXPECT_TRUE(discard_pending_widget_save("mine"));
    EXPECT_FALSE(take_pending_widget_save());
}

// The lock is taken twice on one thread, which would hang or fail with a plain mutex.
TEST_F(WidgetSets, LooksLockIsReentrantAndExcludesOtherThreads) {
    std::unique_lock outer(looks_lock());
    std::unique_lock inner(looks_lock());
    // Starts as true, so the check passes only when the thread ran and was refused.
    bool other_got_it = true;
    // The attempt has to come from another thread, since the owner would get a reentrant lock
    // again.
    std::thread t([&] { other_got_it = looks_lock().try_lock(); });
    t.join();
    EXPECT_FALSE(other_got_it);
    {
        // The counter is up for as long as the object lives and falls back when the scope ends.
        InternalSettingsWrite w;
        EXPECT_EQ(internal_settings_writes().load(), 1);
    }
    EXPECT_EQ(internal_settings_writes().load(), 0);
}
