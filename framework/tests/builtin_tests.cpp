// The framework's built-in commands: their table, the checks of their arguments and payloads,
// and a program's table beside the framework's own.
#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/headless/headless.h"
#include "framework/tests/app_fixture.h"

namespace fs = std::filesystem;
using namespace fw;

namespace {

using namespace fw::tests;

// ---- built-ins

// The program's own built-ins of the tests below; sorted by name.
void demo_echo(const BuiltinCall& c) {
    // The answer is the parsed value under "v" written back as JSON, so a test can see what the
    // argument parsing made of the text that was sent.
    c.responder.resolve(c.args.value("v"));
}
void demo_label(const BuiltinCall& c) {
    // The window pointer is used unchecked: the row below asks for BuiltinNeeds::Window, and a
    // call from a label without a window is answered before the handler runs. Joining both labels
    // shows that the window handed over is the caller's own, as in "bar bar".
    c.responder.resolve(c.label + " " + c.window->label());
}
// Keep new rows in name order, or build refuses the whole table. As a namespace constant the array
// outlives any app built on a span of it.
constexpr std::array k_demo_builtins = {
    Builtin{"demo:echo", BuiltinNeeds::Nothing, {BuiltinArg{"v", BuiltinArgKind::Any}}, demo_echo},
    Builtin{"demo:label", BuiltinNeeds::Window, {}, demo_label},
};

// Adds the names to the permissions the test context already has, then builds an app without a
// handler for own commands. On a failed build it records the error and returns null, so callers
// assert on the result before using it. Assigning the result to the fixture's app replaces the one
// made in SetUp.
std::unique_ptr<App> app_granting(std::vector<std::string> names,
                                  std::span<const Builtin> program = {}) {
    AppContext ctx = test_context();
    ctx.permissions.allowed.insert(ctx.permissions.allowed.end(), names.begin(), names.end());
    auto built = AppBuilder().dialogs().builtins(program).build(std::move(ctx));
    EXPECT_TRUE(built.ok()) << built.error();
    return built.ok() ? std::move(built.value()) : nullptr;
}

TEST(Builtins, TheTableIsSortedAndEveryNameHasAnArea) {
    const auto table = builtin_table();
    // An empty table would let the loop pass without checking a row.
    ASSERT_FALSE(table.empty());
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_NE(table[i].name.find(':'), std::string_view::npos) << table[i].name;
        EXPECT_NE(table[i].run, nullptr) << table[i].name;
        if (i > 0) {
            // Strictly less, so a name that occurs twice fails as well as one out of order.
            EXPECT_LT(table[i - 1].name, table[i].name);
        }
    }
}

// Each row is sent as a call from the page in "bar". The names must be granted first, since
// otherwise the permission refusal would come back in place of the argument error. Arguments stay
// raw text so that broken JSON and repeated keys can be sent too.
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
        // a window's size stays within what the largest monitor (1920x1080 here) can show
        {"window:set_size", R"({"width":5,"height":4294967296,"physical":true})",
         "the size must be from 1x1 to 1920x1080"},
        {"window:set_size", R"({"width":1e308,"height":5})",
         "the size must be from 1x1 to 1920x1080"},
        {"window:set_size", R"({"width":-5,"height":5})", "the size must be from 1x1 to 1920x1080"},
        {"window:set_size", R"({"width":100000,"height":5})",
         "the size must be from 1x1 to 1920x1080"},
        {"window:set_size", R"({"width":1920,"height":1081,"physical":true})",
         "the size must be from 1x1 to 1920x1080"},
        {"window:set_size", R"({"width":1920,"height":1080,"physical":true})", "ok"},
        {"window:set_size", R"({"width":1,"height":1})", "ok"},
        {"window:set_position", R"({"x":"1","y":2})", "\"x\" must be a number"},
        {"window:set_position", R"({"x":1,"y":2,"physical":"yes"})",
         "\"physical\" must be true or false"},
        {"window:set_position", R"({"x":1,"y":2,"physical":null})", "ok"},
        {"window:set_size", R"({"width":0,"height":5})", "the size must be from 1x1 to 1920x1080"},
        {"window:set_size", "[1,2]", "\"width\" must be a number"},
        {"event:emit", R"({"event":"a b"})", "\"event\" must be a valid event name"},
        {"event:emit", R"({"payload":1})", "\"event\" must be a valid event name"},
        {"event:emit", R"({"event":"tick","event":"tock"})", "duplicate field `event`"},
        {"event:emit", R"({"event":"tick","payload":{"a":1,"a":2}})", "duplicate field `a`"},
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
    // The rows share one window and run in order, so an accepted position replaces the one before
    // it.
    for (const Case& c : cases) {
        const auto a = headless::call(*app, c.name, c.args, "bar", k_local);
        if (c.answer == "ok") {
            EXPECT_TRUE(a.ok) << c.name << " " << c.args << ": " << a.body;
        } else {
            // The table holds just the inner text; the prefix with the command's name and the
            // closing full stop are the same for each refusal.
            EXPECT_EQ(a.body,
                      std::string("Invalid arguments for ") + c.name + ": " + c.answer + ".")
                << c.args;
        }
    }
    // Accepted changes wait in the main queue until this drain. The last accepted position is the
    // row with "physical" null, which has x 1, so the 2147483647 of the first row has been
    // replaced.
    base::drain_main_queue();
    EXPECT_EQ(headless::window(*app, "bar")->state.outer_physical.x, 1);
}

