// The app and its windows on the headless backend: building and destroying windows, events, the
// responder and the bridge's calls from pages.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/threads.h"
#include "framework/app.h"
#include "framework/headless/headless.h"
#include "framework/tests/app_fixture.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;
using namespace fw;

namespace {

using namespace fw::tests;

// ---- windows

TEST_F(AppTest, BuildWindow_RecordsEveryOptionAndInitialState) {
    WindowOptions o;
    o.label = "widget-clock";
    o.title = "Clock";
    o.inner_size = {300, 200};
    o.min_size = Size{100, 80};
    o.position = Point{40, 50};
    o.resizable = false;
    o.transparent = true;
    o.decorations = false;
    o.always_on_bottom = true;
    o.focused = false;
    o.skip_taskbar = true;
    o.shadow = false;
    auto w = app->build_window(o);
    ASSERT_TRUE(w.ok()) << w.error();

    auto rec = headless::window(*app, "widget-clock");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->options.title, "Clock");
    EXPECT_FALSE(rec->options.resizable);
    EXPECT_TRUE(rec->options.transparent);
    EXPECT_FALSE(rec->options.decorations);
    EXPECT_TRUE(rec->options.always_on_bottom);
    EXPECT_TRUE(rec->options.skip_taskbar);
    EXPECT_FALSE(rec->options.shadow);
    ASSERT_TRUE(rec->options.min_size);
    EXPECT_EQ(rec->options.min_size->width, 100);

    const WindowState s = w.value()->state();
    EXPECT_TRUE(s.visible);
    EXPECT_FALSE(s.focused);  // built without focus
    // Inner width 300 comes back as outer width 300: the undecorated window gets no frame, and the
    // starting scale changes no number.
    EXPECT_EQ(s.outer_physical.x, 40);
    EXPECT_EQ(s.outer_physical.width, 300);
    EXPECT_NE(s.native_handle, 0);
    EXPECT_EQ(s.background.a, 0);  // transparent
    EXPECT_EQ(app->window("widget-clock"), w.value());
}

TEST_F(AppTest, BuildWindow_RefusesBadLabelsDuplicatesAndMissingOwner) {
    make("bar");
    struct Case {
        std::string label, owner;
    };
    // In turn: an empty label, a label with a space, a label in use, and an owner that names no
    // window.
    for (const Case& c :
         {Case{"", ""}, Case{"has space", ""}, Case{"bar", ""}, Case{"child", "nobody"}}) {
        WindowOptions o;
        o.label = c.label;
        o.owner = c.owner;
        EXPECT_FALSE(app->build_window(o).ok()) << c.label;
    }
    // The same label failed a moment ago for its owner alone, so this also shows that a refused
    // build does not keep the label.
    WindowOptions child;
    child.label = "child";
    child.owner = "bar";
    EXPECT_TRUE(app->build_window(child).ok());
}

TEST_F(AppTest, ChangesFromAnotherThread_ArriveOnlyThroughTheMainQueue) {
    auto w = make("bar");
    // The thread is joined before the checks, so an empty change list means the five calls are
    // waiting in the queue, not that they have yet to be made.
    std::thread([w] {
        w->set_title("Bar");
        w->set_position_physical(10, 20);
        w->set_size_logical(640, 32);
        w->set_effect(Effect::Mica);
        w->hide();
    }).join();
    EXPECT_TRUE(headless::window(*app, "bar")->changes.empty());
    EXPECT_EQ(w->state().title, "");

    // The test's own thread counts as the main thread because SetUp marked it, so it is the one
    // that has to drain. The changes then appear in the order of the calls.
    base::drain_main_queue();
    const auto rec = headless::window(*app, "bar");
    EXPECT_EQ(rec->changes,
              (std::vector<std::string>{"set_title Bar", "set_position_physical 10 20",
                                        "set_size_logical 640 32", "set_effect mica", "hide"}));
    const WindowState s = w->state();
    EXPECT_EQ(s.title, "Bar");
    EXPECT_EQ(s.outer_physical.y, 20);
    EXPECT_EQ(s.outer_physical.width, 640);
    EXPECT_EQ(s.effect, Effect::Mica);
    EXPECT_FALSE(s.visible);
}

