// The preview popup: its place and size, the windows it shows, the thumbnails in its cards, and
// holding and hiding it on the test clock.
#include <memory>

#include "base/threads.h"
#include "framework/app.h"
#include "framework/headless/headless.h"
#include "framework/window.h"
#include "shell/commands/commands.h"
#include "shell/wm/tests/fixture.h"
#include "tests/support/shell_app.h"
#include "win/wm_facts.h"

namespace shell::wm::tests {
namespace {

using win::Hwnd;

// Opens the preview popup through its commands and checks its placement, page events, thumbnails
// and timers. The fixture builds a headless app, a 1920 by 1080 monitor whose scale is g_scale,
// and a clock that moves when a test advances it. A dock window must be open before peek_show can
// place the popup, and the show event is delivered once the popup's page has been made to listen.
// Work on the main queue waits until it is drained, which the events helper does itself. The scale
// is a global because the monitor source takes plain functions; SetUp resets it.
double g_scale = 1.0;
double test_scale() {
    return g_scale;
}
win::Rect test_primary() {
    return {0, 0, 1920, 1080};
}

class Peek : public WmTest {
  public:
    void SetUp() override {
        WmTest::SetUp();
        base::mark_main_thread();
        // Clears what an earlier test left: queued work first, then the popup's state, which lives
        // outside the app object.
        base::drain_main_queue();
        reset_peek_state();
        g_scale = 1.0;
        monitor_ = give_primary_monitor_source({&test_scale, &test_primary});
        clock_.emplace();
        shell::app::testing::build_app(&register_owners, app);
    }
    void TearDown() override {
        // The reverse of SetUp: the app goes first, while the test clock it was built under is
        // still in place.
        shell::app::testing::drop_app(app);
        clock_.reset();
        WmTest::TearDown();
    }
    void open_dock(int32_t x, int32_t y) {
        fw::WindowOptions o;
        o.label = "dock";
        o.inner_size = {800, 72};
        o.position = fw::Point{static_cast<double>(x), static_cast<double>(y)};
        o.decorations = false;
        ASSERT_TRUE(app->build_window(o).ok());
        base::drain_main_queue();
    }
    std::vector<PeekWin> wins(size_t n) {
        std::vector<PeekWin> out;
        for (size_t i = 0; i < n; ++i) {
            const std::string title = "Window " + std::to_string(i);
            out.push_back({app_window(title), title});
        }
        return out;
    }
    Hwnd app_window(const std::string& title) {
        return app_(title, process("app.exe"), {0, 0, 1920, 1080});
    }
    // The member named app hides the base class's app function, so window creation goes through
    // this qualified call.
    Hwnd app_(const std::string& t, uint32_t pid, win::Rect r) { return WmTest::app(t, pid, r); }
    fw::headless::Answer call(const std::string& name, const std::string& args) {
        return fw::headless::call(*app, name, args, "dock", "vyre://localhost/index.html");
    }
    std::vector<fw::headless::EmittedEvent> events(const std::string& name) {
        base::drain_main_queue();
        std::vector<fw::headless::EmittedEvent> out;
        for (auto& e : fw::headless::events(*app)) {
            if (e.name == name) {
                out.push_back(e);
            }
        }
        return out;
    }
    // The popup's page once it has loaded: it listens to its show event.
    void page_listens() {
        ASSERT_TRUE(fw::headless::call(*app, "event:listen", R"({"event":"peek://show"})", "peek",
                                       "vyre://localhost/index.html")
                        .ok);
    }
    bool popup_visible() {
        auto w = app->window("peek");
        return w && win::is_window_visible(w->native_handle());
    }
    // Changes pile up from the popup's creation on, so a test with two shows sees both pairs, size
    // before position.
    std::vector<std::string> placements() {
        std::vector<std::string> out;
        const auto rec = fw::headless::window(*app, "peek");
        if (!rec) {
            return out;
        }
        for (const auto& c : rec->changes) {
            if (c.starts_with("set_size_physical") || c.starts_with("set_position_physical")) {
                out.push_back(c);
            }
        }
        return out;
    }

