/*
 * Drives the popup window, the windows' look, data clearing, a few tab commands and quitting on
 * the headless backend. Tests that need a browser build a Popup, send commands by name with JSON
 * text, drain the main queue and then read what the backend recorded: events, window changes and
 * view calls. The popup, look, tab and settings state lives outside the fixture and is shared by
 * the whole process, so it has to be reset around every browser. Sizes are recorded in logical
 * units and positions in physical pixels, so a scale factor enters the expected positions.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/threads.h"
#include "browser/core/dispatch.h"
#include "browser/core/entry.h"
#include "browser/core/look.h"
#include "browser/core/popup.h"
#include "browser/core/quit.h"
#include "browser/core/tabs.h"
#include "browser/core/tests/browser_app.h"
#include "browser/state/settings.h"
#include "browser/state/store.h"
#include "framework/headless/headless.h"
#include "framework/headless/webview.h"
#include "framework/webview.h"
#include "win/registry.h"
#include "win/sim/sim.h"

using namespace browser;

namespace {

constexpr const char* k_popup_page = "vyrebrowser://localhost/index.html";

// A browser on the headless backend with no popup, no look and no tabs, its timers on a manual
// clock.
struct Popup {
    // Time moves only when a test calls advance, so no limit runs out by itself. The clock and the
    // root stand before app because members are destroyed in reverse order: both have to outlive
    // the browser built on them.
    base::ManualClock clock{1'000'000};
    win::sim::TestRoot root;
    std::unique_ptr<fw::App> app;

    // The shared state is emptied before the app is built, so that the build cannot pick up what
    // an earlier test left. The drain comes before the clearing of events; the other way round,
    // events sent by work still queued from the build would be counted as the test's own.
    Popup() {
        reset_popup();
        reset_look();
        reset_tabs();
        forget_cached_settings();
        app = test_support::build_browser_app();
        base::drain_main_queue();
        fw::headless::clear_events(*app);
    }
    // This body runs before the members are destroyed, so the shared state is emptied while the
    // app still exists.
    ~Popup() {
        reset_popup();
        reset_look();
        reset_tabs();
        forget_cached_settings();
    }

    // Sends one command as the given window and returns its answer. The drain afterwards runs the
    // work the command posted to the main queue, so a test can look at events and window changes
    // straight away. The view's own commands, such as pop_reveal, pass "pop" as the window.
    fw::headless::Answer call(const std::string& name, const std::string& args = "{}",
                              const std::string& window = "main") {
        auto a = fw::headless::call(*app, name, args, window, k_popup_page);
        base::drain_main_queue();
        return a;
    }
    // The x is fixed at 10, and the direction travels inside the payload as "up", not as an
    // argument of its own. A failed ASSERT leaves only this helper; the calling test goes on.
    void show(const std::string& kind, double y, double h, bool up, bool activate = true,
              double w = 240) {
        const base::Json args{{"kind", kind},
                              {"x", 10},
                              {"y", y},
                              {"w", w},
                              {"h", h},
                              {"payload", {{"items", {1}}, {"up", up}}},
                              {"activate", activate}};
        auto a = call("pop_show", args.dump());
        ASSERT_TRUE(a.ok) << a.body;
    }
    // Events of that name, as "<window> <payload>".
    std::vector<std::string> sent(const std::string& name) {
        std::vector<std::string> out;
        for (const auto& e : fw::headless::events(*app)) {
            if (e.name == name) {
                // The payload is kept as the text that was sent, so the comparisons cover the
                // order of the fields too.
                out.push_back(e.target + " " + e.payload_text);
            }
        }
        return out;
    }
    // A window that no longer exists gives an empty list here, whereas state below dereferences
    // the lookup and needs the window to exist.
    std::vector<std::string> changes(const std::string& window) {
        auto w = fw::headless::window(*app, window);
        return w ? w->changes : std::vector<std::string>{};
    }
    fw::WindowState state(const std::string& window) {
        return fw::headless::window(*app, window)->state;
    }
    // Starts a new stretch of observation. The mark is taken after the drain, so window changes
    // made by work still queued count as old. Only the popup window is marked; changes("main")
    // keeps giving the whole history.
    void forget_changes() {
        fw::headless::clear_events(*app);
        base::drain_main_queue();
        seen_pop_ = changes("pop").size();
    }
    // The mark is held to the length of the list, because changes gives an empty list once the
    // window is gone: with a mark of 5 and no entries, the range starts and ends at 0 instead of
    // beyond the end.
    std::vector<std::string> new_pop_changes() {
        auto all = changes("pop");
        return {all.begin() + static_cast<long>(std::min(seen_pop_, all.size())), all.end()};
    }

  private:
    // How many entries the popup window's change list had at the last forget_changes; at 0 the
    // whole history counts as new.
    size_t seen_pop_ = 0;
};

// Matches whole entries only and ignores their position, so a test that cares about order compares
// the lists instead.
bool has_change(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

TEST(PopupPlacement, RoundsHalvesAwayFromZeroAndSaturates) {
    // Converting a double outside the range of int32_t, or NaN, with a plain cast is undefined in
    // C++; the function has to settle these cases itself, at the nearest limit and at 0.
    EXPECT_EQ(round_to_i32(2.5), 3);
    EXPECT_EQ(round_to_i32(-2.5), -3);
    EXPECT_EQ(round_to_i32(1e12), INT32_MAX);
    EXPECT_EQ(round_to_i32(-1e12), INT32_MIN);
    EXPECT_EQ(round_to_i32(std::nan("")), 0);

    struct Case {
        double scale, x, y, h;
        bool up;
        int32_t want_x, want_y;
        std::optional<int32_t> bottom;
    };
    // The offsets are logical and are scaled before they are added to the origin {100, 200}. At
    // 1.5 that gives x = 100 + 15 = 115, y = 200 + 60 = 260 and bottom = 200 + (40 + 320) * 1.5 =
    // 740. At 1.25 an offset of 0.2 becomes 0.25 and rounds to 0. Only an upward popup has a
    // bottom.
    const Case cases[] = {
        {1.0, 10, 40, 320, false, 110, 240, std::nullopt},
        {1.5, 10, 40, 320, true, 115, 260, 740},
        {1.25, 0.2, 0.2, 0, true, 100, 200, 200},
        {0.0, 10, 40, 320, false, 110, 240, std::nullopt},  // an unreadable scale counts as 1
    };
    for (const Case& c : cases) {
        const PopupPlacement p = popup_placement({100, 200}, c.scale, c.x, c.y, c.h, c.up);
        EXPECT_EQ(p.x, c.want_x) << c.scale;
        EXPECT_EQ(p.y, c.want_y) << c.scale;
        EXPECT_EQ(p.bottom, c.bottom) << c.scale;
    }
    // Far off at the edge of the coordinate range, the sum saturates instead of wrapping.
    EXPECT_EQ(popup_placement({2e9, 0}, 1.0, 2e9, 0, 0, false).x, INT32_MAX);
}

// pop_show only stores the showing, sends it to the popup view and sizes and places the window,
// which stays hidden. The view answers with pop_reveal, carrying the seq it was given and the
// height it wants, and that makes the window visible.
TEST(Popup, AShowingIsPlacedStoredAndRevealedOnlyForItsOwnSeq) {
    Popup p;
    const fw::WindowState main = p.state("main");
    // The popup's offsets count from the inner position of the main window. The expected position
    // below adds 10 and 40 unscaled, so it holds at a scale factor of 1.
    const int32_t cx = static_cast<int32_t>(main.inner_position_physical.x);
    const int32_t cy = static_cast<int32_t>(main.inner_position_physical.y);
    p.show("menu", 40, 560, false);
    p.show("menu", 40, 560, false);
    // The second showing replaced the first before its reveal: no close for the same kind.
    EXPECT_TRUE(p.sent("pop://closed").empty());
    const auto shown = p.sent("pop://show");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1],
              R"(pop {"kind":"menu","payload":{"items":[1],"up":false},"activate":true,"seq":2})");
    // substr(4) cuts off "pop ", the target that sent puts in front. What remains must equal the
    // stored state, so a view that missed the event can ask for the same text.
    EXPECT_EQ(p.call("pop_state").body, shown[1].substr(4));
    EXPECT_TRUE(has_change(p.changes("pop"), "set_size_logical 240 560"));
    EXPECT_TRUE(has_change(p.changes("pop"), "set_position_physical " + std::to_string(cx + 10) +
                                                 " " + std::to_string(cy + 40)));
    EXPECT_FALSE(p.state("pop").visible);

    // The first showing's reveal is stale: the window stays hidden.
    p.forget_changes();
    ASSERT_TRUE(p.call("pop_reveal", R"({"seq": 1, "h": 300})", "pop").ok);
    EXPECT_TRUE(p.new_pop_changes().empty());
    EXPECT_FALSE(p.state("pop").visible);
    ASSERT_TRUE(p.call("pop_reveal", R"({"seq": 2, "h": 300})", "pop").ok);
    // The list is compared whole and in order: the new height is set before the window shows, so
    // the old height of 560 is never seen, and the focus comes last. A popup that opens downwards
    // is not moved again.
    EXPECT_EQ(p.new_pop_changes(),
              (std::vector<std::string>{"set_size_logical 240 300", "show", "set_focus"}));
    EXPECT_TRUE(p.state("pop").visible);

    // pop_update replaces the payload whole and still reaches the view with nothing stored.
    ASSERT_TRUE(p.call("pop_update", R"({"payload": {"sel": 2}})").ok);
    EXPECT_EQ(base::Json::parse(p.call("pop_state").body)["payload"], (base::Json{{"sel", 2}}));
    ASSERT_TRUE(p.call("pop_hide").ok);
    EXPECT_EQ(p.sent("pop://closed"),
              (std::vector<std::string>{R"(main {"kind":"menu"})", R"(pop {"kind":"menu"})"}));
    EXPECT_FALSE(p.state("pop").visible);
    EXPECT_EQ(p.call("pop_state").body, "null");
    p.forget_changes();
    // The payload may be any JSON value, here a bare number, and it is passed on as it is.
    ASSERT_TRUE(p.call("pop_update", R"({"payload": 1})").ok);
    EXPECT_EQ(p.sent("pop://update"), (std::vector<std::string>{"pop 1"}));
    // Hiding with nothing stored hides again and tells no one.
    ASSERT_TRUE(p.call("pop_hide").ok);
    EXPECT_TRUE(p.sent("pop://closed").empty());
    EXPECT_TRUE(has_change(p.new_pop_changes(), "hide"));
}

TEST(Popup, AnUpwardPopupKeepsItsBottomEdgeWhateverItsHeight) {
    Popup p;
    // Both windows get the same scale, so the popup's logical height and its physical position
    // convert by one factor.
    fw::headless::set_scale_factor(*p.app, "main", 1.5);
    fw::headless::set_scale_factor(*p.app, "pop", 1.5);
    base::drain_main_queue();
    const double cy = p.state("main").inner_position_physical.y;
    // The edge to keep is 500 + 320 = 820 logical units below the content's top, which is 1230
    // pixels at 1.5. A reveal at height 100 takes 150 pixels, so its top must lie 150 above that
    // edge; at 640 it takes 960 and at 334 it takes 501.
    const int32_t bottom = static_cast<int32_t>(cy) + round_to_i32((500 + 320) * 1.5);
    p.show("menu", 500, 320, true);
    // The same showing is revealed three times with seq 1: a reveal does not use up the number, so
    // the view can change its height while the popup is open.
    for (double h : {100.0, 640.0, 334.0}) {
        p.forget_changes();
        ASSERT_TRUE(p.call("pop_reveal", base::Json{{"seq", 1}, {"h", h}}.dump(), "pop").ok);
        const auto c = p.new_pop_changes();
        ASSERT_GE(c.size(), 2u) << h;
        EXPECT_EQ(c[1], "set_position_physical " + std::to_string(p.state("pop").outer_physical.x) +
                            " " + std::to_string(bottom - round_to_i32(h * 1.5)))
            << h;
        // The recorded request could be right while the window ends up elsewhere, so the resulting
        // rectangle is checked as well.
        const fw::WindowState pop = p.state("pop");
        EXPECT_EQ(pop.outer_physical.y + pop.outer_physical.height, bottom) << h;
    }
}

TEST(Popup, TheRevealKeepsTheShowingsOwnWidthWhileTheWindowStillHasTheLastOne) {
    Popup p;
    // A wide list comes first, so that the window holds a width, 1090, that neither of the later
    // showings asks for.
    p.show("suggest", 40, 92, false, false, 1090);
    ASSERT_TRUE(p.call("pop_reveal", R"({"seq": 1, "h": 92})", "pop").ok);
    ASSERT_EQ(p.state("pop").inner_physical.width, 1090);
    // The menu's reveal is handled before the window took the menu's size: the suggestion
    // list's width is still the window's.
    for (const auto& [kind, w] : {std::pair{"menu", 280}, std::pair{"downloads", 360}}) {
        const base::Json args{{"kind", kind},    {"x", 10},  {"y", 40},
                              {"w", w},          {"h", 320}, {"payload", {{"items", {1}}}},
                              {"activate", true}};
        // The reveal is sent before the showing's event could be read, so its number is worked out
        // in advance: seq rises by one with each showing. popup_state is dereferenced, which needs
        // a stored popup; the suggestion list, and then the menu, provides it.
        const uint64_t seq = popup_state()->seq + 1;
        // invoke returns without waiting for the answer, so both commands are under way before the
        // main queue is drained. p.call would drain it between the two and the window would
        // already have its new size.
        auto shown = fw::headless::invoke(*p.app, "pop_show", args.dump(), "main", k_popup_page);
        auto revealed = fw::headless::invoke(
            *p.app, "pop_reveal", base::Json{{"seq", seq}, {"h", 300}}.dump(), "pop", k_popup_page);
        ASSERT_TRUE(fw::headless::wait(*shown).value_or(fw::headless::Answer{}).ok);
        ASSERT_TRUE(fw::headless::wait(*revealed).value_or(fw::headless::Answer{}).ok);
        base::drain_main_queue();
        // The width comes from the showing, 280 and then 360, and the height from the reveal: 300,
        // not the 320 that pop_show asked for.
        EXPECT_EQ(p.state("pop").inner_physical.width, w) << kind;
        EXPECT_EQ(p.state("pop").inner_physical.height, 300) << kind;
    }
}

TEST(Popup, KindsReplaceCloseAndPickAsTheViewsExpect) {
    Popup p;
    // The menu is never revealed here. Being stored is enough for it to count as open, so
    // replacing it still sends the close events.
    p.show("menu", 40, 300, false);
    // Another kind replaces an open menu and tells both views the menu went away.
    p.show("site", 40, 420, false);
    EXPECT_EQ(p.sent("pop://closed"),
              (std::vector<std::string>{R"(main {"kind":"menu"})", R"(pop {"kind":"menu"})"}));
    p.forget_changes();
    // A close asked for a kind that is no longer shown does nothing.
    ASSERT_TRUE(p.call("pop_hide", R"({"kind": "menu"})").ok);
    EXPECT_TRUE(p.sent("pop://closed").empty());
    EXPECT_NE(p.call("pop_state").body, "null");

    // A pick with keep tells the main view only; without keep the popup closes.
    ASSERT_TRUE(
        p.call("pop_pick", R"({"kind": "site", "value": {"a": 1}, "keep": true})", "pop").ok);
    EXPECT_EQ(p.sent("pop://pick"),
              (std::vector<std::string>{R"(main {"kind":"site","value":{"a":1}})"}));
    EXPECT_TRUE(p.sent("pop://closed").empty());
    // Only a missing or null keep counts as false; a number is refused and the popup stays, which
    // the next pick relies on.
    EXPECT_EQ(p.call("pop_pick", R"({"kind": "site", "value": 1, "keep": 1})", "pop").body,
              "invalid args `keep` for command `pop_pick`: expected a boolean");
    ASSERT_TRUE(p.call("pop_pick", R"({"kind": "site", "value": 2, "keep": null})", "pop").ok);
    // Two events make one close: one for the main window and one for the popup's own view.
    EXPECT_EQ(p.sent("pop://closed").size(), 2u);
    EXPECT_EQ(p.call("pop_state").body, "null");

    // A suggestion list shows without taking the focus from the address field.
    p.show("suggest", 40, 92, false, false);
    p.forget_changes();
    // This is the third showing, after the menu and the site popup, and the numbering goes on
    // across closes. The reveal may leave out the height.
    ASSERT_TRUE(p.call("pop_reveal", R"({"seq": 3})", "pop").ok);
    EXPECT_FALSE(has_change(p.new_pop_changes(), "set_focus"));
    EXPECT_TRUE(p.state("pop").visible);

    // Moving the main window closes it.
    p.forget_changes();
    // The event is handed to the browser's own handler directly, without moving the headless
    // window.
    on_window_event(*p.app, fw::RunEvent{fw::RunEventKind::WindowMoved, "main"});
    base::drain_main_queue();
    EXPECT_EQ(p.sent("pop://closed"), (std::vector<std::string>{R"(main {"kind":"suggest"})",
                                                                R"(pop {"kind":"suggest"})"}));
    EXPECT_FALSE(p.state("pop").visible);
    p.forget_changes();
    on_window_event(*p.app, fw::RunEvent{fw::RunEventKind::WindowResized, "main"});
    base::drain_main_queue();
    EXPECT_TRUE(p.sent("pop://closed").empty());
    // With none open, a move leaves the popup window alone.
    EXPECT_FALSE(has_change(p.new_pop_changes(), "hide"));
    // A popup window on the screen with nothing stored still goes.
    p.app->window("pop")->show();
    base::drain_main_queue();
    on_window_event(*p.app, fw::RunEvent{fw::RunEventKind::WindowMoved, "main"});
    base::drain_main_queue();
    EXPECT_FALSE(p.state("pop").visible);
}

// The popup window goes first and the main window second. With both gone the answer is "no
// window", so a missing main window takes precedence over a missing popup. The 1x1 size used here
// is an allowed one, so it cannot be the reason for the refusal.
TEST(Popup, WithoutItsWindowsAShowingIsRefusedAndNothingIsStored) {
    Popup p;
    p.app->window("pop")->destroy();
    base::drain_main_queue();
    EXPECT_EQ(p.call("pop_show",
                     R"({"kind":"menu","x":0,"y":0,"w":1,"h":1,"payload":{},"activate":true})")
                  .body,
              "no popup");
    p.app->window("main")->destroy();
    base::drain_main_queue();
    EXPECT_EQ(p.call("pop_show",
                     R"({"kind":"menu","x":0,"y":0,"w":1,"h":1,"payload":{},"activate":true})")
                  .body,
              "no window");
    EXPECT_EQ(p.call("pop_state").body, "null");
}

// A size the screen cannot hold (the headless monitor is 1920x1080) is refused before the popup
// window is touched; the browser keeps its popup as it was.
TEST(Popup, SizesOutsideTheMonitorAreRefusedAndTheWindowKeepsItsSize) {
    Popup p;
    // The menu gives the window a size and a stored popup that a refused request could disturb.
    p.show("menu", 10, 200, false);
    p.forget_changes();
    const std::string refused =
        "The popup's size is refused: the size must be from 1x1 to 1920x1080.";
    // Both limits are inclusive: 1920x1080 and 1x1 pass, while 1921 is refused for being one too
    // wide. Either side alone is enough for a refusal.
    const struct {
        double w, h;
        bool ok;
    } cases[] = {{-5, 200, false},     {240, -1, false},  {0, 200, false},    {100000, 200, false},
                 {240, 100000, false}, {1921, 10, false}, {1920, 1080, true}, {1, 1, true}};
    for (const auto& c : cases) {
        const base::Json args{{"kind", "menu"}, {"x", 0},        {"y", 0},           {"w", c.w},
                              {"h", c.h},       {"payload", {}}, {"activate", false}};
        const auto a = p.call("pop_show", args.dump());
        EXPECT_EQ(a.ok, c.ok) << c.w << "x" << c.h << ": " << a.body;
        if (!c.ok) {
            EXPECT_EQ(a.body, refused) << c.w << "x" << c.h;
            EXPECT_TRUE(p.new_pop_changes().empty()) << c.w << "x" << c.h;
        }
        // An accepted showing does change the window; the new mark keeps those changes from
        // counting against the next case.
        p.forget_changes();
    }
}

TEST(Look, DecodingAndColoursFollowTheirRules) {
    struct Case {
        const char* look;
        bool glass, light;
        const char* bg;
    };
    // A look is either an object with all four fields or an array of the four in the order glass,
    // light, bg, vars. One missing field or a wrong type, such as 1 for a boolean, drops the whole
    // look to the default: {"glass": true} gives glass false.
    const Case cases[] = {
        {R"({"glass": true, "light": false, "bg": "#102030", "vars": {"a": 1}})", true, false,
         "#102030"},
        {R"([true, false, "#000000", {}])", true, false, "#000000"},
        {R"({"glass": true})", false, false, ""},
        {R"([true, false, "#000000"])", false, false, ""},
        {R"({"glass": 1, "light": false, "bg": "#000000", "vars": null})", false, false, ""},
        {R"("dark")", false, false, ""},
    };
    for (const Case& c : cases) {
        const Look l = look_from_json(base::Json::parse(c.look));
        EXPECT_EQ(l.glass, c.glass) << c.look;
        EXPECT_EQ(l.light, c.light) << c.look;
        EXPECT_EQ(l.bg, c.bg) << c.look;
    }
    struct Colour {
        const char* bg;
        uint8_t r, g, b;
    };
    // Leading # signs are skipped, however many, and six hex digits are read: 1a, 2b, 3c give 26,
    // 43, 60. What follows them is ignored. Anything else gives 15, 16, 20. The accented letter
    // takes two bytes, so that text has six bytes after the # but not six digits; its literal is
    // split because "\xA945" would read as one escape.
    const Colour colours[] = {
        {"##1a2b3c", 26, 43, 60},
        {"#1A2B3Cff", 26, 43, 60},
        {"#abc", 15, 16, 20},
        {"#12345g", 15, 16, 20},
        {"", 15, 16, 20},
        {"#12\xC3\xA9"
         "45",
         15, 16, 20},
        {"ffffff", 255, 255, 255},
    };
    for (const Colour& c : colours) {
        const fw::Rgba got = look_colour(c.bg);
        EXPECT_EQ((std::vector<int>{got.r, got.g, got.b, got.a}),
                  (std::vector<int>{c.r, c.g, c.b, 255}))
            << c.bg;
    }
    // The backdrop needs all three: glass, a dark look and the second argument true. The next two
    // lines each take one of them away.
    EXPECT_TRUE(backdrop_on(Look{true, false, "", {}}, true));
    EXPECT_FALSE(backdrop_on(Look{true, true, "", {}}, true));
    EXPECT_FALSE(backdrop_on(Look{true, false, "", {}}, false));
}

TEST(Look, SetLookColoursBothWindowsStoresTheVarsAndTellsOnlyThePopup) {
    Popup p;
    EXPECT_EQ(p.call("get_look").body, "null");
    // The scheme that holds after reset_look, before a page has set one.
    EXPECT_EQ(site_color_scheme(), 2u);
    ASSERT_TRUE(
        p.call(
             "set_look",
             R"({"look": {"glass": true, "light": true, "bg": "##1a2b3c", "vars": {"vars": {"--bg": "#1a2b3c"}}}, "scheme": 7})")
            .ok);
    for (const char* w : {"main", "pop"}) {
        // The look asks for glass, but it is also light, so both windows get the plain colour with
        // full opacity instead of the backdrop.
        EXPECT_TRUE(has_change(p.changes(w), "set_effect none")) << w;
        EXPECT_TRUE(has_change(p.changes(w), "set_background 26 43 60 255")) << w;
    }
    EXPECT_EQ(p.sent("look://vars"),
              (std::vector<std::string>{R"(pop {"vars":{"--bg":"#1a2b3c"}})"}));
    // Only the look's vars are stored for get_look; glass, light and bg are not given back.
    EXPECT_EQ(base::Json::parse(p.call("get_look").body),
              (base::Json{{"vars", {{"--bg", "#1a2b3c"}}}}));
    EXPECT_EQ(site_color_scheme(), 7u);
    // A look that does not decode is the default one: the theme's dark colour and no vars.
    ASSERT_TRUE(p.call("set_look", R"({"look": {"glass": true}, "scheme": 1})").ok);
    EXPECT_TRUE(has_change(p.changes("main"), "set_background 15 16 20 255"));
    EXPECT_EQ(p.call("get_look").body, "null");
    EXPECT_EQ(p.call("set_look", R"({"look": null, "scheme": -1})").body,
              "invalid args `scheme` for command `set_look`: expected an unsigned 32-bit integer");
    // A look that is missing altogether is refused, unlike one that is there but does not decode,
    // which falls back to the default.
    EXPECT_FALSE(p.call("set_look", R"({"scheme": 1})").ok);
}

TEST(Look, AGlassDarkLookGetsTheBackdropOnlyWhileWindowsDrawsTransparency) {
    Popup p;
    const char* k_glass =
        R"({"look": {"glass": true, "light": false, "bg": "#102030", "vars": {}}, "scheme": 2})";
    auto set_transparency = [](uint32_t on) {
        ASSERT_EQ(
            win::reg_set_value(win::RegRoot::current_user,
                               "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                               "EnableTransparency", win::RegValue::dword(on)),
            0u);
    };
    struct Case {
        std::optional<uint32_t> transparency;
        bool saver;
        std::vector<std::string> want;
    };
    // The acrylic effect goes with a background of alpha 0, so that it can show through; without
    // it the look's own #102030 is painted, which is 16, 32, 48.
    const std::vector<std::string> glass = {"set_effect acrylic", "set_background 0 0 0 0"};
    const std::vector<std::string> plain = {"set_effect none", "set_background 16 32 48 255"};
    // The row without a stored value has to come first: set_transparency writes the value and
    // nothing removes it, so it stays in place for the rows after.
    const Case cases[] = {
        {std::nullopt, false, glass},  // a Windows that never stored the switch draws it
        {1, false, glass},
        {0, false, plain},
        {1, true, plain},  // battery saver turns transparency off
    };
    for (const Case& c : cases) {
        if (c.transparency) {
            set_transparency(*c.transparency);
        }
        win::PowerStatus power;
        power.system_status_flag = c.saver ? 1 : 0;
        win::sim::set_power_status(power);
        p.forget_changes();
        ASSERT_TRUE(p.call("set_look", k_glass).ok);
        for (const char* w : {"main", "pop"}) {
            // The last effect and background asked of each window.
            std::vector<std::string> last;
            for (const std::string& ch : p.changes(w)) {
                if (ch.starts_with("set_effect ") || ch.starts_with("set_background ")) {
                    last.push_back(ch);
                }
            }
            // Guards the range below: end() - 2 is valid only with two entries or more. The main
            // window's history is not marked by forget_changes, so the entries of earlier rows are
            // in the list as well and only the last two are compared.
            ASSERT_GE(last.size(), 2u);
            EXPECT_EQ(std::vector<std::string>(last.end() - 2, last.end()), c.want)
                << w << " transparency " << c.transparency.value_or(99) << " saver " << c.saver;
        }
    }
}

TEST(ClearData, EngineKindsAreWaitedForThirtySecondsAtMost) {
    EXPECT_EQ(engine_kinds(0x60), fw::k_clear_cookies);
    EXPECT_EQ(engine_kinds(0x8110), fw::k_clear_cache);
    EXPECT_EQ(engine_kinds(0x1000), fw::k_clear_visited_links);
    // Kinds the engine keeps nothing for give an empty mask.
    EXPECT_EQ(engine_kinds(0x200 | 0x800 | 0x400), 0u);

    Popup p;
    ASSERT_TRUE(p.call("clear_data", R"({"kinds": ["cache", "cookies"]})").ok);
    // Both kinds go to the engine in one clearing with a combined mask, not in two.
    EXPECT_EQ(fw::headless::clearings(*p.app),
              (std::vector<uint32_t>{fw::k_clear_cache | fw::k_clear_cookies}));
    // Passwords and autofill are nothing the engine keeps: answered at once.
    ASSERT_TRUE(p.call("clear_data", R"({"kinds": ["passwords", "autofill"]})").ok);
    EXPECT_EQ(fw::headless::clearings(*p.app).size(), 1u);

    // An engine that never finishes: the answer comes when the limit passes, not before.
    fw::headless::hold_clearings(*p.app, true);
    auto slow =
        fw::headless::invoke(*p.app, "clear_data", R"({"kinds": ["cache"]})", "main", k_popup_page);
    // The command gets to the engine in its own time, so the test polls with real sleeps of 1 ms,
    // at most 2000 rounds. The manual clock stands still meanwhile and is moved only once the
    // second clearing has begun.
    for (int i = 0; i < 2000 && fw::headless::clearings(*p.app).size() < 2; ++i) {
        base::drain_main_queue();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(fw::headless::clearings(*p.app).size(), 2u);
    // One millisecond short of the 30,000 the limit allows; the single step after it must bring
    // the answer.
    p.clock.advance(29'999);
    base::drain_main_queue();
    EXPECT_FALSE(slow->answered());
    p.clock.advance(1);
    auto answer = fw::headless::wait(*slow);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->body, "Clearing took too long");
    // The late completion finds the call answered and answers nothing twice.
    fw::headless::release_clearings(*p.app);
    base::drain_main_queue();
    EXPECT_EQ(slow->answers(), 1);
}

TEST(Tabs, TheListKeepsTheFieldOrderAndFullScreenCoversTheWindow) {
    Popup p;
    EXPECT_EQ(p.call("tab_list").body, "[]");
    ASSERT_TRUE(
        p.call("tab_create", R"({"id": 2, "url": "https://b.example/", "active": true})").ok);
    // Tab 1 is created after tab 2 and still comes first in the list: the order is by id, not by
    // creation.
    ASSERT_TRUE(
        p.call("tab_create", R"({"id": 1, "url": "https://a.example/", "active": false})").ok);
    const std::string list = p.call("tab_list").body;
    EXPECT_EQ(list.substr(0, 40), R"([{"id":1,"url":"https://a.example/","tit)");
    EXPECT_LT(list.find("\"id\":1"), list.find("\"id\":2"));
    // Sorted by name, "canBack" would come before "loading"; the page gets the fields in the order
    // they are declared to it.
    EXPECT_LT(list.find("\"loading\""), list.find("\"canBack\""));

    // raise plays the engine: it calls the handler of that tab's view as if its page had asked for
    // full screen.
    ASSERT_TRUE(fw::headless::raise(
        *p.app, "tab-2", [](const fw::WebViewHandler& h) { h.fullscreen_changed(true); }));
    base::drain_main_queue();
    EXPECT_TRUE(p.state("main").fullscreen);
    EXPECT_EQ(p.sent("tab://fullscreen").front(), R"(main {"id":2,"on":true})");
    // Closing the full-screen tab gives the window back.
    ASSERT_TRUE(p.call("tab_close", R"({"id": 2})").ok);
    base::drain_main_queue();
    EXPECT_FALSE(p.state("main").fullscreen);

    // Actions go to the tab named by the id; tab 1 was created in the background and was not
    // activated since.
    for (const char* action : {"find", "print", "devtools"}) {
        ASSERT_TRUE(p.call("tab_action", base::Json{{"id", 1}, {"action", action}}.dump()).ok);
    }
    base::drain_main_queue();
    const auto calls = fw::headless::view_calls(*p.app, "tab-1");
    EXPECT_TRUE(has_change(calls, "find"));
    EXPECT_TRUE(has_change(calls, "print"));
    EXPECT_TRUE(has_change(calls, "open_devtools"));
}

// Quitting ends the process, so it runs in a child: the exit waits for the engine's clearing.
TEST(QuitDeathTest, ClearOnExitClearsTheEnginesDataBeforeTheLoopEnds) {
    // In this style GoogleTest starts the test program anew for the child instead of going on from
    // a bare fork, which would carry over only the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The settings are written after the fixture was built, so the cached ones must be forgotten
    // before they count. The close is posted, so that it happens once run is turning the loop. The
    // child exits with 0 only if run returned 0 and there was exactly one clearing, of cookies and
    // cache; otherwise with 3. _Exit skips destructors and flushes nothing, hence the fflush
    // before it.
    EXPECT_EXIT(
        {
            Popup p;
            ASSERT_TRUE(kv_write("settings", base::Json{{"privacy",
                                                         {{"clearOnExit",
                                                           {{"cookies", true},
                                                            {"cache", true},
                                                            {"history", false},
                                                            {"downloads", false}}}}}})
                            .ok());
            forget_cached_settings();
            fw::App* app = p.app.get();
            base::post_to_main([app] { fw::headless::close_by_user(*app, "main"); });
            const int code = fw::AppBuilder::run(*p.app, [](fw::App& a, const fw::RunEvent& e) {
                // Events of other windows are not passed on, so closing the main window alone sets
                // off the quitting.
                if (e.label == "main") {
                    on_window_event(a, e);
                }
            });
            const bool ok =
                code == 0 && fw::headless::clearings(*p.app) ==
                                 std::vector<uint32_t>{fw::k_clear_cookies | fw::k_clear_cache};
            std::fflush(nullptr);
            std::_Exit(ok ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}