TEST_F(AppTest, LogicalSizes_FollowTheScaleFactor) {
    auto w = make("bar");
    // 200 * 1.5 = 300 and 10 * 1.5 = 15: size and position are scaled alike. The factor is set
    // first, so both calls are converted with it.
    headless::set_scale_factor(*app, "bar", 1.5);
    w->set_size_logical(200, 100);
    w->set_position_logical(10, 10);
    base::drain_main_queue();
    EXPECT_EQ(w->scale_factor(), 1.5);
    EXPECT_EQ(w->state().outer_physical.width, 300);
    EXPECT_EQ(w->state().outer_physical.x, 15);
}

TEST_F(AppTest, BuildWindow_FromAWorkerWaitsForTheMainThread) {
    std::atomic<bool> done{false};
    base::Result<std::shared_ptr<Window>> got = base::err("not run");
    std::thread worker([&] {
        WindowOptions o;
        o.label = "settings";
        got = app->build_window(o);
        done = true;
    });
    // build_window called off the main thread waits until the main thread has done the work, so
    // this thread must keep draining; a join here at once would leave each waiting for the other.
    while (!done) {
        base::drain_main_queue();
        std::this_thread::yield();
    }
    worker.join();
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(app->window("settings"), got.value());
}

TEST_F(AppTest, Destroy_ForgetsTheWindowAndIgnoresLaterChanges) {
    auto w = make("osd");
    // destroy is asked for first, so the later title change has no window to act on and "destroy"
    // is the only recorded change. w still keeps the object itself alive, which is why it can be
    // questioned afterwards.
    w->destroy();
    w->set_title("after");
    base::drain_main_queue();
    EXPECT_TRUE(w->is_destroyed());
    EXPECT_EQ(w->native_handle(), 0);
    EXPECT_EQ(app->window("osd"), nullptr);
    EXPECT_EQ(headless::window(*app, "osd")->changes, std::vector<std::string>{"destroy"});
    EXPECT_TRUE(make("osd"));  // the label is free again
}

// ---- events

TEST_F(AppTest, EmitReachesEveryWindow_EmitToOnlyItsTarget) {
    make("bar");
    make("dock");
    app->emit("theme", {{"dark", true}});
    app->emit_to("dock", "only", 7);
    app->emit_to("nobody", "lost", 0);
    base::drain_main_queue();
    const auto ev = headless::events(*app);
    // Two from "theme", one from "only", none from "lost": an unknown target is dropped and leaves
    // no record. One emission reaches the windows in the order they were built.
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].target, "bar");
    EXPECT_EQ(ev[0].name, "theme");
    EXPECT_EQ(ev[0].payload["dark"], true);
    EXPECT_EQ(ev[1].target, "dock");
    EXPECT_EQ(ev[2].target, "dock");
    EXPECT_EQ(ev[2].name, "only");
}

// A sample sent every few seconds from a worker wakes the main thread once, whatever the number
// of windows; a window closed before it arrives hears nothing.
TEST_F(AppTest, EventToEveryWindowTakesOneMainThreadTask) {
    for (const char* label : {"bar", "dock", "whatsnew", "osd"}) {
        make(label);
    }
    // Clears whatever building the windows left behind, so that the count below belongs to the one
    // emission.
    base::drain_main_queue();
    app->emit_json_text("sys://stats", R"({"cpu":1})");
    EXPECT_EQ(base::drain_main_queue(), 1u);
    app->window("osd")->destroy();
    app->emit_json_text("sys://stats", R"({"cpu":2})");
    base::drain_main_queue();
    std::vector<std::string> seen;
    for (const auto& e : headless::events(*app)) {
        seen.push_back(e.target + " " + e.payload_text);
    }
    // Four windows hear the first sample and three the second, seven lines in all, since osd was
    // destroyed in between.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        R"(bar {"cpu":1})",
                        R"(dock {"cpu":1})",
                        R"(whatsnew {"cpu":1})",
                        R"(osd {"cpu":1})",
                        R"(bar {"cpu":2})",
                        R"(dock {"cpu":2})",
                        R"(whatsnew {"cpu":2})",
                    }));
}

