/*
 * Runs the framework end to end without a screen: an app is built from a test context, pages are
 * played by headless calls, and the recorded windows, events and dialogs are compared with what
 * was asked. Window changes and events pass through the main queue, so tests drain it before
 * looking at results. Calls from a page go through the origin and permission checks to a built-in
 * or to the fixture's handler, and come back through a Responder. The later tests need no window:
 * they cover wildcard matching, the page policy, asset lookup, the local-file scope and the
 * hand-over between two launches. Those last two groups work on temporary folders and set
 * process-wide environment variables.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "base/threads.h"
#include "framework/app.h"
#include "framework/headless/headless.h"
#include "framework/instance.h"
#include "framework/serve.h"
#include "win/files.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;
using namespace fw;

namespace {

// A page on the app's own origin: scheme and host match the scheme set in test_context, so calls
// from it pass the origin check.
constexpr const char* k_local = "vyretest://localhost/index.html";

// An asset source held in memory that tests fill directly. Files are visited in key order because
// the map is sorted, and the same hashes are returned whatever page is asked for.
class MapAssets final : public AssetSource {
  public:
    std::map<std::string, std::string> files;
    std::vector<std::string> hashes;
    std::optional<std::string> get(std::string_view key) const override {
        auto it = files.find(std::string(key));
        if (it == files.end()) {
            return std::nullopt;
        }
        return it->second;
    }
    void iterate(const std::function<void(std::string_view, std::string_view)>& fn) const override {
        for (const auto& [k, v] : files) {
            fn(k, v);
        }
    }
    std::vector<std::string> script_hashes(std::string_view) const override { return hashes; }
};

// Owns a new, uniquely named folder for one test and removes it with all its contents at the end.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "fwtest-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, so it needs the string's own
        // writable buffer.
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        // The overload with an error code does not throw for file system errors, which matters
        // inside a destructor.
        fs::remove_all(path, ec);
    }
    // Creates the missing parent folders, writes the content and returns the full path. The stream
    // is a temporary, so the file is closed and complete before the path is handed out.
    fs::path file(const std::string& rel, const std::string& content = "x") const {
        fs::path p = path / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << content;
        return p;
    }
};

// The common starting point: a small identity, one page and a short permission table. Tests change
// the returned copy before building. The version "1.2.3" is what "app:version" answers in the
// tests below.
AppContext test_context() {
    AppContext ctx;
    ctx.identity = {"Vyretest", "1.2.3", "org.vyre.test", "", "vyretest"};
    ctx.scheme = "vyretest";
    ctx.csp = "default-src 'self'";
    auto assets = std::make_shared<MapAssets>();
    assets->files["/index.html"] = "<!doctype html><html><head><title>t</title></head></html>";
    ctx.assets = assets;
    // Labels outside these two patterns, such as "settings" or "dock", get no built-in command;
    // several tests rely on that.
    ctx.permissions.window_patterns = {"bar", "widget-*"};
    // Deliberately out of order: the table is not required to arrive sorted.
    ctx.permissions.allowed = {"window:start_dragging", "app:version",    "dialog:open",
                               "dialog:save",           "event:emit",     "event:emit_to",
                               "event:listen",          "event:unlisten", "window:close"};
    return ctx;
}

// Gives each test a fresh app whose handler for own commands records the call first and then
// answers by name: with its arguments, several times, from another thread, or not at all. A test
// may replace the app with one from app_granting.
class AppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test's thread takes the role of the main thread, and whatever an earlier test left
        // in the queue is run off before the new app exists.
        base::mark_main_thread();
        base::drain_main_queue();
        AppBuilder b;
        b.dialogs().invoke_handler([this](App&, Invoke call) {
            seen.push_back({call.name, call.args, call.label, call.origin});
            if (call.name == "echo") {
                // The parse result is used unchecked, so tests must send "echo" valid JSON.
                call.responder.resolve(*base::parse_json(call.args));
            } else if (call.name == "twice") {
                // Three answers on purpose: only the first, 1, may reach the caller.
                call.responder.resolve(1);
                call.responder.resolve(2);
                call.responder.reject("late");
            } else if (call.name == "later") {
                // The lambda holds its own copy of the responder, which keeps the call open after
                // the handler has returned.
                base::spawn([r = call.responder] { r.resolve("done"); });
            } else if (call.name == "drop") {
                // the responder goes away unanswered
            } else {
                call.responder.reject("Command " + call.name + " not found");
            }
        });
        auto built = b.build(test_context());
        ASSERT_TRUE(built.ok()) << built.error();
        app = std::move(built.value());
    }
    void TearDown() override {
        // Queued work may still refer to the app, so it runs before the app is destroyed.
        base::drain_main_queue();
        app.reset();
    }
    // Builds a window with default options and the given label. A failure is recorded and null
    // returned, so the calling test goes on.
    std::shared_ptr<Window> make(const std::string& label) {
        WindowOptions o;
        o.label = label;
        auto w = app->build_window(o);
        EXPECT_TRUE(w.ok()) << w.error();
        return w.ok() ? w.value() : nullptr;
    }

    struct Seen {
        std::string name, args, label, origin;
    };
    // Windows enter the stand-in's window table: a fresh one per test.
    win::sim::TestRoot root;
    // The handler's record of calls, with the arguments as the raw text it received.
    std::vector<Seen> seen;
    std::unique_ptr<App> app;
};

// ---- windows

TEST_F(AppTest, BuildWindow_RecordsEveryOptionAndInitialState) {
    // Sets options away from the values a plain window would show, then looks at them from two
    // sides: the record of the headless window system and the state of the window object.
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
    // The logical position and width show up unchanged as physical ones, 40 and 300, because the
    // scale factor is still 1.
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
    // Four refusals: an empty label, a label with a space, the label of the existing window, and
    // an owner that does not exist.
    for (const Case& c :
         {Case{"", ""}, Case{"has space", ""}, Case{"bar", ""}, Case{"child", "nobody"}}) {
        WindowOptions o;
        o.label = c.label;
        o.owner = c.owner;
        EXPECT_FALSE(app->build_window(o).ok()) << c.label;
    }
    // The same label works once the owner exists, so the earlier refusal was about the owner and
    // did not leave the label taken.
    WindowOptions child;
    child.label = "child";
    child.owner = "bar";
    EXPECT_TRUE(app->build_window(child).ok());
}

TEST_F(AppTest, ChangesFromAnotherThread_ArriveOnlyThroughTheMainQueue) {
    auto w = make("bar");
    // The thread is joined at once: all five calls have returned before the checks, and still
    // nothing may have reached the window.
    std::thread([w] {
        w->set_title("Bar");
        w->set_position_physical(10, 20);
        w->set_size_logical(640, 32);
        w->set_effect(Effect::Mica);
        w->hide();
    }).join();
    EXPECT_TRUE(headless::window(*app, "bar")->changes.empty());
    EXPECT_EQ(w->state().title, "");

    base::drain_main_queue();
    const auto rec = headless::window(*app, "bar");
    // The drain applies the changes in the order in which the thread made them.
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

// Logical values are multiplied by the window's factor: a width of 200 at 1.5 gives 300 physical
// pixels, and a position of 10 gives 15.
TEST_F(AppTest, LogicalSizes_FollowTheScaleFactor) {
    auto w = make("bar");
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
    // Starts out as an error, so a worker that did not get as far as building would fail the check
    // below.
    base::Result<std::shared_ptr<Window>> got = base::err("not run");
    // Setting the atomic flag after the result makes the result visible to the main thread once it
    // sees the flag.
    std::thread worker([&] {
        WindowOptions o;
        o.label = "settings";
        got = app->build_window(o);
        done = true;
    });
    // The worker's build_window waits for the main thread, so the queue has to be served here.
    // Joining first would leave both threads waiting for each other.
    while (!done) {
        base::drain_main_queue();
        std::this_thread::yield();
    }
    worker.join();
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(app->window("settings"), got.value());
}

TEST_F(AppTest, Destroy_ForgetsTheWindowAndIgnoresLaterChanges) {
    // The window pointer is kept past destroy on purpose: using it afterwards must do nothing, and
    // its native handle must read 0.
    auto w = make("osd");
    w->destroy();
    w->set_title("after");
    base::drain_main_queue();
    EXPECT_TRUE(w->is_destroyed());
    EXPECT_EQ(w->native_handle(), 0);
    EXPECT_EQ(app->window("osd"), nullptr);
    // The record still exists for the destroyed window, and the later title change is missing from
    // it.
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
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].target, "bar");
    EXPECT_EQ(ev[0].name, "theme");
    EXPECT_EQ(ev[0].payload["dark"], true);
    EXPECT_EQ(ev[1].target, "dock");
    EXPECT_EQ(ev[2].target, "dock");
    EXPECT_EQ(ev[2].name, "only");
}

TEST_F(AppTest, EmittedTextKeepsItsBytes_ValuesAreWrittenCompact) {
    make("bar");
    make("dock");
    // Text that is already JSON must arrive with its key order, "zeta" before "alpha". A value is
    // written out anew with sorted keys, so {"b","a"} arrives as {"a","b"}.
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

// ---- built-ins

// The program's own built-ins of the tests below; sorted by name.
void demo_echo(const BuiltinCall& c) {
    // Returns the parsed "v" rather than the text sent, which is why the echo test expects the
    // keys in sorted order.
    c.responder.resolve(c.args.value("v"));
}
void demo_label(const BuiltinCall& c) {
    // Safe to dereference only because this handler's row demands a window; with
    // BuiltinNeeds::Nothing the pointer could not be relied on.
    c.responder.resolve(c.label + " " + c.window->label());
}
// The order of these rows is part of the contract with build, which the swapped table further down
// shows.
constexpr std::array k_demo_builtins = {
    Builtin{"demo:echo", BuiltinNeeds::Nothing, {BuiltinArg{"v", BuiltinArgKind::Any}}, demo_echo},
    Builtin{"demo:label", BuiltinNeeds::Window, {}, demo_label},
};

// Extends the permission list of test_context instead of replacing it, so "app:version" and the
// event commands remain granted. The patterns stay as well: only "bar" and "widget-*" windows can
// use the added names. Null means the build failed and the error has been recorded.
std::unique_ptr<App> app_granting(std::vector<std::string> names,
                                  std::span<const Builtin> program = {}) {
    AppContext ctx = test_context();
    // A name may end up in the list twice, as when all built-in names are added; the tests pass
    // such lists and build accepts them.
    ctx.permissions.allowed.insert(ctx.permissions.allowed.end(), names.begin(), names.end());
    auto built = AppBuilder().dialogs().builtins(program).build(std::move(ctx));
    EXPECT_TRUE(built.ok()) << built.error();
    return built.ok() ? std::move(built.value()) : nullptr;
}

TEST(Builtins, TheTableIsSortedAndEveryNameHasAnArea) {
    const auto table = builtin_table();
    // Without this the loop below would succeed on an empty table.
    ASSERT_FALSE(table.empty());
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_NE(table[i].name.find(':'), std::string_view::npos) << table[i].name;
        EXPECT_NE(table[i].run, nullptr) << table[i].name;
        if (i > 0) {
            // Neighbours must differ and ascend, which also rules out a name appearing twice.
            EXPECT_LT(table[i - 1].name, table[i].name);
        }
    }
}

// Walks through arguments that are missing, of the wrong type, out of range, malformed or
// repeated, and compares the exact text of each refusal. Names that test_context lacks are granted
// first, so the answer comes from the argument check.
TEST_F(AppTest, BuiltIns_CheckTheirArgumentsBeforeTheyRun) {
    app = app_granting(
        {"window:set_position", "window:set_size", "window:is_visible", "dialog:message"});
    ASSERT_TRUE(app);
    make("bar");
    struct Case {
        const char* name;
        const char* args;
        std::string answer;  // the error text, or "ok"
    } cases[] = {
        {"window:set_position", R"({"x":2147483647,"y":-2147483648,"physical":true})", "ok"},
        {"window:set_position", R"({"x":1,"y":2})", "ok"},
        {"window:set_position", R"({"x":1})", "\"y\" must be a number"},
        // the window system's coordinates are 32-bit: nothing outside them is cast
        {"window:set_position", R"({"x":1e308,"y":0})",
         "\"x\": invalid value: floating point `1e+308`, expected a number from -2147483648 to "
         "2147483647"},
        {"window:set_position", R"({"x":0,"y":-2147483649,"physical":true})",
         "\"y\": invalid value: integer `-2147483649`, expected i32"},
        {"window:set_size", R"({"width":5,"height":4294967296,"physical":true})",
         "\"height\": invalid value: integer `4294967296`, expected i32"},
        {"window:set_size", R"({"width":1e308,"height":5})",
         "\"width\": invalid value: floating point `1e+308`, expected a number from "
         "-2147483648 to 2147483647"},
        {"window:set_position", R"({"x":"1","y":2})", "\"x\" must be a number"},
        {"window:set_position", R"({"x":1,"y":2,"physical":"yes"})",
         "\"physical\" must be true or false"},
        {"window:set_position", R"({"x":1,"y":2,"physical":null})", "ok"},
        {"window:set_size", R"({"width":0,"height":5})", "the size must be positive"},
        {"window:set_size", "[1,2]", "\"width\" must be a number"},
        {"event:emit", R"({"event":"a b"})", "\"event\" must be a valid event name"},
        {"event:emit", R"({"payload":1})", "\"event\" must be a valid event name"},
        {"event:emit", R"({"event":"tick","event":"tock"})", "the arguments repeat a key"},
        {"event:emit", "{not json", "the arguments are not JSON"},
        {"event:emit_to", R"({"event":"tick","target":5})", "\"target\" must be a text"},
        {"event:unlisten", R"({"event":"any name at all"})", "ok"},
        {"dialog:open", R"({"filters":{}})", "\"filters\" must be a list"},
        {"dialog:open", R"({"filters":[{"name":"Images"}]})",
         "each filter needs a name and a list of extensions"},
        {"dialog:open", R"({"filters":[{"name":"Images","extensions":["png",1]}]})",
         "each extension must be a text"},
        {"dialog:message", R"({"title":7})", "\"title\" must be a text"},
        // a built-in without arguments reads nothing of what was sent
        {"app:version", "{not json", "ok"},
        {"window:is_visible", "[[[", "ok"},
    };
    // One window serves all rows, and accepted calls leave their effect behind for the rows after
    // them.
    for (const Case& c : cases) {
        const auto a = headless::call(*app, c.name, c.args, "bar", k_local);
        if (c.answer == "ok") {
            EXPECT_TRUE(a.ok) << c.name << " " << c.args << ": " << a.body;
        } else {
            // The expected body is put together from the row: "window:set_position" with "\"y\"
            // must be a number" becomes "Invalid arguments for window:set_position: "y" must be a
            // number."
            EXPECT_EQ(a.body,
                      std::string("Invalid arguments for ") + c.name + ": " + c.answer + ".")
                << c.args;
        }
    }
    // Once the queue is drained the position is that of the last accepted row, x 1, with
    // "physical" null read as logical.
    base::drain_main_queue();
    EXPECT_EQ(headless::window(*app, "bar")->state.outer_physical.x, 1);
}

// A payload nested far deeper than any page needs is refused where it enters, not copied or
// written level by level until the stack runs out; one within the limit arrives as sent.
TEST_F(AppTest, BuiltIns_RefuseDeepPayloadsAndPassTheOthersOn) {
    // nested(3) is "[[[]]]": valid JSON of exactly the given depth.
    const auto nested = [](size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    // Every row alike, those that read no arguments as well.
    std::vector<std::string> names;
    for (const Builtin& row : builtin_table()) {
        names.emplace_back(row.name);
    }
    // Grants each name in the table, so that the depth check is what stops the calls.
    app = app_granting(names);
    ASSERT_TRUE(app);
    make("bar");
    make("dock");
    // Anything recorded while the windows were made would disturb the count of events below.
    headless::clear_events(*app);
    // The arguments would be valid for "event:emit_to" apart from their depth, so a missing check
    // would show up as a delivered event.
    const std::string args = R"({"event":"deep","target":"dock","payload":)" + nested(100000) + "}";
    for (const std::string& name : names) {
        const auto a = headless::call(*app, name, args, "bar", k_local);
        EXPECT_FALSE(a.ok) << name;
        EXPECT_EQ(a.body,
                  "Invalid arguments for " + name + ": the arguments nest deeper than 127 levels.");
    }
    // The object around the payload counts too: 127 lists and the object are 128 levels, one over
    // the limit.
    EXPECT_FALSE(headless::call(*app, "event:emit",
                                R"({"event":"deep","payload":)" + nested(127) + "}", "bar", k_local)
                     .ok);
    // With 126 lists the arguments reach 127 levels and pass.
    const std::string fits = nested(126);
    EXPECT_TRUE(headless::call(*app, "event:emit_to",
                               R"({"event":"deep","target":"dock","payload":)" + fits + "}", "bar",
                               k_local)
                    .ok);
    base::drain_main_queue();
    const auto ev = headless::events(*app);
    // Exactly one event: the payload that fits, and nothing from the many refused calls.
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].target, "dock");
    EXPECT_EQ(ev[0].payload_text, fits);
    EXPECT_EQ(headless::call(*app, "app:version", "", "bar", k_local).body, "\"1.2.3\"");
}

TEST_F(AppTest, BuiltIns_AProgramTableExtendsTheFrameworksOwn) {
    // Granting a name does not make it exist: "demo:missing" passes the permission check and is
    // then answered as not available.
    app = app_granting({"demo:echo", "demo:label", "demo:missing"}, k_demo_builtins);
    ASSERT_TRUE(app);
    make("bar");
    EXPECT_EQ(headless::call(*app, "demo:echo", R"({"v":{"b":1,"a":[2]}})", "bar", k_local).body,
              R"({"a":[2],"b":1})");
    EXPECT_EQ(headless::call(*app, "demo:label", "{}", "bar", k_local).body, "\"bar bar\"");
    // "widget-gone" matches the pattern "widget-*", so the call is permitted, but there is no such
    // window and the need for one fails.
    EXPECT_EQ(headless::call(*app, "demo:label", "{}", "widget-gone", k_local).body,
              "The window \"widget-gone\" is gone.");
    EXPECT_EQ(headless::call(*app, "demo:missing", "{}", "bar", k_local).body,
              "demo:missing is not available yet.");
    EXPECT_EQ(headless::call(*app, "app:version", "{}", "bar", k_local).body, "\"1.2.3\"");
    // The program's names pass the permission table like the framework's.
    EXPECT_EQ(headless::call(*app, "demo:echo", R"({"v":1})", "settings", k_local).body,
              "Command demo:echo not allowed by ACL");
}

TEST(Builtins, AProgramTableMustBeSortedAndKeepToItsOwnNames) {
    // Puts "demo:label" before "demo:echo"; the error points at the entry that breaks the order.
    const std::array unsorted = {k_demo_builtins[1], k_demo_builtins[0]};
    // A program cannot replace a built-in of the framework, even with a valid handler.
    const std::array taken = {Builtin{"app:name", BuiltinNeeds::Nothing, {}, demo_echo}};
    // A name without a colon has no area and is refused.
    const std::array unnamed = {Builtin{"echo", BuiltinNeeds::Nothing, {}, demo_echo}};
    const std::pair<std::span<const Builtin>, std::string> cases[] = {
        {unsorted, "The program's built-ins are not sorted by name at \"demo:echo\"."},
        {taken, "The built-in \"app:name\" is the framework's own."},
        {unnamed, "The built-in \"echo\" needs an area:function name and a handler."},
    };
    for (const auto& [table, error] : cases) {
        auto built = AppBuilder().builtins(table).build(test_context());
        ASSERT_FALSE(built.ok()) << error;
        EXPECT_EQ(built.error(), error);
    }
}

// ---- Responder

TEST(Responder, AnswersOnceAndRejectsWhenDroppedUnanswered) {
    std::vector<std::pair<bool, std::string>> got;
    // Collects every delivery, so an answer that came through twice would be seen as a second
    // entry.
    auto deliver = [&](bool ok, std::string body) { got.emplace_back(ok, std::move(body)); };
    {
        Responder r(deliver);
        // Copies share one answer: once the copy has resolved, the original reports itself
        // answered and its own attempts are ignored.
        Responder copy = r;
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
        // Both copies go out of scope unanswered. The rejection comes once, when no copy is left,
        // and carries a text that is not empty.
        Responder copy = r;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].first);
    EXPECT_FALSE(got[0].second.empty());
}

// ---- the bridge

TEST_F(AppTest, OwnCommand_ReachesTheDispatcherWithRawArgsLabelAndOrigin) {
    make("anything");  // own commands need no permission entry
    // The spaces in the arguments matter: the handler must see the text exactly as sent, while the
    // answer is written anew without them.
    const auto a = headless::call(*app, "echo", R"({"x": [1, 2]})", "anything", k_local);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.body, R"({"x":[1,2]})");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].args, R"({"x": [1, 2]})");
    EXPECT_EQ(seen[0].label, "anything");
    // The origin is scheme and host alone; the path of the page's address is cut off.
    EXPECT_EQ(seen[0].origin, "vyretest://localhost");
}

TEST_F(AppTest, Calls_AreAnsweredExactlyOnce) {
    make("bar");
    // invoke returns a handle to the running call, which wait then follows until an answer is in;
    // "later" needs this because its answer comes from another thread.
    auto twice = headless::invoke(*app, "twice", "null", "bar", k_local);
    auto later = headless::invoke(*app, "later", "null", "bar", k_local);
    auto dropped = headless::invoke(*app, "drop", "null", "bar", k_local);
    ASSERT_TRUE(headless::wait(*twice));
    ASSERT_TRUE(headless::wait(*later));
    ASSERT_TRUE(headless::wait(*dropped));
    // The handler answered three times; one answer is counted, and it is the first.
    EXPECT_EQ(twice->answers(), 1);
    EXPECT_EQ(twice->answer()->body, "1");
    EXPECT_EQ(later->answer()->body, "\"done\"");
    // The handler returned without an answer, so the dropped responder rejected the call instead
    // of leaving the page waiting.
    EXPECT_FALSE(dropped->answer()->ok);
    EXPECT_EQ(dropped->answers(), 1);
}

TEST_F(AppTest, OtherOrigins_CanCallNothing) {
    make("bar");
    // Besides plainly foreign addresses, the list has near misses: a subdomain of localhost, a
    // host that merely begins with it, and the right host under another scheme.
    for (const char* url : {"https://example.com/", "file:///home/u/page.html", "about:blank",
                            "vyretest://evil.localhost/", "vyretest://localhost.evil/",
                            "other://localhost/", "data:text/html,hi"}) {
        // One own command and one built-in that "bar" may normally use, so the refusal can only
        // come from the origin.
        for (const char* name : {"echo", "window:close"}) {
            const auto a = headless::call(*app, name, "{}", "bar", url);
            EXPECT_FALSE(a.ok) << url;
            EXPECT_EQ(a.body, std::string("Command ") + name + " not allowed by ACL") << url;
        }
    }
    // The handler must not even have seen the calls, and the window must have survived
    // "window:close".
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(app->window("bar"));
}

TEST_F(AppTest, BuiltIns_FollowThePermissionTable) {
    // The star may stand for nothing, so "widget-" matches "widget-*". "widget" lacks the dash,
    // and "Widget-x" differs in case.
    for (const char* l : {"bar", "widget-", "widget-clock", "widget", "Widget-x", "settings"}) {
        make(l);
    }
    struct Case {
        std::string name, label;
        bool allowed;
    };
    // "window:set_always_on_top" fails for "bar" although the label matches, because the command
    // itself is not in the list: both conditions must hold.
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
    EXPECT_TRUE(headless::call(*app, "window:close", "", "widget-a", k_local).ok);
    // The call is answered first and the window goes when the queue is drained, so the lookups
    // come after that.
    base::drain_main_queue();
    EXPECT_EQ(app->window("widget-a"), nullptr);
    EXPECT_NE(app->window("bar"), nullptr);
}

TEST_F(AppTest, Listen_RegistersTheEventForThatWindow) {
    auto w = make("bar");
    EXPECT_TRUE(headless::call(*app, "event:listen", R"({"event":"theme"})", "bar", k_local).ok);
    // Listening takes effect during the call itself; no drain is needed before asking.
    EXPECT_TRUE(w->listens("theme"));
    EXPECT_TRUE(headless::call(*app, "event:unlisten", R"({"event":"theme"})", "bar", k_local).ok);
    EXPECT_FALSE(w->listens("theme"));
    // An event name that is a number, and arguments that are no JSON, are refused and not treated
    // as a listen for nothing.
    const auto bad = headless::call(*app, "event:listen", R"({"event":5})", "bar", k_local);
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.body.find("Invalid arguments"), std::string::npos);
    EXPECT_FALSE(headless::call(*app, "event:listen", "{not json", "bar", k_local).ok);
}

TEST_F(AppTest, WhenListening_WaitsForThePageToListenThenRunsOnce) {
    auto w = make("bar");
    std::vector<std::string> runs;
    // The page does not listen yet, so both functions are held back. The listen call for "theme"
    // runs the first one; "other" stays held throughout the test.
    w->when_listening("theme", [&] { runs.push_back("held"); });
    w->when_listening("other", [&] { runs.push_back("other"); });
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(headless::call(*app, "event:listen", R"({"event":"theme"})", "bar", k_local).ok);
    EXPECT_EQ(runs, (std::vector<std::string>{"held"}));
    // Already listening: at once; a second listen runs nothing again.
    w->when_listening("theme", [&] { runs.push_back("now"); });
    EXPECT_TRUE(headless::call(*app, "event:listen", R"({"event":"theme"})", "bar", k_local).ok);
    // Neither function ran a second time on the repeated listen: each one is used up by its first
    // run.
    EXPECT_EQ(runs, (std::vector<std::string>{"held", "now"}));
}

TEST_F(AppTest, PageEmitTo_ReachesTheTargetWindow) {
    make("bar");
    make("dock");
    headless::clear_events(*app);
    // The grant depends on the calling window "bar". The target "dock" matches no pattern itself
    // and still receives the event.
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
    // Has to be set before the call, since the dialog takes its answer from here instead of
    // waiting for a user.
    headless::answer_next_open(*app, std::vector<std::string>{movie.string()});
    // A file request is a slash followed by the absolute path. The same request is refused before
    // the pick and served after it, which shows that the pick is what opened the scope.
    const std::string request = "/" + movie.string();
    EXPECT_FALSE(app->file_scope().resolve(request, nullptr));
    const auto a =
        headless::call(*app, "dialog:open", R"({"title":"Pick","multiple":false})", "bar", k_local);
    ASSERT_TRUE(a.ok) << a.body;
    // The answer is a list even when only one file may be picked.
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
    // The entry with the empty id is part of the menu too, which makes the count three.
    t.menu = {{"open", "Open", false, true}, {"", "", true, true}, {"quit", "Quit", false, true}};
    t.on_menu = [&](App&, const std::string& id) { clicked.push_back(id); };
    t.on_icon = [&](App&, const TrayEvent& e) {
        clicked.push_back(e.button == MouseButton::Right ? "icon-right" : "icon");
    };
    ASSERT_TRUE(app->set_tray(t).ok());
    ASSERT_TRUE(headless::tray(*app));
    EXPECT_EQ(headless::tray(*app)->menu.size(), 3u);
    // Both clicks reach the handlers before the call returns, so the list can be compared without
    // draining the queue.
    headless::click_tray_item(*app, "quit");
    // The right button is used because the handler reports any other button as plain "icon".
    headless::click_tray_icon(*app, {TrayEventKind::Click, MouseButton::Right, ButtonState::Up});
    EXPECT_EQ(clicked, (std::vector<std::string>{"quit", "icon-right"}));
}

TEST_F(AppTest, Run_ReturnsTheExitCodeWithItsRunEvents) {
    std::vector<RunEventKind> kinds;
    // The request may come before or after run has started; the order of the run events must be
    // the same either way.
    std::thread asker([this] { EXPECT_TRUE(app->exit(7)); });
    const int code = AppBuilder::run(*app, [&](App&, const RunEvent& e) {
        kinds.push_back(e.kind);
        if (e.kind == RunEventKind::Exit) {
            EXPECT_EQ(e.exit_code, 7);
        }
    });
    // Joining before the last check makes sure that the first exit request is over when the second
    // one is tried.
    asker.join();
    EXPECT_EQ(code, 7);
    EXPECT_EQ(kinds, (std::vector<RunEventKind>{RunEventKind::Ready, RunEventKind::ExitRequested,
                                                RunEventKind::Exit}));
    // After the app has ended, a further request is turned down.
    EXPECT_FALSE(app->exit(1));
}

// ---- shared logic

TEST(Wildcard, MatchesWholeLabelsCaseSensitively) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    // The pattern must cover the whole text: "bar" does not match "bar2". In "*-end" against
    // "x-end-end" the star has to take "x-end", so stopping at the first "-end" found would be
    // wrong.
    for (const Case& c :
         {Case{"widget-*", "widget-clock", true}, Case{"widget-*", "widget-", true},
          Case{"widget-*", "widget", false}, Case{"widget-*", "Widget-x", false},
          Case{"bar", "bar", true}, Case{"bar", "bar2", false}, Case{"bar", "Bar", false},
          Case{"*", "", true}, Case{"a*b*c", "axxbyyc", true}, Case{"a*b*c", "axxbyy", false},
          Case{"*-end", "x-end-end", true}}) {
        EXPECT_EQ(wildcard_match(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
    }
}

TEST(Policy, AddsScriptSrcWithHashesOnlyWhenGiven) {
    // This policy has no script-src, so hashes add a new one at the end, beginning with 'self'.
    // Without hashes the text must come back unchanged.
    const std::string csp = "default-src 'self'; style-src 'self' 'unsafe-inline'";
    EXPECT_EQ(policy_with_hashes(csp, {}), csp);
    EXPECT_EQ(policy_with_hashes(csp, {"'sha256-A'", "'sha256-B'"}),
              csp + "; script-src 'self' 'sha256-A' 'sha256-B'");
    // An existing script-src is extended in place instead of being repeated, and the directives
    // are joined again with a semicolon and a space.
    EXPECT_EQ(policy_with_hashes("script-src 'self';img-src data:", {"'sha256-A'"}),
              "script-src 'self' 'sha256-A'; img-src data:");
}

TEST(GlobalScript, CarriesEveryExportOfTheBridgeForTheOwnOriginOnly) {
    // The exports are read from the module's source at test time, so a function added there but
    // not to the global object fails the test.
    std::ifstream in(FW_BRIDGE_JS);
    std::stringstream bridge;
    bridge << in.rdbuf();
    const std::string script(global_script());
    // Every name the module exports is a member of the global object, and nothing of the
    // module's syntax is left over for a classic script to choke on.
    std::vector<std::string> names;
    std::string line;
    while (std::getline(bridge, line)) {
        if (line.rfind("export ", 0) == 0) {
            // Takes the text after "function ", which is 9 characters long, up to the bracket.
            // Searching for the word instead of a fixed place lets something like "async" stand
            // before it.
            auto name = line.substr(line.find("function ") + 9);
            names.push_back(name.substr(0, name.find('(')));
        }
    }
    // Guards against a file that could not be opened or a change in how exports are written,
    // either of which would leave few names to compare.
    ASSERT_GE(names.size(), 6u);
    const std::string open = "Object.freeze({ ";
    const auto at = script.find(open);
    ASSERT_NE(at, std::string::npos);
    // Cuts out the text between the opening and the closing brace, which is then split at the
    // commas and freed of leading spaces.
    std::stringstream list(
        script.substr(at + open.size(), script.find(" })", at) - at - open.size()));
    std::vector<std::string> members;
    for (std::string m; std::getline(list, m, ',');) {
        members.push_back(m.substr(m.find_first_not_of(' ')));
    }
    // Compares the order as well: members must be listed as the module exports them.
    EXPECT_EQ(members, names);
    EXPECT_EQ(script.find("\nexport "), std::string::npos);
    EXPECT_EQ(script.rfind("(() => {", 0), 0u);

    auto guarded = global_script_for("vyresetup://localhost");
    // For a given origin the script starts with a condition, so on a page of another origin its
    // body does not run.
    EXPECT_EQ(guarded.rfind("if (location.origin === \"vyresetup://localhost\") (() => {", 0), 0u);
}

TEST(Assets, ResolveFallsBackToHtmlIndexAndEntryPage) {
    // Only the keys matter here, so each file simply contains its own key.
    MapAssets a;
    for (const char* k : {"/index.html", "/about.html", "/docs/index.html", "/app.js"}) {
        a.files[k] = k;
    }
    struct Case {
        const char* path;
        const char* key;
    };
    // The path is decoded first, "%61" being "a". Then come the file itself, the name with
    // ".html", the folder's index and finally the entry page, which also answers for a missing
    // script under "/assets".
    for (const Case& c :
         {Case{"/", "/index.html"}, Case{"", "/index.html"}, Case{"/app.js", "/app.js"},
          Case{"/%61pp.js", "/app.js"}, Case{"/about", "/about.html"},
          Case{"/docs", "/docs/index.html"}, Case{"/docs/", "/docs/index.html"},
          Case{"/Settings", "/index.html"}, Case{"/assets/missing.js", "/index.html"}}) {
        EXPECT_EQ(resolve_asset_key(a, c.path), c.key) << c.path;
    }
}

TEST(Assets, ServedPageCarriesThePolicyInItsHeadOtherFilesDoNot) {
    AppContext ctx = test_context();
    auto assets = std::make_shared<MapAssets>();
    // The capital HEAD tags and the quotes in the policy are deliberate: the tag must be found
    // regardless of case, and a quote must not end the attribute early.
    assets->files["/index.html"] =
        "<!DOCTYPE html><html lang=\"en\"><HEAD><meta charset=\"UTF-8\">"
        "<script type=\"module\" src=\"/app.js\"></script></HEAD><body></body></html>";
    assets->files["/app.js"] = "1";
    assets->hashes = {"'sha256-A'"};
    ctx.assets = assets;
    ctx.csp = "default-src 'self'; img-src 'self' \"odd\"";

    // No file matches "/settings", so the entry page is served, and it has to carry the policy all
    // the same.
    const auto page = serve_app_request(ctx, "/settings");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->key, "/index.html");
    EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
    const std::string meta =
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'; img-src "
        "'self' &quot;odd&quot;; script-src 'self' 'sha256-A'\">";
    const size_t at = page->bytes.find(meta);
    ASSERT_NE(at, std::string::npos) << page->bytes;
    // "<HEAD>" has 6 characters, so this is the position right behind the tag. A policy given in a
    // meta element does not cover what stands before it.
    EXPECT_EQ(page->bytes.find("<HEAD>") + 6, at);  // first in the head, before any script

    const auto script = serve_app_request(ctx, "/app.js");
    EXPECT_EQ(script->bytes, "1");
    EXPECT_EQ(script->content_type, "text/javascript; charset=utf-8");
    // A page without a head gets the element at its very beginning.
    EXPECT_EQ(inject_policy_meta("<p>x</p>", "a").rfind("<meta", 0), 0u);
    EXPECT_EQ(content_type_for("/f/x.woff2"), "font/woff2");
}

// ---- the local-file scope

class ScopeTest : public ::testing::Test {
  protected:
    // The variable is set before the scope is made, so that $LOCALDATA leads to the temporary
    // folder. The setting lasts for the process and is overwritten by the next test here.
    void SetUp() override {
        ::setenv("LOCALAPPDATA", dir.path.string().c_str(), 1);
        data = dir.path / "Vyretest";
        scope = std::make_unique<FileScope>(
            std::vector<std::string>{"$LOCALDATA/Vyretest/**", "**/*.png"});
    }
    // Forms a request as a page sends it: a slash, then the absolute path, which gives two slashes
    // at the start.
    std::string req(const fs::path& p) const { return "/" + p.string(); }
    bool served(const std::string& request) const {
        return scope->resolve(request, nullptr).has_value();
    }
    TempDir dir;
    fs::path data;
    std::unique_ptr<FileScope> scope;
};

