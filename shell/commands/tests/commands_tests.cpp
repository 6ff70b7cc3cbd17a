#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "base/threads.h"
#include "framework/app.h"
#include "framework/headless/headless.h"
#include "shell/commands/commands.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;
using namespace shell::commands;

namespace {

constexpr const char* k_url = "vyreshell://localhost/index.html";

// The lines the command interface logged, through its hook.
std::mutex g_log_lock;
std::vector<std::string> g_log;

void record_log(std::string_view kind, std::string_view message) {
    std::lock_guard g(g_log_lock);
    g_log.push_back("[" + std::string(kind) + "] " + std::string(message));
}

std::vector<std::string> logged() {
    std::lock_guard g(g_log_lock);
    return g_log;
}

// One stand-in Windows for the whole binary.
class SimEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { root = std::make_unique<win::sim::TestRoot>(); }
    void TearDown() override {
        base::stop_pools();
        root.reset();
    }
    std::unique_ptr<win::sim::TestRoot> root;
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new SimEnvironment);

class NoAssets final : public fw::AssetSource {
  public:
    std::optional<std::string> get(std::string_view) const override { return std::nullopt; }
    void iterate(const std::function<void(std::string_view, std::string_view)>&) const override {}
    std::vector<std::string> script_hashes(std::string_view) const override { return {}; }
};

fw::AppContext shell_context() {
    fw::AppContext ctx;
    ctx.identity = {"Vyreshell", "0.3.20", "org.vyre.shell", "", "vyreshell"};
    ctx.scheme = "vyreshell";
    ctx.csp = "default-src 'self'";
    ctx.assets = std::make_shared<NoAssets>();
    return ctx;
}

// What an overriding owner saw, per call.
struct Seen {
    std::string name;
    Place place = Place::Other;
    bool on_main = false;
};

class Commands : public ::testing::Test {
  protected:
    void SetUp() override {
        base::mark_main_thread();
        base::drain_main_queue();
        set_log_hook(&record_log);
        ASSERT_TRUE(register_own_owners().ok());
        fw::AppBuilder b;
        b.invoke_handler(invoke_handler);
        auto built = b.build(shell_context());
        ASSERT_TRUE(built.ok()) << built.error();
        app = std::move(built.value());
    }
    void TearDown() override {
        test_hooks::set_owner_override(nullptr);
        test_hooks::set_spawners(nullptr, nullptr);
        test_hooks::clear_owners();
        set_log_hook(nullptr);
        base::drain_main_queue();
        app.reset();
    }

    fw::headless::Answer call(const std::string& name, const std::string& args = "{}",
                              const std::string& label = "settings") {
        return fw::headless::call(*app, name, args, label, k_url);
    }
    // Calls and also checks that the call got exactly one answer.
    fw::headless::Answer call_once(const std::string& name, const std::string& args) {
        auto pending = fw::headless::invoke(*app, name, args, "settings", k_url);
        auto a = fw::headless::wait(*pending);
        EXPECT_TRUE(a.has_value()) << name << " was not answered";
        // A late second answer would show up here.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        base::drain_main_queue();
        EXPECT_EQ(pending->answers(), 1) << name;
        return a.value_or(fw::headless::Answer{false, "no answer"});
    }

    // Every owner replaced by one that records where it ran and answers its own name.
    void record_owners(std::function<void()> extra = nullptr) {
        test_hooks::set_owner_override([this, extra](const Call& c) -> Reply {
            {
                std::lock_guard g(seen_lock);
                seen.push_back({std::string(c.name), current_place(), base::on_main_thread()});
            }
            if (extra) {
                extra();
            }
            return base::Json(std::string(c.name));
        });
    }
    std::vector<Seen> take_seen() {
        std::lock_guard g(seen_lock);
        return std::exchange(seen, {});
    }

    std::unique_ptr<fw::App> app;
    std::mutex seen_lock;
    std::vector<Seen> seen;
};

// ---- values of each kind: a valid one and a wrongly typed one with the reader's text ----