// A payload nested far deeper than any page needs is refused where it enters, not copied or
// written level by level until the stack runs out; one within the limit arrives as sent.
TEST_F(AppTest, BuiltIns_RefuseDeepPayloadsAndPassTheOthersOn) {
    // Opens and closes the given number of lists: nested(2) is "[[]]".
    const auto nested = [](size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    // Every row alike, those that read no arguments as well.
    std::vector<std::string> names;
    for (const Builtin& row : builtin_table()) {
        names.emplace_back(row.name);
    }
    // With every name granted, a refusal below can come from the depth check and not from the
    // permission table.
    app = app_granting(names);
    ASSERT_TRUE(app);
    make("bar");
    make("dock");
    // Drops what was recorded so far, so that the count at the end covers the calls below alone.
    headless::clear_events(*app);
    // Event and target are valid, so depth is the one thing wrong with these arguments for the
    // emitting rows. The surrounding object adds a level: 100001 in all.
    const std::string args = R"({"event":"deep","target":"dock","payload":)" + nested(100000) + "}";
    for (const std::string& name : names) {
        const auto a = headless::call(*app, name, args, "bar", k_local);
        EXPECT_FALSE(a.ok) << name;
        EXPECT_EQ(a.body,
                  "Invalid arguments for " + name + ": the arguments nest deeper than 127 levels.");
    }
    // One level too many: 127 lists inside the arguments object make 128, and the limit is 127.
    EXPECT_FALSE(headless::call(*app, "event:emit",
                                R"({"event":"deep","payload":)" + nested(127) + "}", "bar", k_local)
                     .ok);
    // The deepest payload that passes: 126 lists and the object around them make exactly 127
    // levels.
    const std::string fits = nested(126);
    EXPECT_TRUE(headless::call(*app, "event:emit_to",
                               R"({"event":"deep","target":"dock","payload":)" + fits + "}", "bar",
                               k_local)
                    .ok);
    base::drain_main_queue();
    const auto ev = headless::events(*app);
    // A single event shows that none of the refused calls emitted anything before its check
    // failed.
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].target, "dock");
    EXPECT_EQ(ev[0].payload_text, fits);
    EXPECT_EQ(headless::call(*app, "app:version", "", "bar", k_local).body, "\"1.2.3\"");
}

TEST_F(AppTest, BuiltIns_AProgramTableExtendsTheFrameworksOwn) {
    // "demo:missing" is granted but has no row in the program's table, which separates "not
    // available yet" from a permission refusal.
    app = app_granting({"demo:echo", "demo:label", "demo:missing"}, k_demo_builtins);
    ASSERT_TRUE(app);
    make("bar");
    // The keys come back in sorted order, "a" before "b": the value was parsed and written anew,
    // not passed through as text.
    EXPECT_EQ(headless::call(*app, "demo:echo", R"({"v":{"b":1,"a":[2]}})", "bar", k_local).body,
              R"({"a":[2],"b":1})");
    EXPECT_EQ(headless::call(*app, "demo:label", "{}", "bar", k_local).body, "\"bar bar\"");
    // The permission table lets this label through, but no window carries it, so the call ends at
    // the window lookup and demo_label is not run.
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
    // The swapped order is "demo:label", "demo:echo"; the error names the second, the first entry
    // that is smaller than its predecessor.
    const std::array unsorted = {k_demo_builtins[1], k_demo_builtins[0]};
    const std::array taken = {Builtin{"app:name", BuiltinNeeds::Nothing, {}, demo_echo}};
    const std::array unnamed = {Builtin{"echo", BuiltinNeeds::Nothing, {}, demo_echo}};
    // The spans only point at the three arrays above, which have to stay alive until the loop is
    // done.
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

}  // namespace