TEST_F(AppTest, EmittedTextKeepsItsBytes_ValuesAreWrittenCompact) {
    make("bar");
    make("dock");
    // Text goes through untouched, "zeta" still before "alpha". The object given to emit below is
    // written out from a JSON value instead, so its keys come out sorted, "a" before "b".
    app->emit_json_text("record", R"({"zeta":1,"alpha":{"b":2,"a":3}})");
    app->emit_to_json_text("dock", "one", "[3,\"x\"]");
    app->emit("value", {{"b", 1}, {"a", 2}});
    base::drain_main_queue();
    std::vector<std::string> seen;
    for (const auto& e : headless::events(*app)) {
        seen.push_back(e.target + " " + e.name + " " + e.payload_text);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        R"(bar record {"zeta":1,"alpha":{"b":2,"a":3}})",
                        R"(dock record {"zeta":1,"alpha":{"b":2,"a":3}})",
                        R"(dock one [3,"x"])",
                        R"(bar value {"a":2,"b":1})",
                        R"(dock value {"a":2,"b":1})",
                    }));
}

// ---- Responder

TEST(Responder, AnswersOnceAndRejectsWhenDroppedUnanswered) {
    std::vector<std::pair<bool, std::string>> got;
    // deliver writes to got by reference, so the responders below live in inner blocks that end
    // before got is examined.
    auto deliver = [&](bool ok, std::string body) { got.emplace_back(ok, std::move(body)); };
    {
        Responder r(deliver);
        Responder copy = r;
        // Copies share one answer: the copy's resolve wins, the two later calls on r do nothing,
        // and r counts as answered though its own calls came too late.
        copy.resolve({{"a", 1}});
        r.reject("ignored");
        r.resolve(2);
        EXPECT_TRUE(r.answered());
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].first);
    EXPECT_EQ(got[0].second, R"({"a":1})");

    got.clear();
    {
        Responder r(deliver);
        Responder copy = r;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].first);
    EXPECT_FALSE(got[0].second.empty());
}

// ---- the bridge

TEST_F(AppTest, OwnCommand_ReachesTheDispatcherWithRawArgsLabelAndOrigin) {
    make("anything");  // own commands need no permission entry
    // The handler receives the text as sent, spaces included. The body has lost them because echo
    // parses the arguments and the answer is written compactly. The origin is scheme and host,
    // without the page's path.
    const auto a = headless::call(*app, "echo", R"({"x": [1, 2]})", "anything", k_local);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.body, R"({"x":[1,2]})");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].args, R"({"x": [1, 2]})");
    EXPECT_EQ(seen[0].label, "anything");
    EXPECT_EQ(seen[0].origin, "vyretest://localhost");
}

TEST_F(AppTest, Calls_AreAnsweredExactlyOnce) {
    make("bar");
    // The handler answers "twice" three times in a row, "later" from a spawned task, and "drop"
    // not at all, where losing the responder counts as the rejection.
    auto twice = headless::invoke(*app, "twice", "null", "bar", k_local);
    auto later = headless::invoke(*app, "later", "null", "bar", k_local);
    auto dropped = headless::invoke(*app, "drop", "null", "bar", k_local);
    ASSERT_TRUE(headless::wait(*twice));
    ASSERT_TRUE(headless::wait(*later));
    ASSERT_TRUE(headless::wait(*dropped));
    EXPECT_EQ(twice->answers(), 1);
    EXPECT_EQ(twice->answer()->body, "1");
    EXPECT_EQ(later->answer()->body, "\"done\"");
    EXPECT_FALSE(dropped->answer()->ok);
    EXPECT_EQ(dropped->answers(), 1);
}