base::Json valid_value(const ArgSpec& a) {
    switch (a.kind) {
        case Kind::Bool:
            return true;
        case Kind::Str:
            return "x";
        case Kind::I32:
        case Kind::U32:
        case Kind::I64:
        case Kind::U64:
            return 7;
        case Kind::F32:
        case Kind::F64:
            return 1.5;
        case Kind::StrList:
            return base::Json::array({"a"});
        case Kind::F32List:
            return base::Json::array({1, 2.5});
        case Kind::I32List:
            return base::Json::array({1, 2, 3, 4});
        case Kind::StrMap:
            return base::Json::object({{"k", "v"}});
        case Kind::Record:
            return base::Json::object();
        case Kind::RecordList:
            return base::Json::array({base::Json::object()});
        case Kind::Value:
            return base::Json::object();
    }
    return nullptr;
}

struct WrongValue {
    base::Json value;
    std::string reason;
};

std::optional<WrongValue> wrong_value(const ArgSpec& a) {
    switch (a.kind) {
        case Kind::Bool:
            return WrongValue{"yes", "invalid type: string \"yes\", expected a boolean"};
        case Kind::Str:
            return WrongValue{5, "invalid type: integer `5`, expected a string"};
        case Kind::I32:
            return WrongValue{"1", "invalid type: string \"1\", expected i32"};
        case Kind::U32:
            return WrongValue{-1, "invalid value: integer `-1`, expected u32"};
        case Kind::I64:
            return WrongValue{1.5, "invalid type: floating point `1.5`, expected i64"};
        case Kind::U64:
            return WrongValue{true, "invalid type: boolean `true`, expected u64"};
        case Kind::F32:
            return WrongValue{"1", "invalid type: string \"1\", expected f32"};
        case Kind::F64:
            return WrongValue{"1", "invalid type: string \"1\", expected f64"};
        case Kind::StrList:
            return WrongValue{base::Json::array({1}),
                              "invalid type: integer `1`, expected a string"};
        case Kind::F32List:
            return WrongValue{base::Json::array({1, false}),
                              "invalid type: boolean `false`, expected f32"};
        case Kind::I32List:
            return WrongValue{base::Json::array({1, 2.5}),
                              "invalid type: floating point `2.5`, expected i32"};
        case Kind::StrMap:
            return WrongValue{base::Json::object({{"k", 1}}),
                              "invalid type: integer `1`, expected a string"};
        case Kind::Record:
            return WrongValue{
                "x", "invalid type: string \"x\", expected struct " + std::string(a.record)};
        case Kind::RecordList:
            return WrongValue{
                base::Json::array({3}),
                "invalid type: integer `3`, expected struct " + std::string(a.record)};
        case Kind::Value:
            return std::nullopt;  // every value is one
    }
    return std::nullopt;
}

// The valid body of a row: every required key with a valid value, optional ones left out.
base::Json valid_body(const CommandRow& row) {
    base::Json body = base::Json::object();
    for (const ArgSpec& a : row.args()) {
        if (!a.optional) {
            body[std::string(a.key)] = valid_value(a);
        }
    }
    return body;
}

std::string invalid(std::string_view command, std::string_view key, const std::string& reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + reason;
}

std::string missing(std::string_view command, std::string_view key) {
    return invalid(command, key,
                   "command " + std::string(command) + " missing required key " + std::string(key));
}

// ---- the table ----

TEST(Table, HoldsEveryCommandOnceWithItsModeCounts) {
    const auto rows = command_table();
    ASSERT_EQ(rows.size(), 203u);
    std::map<Mode, int> modes;
    std::set<std::string_view> names;
    size_t shortest = 100, longest = 0;
    for (const CommandRow& row : rows) {
        ++modes[row.mode];
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_GE(row.name.size(), 3u);
        EXPECT_LE(row.name.size(), 25u);
        for (char c : row.name) {
            EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '_') << row.name;
        }
        shortest = std::min(shortest, row.name.size());
        longest = std::max(longest, row.name.size());
        std::set<std::string_view> keys;
        for (const ArgSpec& a : row.args()) {
            EXPECT_TRUE(keys.insert(a.key).second) << row.name << " repeats " << a.key;
        }
    }
    EXPECT_EQ(modes[Mode::Sync], 65);
    EXPECT_EQ(modes[Mode::Async], 23);
    EXPECT_EQ(modes[Mode::Blocking], 115);
    EXPECT_EQ(find_command("viz")->name.size(), shortest);
    EXPECT_EQ(find_command("lockscreen_from_wallpaper")->name.size(), longest);
}