TEST_F(ScopeTest, ServesTheDataFolderAndPatternsOnly) {
    const fs::path notes = dir.file("Vyretest/notes.txt");
    const fs::path deep = dir.file("Vyretest/a/b/c.bin");
    const fs::path pic = dir.file("elsewhere/pic.png");
    const fs::path upper = dir.file("elsewhere/PIC2.PNG");
    const fs::path text = dir.file("elsewhere/readme.txt");
    const fs::path spaced = dir.file("elsewhere/my pic #1.png");
    EXPECT_TRUE(served(req(notes)));
    EXPECT_TRUE(served(req(deep)));
    EXPECT_TRUE(served(req(pic)));
    EXPECT_FALSE(served(req(text)));
    // Names compare as the file system compares them: where case matters, a sibling that differs
    // only in case is another folder, and "PIC2.PNG" is no "*.png".
    const bool ignore_case = win::file_names_ignore_case();
    EXPECT_EQ(served(req(upper)), ignore_case);
    EXPECT_EQ(served(req(dir.file("VYRETEST/notes.txt"))), ignore_case);
    EXPECT_EQ(served(req(dir.file("vyretest/a/b.txt"))), ignore_case);
    // Writes the file's name as a page would have to: each space as "%20" and the hash sign as
    // "%23". The scope must decode it to find the file.
    std::string encoded = spaced.string();
    encoded = "/" + encoded.substr(0, encoded.find("my pic")) + "my%20pic%20%231.png";
    EXPECT_TRUE(served(encoded));

    // Starts as the opposite of what is expected, so the check also proves that resolve wrote the
    // reason.
    FileRefusal why = FileRefusal::Denied;
    // A missing file inside the scope is reported as not found. The text file below exists but
    // matches no pattern, so the answer is denied.
    EXPECT_FALSE(scope->resolve(req(data / "missing.txt"), &why));
    EXPECT_EQ(why, FileRefusal::NotFound);
    EXPECT_FALSE(scope->resolve(req(text), &why));
    EXPECT_EQ(why, FileRefusal::Denied);
}