TEST_F(AppTest, OtherOrigins_CanCallNothing) {
    make("bar");
    // The list has near misses too: a subdomain of localhost, a longer host that begins with it,
    // and the right host under another scheme.
    for (const char* url : {"https://example.com/", "file:///home/u/page.html", "about:blank",
                            "vyretest://evil.localhost/", "vyretest://localhost.evil/",
                            "other://localhost/", "data:text/html,hi"}) {
        // echo needs no permission entry and window:close is in the table for bar, so nothing but
        // the origin can be the ground for refusal.
        for (const char* name : {"echo", "window:close"}) {
            const auto a = headless::call(*app, name, "{}", "bar", url);
            EXPECT_FALSE(a.ok) << url;
            EXPECT_EQ(a.body, std::string("Command ") + name + " not allowed by ACL") << url;
        }
    }
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(app->window("bar"));
}

TEST_F(AppTest, BuiltIns_FollowThePermissionTable) {
    for (const char* l : {"bar", "widget-", "widget-clock", "widget", "Widget-x", "settings"}) {
        make(l);
    }
    struct Case {
        std::string name, label;
        bool allowed;
    };
    // The fixture allows "bar" and "widget-*". The star may stand for nothing, so "widget-" fits;
    // "widget" lacks the dash and "Widget-x" differs in case. window:set_always_on_top is not
    // among the allowed commands, so even bar is refused.
    const Case cases[] = {
        {"window:start_dragging", "bar", true},
        {"window:start_dragging", "widget-", true},
        {"window:start_dragging", "widget-clock", true},
        {"window:start_dragging", "widget", false},
        {"window:start_dragging", "Widget-x", false},
        {"window:start_dragging", "settings", false},
        {"window:set_always_on_top", "bar", false},
        {"app:version", "bar", true},
    };
    for (const Case& c : cases) {
        const auto a = headless::call(*app, c.name, "{}", c.label, k_local);
        if (c.allowed) {
            EXPECT_TRUE(a.ok) << c.name << " " << c.label << ": " << a.body;
        } else {
            EXPECT_EQ(a.body, "Command " + c.name + " not allowed by ACL") << c.label;
        }
    }
    EXPECT_EQ(headless::call(*app, "app:version", "", "bar", k_local).body, "\"1.2.3\"");
    // The window matching no pattern still reaches every own command.
    EXPECT_TRUE(headless::call(*app, "echo", "1", "settings", k_local).ok);
}

TEST_F(AppTest, WindowClose_DestroysTheCallingWindowOnly) {
    make("bar");
    make("widget-a");
    // The call names no window: the caller's label decides which one closes. Its effect is looked
    // at only after draining.
    EXPECT_TRUE(headless::call(*app, "window:close", "", "widget-a", k_local).ok);
    base::drain_main_queue();
    EXPECT_EQ(app->window("widget-a"), nullptr);
    EXPECT_NE(app->window("bar"), nullptr);
}

TEST_F(AppTest, Listen_RegistersTheEventForThatWindow) {
    auto w = make("bar");
    EXPECT_TRUE(headless::call(*app, "event:listen", R"({"event":"theme"})", "bar", k_local).ok);
    EXPECT_TRUE(w->listens("theme"));
    EXPECT_TRUE(headless::call(*app, "event:unlisten", R"({"event":"theme"})", "bar", k_local).ok);
    EXPECT_FALSE(w->listens("theme"));
    // A number where the event name belongs gives the "Invalid arguments" text; arguments that are
    // not JSON at all are refused as well.
    const auto bad = headless::call(*app, "event:listen", R"({"event":5})", "bar", k_local);
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.body.find("Invalid arguments"), std::string::npos);
    EXPECT_FALSE(headless::call(*app, "event:listen", "{not json", "bar", k_local).ok);
}

TEST_F(AppTest, WhenListening_WaitsForThePageToListenThenRunsOnce) {
    auto w = make("bar");
    std::vector<std::string> runs;
    // Callbacks are held under the event name they wait for, so the listen for "theme" below
    // leaves "other" waiting. The held one has run by the time the call returns, with no drain.
    w->when_listening("theme", [&] { runs.push_back("held"); });
    w->when_listening("other", [&] { runs.push_back("other"); });
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(headless::call(*app, "event:listen", R"({"event":"theme"})", "bar", k_local).ok);
    EXPECT_EQ(runs, (std::vector<std::string>{"held"}));
    // Already listening: at once; a second listen runs nothing again.
    w->when_listening("theme", [&] { runs.push_back("now"); });
    EXPECT_TRUE(headless::call(*app, "event:listen", R"({"event":"theme"})", "bar", k_local).ok);
    EXPECT_EQ(runs, (std::vector<std::string>{"held", "now"}));
}