TEST(Table, MatchesNamesExactly) {
    for (const CommandRow& row : command_table()) {
        EXPECT_EQ(find_command(row.name), &row) << row.name;
    }
    for (std::string_view name :
         {"", "vi", "GET_SETTINGS", "Get_settings", "get_settings ", " get_settings", "get_setting",
          "get_settingss", "lockscreen_from_wallpaperx", "get-settings"}) {
        EXPECT_EQ(find_command(name), nullptr) << name;
    }
    EXPECT_EQ(find_command(std::string("viz\0", 4)), nullptr);
}

// ---- the dispatcher ----

TEST_F(Commands, UnknownNamesAreRefusedWithTheNotFoundText) {
    record_owners();
    for (const std::string& name :
         std::vector<std::string>{"GET_SETTINGS", "", std::string(26, 'a'), "open_url2"}) {
        auto a = call(name);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.body, "Command " + name + " not found");
    }
    EXPECT_TRUE(take_seen().empty());
    EXPECT_TRUE(call("get_settings").ok);
}

// Every row of the table: argument errors run nothing, a valid call runs once in its mode, a
// fault of the owner is still answered once.
TEST_F(Commands, EveryCommandRefusesMissingAndMistypedArgumentsWithoutRunning) {
    for (const CommandRow& r : command_table()) {
        SCOPED_TRACE(std::string(r.name));
        record_owners();
        const base::Json body = valid_body(r);
        for (const ArgSpec& a : r.args()) {
            SCOPED_TRACE(std::string(a.key));
            if (!a.optional) {
                base::Json without = body;
                without.erase(std::string(a.key));
                auto answer = call_once(std::string(r.name), without.dump());
                EXPECT_FALSE(answer.ok);
                EXPECT_EQ(answer.body, missing(r.name, a.key));
                // A required key given as null is a value of the wrong type, unless any value fits.
                if (a.kind != Kind::Value) {
                    base::Json null_body = body;
                    null_body[std::string(a.key)] = nullptr;
                    auto n = call_once(std::string(r.name), null_body.dump());
                    EXPECT_FALSE(n.ok);
                    EXPECT_EQ(
                        n.body.rfind(invalid(r.name, a.key, "invalid type: null, expected "), 0),
                        0u)
                        << n.body;
                }
            }
            if (auto wrong = wrong_value(a)) {
                base::Json bad = body;
                bad[std::string(a.key)] = wrong->value;
                auto answer = call_once(std::string(r.name), bad.dump());
                EXPECT_FALSE(answer.ok);
                EXPECT_EQ(answer.body, invalid(r.name, a.key, wrong->reason));
            }
        }
        EXPECT_TRUE(take_seen().empty()) << "an owner ran despite an argument error";
    }
}

TEST_F(Commands, EveryCommandRunsOnceInItsModeAndIgnoresExtraKeys) {
    for (const CommandRow& r : command_table()) {
        SCOPED_TRACE(std::string(r.name));
        record_owners();
        base::Json body = valid_body(r);
        body["unusedExtraKey"] = "ignored";
        for (const ArgSpec& a : r.args()) {
            if (a.optional) {
                body[std::string(a.key)] = nullptr;  // null stands for not given
            }
        }
        auto answer = call_once(std::string(r.name), body.dump());
        EXPECT_TRUE(answer.ok) << answer.body;
        EXPECT_EQ(answer.body, "\"" + std::string(r.name) + "\"");
        auto seen_now = take_seen();
        ASSERT_EQ(seen_now.size(), 1u);
        switch (r.mode) {
            case Mode::Sync:
                EXPECT_TRUE(seen_now[0].on_main);
                EXPECT_EQ(seen_now[0].place, Place::Other);
                break;
            case Mode::Async:
                EXPECT_FALSE(seen_now[0].on_main);
                EXPECT_EQ(seen_now[0].place, Place::Worker);
                break;
            case Mode::Blocking:
                EXPECT_FALSE(seen_now[0].on_main);
                EXPECT_EQ(seen_now[0].place, Place::Blocking);
                break;
        }
    }
}