TEST_F(ScopeTest, RefusesDotDotLinksOutNetworkDeviceAndRelativePaths) {
    const fs::path text = dir.file("elsewhere/secret.txt");
    // The files really exist, so a refusal cannot be explained by absence. NUL, COM1 and CON are
    // device names on Windows, with or without an extension, and "Con .png" would otherwise match
    // the pattern for pictures.
    dir.file("Vyretest/NUL.txt");
    dir.file("Vyretest/com1");
    dir.file("Vyretest/Con .png");
    dir.file("Vyretest/inside.txt");
    // Both links lie inside the permitted folder and lead out of it. The scope has to judge where
    // a path ends up, not how it is spelled.
    fs::create_symlink(text, data / "link.txt");
    fs::create_directory_symlink(dir.path / "elsewhere", data / "linkdir");
    const std::string dotdot = req(data) + "/../elsewhere/secret.txt";
    // This path leads back into the permitted folder and is refused too: ".." is not accepted at
    // all, wherever it points.
    const std::string dotdot_in = req(dir.path / "elsewhere") + "/../Vyretest/inside.txt";
    // Also in the list: network paths in both spellings, the first hidden behind "%2F", a relative
    // path, a broken escape, an encoded zero byte, and system paths outside both patterns.
    for (const std::string& r :
         {dotdot, dotdot_in, req(data / "link.txt"), req(data / "linkdir" / "secret.txt"),
          std::string("/%2F%2Fserver/share/x.png"), std::string("/\\\\server\\share\\x.png"),
          std::string("/relative/x.png"), std::string("/%zz"), req(data) + "%00.txt",
          req(data / "NUL.txt"), req(data / "com1"), req(data / "Con .png"),
          std::string("/proc/self/status"), std::string("/dev/null")}) {
        FileRefusal why = FileRefusal::NotFound;
        EXPECT_FALSE(scope->resolve(r, &why)) << r;
        EXPECT_EQ(why, FileRefusal::Denied) << r;
    }
}