    std::unique_ptr<fw::App> app;
    std::optional<base::ManualClock> clock_;
    base::Lease monitor_;
};

TEST_F(Peek, IsPlacedAboveTheDockCentredOnTheItem) {
    open_dock(600, 1000);
    g_scale = 1.25;
    ASSERT_TRUE(peek_show(*app, wins(3), "Editor", 100, 8, 56, 56).ok());
    base::drain_main_queue();
    // One card is 248 by 192 and each further one adds 238: three make 724, times 1.25 is 905. The
    // item's centre is 600 + (100 + 28) * 1.25 = 760, and 760 - 452.5 rounds to 308. The top is
    // 1000 + 8 * 1.25 - 240, less a gap of 14 * 1.25, so 752.5 becomes 753.
    EXPECT_EQ(placements(), (std::vector<std::string>{"set_size_physical 905 240",
                                                      "set_position_physical 308 753"}));
    EXPECT_TRUE(popup_visible());
    page_listens();
    const auto shown = events("peek://show");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].target, "peek");
    const auto rec = fw::headless::window(*app, "peek");
    EXPECT_EQ(rec->options.title, "Vyreshell window previews");
    EXPECT_FALSE(rec->options.focused);
    EXPECT_TRUE(rec->options.always_on_top);
}

TEST_F(Peek, KeepsToTheMonitorAndToItsLowerBoundWhenLargerThanIt) {
    open_dock(0, 1000);
    // The item's centre is at x 28, so the popup, 248 wide, would begin at -96; it is held at a
    // margin of 6, which the scale of 1.5 turns into 9 below.
    ASSERT_TRUE(peek_show(*app, wins(1), "A", 0, 8, 56, 56).ok());
    g_scale = 1.5;
    ASSERT_TRUE(peek_show(*app, wins(6), "B", 0, 8, 56, 56).ok());
    base::drain_main_queue();
    // 6 cards at 1.5 are 2157 pixels wide: wider than the monitor, so they start at its margin.
    EXPECT_EQ(placements(), (std::vector<std::string>{
                                "set_size_physical 248 192", "set_position_physical 6 802",
                                "set_size_physical 2157 288", "set_position_physical 9 703"}));
    EXPECT_TRUE(popup_visible());
}

TEST_F(Peek, ShowsTheFirstSixLiveWindowsAsTheDockGaveThem) {
    open_dock(600, 1000);
    auto offered = wins(7);
    win::sim::remove_window(offered[1].hwnd);
    offered[2].title = "<b>bold</b> \"quoted\"";
    ASSERT_TRUE(peek_show(*app, offered, "Editor", 100, 8, 56, 56).ok());
    page_listens();
    const auto shown = events("peek://show");
    ASSERT_EQ(shown.size(), 1u);
    std::string expected = "{\"wins\":[";
    // Window 1 is gone, and dead windows are dropped before the cut to six, so the seventh still
    // gets in. The title of window 2 is the one the dock passed, not the one the window has.
    for (size_t i : {0, 2, 3, 4, 5, 6}) {
        expected += (i ? ",{\"hwnd\":" : "{\"hwnd\":") + std::to_string(offered[i].hwnd) +
                    ",\"title\":" + base::Json(offered[i].title).dump() + "}";
    }
    expected += "],\"name\":\"Editor\",\"side\":\"bottom\"}";
    EXPECT_EQ(shown[0].payload_text, expected);
}

TEST_F(Peek, TheDockEdgeDecidesTheSide) {
    open_dock(600, 1000);
    // The match is exact: Left with a capital falls back to bottom, as top does.
    const std::vector<std::pair<std::string, std::string>> cases = {{"left", "left"},
                                                                    {"right", "right"},
                                                                    {"top", "bottom"},
                                                                    {"Left", "bottom"},
                                                                    {"", "bottom"}};
    // Creates the popup and lets its page listen once, so each show in the loop is delivered
    // without waiting.
    ASSERT_TRUE(peek_show(*app, wins(1), "A", 0, 0, 10, 10).ok());
    page_listens();
    for (const auto& [position, side] : cases) {
        auto s = settings::load_settings();
        s.dock.position = position;
        ASSERT_TRUE(settings::write_settings_file(s).ok());
        fw::headless::clear_events(*app);
        ASSERT_TRUE(peek_show(*app, wins(1), "A", 0, 0, 10, 10).ok());
        EXPECT_EQ(events("peek://show").at(0).payload["side"], side) << position;
    }
}