TEST_F(Commands, EveryCommandAnswersOnceWhenItsOwnerThrows) {
    for (const CommandRow& r : command_table()) {
        SCOPED_TRACE(std::string(r.name));
        record_owners([] { throw std::runtime_error("boom"); });
        auto answer = call_once(std::string(r.name), valid_body(r).dump());
        EXPECT_FALSE(answer.ok);
        if (r.mode == Mode::Sync) {
            EXPECT_EQ(answer.body, std::string(r.name) + " failed: boom");
        } else {
            EXPECT_EQ(answer.body.rfind("task ", 0), 0u) << answer.body;
            EXPECT_NE(answer.body.find(" panicked with message \"boom\""), std::string::npos)
                << answer.body;
        }
        EXPECT_EQ(take_seen().size(), 1u);
    }
}

// A value nested 100,000 deep under every key of every row, and under one no row has: refused
// before anything reads it, copies it or writes it, and the process lives on.
TEST_F(Commands, EveryCommandRefusesDeepArgumentsBeforeReadingThem) {
    record_owners();
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    for (const CommandRow& r : command_table()) {
        SCOPED_TRACE(std::string(r.name));
        std::string args = "{";
        for (const ArgSpec& a : r.args()) {
            args += "\"" + std::string(a.key) + "\":" + deep + ",";
        }
        args += "\"unusedExtraKey\":" + deep + "}";
        const std::string_view first_key = r.args().empty() ? "unusedExtraKey" : r.args()[0].key;
        auto answer = call_once(std::string(r.name), args);
        EXPECT_FALSE(answer.ok);
        // The 128th level, counting the object around the arguments.
        EXPECT_EQ(answer.body, "invalid args for command `" + std::string(r.name) +
                                   "`: recursion limit exceeded at line 1 column " +
                                   std::to_string(first_key.size() + 5 + 126));
    }
    EXPECT_TRUE(take_seen().empty()) << "an owner ran";
    // At the limit the value arrives whole.
    const std::string fits = std::string(126, '[') + std::string(126, ']');
    test_hooks::set_owner_override([&](const Call& c) -> Reply {
        return base::Json(c.args.value("settings").dump() == fits);
    });
    EXPECT_EQ(call_once("save_settings", "{\"settings\":" + fits + "}").body, "true");
}

// ---- argument decoding ----

