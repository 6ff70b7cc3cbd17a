/*
 * Tests how edits to the settings become the saved widget set of the active look, how such sets
 * are read back and how old ones are migrated. WidgetSave installs the save hook; a test then
 * writes settings, moves a manual clock and counts the saves announced through widgets_saved().
 * Writes made while an InternalSettingsWrite is alive arm no save, which is how the tests prepare
 * a state. Migration adds a list of looks that the test fills, and a run is judged by the files,
 * the settings and the log.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/threads.h"
#include "framework/headless/headless.h"
#include "shell/settings/look_files.h"
#include "shell/settings/store.h"
#include "shell/surface/osd.h"
#include "shell/widgets/widgets.h"
#include "shell/widgets/widgetsets.h"
#include "tests/support/bare_app.h"
#include "win/sim/sim.h"

using namespace shell::widgets;
namespace settings = shell::settings;
namespace hl = fw::headless;
namespace fs = std::filesystem;

namespace {

// With one window, "settings", to hear what is sent to every window.
std::unique_ptr<fw::App> headless_app() {
    fw::AppContext ctx = test_support::bare_shell_context();
    auto built = fw::AppBuilder().build(std::move(ctx));
    if (!built) {
        return nullptr;
    }
    fw::WindowOptions o;
    o.label = "settings";
    if (!built.value()->build_window(o).ok()) {
        return nullptr;
    }
    // Runs what the start-up left on the main queue, so that a test does not meet it later among
    // its own events.
    base::drain_main_queue();
    return std::move(built.value());
}

// record_log is a plain function with no way to reach the fixture, so its lines go into globals.
// The lock lets it be called from another thread than the one that reads them.
std::mutex g_log_lock;
std::vector<std::string> g_log;
void record_log(std::string_view kind, std::string_view message) {
    std::lock_guard g(g_log_lock);
    g_log.push_back(std::string(kind) + ": " + std::string(message));
}

struct WidgetSave : ::testing::Test {
    win::sim::TestRoot root;
    // Held by pointer, so that SetUp can put the clock in place after the store and TearDown can
    // end it after the pools.
    std::unique_ptr<base::ManualClock> clock;
    std::mutex saves_lock;
    std::vector<WidgetsSaved> saves;
    base::Lease log;
    shell::events::Subscription settings_writes;
    // Declared last and so destroyed first, before the vector and the lock that its callback uses.
    shell::events::Subscription heard_saves;

    void SetUp() override {
        base::mark_main_thread();
        settings::start_fresh_settings_store();
        (void)take_pending_widget_save();
        {
            std::lock_guard g(g_log_lock);
            g_log.clear();
        }
        log = settings::give_log_hook(&record_log);
        clock = std::make_unique<base::ManualClock>();
        settings_writes = install_widget_save_hook();
        heard_saves = widgets_saved().subscribe([this](const WidgetsSaved& w) {
            std::lock_guard g(saves_lock);
            saves.push_back(w);
        });
    }
    void TearDown() override {
        // The pools stop while the manual clock is still in place, so that a save still running
        // does not outlive it.
        base::stop_pools();
        clock.reset();
    }

    // Moves the clock and lets every save that fell due finish.
    void advance(int64_t ms) {
        // The clock moves first and the pools are stopped second; the other way round, a save that
        // just fell due could still be running when the test counts.
        clock->advance(ms);
        base::stop_pools();
    }
    size_t save_count() {
        std::lock_guard g(saves_lock);
        return saves.size();
    }
    static void change(const std::function<void(settings::Settings&)>& fn) {
        // ASSERT_TRUE in a helper leaves only the helper, so the test itself goes on after a
        // failed write.
        ASSERT_TRUE(settings::update_settings_file([&](settings::Settings& s) {
                        fn(s);
                        return true;
                    }).ok());
    }
    static void own_look(const std::string& id, std::optional<settings::WidgetSet> widgets) {
        settings::Look l;
        l.id = id;
        l.name = "Mine " + id;
        l.savedWidgets = std::move(widgets);
        ASSERT_TRUE(settings::save_look_file(l).ok());
    }
    static settings::Widget clock_widget() {
        settings::Widget w;
        w.kind = "clock";
        w.enabled = true;
        w.w = 200;
        w.h = 100;
        w.place = settings::Place{"\\\\.\\DISPLAY1", 0.25f, 0.5f};
        return w;
    }
    static std::vector<std::string> logged() {
        std::lock_guard g(g_log_lock);
        return g_log;
    }
};

}  // namespace

TEST_F(WidgetSave, ABurstOfEditsSavesOnceHalfASecondAfterTheLast) {
    own_look("mine", settings::WidgetSet{});
    {
        // Choosing the look is preparation, so it is written as the shell's own change and arms no
        // save.
        InternalSettingsWrite internal;
        change([](settings::Settings& s) { s.activeLook = "mine"; });
    }
    for (int x = 1; x <= 4; ++x) {
        // Each edit starts the delay anew. Were it counted from the first edit, a save would fall
        // due one millisecond into the second round; here four rounds of one millisecond less than
        // the delay pass without one.
        change([x](settings::Settings& s) { s.note = "drag " + std::to_string(x); });
        advance(k_widget_save_delay_ms - 1);
    }
    EXPECT_EQ(save_count(), 0u);
    EXPECT_EQ(load_look_widgets("mine")->note, "");
    // This millisecond completes the delay after the fourth edit, and the single save holds the
    // last state, "drag 4".
    advance(1);
    ASSERT_EQ(save_count(), 1u);
    EXPECT_EQ(load_look_widgets("mine")->note, "drag 4");
    advance(10 * k_widget_save_delay_ms);
    EXPECT_EQ(save_count(), 1u);
}

TEST_F(WidgetSave, OnlyAWidgetEditWithTheSameActiveLookArmsTheSave) {
    own_look("mine", settings::WidgetSet{});
    own_look("other", settings::WidgetSet{});
    struct Case {
        const char* what;
        std::function<void(settings::Settings&)> edit;
        bool internal;
        bool saves;
    };
    // The cases build on each other, since each one edits the settings left by the one before.
    // Three of them save: the place, the buddy's mode and the grid.
    const Case cases[] = {
        {"a place fraction's last bit",
         [](settings::Settings& s) {
             // The smallest step a float can make still saves, so places are compared exactly and
             // without a tolerance.
             s.widgets[0].place->fx = std::nextafter(s.widgets[0].place->fx, 1.0f);
         },
         false, true},
        {"the same values again", [](settings::Settings&) {}, false, false},
        {"a section outside the widgets", [](settings::Settings& s) { s.theme.name = "x"; }, false,
         false},
        {"the buddy's mode", [](settings::Settings& s) { s.buddy.mode = "party"; }, false, true},
        {"the grid", [](settings::Settings& s) { s.widgetLayout.grid = 0; }, false, true},
        {"the shell's own write", [](settings::Settings& s) { s.note = "internal"; }, true, false},
        {"a look switch with a widget change",
         [](settings::Settings& s) {
             // The switch and the note arrive in one write. A save here would put widgets from the
             // time of the old look into the new one.
             s.activeLook = "other";
             s.note = "switched";
         },
         false, false},
        {"no active look",
         [](settings::Settings& s) {
             s.activeLook.clear();
             s.note = "none";
         },
         true, false},
        {"an edit without an active look", [](settings::Settings& s) { s.note = "lost"; }, false,
         false},
    };
    {
        InternalSettingsWrite internal;
        change([](settings::Settings& s) {
            s.activeLook = "mine";
            s.widgets = {clock_widget()};
        });
    }
    size_t expected = 0;
    for (const auto& c : cases) {
        if (c.internal) {
            InternalSettingsWrite internal;
            change(c.edit);
        } else {
            change(c.edit);
        }
        advance(k_widget_save_delay_ms);
        // A running total, so a save that comes late from an earlier case is noticed as well as a
        // missing one.
        expected += c.saves ? 1 : 0;
        EXPECT_EQ(save_count(), expected) << c.what;
    }
    EXPECT_EQ(load_look_widgets("mine")->buddy.mode, "party");
    EXPECT_EQ(load_look_widgets("other")->note, "");
}

TEST_F(WidgetSave, TheFirstSaveIntoALookTellsTheUserAndLaterOnesOnlyTheWindows) {
    auto app = headless_app();
    ASSERT_TRUE(app);
    const shell::events::Subscription told = set_widgets_app(*app);
    {
        InternalSettingsWrite internal;
        change([](settings::Settings& s) { s.activeLook = "ocean"; });
    }
    ASSERT_FALSE(load_look_widgets("ocean"));
    const char* notes[] = {"first", "second"};
    // The clock is not moved in this test, so the saves that these edits arm do not fall due by
    // themselves, and the two direct calls are the only ones.
    for (const char* note : notes) {
        change([note](settings::Settings& s) { s.note = note; });
        // Due on the clock; run here, on the main thread, where windows are built.
        ASSERT_TRUE(save_widgets_to_active_look().ok());
    }
    base::drain_main_queue();
    std::vector<base::Json> saved;
    for (const auto& e : hl::events(*app)) {
        if (e.name == "widgets://saved" && e.target == "settings") {
            saved.push_back(e.payload);
        }
    }
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved.front(), (base::Json{{"id", "ocean"}, {"name", "Ocean"}, {"first", true}}));
    EXPECT_EQ(saved.back(), (base::Json{{"id", "ocean"}, {"name", "Ocean"}, {"first", false}}));
    EXPECT_EQ(shell::surface::osd_last(), R"({"kind":"saved","text":"Widgets saved to Ocean"})");
    // A built-in look's set goes into a file of its own under layouts, while an own look carries
    // its set in its look file.
    EXPECT_TRUE(fs::exists(settings::presets_dir() / "layouts" / "ocean.json"));
    EXPECT_EQ(load_look_widgets("ocean")->note, "second");
    base::drain_main_queue();
}

TEST_F(WidgetSave, NoteSaveKeepsFourThousandCharactersAndTellsTheWindows) {
    auto app = headless_app();
    ASSERT_TRUE(app);
    std::string long_note;
    for (int i = 0; i < 5000; ++i) {
        // Even positions take four bytes, odd ones two. The limit counts characters, so 2000 of
        // each remain, 12,000 bytes in all; counting bytes or UTF-16 units would cut earlier.
        long_note += (i % 2) ? "\xC3\xA9" : "\xF0\x9F\x98\x80";  // é and an emoji
    }
    ASSERT_TRUE(save_note(*app, long_note).ok());
    const std::string stored = settings::load_settings().note;
    EXPECT_EQ(stored.size(), 2000u * 2 + 2000u * 4);
    EXPECT_EQ(stored, long_note.substr(0, stored.size()));
    base::drain_main_queue();
    auto events = hl::events(*app);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "settings://changed");
    EXPECT_EQ(events.back().payload.value("note", ""), stored);

    ASSERT_TRUE(save_note(*app, "short").ok());
    EXPECT_EQ(settings::load_settings().note, "short");
}

TEST_F(WidgetSave, NoteSaveAnswersAFailedWriteAndKeepsTheStoredNote) {
    auto app = headless_app();
    ASSERT_TRUE(app);
    ASSERT_TRUE(save_note(*app, "kept").ok());
    base::drain_main_queue();
    // Drops the event of the first note, so that the empty list below speaks for the failed save
    // alone.
    hl::clear_events(*app);
    // A folder where the temporary file goes makes the write fail.
    const fs::path tmp = settings::settings_path().string() + ".tmp";
    // The inner folder keeps the outer one non-empty, so a plain remove cannot clear the way for
    // the temporary file.
    fs::create_directories(tmp / "x");
    auto r = save_note(*app, "lost");
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.error().empty());
    EXPECT_EQ(settings::load_settings().note, "kept");
    base::drain_main_queue();
    EXPECT_TRUE(hl::events(*app).empty());
    fs::remove_all(tmp);
}

TEST(WidgetSetReader, TakesTheObjectAndTheArrayFormWithTheirDefaults) {
    struct Case {
        const char* text;
        const char* note;
        uint32_t grid;
        const char* mode;
        size_t widgets;
    };
    // The object form goes by name and skips unknown fields; the array form goes by position,
    // beginning with widgets, layout and note. What is left out gets its default, also inside a
    // layout that gives only its grid. Space after the end is allowed.
    const Case good[] = {
        {R"({"note":"x"})", "x", 16, "chill", 0},
        {R"({"note":"x","other":[1,2],"buddy":{"count":2,"mode":"party"}})", "x", 16, "party", 0},
        {R"({})", "", 16, "chill", 0},
        {R"([[], {"grid":8}, "n"])", "n", 8, "chill", 0},
        {R"([])", "", 16, "chill", 0},
        {R"({"widgets":[{"kind":"clock","enabled":true,"x":1,"y":2,"w":3,"h":4,"style":"",)"
         R"("lines":[],"place":null}]} )",
         "", 16, "chill", 1},
    };
    for (const auto& c : good) {
        auto set = settings::deserialize_widget_set(c.text);
        ASSERT_TRUE(set.ok()) << c.text << ": " << set.error();
        EXPECT_EQ(set->note, c.note) << c.text;
        EXPECT_EQ(set->widgetLayout.grid, c.grid) << c.text;
        EXPECT_TRUE(set->widgetLayout.snap && set->widgetLayout.showGrid &&
                    set->widgetLayout.guides)
            << c.text;
        EXPECT_EQ(set->buddy.mode, c.mode) << c.text;
        EXPECT_EQ(set->buddy.count, 1u + (std::string(c.mode) == "party")) << c.text;
        EXPECT_EQ(set->widgets.size(), c.widgets) << c.text;
        EXPECT_EQ(set->countdown, settings::Countdown{}) << c.text;
        EXPECT_EQ(set->weather, settings::WeatherSettings{}) << c.text;
    }
    // An empty second part is found in any text, so those rows ask only for an error. The last
    // array has seven elements, one more than the six fields checked above.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"note":"a","note":"b"})", "duplicate field"},
        {"null", ""},
        {R"({"note":"a"} x)", ""},
        {R"({"note":5})", ""},
        {R"([[],{},"n",{},{},{},7])", ""},
    };
    for (const auto& [text, part] : bad) {
        auto set = settings::deserialize_widget_set(text);
        ASSERT_FALSE(set.ok()) << text;
        EXPECT_NE(set.error().find(part), std::string::npos) << text << ": " << set.error();
    }
}

namespace {

struct Migration : WidgetSave {
    std::vector<settings::Look> looks;

    // The answers read looks at the moment they are asked, so a test can fill the list at any time
    // before migrate().
    LookQueries queries() {
        LookQueries q;
        q.list_looks = [this] { return looks; };
        q.find_look = [this](std::string_view id) -> std::optional<settings::Look> {
            for (const auto& l : looks) {
                if (l.id == id) {
                    return l;
                }
            }
            return std::nullopt;
        };
        q.find_look_by_name = [this](std::string_view name) -> std::optional<std::string> {
            for (const auto& l : looks) {
                // An empty theme name must not match a look without a name; the choice by the last
                // saved set depends on getting no answer here.
                if (!name.empty() && l.name == name) {
                    return l.id;
                }
            }
            return std::nullopt;
        };
        return q;
    }
    static settings::Look builtin_look(const std::string& id, const std::string& name) {
        settings::Look l;
        l.id = id;
        l.name = name;
        l.builtin = true;
        settings::LookShell shell = settings::default_look_shell();
        shell.widgets = {clock_widget()};
        shell.widgetLayout.grid = 24;
        l.shell = shell;
        return l;
    }
    static void layout_file(const std::string& id) {
        settings::WidgetSet set;
        // The id in the note shows later whose content a moved file holds.
        set.note = "saved " + id;
        ASSERT_TRUE(save_widget_set_to_look(id, set).ok());
    }
    void migrate() {
        ASSERT_TRUE(migrate_widget_sets(queries()).ok());
        base::stop_pools();
    }
    static std::vector<std::string> moved_lines(const std::vector<std::string>& log) {
        std::vector<std::string> out;
        for (const auto& l : log) {
            if (l.find("moved aside") != std::string::npos) {
                out.push_back(l);
            }
        }
        return out;
    }
};

}  // namespace

TEST_F(Migration, MovesOldLayoutsAsideOnceAndCountsThem) {
    auto app = headless_app();
    ASSERT_TRUE(app);
    struct Case {
        std::vector<std::string> files;
        const char* line;
    };
    const Case cases[] = {
        {{"ocean", "mist"},
         "widgets: built-in looks have new widget layouts (2 old saved set(s) moved aside)"},
        {{}, "widgets: built-in looks have new widget layouts (0 old saved set(s) moved aside)"},
    };
    for (const auto& c : cases) {
        settings::start_fresh_settings_store();
        settings_writes = install_widget_save_hook();
        {
            InternalSettingsWrite internal;
            // 0 stands for layouts not yet moved. The run stores 1, and that is why the second run
            // below leaves a new layout alone.
            change([](settings::Settings& s) { s.builtinLayouts = 0; });
        }
        for (const auto& id : c.files) {
            layout_file(id);
        }
        {
            std::lock_guard g(g_log_lock);
            g_log.clear();
        }
        migrate();
        EXPECT_EQ(settings::load_settings().builtinLayouts, 1u);
        EXPECT_EQ(moved_lines(logged()), std::vector<std::string>{c.line});
        const fs::path layouts = settings::presets_dir() / "layouts";
        for (const auto& id : c.files) {
            EXPECT_FALSE(fs::exists(layouts / (id + ".json"))) << id;
            auto aside = base::read_file(layouts / "before-edition-1" / (id + ".json"));
            ASSERT_TRUE(aside.ok()) << id;
            EXPECT_EQ(settings::deserialize_widget_set(*aside)->note, "saved " + id);
        }
        // At the next start nothing moves, a layout saved meanwhile included.
        layout_file("ember");
        {
            std::lock_guard g(g_log_lock);
            g_log.clear();
        }
        migrate();
        EXPECT_TRUE(moved_lines(logged()).empty());
        EXPECT_TRUE(fs::exists(layouts / "ember.json"));
        // Left in place, this file could be counted as an old set when the next case goes back to
        // 0.
        fs::remove(layouts / "ember.json");
    }
}

TEST_F(Migration, TakesTheActiveBuiltInLooksOwnWidgetsWithoutTouchingTheRest) {
    auto app = headless_app();
    ASSERT_TRUE(app);
    looks = {builtin_look("ocean", "Ocean")};
    {
        InternalSettingsWrite internal;
        change([](settings::Settings& s) {
            s.activeLook = "ocean";
            s.note = "mine";
            s.weather.city = "Oslo";
        });
    }
    migrate();
    const auto s = settings::load_settings();
    // Widgets and grid come from the look's shell, the grid of 24 instead of the default 16, while
    // note and city stay the user's.
    EXPECT_EQ(s.widgets, looks[0].shell->widgets);
    EXPECT_EQ(s.widgetLayout.grid, 24u);
    EXPECT_EQ(s.note, "mine");
    EXPECT_EQ(s.weather.city, "Oslo");
    // The migration's own write is not a widget edit.
    advance(k_widget_save_delay_ms);
    EXPECT_EQ(save_count(), 0u);
    EXPECT_FALSE(load_look_widgets("ocean"));
}

TEST_F(Migration, ChoosesAnActiveLookByTheThemeNameElseByTheLastSavedSet) {
    auto app = headless_app();
    ASSERT_TRUE(app);
    looks = {builtin_look("ocean", "Ocean"), builtin_look("mist", "Mist")};
    settings::Look own;
    own.id = "mine";
    own.name = "Mine";
    own.savedWidgets = settings::WidgetSet{};
    looks.push_back(own);
    {
        InternalSettingsWrite internal;
        // With 1 already stored the old sets are not moved aside, so their files stay to be
        // compared by time and no line about moving enters the log.
        change([](settings::Settings& s) { s.builtinLayouts = 1; });
    }
    ASSERT_TRUE(settings::save_look_file(own).ok());
    layout_file("mist");
    layout_file("ocean");
    const fs::path layouts = settings::presets_dir() / "layouts";
    const auto t = fs::last_write_time(layouts / "ocean.json");
    // The times are set by hand because files written one after the other can carry times too
    // close to tell apart. mist and mine both get ocean's time plus 5 seconds, a tie for the
    // newest.
    fs::last_write_time(layouts / "mist.json", t + std::chrono::seconds(5));
    fs::last_write_time(settings::presets_dir() / "mine.json", t + std::chrono::seconds(5));

    struct Case {
        const char* theme;
        const char* chosen;
        const char* line;
    };
    // The name goes first: Mine is chosen although the set of mist is just as new. With an empty
    // theme name the newest set decides.
    const Case cases[] = {
        {"Mine", "mine", "widgets: active look is now mine (from the theme name)"},
        // mist and mine were saved at the same moment: the earlier in the list stays.
        {"", "mist", "widgets: active look is now mist (from the look used last)"},
    };
    for (const auto& c : cases) {
        {
            InternalSettingsWrite internal;
            change([&](settings::Settings& s) {
                // The first case leaves mine active, and with a look active no choice is made, so
                // it is cleared before each run.
                s.activeLook.clear();
                s.theme.name = c.theme;
            });
        }
        {
            std::lock_guard g(g_log_lock);
            g_log.clear();
        }
        migrate();
        EXPECT_EQ(settings::load_settings().activeLook, c.chosen);
        EXPECT_EQ(logged(), std::vector<std::string>{c.line});
    }
    // With a look active nothing is chosen.
    {
        std::lock_guard g(g_log_lock);
        g_log.clear();
    }
    migrate();
    EXPECT_TRUE(logged().empty());
    EXPECT_EQ(settings::load_settings().activeLook, "mist");
}