TEST_F(Peek, APageStillLoadingHearsTheLatestShowOnceItListensAndNothingAfterAHide) {
    open_dock(600, 1000);
    const auto w = wins(2);
    ASSERT_TRUE(peek_show(*app, {w[0]}, "First", 0, 0, 1, 1).ok());
    ASSERT_TRUE(peek_show(*app, w, "Second", 0, 0, 1, 1).ok());
    EXPECT_TRUE(events("peek://show").empty());
    page_listens();
    auto shown = events("peek://show");
    // First was replaced while the page was loading, so the page hears a single event.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].payload["name"], "Second");
    EXPECT_EQ(shown[0].payload["wins"].size(), 2u);
    ASSERT_TRUE(peek_show(*app, {w[1]}, "Third", 0, 0, 1, 1).ok());
    shown = events("peek://show");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].payload["name"], "Third");

    // A new popup whose page has not loaded yet: a hide drops what was held for it.
    peek_hide(*app, 0);
    // Three idle minutes destroy the popup, so the next show makes a new one whose page has not
    // listened yet.
    clock_->advance(180000);
    base::drain_main_queue();
    ASSERT_EQ(app->window("peek"), nullptr);
    fw::headless::clear_events(*app);
    ASSERT_TRUE(peek_show(*app, w, "Fourth", 0, 0, 1, 1).ok());
    peek_hide(*app, 0);
    page_listens();
    EXPECT_TRUE(events("peek://show").empty());
}

TEST_F(Peek, WithNoLiveWindowOrNoDock) {
    auto offered = wins(2);
    EXPECT_EQ(peek_show(*app, offered, "A", 0, 0, 1, 1).error(), "no dock");
    for (const auto& w : offered) {
        win::sim::remove_window(w.hwnd);
    }
    // Still no dock, yet no error: dead windows are sorted out first, and with none left there is
    // nothing to place.
    EXPECT_TRUE(peek_show(*app, offered, "A", 0, 0, 1, 1).ok());
    EXPECT_EQ(app->window("peek"), nullptr);
    EXPECT_TRUE(events("peek://hide").empty());
}