TEST_F(Commands, DecodesArgumentsByTheReadersRules) {
    record_owners();
    struct Case {
        const char* name;
        const char* args;
        std::string refusal;  // empty: the call runs
    } cases[] = {
        {"set_dnd", "{}", missing("set_dnd", "on")},
        {"set_dnd", "{\"on\":\"yes\"}",
         invalid("set_dnd", "on", "invalid type: string \"yes\", expected a boolean")},
        {"set_dnd", "[true]", missing("set_dnd", "on")},
        {"set_dnd", "", missing("set_dnd", "on")},
        {"open_url", "{}", missing("open_url", "url")},
        {"widgets_edit", "{}", ""},
        {"widgets_edit", "{\"on\":null}", ""},
        {"widgets_edit", "{\"on\":1}",
         invalid("widgets_edit", "on", "invalid type: integer `1`, expected a boolean")},
        {"toggle_control", "{\"anchor\":null,\"zone\":null}", ""},
        {"toggle_control", "{}", ""},
        {"quit_app", "{\"code\":3}", ""},
        {"focus_window", "{\"hwnd\":-9223372036854775808}", ""},
        {"focus_window", "{\"hwnd\":9223372036854775808}",
         invalid("focus_window", "hwnd",
                 "invalid value: integer `9223372036854775808`, expected i64")},
        {"app_icon", "{\"appId\":\"a\",\"size\":2147483648}",
         invalid("app_icon", "size", "invalid value: integer `2147483648`, expected i32")},
        {"peek_hide", "{\"ms\":-1}",
         invalid("peek_hide", "ms", "invalid value: integer `-1`, expected u64")},
        {"peek_hide", "{\"ms\":0.5}",
         invalid("peek_hide", "ms", "invalid type: floating point `0.5`, expected u64")},
        {"set_volume", "{\"level\":40}", ""},
        // f32 arguments take every number of the f32 range and refuse what would be infinite
        {"set_volume", "{\"level\":3.4e38}", ""},
        {"set_volume", "{\"level\":-3.5e38}",
         invalid("set_volume", "level", "invalid value: floating point `-3.5e+38`, expected f32")},
        {"set_volume", "{\"level\":\"0.5\"}",
         invalid("set_volume", "level", "invalid type: string \"0.5\", expected f32")},
        {"set_volume", "{\"level\":null,\"mute\":true}", ""},
        {"eq_apply", "{\"gains\":[0,-12,1.5e-46],\"enabled\":true}", ""},
        {"eq_apply", "{\"gains\":[0,1e39],\"enabled\":true}",
         invalid("eq_apply", "gains", "invalid value: floating point `1e+39`, expected f32")},
        {"eq_apply", "{\"gains\":[0,null],\"enabled\":true}",
         invalid("eq_apply", "gains", "invalid type: null, expected f32")},
        {"set_wallpaper_generated", "{\"from\":\"#000000\",\"angle\":1e300}",
         invalid("set_wallpaper_generated", "angle",
                 "invalid value: floating point `1e+300`, expected f32")},
        {"set_wallpaper_generated", "{\"from\":\"#000000\",\"angle\":18446744073709551615}", ""},
        {"open_url", "{\"url\":\"a\\\"b\\n\"}", ""},
        {"launch_app", "{\"appId\":\"tab\\there\"}", ""},
        {"launch_app", "{\"appId\":[\"x\"]}",
         invalid("launch_app", "appId", "invalid type: sequence, expected a string")},
        // the first failing argument in parameter order is the one reported
        {"set_radio", "{\"on\":\"no\"}", missing("set_radio", "kind")},
        {"profile_set_show_login", "{\"on\":\"true\"}",
         invalid("profile_set_show_login", "on",
                 "invalid type: string \"true\", expected a boolean")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args);
        auto a = call(c.name, c.args);
        if (c.refusal.empty()) {
            EXPECT_TRUE(a.ok) << a.body;
        } else {
            EXPECT_FALSE(a.ok);
            EXPECT_EQ(a.body, c.refusal);
        }
    }
}

