// The dispatcher: every row of the table refuses bad arguments without running, runs once in its
// mode and answers once whatever its owner does.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/threads.h"
#include "shell/commands/commands.h"
#include "shell/commands/tests/commands_fixture.h"
#include "win/sim/sim.h"

using namespace shell::commands;
using namespace shell::commands::testing;

namespace {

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

// ---- values of each kind: a valid one and a wrongly typed one with the reader's text ----

base::Json valid_value(const ArgSpec& a) {
    switch (a.kind) {
        case Kind::Bool:
            return true;
        case Kind::Str:
        case Kind::Path:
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
        case Kind::Path:
            return WrongValue{std::string("x.json\0.bat", 11), "the path holds a NUL character"};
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

// Every row refuses a key given twice, its own keys and any other, at the top or deeper down,
// before its owner runs: a folded key would act on one of two values the page sent.
TEST_F(Commands, EveryCommandRefusesARepeatedKeyInItsArguments) {
    record_owners();
    for (const CommandRow& r : command_table()) {
        SCOPED_TRACE(std::string(r.name));
        const base::Json body = valid_body(r);
        // The valid body with `key` written a second time (an object's text ends in its brace).
        const auto twice = [&](const std::string& key, const std::string& value) {
            std::string text = body.dump();
            text.pop_back();
            return text + (body.empty() ? "" : ",") + "\"" + key + "\":" + value + "}";
        };
        std::vector<std::string> keys{"unusedExtraKey"};
        for (const ArgSpec& a : r.args()) {
            keys.emplace_back(a.key);
        }
        for (const std::string& key : keys) {
            SCOPED_TRACE(key);
            const std::string value = body.contains(key) ? body[key].dump() : "1";
            const std::string args = body.contains(key)
                                         ? twice(key, value)
                                         : twice(key, value).insert(1, "\"" + key + "\":2,");
            auto answer = call_once(std::string(r.name), args);
            EXPECT_FALSE(answer.ok) << args;
            EXPECT_EQ(answer.body, invalid(r.name, key, "duplicate field `" + key + "`")) << args;
        }
        // Deeper down the refusal names the argument that holds the repeat.
        const std::string outer =
            r.args().empty() ? "unusedExtraKey" : std::string(r.args()[0].key);
        base::Json nested = body;
        nested.erase(outer);
        std::string args = nested.dump();
        args.insert(1,
                    "\"" + outer + "\":{\"a\":[{\"k\":1,\"k\":1}]}" + (nested.empty() ? "" : ","));
        auto answer = call_once(std::string(r.name), args);
        EXPECT_FALSE(answer.ok) << args;
        EXPECT_EQ(answer.body, invalid(r.name, outer, "duplicate field `k`")) << args;
    }
    EXPECT_TRUE(take_seen().empty()) << "an owner ran";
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

}  // namespace