TEST_F(Peek, ThumbnailsFitTheirBoxesAndAreKeptAcrossLayoutsOfTheSameWindows) {
    open_dock(600, 1000);
    g_scale = 1.5;
    auto shown = wins(3);
    const Hwnd small = app_("Small", process("small.exe"), {0, 0, 100, 50});
    shown.push_back({small, "Small"});
    ASSERT_TRUE(peek_show(*app, shown, "A", 0, 0, 1, 1).ok());
    const Hwnd popup = app->window("peek")->native_handle();
    auto layout = [&](const std::vector<PeekSlot>& slots) { peek_layout(*app, slots); };
    layout({{shown[0].hwnd, 19, 41, 210, 132},
            {shown[1].hwnd, 257, 41, 210, 132},
            {shown[2].hwnd, 495, 41, 210, 132},
            {small, 733, 41, 210, 132},
            {small, 733, 41, 210, 132}});
    auto thumbs = win::sim::thumbnails();
    // Five slots give four thumbnails, since a window named twice gets one.
    ASSERT_EQ(thumbs.size(), 4u);
    EXPECT_EQ(thumbs[0].destination, popup);
    // At scale 1.5 the box starts at 29, 62 and measures 315 by 198. A 1920 by 1080 source at 315
    // wide is 177 high, and half the spare 21, rounded down, puts it at y 72.
    EXPECT_EQ(thumbs[0].rect, (win::Rect{29, 72, 344, 249}));
    EXPECT_TRUE(thumbs[0].visible);
    EXPECT_EQ(thumbs[0].opacity, 255u);
    EXPECT_FALSE(thumbs[0].client_area_only);
    // A source smaller than its box keeps its own size, centred.
    EXPECT_EQ(thumbs[3].rect, (win::Rect{1207, 136, 1307, 186}));

    // The second window closed from the popup: its thumbnail goes, the others stay.
    const auto kept = thumbs;
    layout({{shown[0].hwnd, 19, 41, 210, 132}, {shown[2].hwnd, 257, 41, 210, 132}});
    thumbs = win::sim::thumbnails();
    ASSERT_EQ(thumbs.size(), 2u);
    // Equal ids show that the thumbnails were kept and not registered again.
    EXPECT_EQ(thumbs[0].id, kept[0].id);
    EXPECT_EQ(thumbs[1].id, kept[2].id);

    // The same windows again keep their thumbnails; another order releases them.
    auto same = shown;
    ASSERT_TRUE(peek_show(*app, same, "A", 0, 0, 1, 1).ok());
    EXPECT_EQ(win::sim::thumbnails().size(), 2u);
    // The windows are compared in order, so a swap counts as a new set although the same four are
    // shown.
    std::swap(same[0], same[1]);
    ASSERT_TRUE(peek_show(*app, same, "A", 0, 0, 1, 1).ok());
    EXPECT_TRUE(win::sim::thumbnails().empty());

    // A gone source and a box of no size.
    win::sim::remove_window(shown[3].hwnd);
    // The gone window is skipped. The other box is 0 by 60 after scaling, so its thumbnail shrinks
    // to a point halfway down: x 15, y 15 + 30 = 45.
    layout({{shown[3].hwnd, 0, 0, 10, 10}, {shown[0].hwnd, 10, 10, 0, 40}});
    thumbs = win::sim::thumbnails();
    ASSERT_EQ(thumbs.size(), 1u);
    EXPECT_EQ(thumbs[0].rect, (win::Rect{15, 45, 15, 45}));
    layout({});
    EXPECT_TRUE(win::sim::thumbnails().empty());
}

TEST_F(Peek, ALayoutBeforeThePopupExistsDoesNothing) {
    const auto w = wins(1);
    peek_layout(*app, {{w[0].hwnd, 0, 0, 100, 100}});
    EXPECT_TRUE(win::sim::thumbnails().empty());
}

TEST_F(Peek, TheLatestHoldOrHideDecides) {
    open_dock(600, 1000);
    const auto w = wins(2);
    ASSERT_TRUE(peek_show(*app, w, "A", 0, 0, 1, 1).ok());
    peek_hide(*app, 260);
    clock_->advance(100);
    // The hide was due at 260 ms; a hold at 100 cancels it for good.
    peek_hold();
    clock_->advance(1000);
    EXPECT_TRUE(popup_visible());

    peek_hide(*app, 260);
    clock_->advance(100);
    // The second hide replaces the first, which had 160 ms left. Being still visible at 219 shows
    // that the old one is gone and that 220 is counted from the later call.
    peek_hide(*app, 220);
    clock_->advance(219);
    EXPECT_TRUE(popup_visible());
    clock_->advance(1);
    EXPECT_FALSE(popup_visible());
    // To every window: the dock hears it too.
    const auto heard = events("peek://hide");
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].payload_text, "null");

    peek_hide(*app, 0);
    // The popup is already hidden, so nothing is announced again.
    EXPECT_EQ(events("peek://hide").size(), 2u);

    ASSERT_TRUE(peek_show(*app, w, "A", 0, 0, 1, 1).ok());
    peek_hide(*app, 220);
    clock_->advance(100);
    // A show also cancels the pending hide, which had 120 ms left.
    ASSERT_TRUE(peek_show(*app, {w[1]}, "B", 0, 0, 1, 1).ok());
    clock_->advance(1000);
    EXPECT_TRUE(popup_visible());
    peek_hold();
    peek_hide(*app, 0);
    EXPECT_FALSE(popup_visible());
}