TEST_F(Commands, OwnersReadTheDecodedValues) {
    std::string url;
    std::optional<bool> on;
    std::optional<float> level;
    std::vector<float> gains;
    test_hooks::set_owner_override([&](const Call& c) -> Reply {
        if (c.name == "open_url") {
            url = c.args.text("url");
        } else if (c.name == "widgets_edit") {
            on = c.args.opt_boolean("on");
        } else if (c.name == "set_volume") {
            level = c.args.opt_f32("level");
        } else if (c.name == "eq_apply") {
            gains = c.args.f32_list("gains");
        }
        return {};
    });
    EXPECT_TRUE(call("set_volume", R"({"level":0.1})").ok);
    EXPECT_EQ(level, 0.1f);
    EXPECT_TRUE(call("set_volume", R"({"mute":true})").ok);
    EXPECT_FALSE(level.has_value());
    EXPECT_TRUE(call("eq_apply", R"({"gains":[1,-2.5,16777217],"enabled":false})").ok);
    EXPECT_EQ(gains, (std::vector<float>{1.0f, -2.5f, 16777216.0f}));
    EXPECT_TRUE(call("open_url", R"({"url":"https://a.b/?q=1","more":1})").ok);
    EXPECT_EQ(url, "https://a.b/?q=1");
    on = true;
    EXPECT_TRUE(call("widgets_edit", R"({"on":null})").ok);
    EXPECT_FALSE(on.has_value());
    EXPECT_TRUE(call("widgets_edit", R"({"on":false})").ok);
    EXPECT_EQ(on, false);
}

// ---- answers ----

TEST_F(Commands, CommandsWithoutAnOwnerAnswerNotAvailableYet) {
    EXPECT_EQ(call("open_url", R"({"url":"https://x.y"})").body, "open_url is not available yet.");
    auto blocking = call("looks_list");
    EXPECT_FALSE(blocking.ok);
    EXPECT_EQ(blocking.body, "looks_list is not available yet.");
    EXPECT_EQ(call("hide_launcher").body, "hide_launcher is not available yet.");
}

TEST_F(Commands, BlockingFaultsCarryTheTaskNumberAndTheNextCallRuns) {
    std::atomic<int> calls{0};
    test_hooks::set_owner_override([&](const Call&) -> Reply {
        switch (calls++) {
            case 0:
                throw std::runtime_error("say \"hi\"\n");
            case 1:
                throw 42;
            default:
                return base::Json(1);
        }
    });
    auto first = call_once("looks_list", "{}");
    EXPECT_FALSE(first.ok);
    const std::string prefix = "task ";
    ASSERT_EQ(first.body.rfind(prefix, 0), 0u);
    const uint64_t n = std::stoull(first.body.substr(prefix.size()));
    EXPECT_GE(n, 1u);
    EXPECT_EQ(first.body,
              "task " + std::to_string(n) + " panicked with message \"say \\\"hi\\\"\\n\"");
    auto second = call_once("looks_list", "{}");
    EXPECT_FALSE(second.ok);
    // Each call is a worker task and a blocking task, numbered from one counter.
    EXPECT_EQ(second.body, "task " + std::to_string(n + 2) + " panicked");
    auto third = call_once("looks_list", "{}");
    EXPECT_TRUE(third.ok);
    EXPECT_EQ(third.body, "1");
    // Both faults left their crash line.
    const auto lines = logged();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[crash] " + first.body), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[crash] " + second.body), lines.end());
}

TEST_F(Commands, SynchronousFaultsAreAnsweredAndLoggedAsCrashes) {
    test_hooks::set_owner_override([](const Call&) -> Reply { throw std::runtime_error("bad"); });
    EXPECT_EQ(call_once("get_settings", "{}").body, "get_settings failed: bad");
    test_hooks::set_owner_override([](const Call&) -> Reply { throw 7; });
    EXPECT_EQ(call_once("app_version", "{}").body, "app_version failed.");
    const auto lines = logged();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[crash] get_settings failed: bad"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[crash] app_version failed."), lines.end());
}

TEST_F(Commands, TasksThatCannotStartAreAnsweredWithTheSystemsText) {
    record_owners();
    const auto refuse = [](std::function<void()>) {
        throw std::system_error(EAGAIN, std::generic_category());
    };
    const std::string text =
        "OS can't spawn worker thread: " + std::generic_category().message(EAGAIN) + " (os error " +
        std::to_string(EAGAIN) + ")";
    test_hooks::set_spawners(refuse, nullptr);
    EXPECT_EQ(call_once("hide_launcher", "{}").body, text);
    EXPECT_EQ(call_once("looks_list", "{}").body, text);
    test_hooks::set_spawners(nullptr, refuse);
    EXPECT_TRUE(call_once("hide_launcher", "{}").ok);
    EXPECT_EQ(call_once("looks_list", "{}").body, text);
    // Synchronous commands need no thread.
    EXPECT_TRUE(call_once("get_settings", "{}").ok);
    test_hooks::set_spawners(nullptr, nullptr);
    EXPECT_TRUE(call_once("looks_list", "{}").ok);
    auto ran = take_seen();
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[0].name, "hide_launcher");
    EXPECT_EQ(ran[1].name, "get_settings");
    EXPECT_EQ(ran[2].name, "looks_list");
}