TEST_F(ScopeTest, AllowAddsOneFileOrAFoldersDirectContents) {
    const fs::path one = dir.file("picked/one.txt");
    const fs::path two = dir.file("picked/two.txt");
    const fs::path top = dir.file("dropped/top.txt");
    const fs::path nested = dir.file("dropped/sub/nested.txt");
    // Allowing a file opens that file and not its neighbour "two.txt".
    scope->allow(one);
    // Allowing a folder opens the files directly in it; "sub/nested.txt" one level further down
    // stays closed.
    scope->allow(dir.path / "dropped");
    EXPECT_TRUE(served(req(one)));
    EXPECT_FALSE(served(req(two)));
    EXPECT_TRUE(served(req(top)));
    EXPECT_FALSE(served(req(nested)));
}

// ---- single instance

class InstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::chmod(runtime.path.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
        ::unsetenv("XDG_SESSION_ID");
        ::setenv("VYRE_SIM_ROOT", "/sim/one", 1);
    }
    TempDir runtime;
};

// Without a session id the simulation root separates the channels; with one, the root no longer
// has any influence.
TEST_F(InstanceTest, ChannelIsScopedToProgramAndSession) {
    const std::string one = instance::channel_name("org.vyre.shell");
    EXPECT_NE(instance::channel_name("org.vyre.browser"), one);
    ::setenv("VYRE_SIM_ROOT", "/sim/two", 1);
    EXPECT_NE(instance::channel_name("org.vyre.shell"), one);
    ::setenv("XDG_SESSION_ID", "4", 1);
    const std::string session = instance::channel_name("org.vyre.shell");
    ::setenv("VYRE_SIM_ROOT", "/sim/one", 1);
    EXPECT_EQ(instance::channel_name("org.vyre.shell"), session);  // the real session wins

    auto folder = instance::channel_folder();
    ASSERT_TRUE(folder.ok()) << folder.error();
    // The folder must be open to its owner alone, mode 0700, with no rights for group or others.
    struct stat st {};
    ASSERT_EQ(::stat(folder->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(InstanceTest, SecondLaunchHandsItsCommandLineToTheFirst) {
    // The callback can come from another thread, so the result is guarded by this lock. All three
    // variables are declared before the claim and therefore outlive the server that refers to
    // them.
    std::mutex lock;
    std::condition_variable cv;
    std::optional<instance::HandOver> got;
    auto first = instance::claim("org.vyre.test", {{"first"}, "/"}, [&](instance::HandOver h) {
        std::lock_guard g(lock);
        got = std::move(h);
        cv.notify_all();
    });
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(first->server);

    // This launch finds the channel taken, so it sends its command line and gets no server. Its
    // own callback must not be called. The "ü" checks that text beyond ASCII survives the
    // transfer.
    auto second = instance::claim("org.vyre.test", {{"vyretest", "--quit", "ü"}, "/home/u"},
                                  [](instance::HandOver) { ADD_FAILURE(); });
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_TRUE(second->handed_over);
    EXPECT_FALSE(second->server);
    std::unique_lock g(lock);
    // The hand-over may still be on its way when claim returns. The predicate covers the case that
    // it arrived before the wait began, and the limit keeps a lost message from hanging the test.
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(10), [&] { return got.has_value(); }));
    EXPECT_EQ(got->argv, (std::vector<std::string>{"vyretest", "--quit", "ü"}));
    EXPECT_EQ(got->cwd, "/home/u");
    // Released before the server is stopped, since a callback that needs the lock could otherwise
    // not finish.
    g.unlock();

    // Once the first ends, the next launch becomes the first.
    first->server.reset();
    auto third = instance::claim("org.vyre.test", {{"x"}, "/"}, [](instance::HandOver) {});
    ASSERT_TRUE(third.ok());
    EXPECT_TRUE(third->server);
}

TEST_F(InstanceTest, ALaunchOfAnotherUserIsRefusedEvenWhereItReachesTheSocket) {
    // Only root can switch to another user, so the test is skipped elsewhere instead of passing
    // without a check.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    std::mutex lock;
    std::condition_variable cv;
    // Keeps every command line received, so a wrongly accepted one would remain visible beside the
    // right one.
    std::vector<std::vector<std::string>> got;
    auto first = instance::claim("org.vyre.test", {{"first"}, "/"}, [&](instance::HandOver h) {
        std::lock_guard g(lock);
        got.push_back(h.argv);
        cv.notify_all();
    });
    ASSERT_TRUE(first.ok()) << first.error();
    const std::string path = first->server->path();
    // Opened up as a mistake or another program could: the peer check alone stands in the way.
    ASSERT_EQ(::chmod(fs::path(path).parent_path().c_str(), 0711), 0);
    // Mode 0711 lets others pass through a folder whose name they know, and 0666 on the socket
    // lets them connect.
    ASSERT_EQ(::chmod(runtime.path.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);

    // Encoded before the fork, so the child needs just plain system calls on data that is already
    // there.
    const std::string msg = instance::encode({{"intruder", "--quit"}, "/"});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit in every case, so it does not run the test program's cleanup
    // or go on with further tests. The group is changed before the user, because after giving up
    // root the group could no longer be set. A result of 0 means that no answer came.
    if (child == 0) {
        // 2: could not become the other user or reach the socket; 1: the hand-over was taken.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0)
            ::_exit(2);
        // The server may have closed its side already: no SIGPIPE for that.
        (void)!::send(fd, msg.data(), msg.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char buf[8];
        // Any byte read is an answer from the server. End of file or an error means that the
        // connection was closed without one.
        const ssize_t n = ::read(fd, buf, sizeof(buf));
        ::_exit(n > 0 ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Keeps a failed set-up apart from a refusal: a child that did not get as far as the socket
    // would prove nothing.
    ASSERT_NE(WEXITSTATUS(status), 2) << "the other user could not reach the socket";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's launch was answered";

    // The server takes one connection after the other: once the user's own launch is through,
    // the other user's was dealt with before it.
    ::chmod(runtime.path.c_str(), 0700);
    auto mine = instance::claim("org.vyre.test", {{"mine"}, "/"}, [](instance::HandOver) {});
    ASSERT_TRUE(mine.ok()) << mine.error();
    EXPECT_TRUE(mine->handed_over);
    std::unique_lock g(lock);
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(10), [&] { return !got.empty(); }));
    // Only the user's own command line may have arrived; "intruder" in the list would mean that
    // the peer check let the other launch through.
    EXPECT_EQ(got, (std::vector<std::vector<std::string>>{{"mine"}}));
}

TEST(InstanceCodec, RefusesMalformedMessages) {
    // In turn: no text, a list instead of an object, arguments that are no list, an argument that
    // is no text, and a missing working folder.
    for (const char* text :
         {"", "[]", R"({"argv":"x","cwd":"/"})", R"({"argv":[1],"cwd":"/"})", R"({"argv":[]})"}) {
        EXPECT_FALSE(instance::decode(text).ok()) << text;
    }
    // The round trip shows that the refusals above are not simply a decoder that accepts nothing.
    const auto h = instance::decode(instance::encode({{"a", "b"}, "/c"}));
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(h->argv.size(), 2u);
}

}  // namespace
