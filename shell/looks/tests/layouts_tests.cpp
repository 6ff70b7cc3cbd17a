/*
 * Exercises how looks and widgets exchange layouts: arranging widgets in columns, copying the
 * current arrangement into an own look, and clearing a stored one. The column arithmetic is
 * checked on arrange_widget_list directly; most other tests send a named command through call()
 * and then read back the settings, look files or layout files under presets(). The fixture
 * installs neighbours that merely log "sync" and "changed", so calls shows whether the windows and
 * listeners were told, and in which order. The last test runs clear_look_widgets on a second
 * thread to check its locking.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "base/json.h"
#include "shell/looks/layouts.h"
#include "shell/looks/list.h"
#include "shell/looks/look_state.h"
#include "shell/looks/tests/looks_fixture.h"
#include "shell/settings/look_files.h"
#include "shell/widgets/widgetsets.h"

using namespace shell::looks;
using shell::settings::Look;
using shell::settings::Widget;
namespace fs = std::filesystem;
namespace st = shell::settings;

namespace {

// Leaves x, y and place at the defaults of Widget, so a position such as 1604 in a result can't
// come from here.
Widget widget(const std::string& kind, uint32_t w, uint32_t h, bool enabled = true) {
    Widget x;
    x.kind = kind;
    x.w = w;
    x.h = h;
    x.enabled = enabled;
    return x;
}

struct Layouts : lktest::LooksApp {
    std::mutex lock;
    std::vector<std::string> calls;
    // Holds the lease on the table installed in SetUp. The table's callbacks use lock and calls
    // through this, so the lease is declared after both: members are destroyed in reverse order
    // and the lease goes first.
    base::Lease neighbours;
    void SetUp() override {
        LooksApp::SetUp();
        Neighbours n;
        n.sync_widget_windows = [this]() -> base::Status {
            std::lock_guard g(lock);
            calls.push_back("sync");
            return {};
        };
        n.emit_settings_changed = [this]() -> base::Status {
            std::lock_guard g(lock);
            calls.push_back("changed");
            return {};
        };
        // The builder keeps a copy of n, because n is a local of SetUp and is gone when the
        // builder runs later. The line after it discards a widget save still pending from before,
        // so a test starts with none.
        neighbours = give_neighbours_builder([n](fw::App&) { return n; });
        (void)shell::widgets::take_pending_widget_save();
    }
    // A failed ASSERT in here returns from this helper alone; the calling test is marked as failed
    // but carries on.
    void settings(const std::function<void(st::Settings&)>& change) {
        ASSERT_TRUE(st::update_settings_file([&](st::Settings& s) {
                        change(s);
                        return true;
                    }).ok());
    }
    void own(Look l) { ASSERT_TRUE(st::save_look_file(l).ok()); }
    // Serves as the stored arrangement that a reset or a layout update has to remove.
    static st::WidgetSet arranged() {
        st::WidgetSet w;
        w.note = "arranged";
        return w;
    }
};

}  // namespace

// Columns fill downwards from the top right with gaps of 16. On 1920 x 1040 the first widget lands
// at x = 1920 - 300 - 16 = 1604, y = 16, and the second at y = 16 + 400 + 16 = 432. The third
// would start at 848 and end at 1248, past 1040, so it opens a new column at x = 1604 - 16 - 300 =
// 1288.
TEST(ArrangeWidgets, ColumnsFromTheTopRight) {
    using shell::services::MonitorInfo;
    const std::vector<MonitorInfo> one = {{"A", 0, 0, 1920, 1040, 1.0, true}};
    // Positions are in pixels divided by the scale: 2880 x 1560 at 1.5 comes to 1920 x 1040, hence
    // the same x of 1604.
    const std::vector<MonitorInfo> hidpi = {{"A", 0, 0, 2880, 1560, 1.5, true}};
    // A widget taller than the screen stays at y = 16, and the next one moves left to x = 1604 -
    // 16 - 200 = 1388. Without a monitor the result is the same as on a 1920 wide screen, and the
    // place carries an empty monitor name.
    const struct {
        const char* name;
        std::vector<MonitorInfo> monitors;
        std::vector<Widget> widgets;
        std::vector<std::pair<int32_t, int32_t>> at;
    } cases[] = {
        {"three tall widgets",
         one,
         {widget("a", 300, 400), widget("b", 300, 400), widget("c", 300, 400)},
         {{1604, 16}, {1604, 432}, {1288, 16}}},
        {"scale 1.5", hidpi, {widget("a", 300, 140)}, {{1604, 16}}},
        {"taller than the screen stays at the top",
         one,
         {widget("a", 300, 5000), widget("b", 200, 100)},
         {{1604, 16}, {1388, 16}}},
        {"no monitor", {}, {widget("a", 300, 400)}, {{1604, 16}}},
    };
    for (const auto& c : cases) {
        auto widgets = c.widgets;
        arrange_widget_list(widgets, c.monitors);
        for (size_t i = 0; i < widgets.size(); ++i) {
            EXPECT_EQ(std::make_pair(widgets[i].x, widgets[i].y), c.at[i]) << c.name << " " << i;
            // Has to stop the test on failure, since the next check dereferences place.
            ASSERT_TRUE(widgets[i].place) << c.name;
            EXPECT_EQ(widgets[i].place->monitor, c.monitors.empty() ? "" : "A") << c.name;
        }
    }
    // Disabled widgets keep their position and place.
    std::vector<Widget> mixed = {widget("off", 300, 400, false), widget("on", 300, 400)};
    mixed[0].x = 5;
    mixed[0].y = 6;
    mixed[0].place = st::Place{"B", 0.25f, 0.5f};
    arrange_widget_list(mixed, one);
    EXPECT_EQ(std::make_tuple(mixed[0].x, mixed[0].y, mixed[0].place->monitor),
              std::make_tuple(5, 6, std::string("B")));
    // The disabled widget takes up no room: the enabled one behind it still gets the first slot.
    EXPECT_EQ(std::make_pair(mixed[1].x, mixed[1].y), std::make_pair(1604, 16));
    // A place stores the position as a share of the free travel: 1920 - 300 = 1620 across and 1040
    // - 400 = 640 down.
    EXPECT_EQ(mixed[1].place->fx, 1604.0f / 1620.0f);
    EXPECT_EQ(mixed[1].place->fy, 16.0f / 640.0f);
}

TEST_F(Layouts, WidgetsResetArrangesStoresAndTellsTheWindows) {
    // screen() takes 40 pixels off the height for the work area, so 1080 leaves the 1040 of the
    // arithmetic above.
    screen(1920, 1080);
    settings([](st::Settings& s) { s.widgets = {widget("a", 300, 400), widget("b", 300, 400)}; });
    auto a = call("widgets_reset");
    ASSERT_TRUE(a.ok) << a.body;
    auto s = st::load_settings();
    EXPECT_EQ(std::make_pair(s.widgets[1].x, s.widgets[1].y), std::make_pair(1604, 432));
    EXPECT_EQ(calls, (std::vector<std::string>{"sync", "changed"}));
}

TEST_F(Layouts, UpdateLayoutTakesOnlyOwnLooks) {
    // A built-in id and an unknown id get the same refusal, and neither may leave a file in the
    // presets folder.
    for (const char* id : {"ocean", "nobody"}) {
        auto a = call("look_update_layout", base::Json{{"id", id}}.dump());
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.body, "Only your own looks can be updated (duplicate a built-in first).");
    }
    EXPECT_FALSE(fs::exists(presets() / "ocean.json"));
    EXPECT_FALSE(fs::exists(presets() / "nobody.json"));
}

TEST_F(Layouts, UpdateLayoutCopiesBarDockAndWidgetsOnly) {
    settings([](st::Settings& s) {
        s.bar.height = 50;
        s.dock.iconSize = 60;
        s.widgets = {widget("clock", 300, 140)};
        s.widgetLayout.grid = 24;
        s.start.effect = "rain";
        s.lockFollowsLook = true;
    });
    // The two looks take different paths: bare has no shell and receives the whole captured state,
    // while shaped has one and gets just the bar, dock, widgets and widget layout replaced. Both
    // start with savedWidgets so that its removal shows.
    Look bare;
    bare.id = "bare";
    bare.name = "Bare";
    bare.savedWidgets = arranged();
    own(bare);
    Look shaped = bare;
    shaped.id = "shaped";
    shaped.shell = st::LookShell{};
    shaped.shell->start.effect = "code";
    own(shaped);

    auto a = call("look_update_layout", R"({"id":"bare"})");
    ASSERT_TRUE(a.ok) << a.body;
    EXPECT_EQ(a.body.find("savedWidgets"), std::string::npos);
    auto file = st::read_look_file(presets() / "bare.json");
    EXPECT_EQ(file->shell, shell::looks::capture_look_state());
    EXPECT_FALSE(file->savedWidgets);

    ASSERT_TRUE(call("look_update_layout", R"({"id":"shaped"})").ok);
    file = st::read_look_file(presets() / "shaped.json");
    ASSERT_TRUE(file->shell);
    EXPECT_EQ(file->shell->bar.height, 50u);
    EXPECT_EQ(file->shell->dock.iconSize, 60u);
    EXPECT_EQ(file->shell->widgets.size(), 1u);
    EXPECT_EQ(file->shell->widgetLayout.grid, 24u);
    // The settings hold "rain" and a true lockFollowsLook; the look's own "code" and false must
    // survive the update.
    EXPECT_EQ(file->shell->start.effect, "code");
    EXPECT_FALSE(file->shell->lockFollowsLook);
    EXPECT_FALSE(file->savedWidgets);
}

TEST_F(Layouts, ResettingLooksThatAreNotOn) {
    // A built-in look never arranged: nothing to touch.
    EXPECT_TRUE(call("look_widgets_reset", R"({"id":"ocean"})").ok);
    const fs::path layout = presets() / "layouts" / "frost.json";
    write(layout, st::write_widget_set_json(arranged()));
    // A save still pending for this look has to be dropped together with the file, or it could
    // bring the layout back afterwards.
    shell::widgets::set_pending_widget_save("frost");
    auto a = call("look_widgets_reset", R"({"id":"frost"})");
    ASSERT_TRUE(a.ok) << a.body;
    EXPECT_FALSE(fs::exists(layout));
    EXPECT_FALSE(shell::widgets::take_pending_widget_save());

    Look mine;
    mine.id = "mine";
    mine.name = "Mine";
    mine.savedWidgets = arranged();
    own(mine);
    settings([](st::Settings& s) { s.activeLook = "ocean"; });
    // Compared byte for byte below: resetting a look that isn't active must not touch the settings
    // file or tell the neighbours anything.
    const auto before = *base::read_file(data_dir() / "config.json");
    fw::headless::clear_events(*app);
    ASSERT_TRUE(call("look_widgets_reset", R"({"id":"mine"})").ok);
    EXPECT_FALSE(st::read_look_file(presets() / "mine.json")->savedWidgets);
    EXPECT_EQ(*base::read_file(data_dir() / "config.json"), before);
    EXPECT_TRUE(calls.empty());

    // The first id is well formed but has no look behind it; the second is refused for its dot.
    const std::pair<const char*, const char*> failures[] = {
        {"gone", "That look doesn't exist any more."},
        {"a.b", "bad look id"},
    };
    for (const auto& [id, text] : failures) {
        EXPECT_EQ(call("look_widgets_reset", base::Json{{"id", id}}.dump()).body, text);
    }
}

TEST_F(Layouts, ResettingTheActiveLookPutsItsOwnLayoutBack) {
    screen(1920, 1080);
    auto black_widgets = find_look("black")->shell->widgets;
    settings([&](st::Settings& s) {
        s.activeLook = "black";
        s.widgets = {widget("clock", 10, 10)};
    });
    write(presets() / "layouts" / "black.json", st::write_widget_set_json(arranged()));
    ASSERT_TRUE(call("look_widgets_reset", R"({"id":"black"})").ok);
    EXPECT_EQ(st::load_settings().widgets, find_look("black")->shell->widgets);
    EXPECT_EQ(calls, (std::vector<std::string>{"sync", "changed"}));
    // The counter must be back at zero once the command has answered.
    EXPECT_EQ(shell::widgets::internal_settings_writes().load(), 0);

    calls.clear();
    ASSERT_TRUE(call("look_widgets_reset", R"({"id":"black"})").ok);
    EXPECT_EQ(calls, (std::vector<std::string>{"changed"}));  // same widgets: windows left alone

    // An own look without a shell is arranged afresh.
    Look plain;
    plain.id = "plain";
    plain.name = "Plain";
    own(plain);
    settings([](st::Settings& s) {
        s.activeLook = "plain";
        s.widgets = {widget("a", 300, 400)};
    });
    calls.clear();
    ASSERT_TRUE(call("look_widgets_reset", R"({"id":"plain"})").ok);
    EXPECT_EQ(std::make_pair(st::load_settings().widgets[0].x, st::load_settings().widgets[0].y),
              std::make_pair(1604, 16));
    EXPECT_EQ(calls, (std::vector<std::string>{"sync", "changed"}));
}

TEST_F(Layouts, ClearingWaitsForAWidgetSaveHoldingTheLock) {
    Look mine;
    mine.id = "mine";
    mine.name = "Mine";
    mine.savedWidgets = arranged();
    own(mine);
    // Declared outside the block on purpose: the destructor of a future from std::async waits for
    // its thread. Inside the block it would be destroyed before held, and on an early return it
    // would wait for a thread that is itself waiting for the lock.
    std::future<base::Status> clear;
    {
        std::lock_guard held(shell::widgets::looks_lock());
        clear = std::async(std::launch::async, [] { return clear_look_widgets("mine"); });
        // No result after 200 ms shows that the clear is waiting for the lock, so the save below
        // lands before it.
        EXPECT_EQ(clear.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
        ASSERT_TRUE(shell::widgets::save_widget_set_to_look("mine", arranged()).ok());
    }
    ASSERT_EQ(clear.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(clear.get().ok());
    // The clear ran after the save, so the set that the save had just written is gone as well.
    EXPECT_FALSE(st::read_look_file(presets() / "mine.json")->savedWidgets);
}