TEST_F(Commands, BlockingWorkDroppedUnrunIsAnsweredAsCancelled) {
    record_owners();
    test_hooks::set_spawners(nullptr, [](std::function<void()>) {});
    auto a = call_once("looks_list", "{}");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.body.rfind("task ", 0), 0u) << a.body;
    EXPECT_EQ(a.body.substr(a.body.size() - 14), " was cancelled") << a.body;
    EXPECT_TRUE(take_seen().empty());
}

// A fault anywhere on the pools, not only in an owner, is answered (or, with nobody to answer,
// logged) and never left to end the process from a pool thread.
TEST_F(Commands, TaskFaultsOutsideTheOwnerAreAnsweredOrLogged) {
    test_hooks::set_owner_override([](const Call&) -> Reply { throw std::bad_alloc(); });
    for (const char* name : {"hide_launcher", "looks_list"}) {
        const auto a = call_once(name, "{}");
        EXPECT_FALSE(a.ok);
        EXPECT_NE(a.body.find(" panicked with message \"std::bad_alloc\""), std::string::npos)
            << a.body;
    }

    // Delivering the answer fails: the fault is the answer.
    std::promise<std::string> answered;
    std::atomic<int> deliveries{0};
    run_blocking([] { return Reply(base::Json(1)); },
                 [&](Reply r) {
                     if (deliveries++ == 0) {
                         throw std::runtime_error("lost");
                     }
                     answered.set_value(r.text);
                 });
    auto got = answered.get_future();
    ASSERT_EQ(got.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const std::string text = got.get();
    EXPECT_EQ(text.rfind("task ", 0), 0u) << text;
    EXPECT_NE(text.find(" panicked with message \"lost\""), std::string::npos) << text;

    // A task that throws past its own answering is logged as a crash.
    std::promise<uint64_t> started;
    ASSERT_TRUE(spawn_task([&](uint64_t id) {
                    started.set_value(id);
                    throw std::runtime_error("stray");
                }).ok());
    auto id = started.get_future();
    ASSERT_EQ(id.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const std::string line =
        "[crash] task " + std::to_string(id.get()) + " panicked with message \"stray\"";
    const auto has_line = [&] {
        const auto lines = logged();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!has_line() && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(has_line());
    // The pools run on.
    record_owners();
    EXPECT_TRUE(call_once("looks_list", "{}").ok);
}

TEST_F(Commands, AsynchronousCallsMayRunAtTheSameTime) {
    // Two calls of one command: the first waits until the second has run, which only works when
    // neither waits for the other to be dispatched or answered.
    std::atomic<int> arrived{0};
    test_hooks::set_owner_override([&](const Call&) -> Reply {
        ++arrived;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (arrived.load() < 2 && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
        return base::Json(arrived.load());
    });
    auto a = fw::headless::invoke(*app, "hide_launcher", "{}", "bar", k_url);
    auto b = fw::headless::invoke(*app, "hide_launcher", "{}", "bar", k_url);
    EXPECT_EQ(fw::headless::wait(*a)->body, "2");
    EXPECT_EQ(fw::headless::wait(*b)->body, "2");
}

// ---- owners by registration ----

Reply answer_one(const Call&) {
    return base::Json(1);
}
Reply answer_two(const Call&) {
    return base::Json(2);
}

TEST_F(Commands, RegisteredOwnersAnswerTheirRows) {
    EXPECT_EQ(call("viz", R"({"on":true})").body, "viz is not available yet.");
    const OwnerEntry owners[] = {{"viz", answer_one}, {"looks_list", answer_two}};
    ASSERT_TRUE(register_owners(owners).ok());
    EXPECT_EQ(call("viz", R"({"on":true})").body, "1");
    EXPECT_EQ(call_once("looks_list", "{}").body, "2");
    // Arguments are still checked before the owner runs.
    EXPECT_EQ(call("viz").body, missing("viz", "on"));
}

TEST_F(Commands, RegisteringAnUnknownNameOrAFilledRowFailsAndFillsNothing) {
    const OwnerEntry viz[] = {{"viz", answer_one}};
    ASSERT_TRUE(register_owners(viz).ok());
    struct Case {
        std::vector<OwnerEntry> owners;
        std::string error;
    } cases[] = {
        {{{"sound_quiet", answer_two}, {"no_such_command", answer_two}},
         "Cannot register the owner of command \"no_such_command\": the command table has no "
         "such command."},
        {{{"VIZ", answer_two}},
         "Cannot register the owner of command \"VIZ\": the command table has no such command."},
        {{{"sound_quiet", answer_two}, {"viz", answer_two}},
         "Cannot register the owner of command \"viz\": the command already has an owner."},
        {{{"app_version", answer_two}},
         "Cannot register the owner of command \"app_version\": the command already has an "
         "owner."},
        {{{"sound_quiet", answer_two}, {"sound_quiet", answer_one}},
         "Cannot register the owner of command \"sound_quiet\": it is named twice."},
        {{{"sound_quiet", nullptr}},
         "Cannot register the owner of command \"sound_quiet\": the owner is empty."},
    };
    for (const auto& c : cases) {
        auto r = register_owners(c.owners);
        ASSERT_FALSE(r.ok()) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }
    // A failed registration left every row as it was.
    EXPECT_EQ(call("viz", R"({"on":true})").body, "1");
    EXPECT_EQ(call("sound_quiet").body, "sound_quiet is not available yet.");
    EXPECT_EQ(call("app_version").body, "\"0.3.20\"");
}

TEST_F(Commands, ProgramInformation) {
    EXPECT_EQ(call("app_version").body, "\"0.3.20\"");
    EXPECT_EQ(call("whats_new_release").body, "\"2026-11-23.1\"");
    EXPECT_EQ(std::string(k_whats_new_release).size(), 12u);
}

// ---- the page's api module names the same commands with the same keys ----

std::optional<std::string> run_node_listing(const std::string& api_js) {
    const std::string script =
        "import(process.argv[1]).then(m => { const rows = [...m.commandTable, "
        "...m.directCommands].map(c => [c.command, [...c.keys]]); "
        "process.stdout.write(JSON.stringify(rows)); })"
        ".catch(e => { console.error(String(e)); process.exit(3); });";
    const std::string cmd =
        "node --input-type=module -e '" + script + "' 'file://" + api_js + "' 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) {
        return std::nullopt;
    }
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    if (::pclose(p) != 0) {
        return std::nullopt;
    }
    return out;
}

TEST(PageApi, NamesTheSameCommandsWithTheSameKeys) {
    const std::string api_js = std::string(VYRE_SOURCE_ROOT) + "/shell/ui/src/lib/api.js";
    if (!fs::exists(api_js)) {
        GTEST_SKIP() << "the page api module is missing: " << api_js;
    }
    if (std::system("command -v node >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "node is not installed, so the page api module cannot be read";
    }
    auto listing = run_node_listing(api_js);
    ASSERT_TRUE(listing.has_value()) << "node could not load " << api_js;
    auto rows = base::parse_json(*listing);
    ASSERT_TRUE(rows && rows->is_array()) << *listing;

    // peek_show's wrapper sends the dock item's rectangle from an options object, so the page's
    // list names only its leading keys.
    const std::map<std::string, size_t> leading_keys_only = {{"peek_show", 2}};

    std::map<std::string, std::vector<std::string>> page;
    for (const auto& r : *rows) {
        EXPECT_TRUE(
            page.emplace(r[0].get<std::string>(), r[1].get<std::vector<std::string>>()).second)
            << "the page lists " << r[0] << " twice";
    }
    for (const CommandRow& row : command_table()) {
        const std::string name(row.name);
        auto it = page.find(name);
        if (it == page.end()) {
            ADD_FAILURE() << "the page api module has no " << name;
            continue;
        }
        std::vector<std::string> keys;
        for (const ArgSpec& a : row.args()) {
            keys.emplace_back(a.key);
        }
        if (auto lead = leading_keys_only.find(name); lead != leading_keys_only.end()) {
            keys.resize(lead->second);
        }
        EXPECT_EQ(it->second, keys) << name;
        page.erase(it);
    }
    for (const auto& [name, keys] : page) {
        ADD_FAILURE() << "the page api module calls " << name << ", which the table lacks";
    }
}

}  // namespace