TEST_F(Peek, AnIdlePopupIsDestroyedAfterThreeMinutesUnlessAPreviewCommandCame) {
    open_dock(600, 1000);
    const auto w = wins(1);
    ASSERT_TRUE(peek_show(*app, w, "A", 0, 0, 1, 1).ok());
    peek_hide(*app, 0);
    clock_->advance(179000);
    // A hold one second before the end is enough to keep the popup past the three minutes.
    peek_hold();
    clock_->advance(10000);
    base::drain_main_queue();
    EXPECT_NE(app->window("peek"), nullptr);

    ASSERT_TRUE(peek_show(*app, w, "A", 0, 0, 1, 1).ok());
    peek_hide(*app, 0);
    clock_->advance(180000);
    base::drain_main_queue();
    EXPECT_EQ(app->window("peek"), nullptr);
    // A show after the destruction builds a new window.
    ASSERT_TRUE(peek_show(*app, w, "A", 0, 0, 1, 1).ok());
    EXPECT_NE(app->window("peek"), nullptr);
}

TEST_F(Peek, AHugeDelayWaitsInsteadOfFiringAtOnce) {
    open_dock(600, 1000);
    ASSERT_TRUE(peek_show(*app, wins(1), "A", 0, 0, 1, 1).ok());
    // This is 2^64 - 1 ms. Added to the current time it can wrap round to a moment already past,
    // so the popup has to stay up for the whole day the clock then moves.
    ASSERT_TRUE(call("peek_hide", "{\"ms\":18446744073709551615}").ok);
    clock_->advance(86400000);
    EXPECT_TRUE(popup_visible());
}

TEST_F(Peek, RecordsOfTheCommandsAreCheckedWhereTheyEnter) {
    open_dock(600, 1000);
    const auto w = wins(1);
    const std::string h = std::to_string(w[0].hwnd);
    // A window may come as a pair instead of an object with hwnd and title.
    EXPECT_TRUE(call("peek_show", "{\"wins\":[[" + h +
                                      ",\"A\"]],\"name\":\"A\",\"x\":0,\"y\":0,\"w\":1,\"h\":1}")
                    .ok);
    // Nested past the limit where the owners copy a member: refused before they see it.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The column depends on the handle's length, since the handle stands before the nesting. For
    // peek_show, 10 characters, the handle, a comma and 125 brackets make 136 plus its digits;
    // with three levels already open that is depth 128.
    const auto too_deep = [&](const char* name, size_t column) {
        return "invalid args for command `" + std::string(name) +
               "`: recursion limit exceeded at line 1 column " + std::to_string(column + h.size());
    };
    // Bad records are refused, not repaired: a handle of 1.5 is not rounded, and a slot of four
    // numbers is not filled up to five.
    const struct {
        std::string name;
        std::string args;
        std::string error;
    } cases[] = {
        {"peek_show",
         "{\"wins\":[[" + h + "," + deep + "]],\"name\":\"A\",\"x\":0,\"y\":0,\"w\":1,\"h\":1}",
         too_deep("peek_show", 136)},
        {"peek_layout", "{\"slots\":[[" + h + "," + deep + ",1,2,3]]}",
         too_deep("peek_layout", 137)},
        {"peek_show",
         "{\"wins\":[{\"title\":\"A\"}],\"name\":\"A\",\"x\":0,\"y\":0,\"w\":1,\"h\":1}",
         commands::invalid_args_text("peek_show", "wins", "missing field `hwnd`")},
        {"peek_show",
         "{\"wins\":[{\"hwnd\":1.5,\"title\":\"A\"}],\"name\":\"A\",\"x\":0,\"y\":0,"
         "\"w\":1,\"h\":1}",
         commands::invalid_args_text("peek_show", "wins",
                                     "invalid type: floating point `1.5`, expected i64")},
        {"peek_layout", "{\"slots\":[[" + h + ",1,2,3]]}",
         commands::invalid_args_text("peek_layout", "slots",
                                     "invalid length 4, expected struct Slot with 5 elements")},
    };
    for (const auto& c : cases) {
        auto a = call(c.name, c.args);
        EXPECT_FALSE(a.ok) << c.args;
        EXPECT_EQ(a.body, c.error) << c.args;
    }
}

}  // namespace
}  // namespace shell::wm::tests
