/*
 * Runs the tab commands, the tab views' callbacks, permissions, suspending and request filtering
 * on the headless backend. Commands go in through Tabs::call as the main window's page would send
 * them, while raise plays the engine and calls the handler of one tab's view. Results are read
 * from the calls recorded on a view, from the events sent to the main window and from tab_state.
 * The tab tables and cached settings are shared by the whole process, so they are reset around
 * every browser. Time moves only through the manual clock, which makes idle limits and event
 * intervals exact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/threads.h"
#include "browser/core/dispatch.h"
#include "browser/core/entry.h"
#include "browser/core/tabs.h"
#include "browser/core/tests/browser_app.h"
#include "browser/state/settings.h"
#include "browser/state/store.h"
#include "framework/headless/headless.h"
#include "framework/headless/webview.h"
#include "framework/requests.h"
#include "win/sim/sim.h"

using namespace browser;

namespace {

constexpr const char* k_tabs_page = "vyrebrowser://localhost/index.html";

// A browser on the headless backend, its tab tables empty, its timers on a manual clock.
struct Tabs {
    // Declared before app, so that the clock and the root are destroyed after the browser that
    // uses them.
    base::ManualClock clock{1'000'000};
    win::sim::TestRoot root;
    std::unique_ptr<fw::App> app;

    // Settings are stored before the app is built and after the cache is forgotten, so the browser
    // reads them from its start. Events sent during the build are not cleared here; a test that
    // counts events clears them itself.
    explicit Tabs(std::optional<base::Json> settings = std::nullopt) {
        reset_tabs();
        forget_cached_settings();
        if (settings) {
            EXPECT_TRUE(kv_write("settings", *settings).ok());
        }
        app = test_support::build_browser_app();
    }
    ~Tabs() {
        reset_tabs();
        forget_cached_settings();
    }

    fw::headless::Answer call(const std::string& name, const std::string& args = "{}") {
        auto a = fw::headless::call(*app, name, args, "main", k_tabs_page);
        base::drain_main_queue();
        return a;
    }
    // The JSON is put together by hand and the address goes in unescaped, so it must not contain
    // quotes or backslashes.
    void create(uint32_t id, const std::string& url, bool active) {
        auto a = call("tab_create", "{\"id\":" + std::to_string(id) + ",\"url\":\"" + url +
                                        "\",\"active\":" + (active ? "true" : "false") + "}");
        ASSERT_TRUE(a.ok) << a.body;
    }
    std::vector<std::string> calls(uint32_t id) {
        return fw::headless::view_calls(*app, tab_label(id));
    }
    // The events of that name the page view "ui" got, in order.
    std::vector<base::Json> sent(const std::string& name) {
        std::vector<base::Json> out;
        for (const auto& e : fw::headless::events(*app)) {
            if (e.name == name && e.target == "main") {
                out.push_back(e.payload);
            }
        }
        return out;
    }
    // The callbacks write their results to the tests' local variables by reference and the tests
    // read them right after, so fn has to have run by the time this returns. The drain then
    // delivers what the handler posted.
    void raise(uint32_t id, const std::function<void(const fw::WebViewHandler&)>& fn) {
        ASSERT_TRUE(fw::headless::raise(*app, tab_label(id), fn));
        base::drain_main_queue();
    }
};

bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

TEST(TabZoom, TheEnginesFactorIsReadAsTheStepItMisses) {
    // The engine can report a factor slightly off the step it was given. A value that near to a
    // step becomes the step, as 0.6699 becomes 0.67, while 1.2, 1.35 and 0.1 are not near one and
    // come back unchanged.
    const std::pair<double, double> cases[] = {
        {4.999999999999999, 5.0},
        {1.1000000000000001, 1.1},
        {0.33000000000000002, 0.33},
        {0.6699, 0.67},
        {1.2, 1.2},
        {1.35, 1.35},
        {0.1, 0.1},
    };
    for (const auto& [engine, want] : cases) {
        // Compared exactly, not within a tolerance: the result must be the step's own value, so
        // that a later comparison with the stored zoom finds no difference.
        EXPECT_EQ(zoom_of_engine(engine), want) << engine;
    }
    EXPECT_TRUE(std::isnan(zoom_of_engine(std::nan(""))));
}

TEST(TabZoom, StepsInAndOutAlongTheSeventeenFactors) {
    struct Case {
        double from;
        const char* action;
        double to;
    };
    // A factor between two steps goes to the neighbour: 1.05 becomes 1.1 or 1.0. One that only
    // just misses a step counts as being on it, so 1.0999 goes on to 1.25 and not to 1.1. At the
    // ends the value stays, and 9.0 is brought back to 5.0 even when zooming in.
    const Case cases[] = {
        {1.0, "zoomIn", 1.1},   {1.1, "zoomIn", 1.25},    {1.0, "zoomOut", 0.9},
        {5.0, "zoomIn", 5.0},   {0.25, "zoomOut", 0.25},  {0.3, "zoomIn", 0.33},
        {0.3, "zoomOut", 0.25}, {1.0999, "zoomIn", 1.25}, {1.05, "zoomIn", 1.1},
        {1.05, "zoomOut", 1.0}, {3.7, "zoomReset", 1.0},  {9.0, "zoomIn", 5.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(zoom_step(c.from, c.action), c.to) << c.from << " " << c.action;
    }
}

TEST(Shortcuts, AKeyInATabSendsItsActionWithTheTabAndIsKeptFromThePage) {
    Tabs t(base::Json{{"shortcuts", {{"prevTab", "Ctrl+Shift+Tab"}, {"settings", "Ctrl+,"}}}});
    t.create(2, "https://a.example/", true);
    bool handled = false;
    // The callback takes ctrl and shift as its first two flags, whereas key_combination takes alt
    // before shift; mixing them up would look up another text.
    t.raise(2,
            [&](const fw::WebViewHandler& h) { handled = h.accelerator(0x09, true, true, false); });
    EXPECT_TRUE(handled);
    // Ctrl with the comma key (VK_OEM_COMMA).
    bool comma = false;
    t.raise(2,
            [&](const fw::WebViewHandler& h) { comma = h.accelerator(0xBC, true, false, false); });
    EXPECT_TRUE(comma);
    const auto sent = t.sent("key://action");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], (base::Json{{"action", "prevTab"}, {"tabId", 2}}));
    EXPECT_EQ(sent[1], (base::Json{{"action", "settings"}, {"tabId", 2}}));
    // Starts as true, so the false below can only come from the handler.
    bool find = true;
    t.raise(2,
            [&](const fw::WebViewHandler& h) { find = h.accelerator(0x46, true, false, false); });
    EXPECT_FALSE(find);  // Ctrl+F is left to the page when no action has it

    fw::headless::clear_events(*t.app);
    // A shortcut the page itself reports belongs to no tab, so tabId is null. focusAddress also
    // moves the keyboard focus from the tab to the main window's own view; without that the
    // address field could not receive keys.
    ASSERT_TRUE(t.call("shortcut", R"({"action":"focusAddress"})").ok);
    EXPECT_EQ(t.sent("key://action"),
              (std::vector<base::Json>{{{"action", "focusAddress"}, {"tabId", nullptr}}}));
    EXPECT_TRUE(has(fw::headless::window(*t.app, "main")->changes, "set_webview_focus"));
}

TEST(TabState, ThePageGetsThirteenFieldsInOrderAndANonFiniteZoomAsNull) {
    TabState s;
    s.id = 4;
    s.url = "https://a.example/";
    // JSON has no way to write infinity, so the zoom goes out as null. The host set below does not
    // appear in the text: it is kept for the browser's own use.
    s.zoom = std::numeric_limits<double>::infinity();
    s.host = "a.example";
    EXPECT_EQ(tab_state_json(s),
              R"({"id":4,"url":"https://a.example/","title":"","favicon":"","loading":true,)"
              R"("canBack":false,"canForward":false,"suspended":false,"audible":false,)"
              R"("muted":false,"blocked":0,"crashed":false,"zoom":null})");
}

TEST(Tabs, CreatingPlacesShowsAndSwitchesTheChildViews) {
    Tabs t;
    t.create(1, "https://a.example/", true);
    auto one = t.calls(1);
    EXPECT_TRUE(has(one, "navigate https://a.example/"));
    EXPECT_TRUE(has(one, "set_bounds 0 80 1200 700"));  // the area before the page reports it
    EXPECT_TRUE(has(one, "show"));
    EXPECT_EQ(active_tab(), 1u);

    // A tab without an address still gets its view, hidden, and counts as loading from the start.
    t.create(2, "", false);
    auto two = fw::find_webview(*t.app, "tab-2");
    ASSERT_TRUE(two);
    EXPECT_FALSE(two->state().visible);
    EXPECT_FALSE(has(t.calls(2), "show"));
    EXPECT_EQ(tab_state(2)->url, "");
    EXPECT_TRUE(tab_state(2)->loading);

    ASSERT_TRUE(t.call("tab_rect", R"({"x":0,"y":90,"w":0,"h":500})").ok);
    // A width of 0 is raised to 1; the view is not given an empty area.
    EXPECT_EQ(t.calls(1).back(), "set_bounds 0 90 1 500");

    fw::headless::clear_events(*t.app);
    // With null no tab is active. The view that was showing is hidden, and the page gets a single
    // update, for the tab that lost its place.
    ASSERT_TRUE(t.call("tab_activate", R"({"id":null,"focus":false})").ok);
    EXPECT_EQ(t.calls(1).back(), "hide");
    const auto updates = t.sent("tab://update");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]["id"], 1);

    // An id whose view does not exist only becomes the active id.
    fw::headless::clear_events(*t.app);
    ASSERT_TRUE(t.call("tab_activate", R"({"id":5,"focus":true})").ok);
    EXPECT_EQ(active_tab(), 5u);
    EXPECT_TRUE(t.sent("tab://update").empty());

    // A second create for an existing view navigates it and leaves the active tab alone.
    t.create(2, "https://b.example/", false);
    EXPECT_EQ(t.calls(2).back(), "navigate https://b.example/");
    EXPECT_EQ(active_tab(), 5u);

    ASSERT_TRUE(t.call("tab_close", R"({"id":2})").ok);
    EXPECT_FALSE(fw::find_webview(*t.app, "tab-2"));
    EXPECT_FALSE(tab_state(2));
    const auto list = base::Json::parse(t.call("tab_list").body);
    // The active id 5 has no list entry, because activating it created neither a view nor a state.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], 1);
}

TEST(Tabs, AStartedTabHoldsItsEventsUntilThePageTakesIt) {
    Tabs t;
    fw::headless::clear_events(*t.app);
    ASSERT_TRUE(prestart_tab(*t.app, 1, "https://a.example/").ok());
    EXPECT_FALSE(prestart_tab(*t.app, 2, "https://b.example/").ok());  // one at a time
    EXPECT_FALSE(fw::find_webview(*t.app, "tab-1")->state().visible);
    // The page has not asked for this tab yet, so it would not know the id in these events. They
    // are held back instead of being sent.
    t.raise(1, [](const fw::WebViewHandler& h) {
        h.title_changed("A");
        h.close_requested();
    });
    EXPECT_TRUE(t.sent("tab://update").empty());
    EXPECT_TRUE(t.sent("tab://close").empty());

    // Taken with its address: not loaded again, shown, and told what it missed, in order.
    fw::headless::clear_view_calls(*t.app, "tab-1");
    t.create(1, "https://a.example/", true);
    EXPECT_FALSE(has(t.calls(1), "navigate https://a.example/"));
    EXPECT_TRUE(has(t.calls(1), "show"));
    EXPECT_EQ(active_tab(), 1u);
    const auto updates = t.sent("tab://update");
    ASSERT_FALSE(updates.empty());
    // The first update already has the held title, so the page does not see a state without it.
    EXPECT_EQ(updates.front()["title"], "A");
    EXPECT_EQ(updates.back()["title"], "A");
    EXPECT_EQ(t.sent("tab://close"), (std::vector<base::Json>{{{"id", 1}}}));
    // From then on it is any tab.
    fw::headless::clear_events(*t.app);
    t.raise(1, [](const fw::WebViewHandler& h) { h.title_changed("B"); });
    EXPECT_EQ(t.sent("tab://update").size(), 1u);
    // Once taken, the tab is no longer the started one, and dropping has nothing to close.
    drop_prestarted_tab(*t.app);
    EXPECT_TRUE(fw::find_webview(*t.app, "tab-1"));

    // Asked for with another address: navigated there, what it held is dropped.
    ASSERT_TRUE(prestart_tab(*t.app, 2, "https://b.example/").ok());
    t.raise(2, [](const fw::WebViewHandler& h) { h.title_changed("old"); });
    fw::headless::clear_events(*t.app);
    t.create(2, "https://c.example/", false);
    EXPECT_EQ(t.calls(2).back(), "navigate https://c.example/");
    EXPECT_EQ(t.sent("tab://update").size(), 1u);  // the navigation's own, nothing held

    // Never asked for: closed when dropped, without a word to the page.
    ASSERT_TRUE(prestart_tab(*t.app, 3, "https://d.example/").ok());
    fw::headless::clear_events(*t.app);
    drop_prestarted_tab(*t.app);
    base::drain_main_queue();
    EXPECT_FALSE(fw::find_webview(*t.app, "tab-3"));
    EXPECT_FALSE(tab_state(3));
    EXPECT_TRUE(t.sent("tab://update").empty());
}

TEST(Tabs, ATabViewNeverLoadsTheProgramsOwnOrTheLocalFileScheme) {
    Tabs t;
    t.create(1, "https://a.example/", true);
    auto v = fw::find_webview(*t.app, "tab-1");
    ASSERT_TRUE(v);
    // Scheme names are compared without regard to case, so the mixed spelling is refused as well.
    for (const char* url : {"vyrebrowser://localhost/index.html", "VyreBrowser://localhost/",
                            "asset://localhost/etc/passwd"}) {
        EXPECT_FALSE(fw::webview_may_load(*t.app, url)) << url;
        // The address goes straight to the view, past the tab commands, so the refusal has to hold
        // at the view itself.
        v->navigate(url);
        base::drain_main_queue();
        EXPECT_EQ(v->state().url, "https://a.example/") << url;
    }
    // Only the scheme decides; the same word in the host of an https address is no reason to
    // refuse.
    EXPECT_TRUE(fw::webview_may_load(*t.app, "https://vyrebrowser.example/"));
}

TEST(Tabs, PageEventsFollowTheLoadAndHttpsOnlyUpgradesOnce) {
    Tabs t(base::Json{{"privacy", {{"httpsOnly", true}}}, {"appearance", {{"defaultZoom", 7}}}});
    t.create(3, "about:blank", true);
    fw::headless::clear_events(*t.app);
    bool allowed = true;
    // The handler answers false to stop the plain load and sends the view to the https address
    // itself. upgradedFrom keeps the address as it was asked for, so that a failure can be
    // reported with it.
    t.raise(3, [&](const fw::WebViewHandler& h) {
        allowed = h.navigation_requested("http://example.com/a?b=http://c/");
    });
    EXPECT_FALSE(allowed);
    EXPECT_EQ(t.calls(3).back(), "navigate https://example.com/a?b=http://c/");
    EXPECT_EQ(tab_state(3)->upgradedFrom, "http://example.com/a?b=http://c/");

    // The upgraded address comes through the same callback and is let through. When its load
    // fails, the page is told the original http address, not the https one.
    t.raise(3, [&](const fw::WebViewHandler& h) {
        allowed = h.navigation_requested("https://example.com/a?b=http://c/");
        h.loading_changed(fw::LoadEnd::Failed);
    });
    EXPECT_TRUE(allowed);
    EXPECT_EQ(t.sent("tab://https-failed"),
              (std::vector<base::Json>{{{"id", 3}, {"url", "http://example.com/a?b=http://c/"}}}));
    // A replaced attempt is not reported.
    t.raise(3, [&](const fw::WebViewHandler& h) { h.loading_changed(fw::LoadEnd::Cancelled); });
    EXPECT_EQ(t.sent("tab://https-failed").size(), 1u);

    t.raise(3, [&](const fw::WebViewHandler& h) {
        EXPECT_TRUE(h.navigation_requested("http://127.0.0.1:8000/"));
        h.url_changed("http://127.0.0.1:8000/");
        h.title_changed("Local");
    });
    fw::WebViewState s;
    s.url = "http://127.0.0.1:8000/";
    s.can_back = true;
    // The view's state must be in place before the load ends, because canBack is read from the
    // view at that moment.
    fw::headless::set_view_state(*t.app, "tab-3", s);
    fw::headless::clear_events(*t.app);
    t.raise(3, [&](const fw::WebViewHandler& h) { h.loading_changed(fw::LoadEnd::Succeeded); });
    const auto st = tab_state(3);
    EXPECT_FALSE(st->loading);
    EXPECT_TRUE(st->canBack);
    EXPECT_EQ(st->title, "Local");
    EXPECT_DOUBLE_EQ(st->zoom, 5.0);  // the default zoom of 7, held at 5
    EXPECT_FALSE(st->upgradedFrom);
    EXPECT_EQ(t.calls(3).back(), "set_zoom 5");

    // The view reports the zoom it took: the same value sends nothing, another one the site's.
    t.raise(3, [&](const fw::WebViewHandler& h) {
        h.zoom_changed(5.0);
        h.zoom_changed(1.5);
    });
    EXPECT_EQ(t.sent("site://zoom"),
              (std::vector<base::Json>{{{"host", "127.0.0.1"}, {"zoom", 1.5}, {"tabId", 3}}}));
    // The engine's rounding error is no zoom of its own: the list and the site get the step.
    fw::headless::clear_events(*t.app);
    // The reported value is taken as 1.5, the zoom the tab has already, so no event goes out. The
    // next report, 4.999999999999999, becomes 5 and differs from 1.5, so it is sent.
    t.raise(3, [&](const fw::WebViewHandler& h) { h.zoom_changed(1.4999999999999998); });
    EXPECT_TRUE(t.sent("site://zoom").empty());
    t.raise(3, [&](const fw::WebViewHandler& h) { h.zoom_changed(4.999999999999999); });
    EXPECT_EQ(t.sent("site://zoom"),
              (std::vector<base::Json>{{{"host", "127.0.0.1"}, {"zoom", 5}, {"tabId", 3}}}));
    // Searched for in the answer's text, because parsing would hide that the number is written as
    // 5.0. Zoom is the last field, hence the closing brace.
    EXPECT_NE(t.call("tab_list").body.find(R"("zoom":5.0})"), std::string::npos)
        << t.call("tab_list").body;

    t.raise(3, [&](const fw::WebViewHandler& h) {
        h.crashed();
        h.new_window_requested("https://n.example/", true);
        h.close_requested();
        h.certificate_error("https://bad.example/");
    });
    EXPECT_TRUE(tab_state(3)->crashed);
    EXPECT_EQ(t.sent("tab://open"),
              (std::vector<base::Json>{
                  {{"url", "https://n.example/"}, {"background", true}, {"opener", 3}}}));
    EXPECT_EQ(t.sent("tab://close"), (std::vector<base::Json>{{{"id", 3}}}));
    EXPECT_EQ(t.sent("tab://cert-error"),
              (std::vector<base::Json>{{{"id", 3}, {"url", "https://bad.example/"}}}));

    // Reload of a crashed tab clears the mark first.
    fw::headless::clear_events(*t.app);
    ASSERT_TRUE(t.call("tab_action", R"({"id":3,"action":"reload"})").ok);
    EXPECT_FALSE(tab_state(3)->crashed);
    EXPECT_EQ(t.sent("tab://update").size(), 1u);
    EXPECT_EQ(t.calls(3).back(), "reload");
    // Action names are case-sensitive. Both an unknown action and an unknown tab are answered as
    // ok and do nothing, so the count of updates stays at one.
    ASSERT_TRUE(t.call("tab_action", R"({"id":3,"action":"Reload"})").ok);
    ASSERT_TRUE(t.call("tab_action", R"({"id":99,"action":"reload"})").ok);
    EXPECT_EQ(t.sent("tab://update").size(), 1u);
}

TEST(Permissions, StoredDecisionsAnswerAndTheRestAreNumberedInOrder) {
    Tabs t(base::Json{{"sites", {{"a.example", {{"perms", {{"camera", "block"}}}}}}}});
    t.create(1, "https://www.a.example/", true);
    t.create(2, "https://b.example/", false);
    std::vector<std::pair<int, bool>> answers;
    // Each callback carries a number, so the list shows which request was answered, with what and
    // in which order.
    auto answer_for = [&](int n) {
        return [&answers, n](bool allow) { answers.push_back({n, allow}); };
    };
    t.raise(1, [&](const fw::WebViewHandler& h) {
        h.permission_requested(fw::PermissionKind::Camera, "https://www.a.example", answer_for(0));
        h.permission_requested(fw::PermissionKind::Autoplay, "https://www.a.example",
                               answer_for(9));
        h.permission_requested(fw::PermissionKind::Geolocation, "https://www.a.example",
                               answer_for(1));
    });
    t.raise(2, [&](const fw::WebViewHandler& h) {
        h.permission_requested(fw::PermissionKind::Other, "https://b.example", answer_for(2));
    });
    // Only the camera request is answered, from the stored block. Autoplay is neither answered
    // through its callback nor put to the page, and location waits.
    EXPECT_EQ(answers, (std::vector<std::pair<int, bool>>{{0, false}}));
    // The numbers run across all tabs, and only requests put to the page use one up: location in
    // tab 1 is the first although it was the third request there.
    EXPECT_EQ(t.sent("perm://ask"),
              (std::vector<base::Json>{
                  {{"req", 1}, {"tabId", 1}, {"host", "www.a.example"}, {"kind", "location"}},
                  {{"req", 2}, {"tabId", 2}, {"host", "b.example"}, {"kind", "other"}}}));
    // Request 2 may be answered before request 1. Its second answer and the unknown 77 are
    // accepted as commands but call nothing, so a callback is not run twice; -1 is already refused
    // as an argument.
    ASSERT_TRUE(t.call("perm_respond", R"({"req":2,"allow":true})").ok);
    ASSERT_TRUE(t.call("perm_respond", R"({"req":2,"allow":false})").ok);
    ASSERT_TRUE(t.call("perm_respond", R"({"req":77,"allow":false})").ok);
    EXPECT_EQ(answers, (std::vector<std::pair<int, bool>>{{0, false}, {2, true}}));
    EXPECT_FALSE(t.call("perm_respond", R"({"req":-1,"allow":false})").ok);
}

TEST(Suspender, IsSuspendableDecidesByIdleTimeAndState) {
    TabState tab;
    tab.id = 2;
    tab.lastActive = 0;
    const int64_t minute = 60'000;
    // The arguments are the active tab, the limit in minutes, the tab and the current time in
    // milliseconds. Fifteen minutes are 900,000 ms: one second less is too early, and the exact
    // value is enough.
    EXPECT_FALSE(is_suspendable(1, 15, tab, 15 * minute - 1000));
    EXPECT_TRUE(is_suspendable(1, 15, tab, 15 * minute));
    EXPECT_TRUE(is_suspendable(std::nullopt, 15, tab, 15 * minute));
    // The tab is the active one, so even ten hours do not count.
    EXPECT_FALSE(is_suspendable(2, 15, tab, 600 * minute));
    // A limit of 0 makes a background tab due at once, whereas a time before lastActive, as in the
    // next line, is never due.
    EXPECT_TRUE(is_suspendable(1, 0, tab, 0));
    EXPECT_FALSE(is_suspendable(1, 15, tab, -5));
    // Each flag is set alone on a fresh copy through a pointer to member, so each one is shown to
    // be enough by itself.
    for (auto mark : {&TabState::suspended, &TabState::audible, &TabState::crashed}) {
        TabState t = tab;
        t.*mark = true;
        EXPECT_FALSE(is_suspendable(1, 15, t, 600 * minute));
    }
    // Without a time of last use there is nothing to measure idleness from, so the tab is left
    // alone.
    TabState never = tab;
    never.lastActive.reset();
    EXPECT_FALSE(is_suspendable(1, 15, never, 600 * minute));
}

TEST(Suspender, SuspendsIdleBackgroundTabsOnItsPassesAndActivationWakesThem) {
    Tabs t;
    t.create(1, "https://a.example/", true);
    t.create(2, "https://b.example/", false);
    t.create(3, "https://c.example/", false);
    // Tab 3 will refuse to be suspended, which separates asking a view from the view having
    // agreed.
    fw::headless::set_suspend_takes(*t.app, "tab-3", false);
    const int64_t minute = 60'000;
    // With no settings stored the limit is 15 minutes. 14:40 is 880,000 ms, and the 20,000 added
    // below reach 900,000 exactly.
    t.clock.advance(14 * minute + 40'000);  // the pass at 14:40 finds nothing due
    base::drain_main_queue();
    EXPECT_FALSE(has(t.calls(2), "suspend"));
    fw::headless::clear_events(*t.app);
    t.clock.advance(20'000);  // the pass at 15:00
    base::drain_main_queue();
    EXPECT_TRUE(has(t.calls(2), "suspend"));
    EXPECT_TRUE(tab_state(2)->suspended);
    EXPECT_FALSE(has(t.calls(1), "suspend"));
    EXPECT_TRUE(has(t.calls(3), "suspend"));  // asked, declined: no flag, no event
    EXPECT_FALSE(tab_state(3)->suspended);
    const auto updates = t.sent("tab://update");
    // Only tab 2 changed: tab 1 is active and was not asked, and tab 3 declined.
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]["id"], 2);

    ASSERT_TRUE(t.call("tab_activate", R"({"id":2,"focus":true})").ok);
    EXPECT_TRUE(has(t.calls(2), "resume"));
    EXPECT_FALSE(tab_state(2)->suspended);
    // The active tab is never suspended, also when asked.
    fw::headless::clear_view_calls(*t.app, "tab-2");
    ASSERT_TRUE(t.call("tab_action", R"({"id":2,"action":"suspend"})").ok);
    EXPECT_FALSE(has(t.calls(2), "suspend"));
}

TEST(Tabs, DoNotTrackIsScriptedIntoTabsMadeWhileItIsOn) {
    {
        // This scope ends the first browser before the second is built; the two would otherwise
        // share the tab tables, and the first one's destructor would empty them under the second.
        // With no settings stored, the script is there, so it is on by default.
        Tabs t;
        t.create(1, "about:blank", true);
        const auto scripts = fw::find_webview(*t.app, "tab-1")->options().document_scripts;
        EXPECT_EQ(scripts, (std::vector<std::string>{std::string(k_dnt_script)}));
    }
    Tabs off(base::Json{{"privacy", {{"dnt", false}}}});
    off.create(1, "about:blank", true);
    EXPECT_TRUE(fw::find_webview(*off.app, "tab-1")->options().document_scripts.empty());
}

TEST(Tabs, PasswordSavingAndAutofillFollowTheSettingsIntoEveryTab) {
    Tabs t(base::Json{{"privacy", {{"passwords", false}}}});
    t.create(1, "http://a.test/", true);
    t.create(2, "http://b.test/", false);
    // A view takes the switches before it loads anything.
    EXPECT_EQ(t.calls(1).front(), "set_form_saving 0 1");
    EXPECT_EQ(t.calls(2).front(), "set_form_saving 0 1");

    for (uint32_t id : {1u, 2u}) {
        fw::headless::clear_view_calls(*t.app, tab_label(id));
    }
    // Tab 2 goes and tab 3 comes before the settings change, so the change must reach the tabs
    // that are open at that moment and not those from the start.
    ASSERT_TRUE(t.call("tab_close", R"({"id":2})").ok);
    t.create(3, "http://c.test/", false);
    // The stored value is replaced whole. The new one does not mention passwords, which is back at
    // its default, so the views get 1 0 and not 0 0.
    ASSERT_TRUE(t.call("kv_set", R"({"name": "settings",
                                      "value": {"privacy": {"autofill": false}}})")
                    .ok);
    for (uint32_t id : {1u, 3u}) {
        EXPECT_TRUE(has(t.calls(id), "set_form_saving 1 0")) << id;
    }
    EXPECT_FALSE(has(t.calls(2), "set_form_saving 1 0"));

    t.create(4, "http://d.test/", false);
    EXPECT_EQ(t.calls(4).front(), "set_form_saving 1 0");
}

TEST(TabRequests, BlockedRequestsCountAndSendOneUpdateIn300Ms) {
    Tabs t;
    t.create(5, "https://news.example/", true);
    t.raise(5, [](const fw::WebViewHandler& h) { h.url_changed("https://news.example/"); });
    // Creating and loading the tab has sent updates of its own, so the test counts from here. The
    // 500 ms after it put any of them further back than the 300 ms interval.
    const size_t before = t.sent("tab://update").size();
    t.clock.advance(500);
    auto request = [](const std::string& url, bool document = false) {
        return fw::filter_request({url, tab_label(5), document});
    };
    // Ten trackers within 100 ms: each is blocked, one update goes out at the first.
    for (int i = 0; i < 10; ++i) {
        const fw::RequestAnswer a = request("https://www.google-analytics.com/g.js");
        EXPECT_TRUE(a.block);
        EXPECT_TRUE(a.privacy_headers);
        t.clock.advance(10);
    }
    base::drain_main_queue();
    auto updates = t.sent("tab://update");
    // The payload is made when the first request is blocked, not when the queue is drained: it
    // says 1 although the tab has counted 10 by then. The other nine are sent with the next
    // update.
    ASSERT_EQ(updates.size(), before + 1);
    EXPECT_EQ(updates.back()["blocked"], 1);
    EXPECT_EQ(tab_state(5)->blocked, 10u);
    // The loop took 100 ms, so the next request comes 401 ms after the first update, past the
    // interval, and its update carries the full count of 11.
    t.clock.advance(301);
    EXPECT_TRUE(request("https://doubleclick.net/ad").block);
    base::drain_main_queue();
    EXPECT_EQ(t.sent("tab://update").back()["blocked"], 11);
    // The page's own document passes; another tab or no tab gets headers only.
    EXPECT_FALSE(request("https://news.example/", true).block);
    // The same host was blocked for tab 5. No tab has the label tab-77, so here the request is let
    // through.
    EXPECT_FALSE(fw::filter_request({"https://www.google-analytics.com/", "tab-77", false}).block);
    // The browser's own page view gets no privacy headers at all.
    EXPECT_FALSE(
        fw::filter_request({"https://www.google-analytics.com/", "ui", false}).privacy_headers);
}