TEST_F(AppTest, PageEmitTo_ReachesTheTargetWindow) {
    make("bar");
    make("dock");
    // Starts from an empty record, so the single event found later is the page's own, and bar,
    // which sent it, gets none.
    headless::clear_events(*app);
    EXPECT_TRUE(headless::call(*app, "event:emit_to",
                               R"({"target":"dock","event":"ping","payload":{"n":1}})", "bar",
                               k_local)
                    .ok);
    base::drain_main_queue();
    const auto ev = headless::events(*app);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].target, "dock");
    EXPECT_EQ(ev[0].payload["n"], 1);
}

TEST_F(AppTest, OpenDialog_AnswersThePickAndAddsItToTheFileScope) {
    TempDir dir;
    const fs::path movie = dir.file("clip.mov");
    make("bar");
    headless::answer_next_open(*app, std::vector<std::string>{movie.string()});
    // movie is absolute, so this begins with two slashes; resolve() drops the first and sees the
    // plain path. The same string fails before the pick and works after it, so the dialog alone
    // made the difference.
    const std::string request = "/" + movie.string();
    EXPECT_FALSE(app->file_scope().resolve(request, nullptr));
    const auto a =
        headless::call(*app, "dialog:open", R"({"title":"Pick","multiple":false})", "bar", k_local);
    ASSERT_TRUE(a.ok) << a.body;
    EXPECT_EQ(a.body, "[\"" + movie.string() + "\"]");
    EXPECT_TRUE(app->file_scope().resolve(request, nullptr));
    ASSERT_EQ(headless::dialogs(*app).size(), 1u);
    EXPECT_EQ(headless::dialogs(*app)[0].options.title, "Pick");
    // A cancelled dialog answers null.
    EXPECT_EQ(headless::call(*app, "dialog:save", "{}", "bar", k_local).body, "null");
}

TEST_F(AppTest, Tray_IsRecordedAndClicksReachItsHandlers) {
    std::vector<std::string> clicked;
    TrayOptions t;
    t.id = "main";
    t.tooltip = "Vyretest";
    t.menu = {{"open", "Open", false, true}, {"", "", true, true}, {"quit", "Quit", false, true}};
    t.on_menu = [&](App&, const std::string& id) { clicked.push_back(id); };
    t.on_icon = [&](App&, const TrayEvent& e) {
        clicked.push_back(e.button == MouseButton::Right ? "icon-right" : "icon");
    };
    ASSERT_TRUE(app->set_tray(t).ok());
    ASSERT_TRUE(headless::tray(*app));
    EXPECT_EQ(headless::tray(*app)->menu.size(), 3u);
    // The handlers have run by the time these calls return, so clicked can be read without a
    // drain.
    headless::click_tray_item(*app, "quit");
    headless::click_tray_icon(*app, {TrayEventKind::Click, MouseButton::Right, ButtonState::Up});
    EXPECT_EQ(clicked, (std::vector<std::string>{"quit", "icon-right"}));
}

TEST_F(AppTest, Run_ReturnsTheExitCodeWithItsRunEvents) {
    std::vector<RunEventKind> kinds;
    // exit is asked from another thread because run() holds this one until the app ends. The
    // request may even come before run() starts; Ready is still expected first.
    std::thread asker([this] { EXPECT_TRUE(app->exit(7)); });
    const int code = AppBuilder::run(*app, [&](App&, const RunEvent& e) {
        kinds.push_back(e.kind);
        if (e.kind == RunEventKind::Exit) {
            EXPECT_EQ(e.exit_code, 7);
        }
    });
    asker.join();
    EXPECT_EQ(code, 7);
    EXPECT_EQ(kinds, (std::vector<RunEventKind>{RunEventKind::Ready, RunEventKind::ExitRequested,
                                                RunEventKind::Exit}));
    EXPECT_FALSE(app->exit(1));
}

}  // namespace
