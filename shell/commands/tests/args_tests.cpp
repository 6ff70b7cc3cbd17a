// Argument decoding by the readers' rules, and the decoded values the owners read.
#include <gtest/gtest.h>

#include <string>

#include "shell/commands/commands.h"
#include "shell/commands/tests/commands_fixture.h"

using namespace shell::commands;
using namespace shell::commands::testing;

namespace {

// Each row goes through the fixture's call() as raw text and is judged by the answer alone: an
// accepted row must answer ok, a refused one must answer its exact text. Rows don't depend on each
// other, so a new one can go anywhere in the table.
TEST_F(Commands, DecodesArgumentsByTheReadersRules) {
    // The recording owner stands in for every command, so ok means only that the arguments
    // decoded. That lets rows such as quit_app and launch_app run without their real effect.
    record_owners();
    // Unlike invalid() and missing(), this text names no key, because input that doesn't parse has
    // no argument to blame.
    auto not_json = [](std::string name) {
        return "invalid args for command `" + name + "`: the arguments are not valid JSON";
    };
    // Number rows sit at the edges of their types. 9223372036854775808 is 2^63, one past the i64
    // maximum, and 2147483648 is 2^31, one past i32. The f32 maximum is about 3.4028e38, so 3.4e38
    // fits and -3.5e38 does not. 1.5e-46 is too small for f32 and rounds to zero, yet it is
    // accepted: only overflow is refused, not lost precision.
    struct Case {
        const char* name;
        // Kept as text, not as a base::Json value, so that broken, empty and repeated-key input
        // reaches the decoder unchanged.
        const char* args;
        std::string refusal;  // empty: the call runs
    } cases[] = {
        {"set_dnd", "{}", missing("set_dnd", "on")},
        {"set_dnd", "{\"on\":\"yes\"}",
         invalid("set_dnd", "on", "invalid type: string \"yes\", expected a boolean")},
        {"set_dnd", "[true]", missing("set_dnd", "on")},
        {"set_dnd", "", missing("set_dnd", "on")},
        // text that is no JSON at all is refused as such, with arguments to read or without
        {"set_volume", "{level: 40}", not_json("set_volume")},
        {"set_volume", "{\"level\":40", not_json("set_volume")},
        {"get_settings", "nope", not_json("get_settings")},
        {"get_settings", "null", ""},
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
        // a key given twice, at any depth, is refused with the readers' text, never folded
        {"save_settings", R"({"settings":{"bar":{"height":30},"bar":{"height":31}}})",
         invalid("save_settings", "settings", "duplicate field `bar`")},
        {"save_settings", R"({"settings":{},"settings":{}})",
         invalid("save_settings", "settings", "duplicate field `settings`")},
        {"set_dnd", R"([{"on":true,"on":false}])",
         "invalid args for command `set_dnd`: duplicate field `on`"},
        {"save_settings", R"({"settings":{"bar":{"height":30},"dock":{"height":31}}})", ""},
        // the first failing argument in parameter order is the one reported
        {"set_radio", "{\"on\":\"no\"}", missing("set_radio", "kind")},
        {"profile_set_show_login", "{\"on\":\"true\"}",
         invalid("profile_set_show_login", "on",
                 "invalid type: string \"true\", expected a boolean")},
    };
    for (const auto& c : cases) {
        // All rows share the assertions below, so the trace is what tells which row failed.
        SCOPED_TRACE(std::string(c.name) + " " + c.args);
        auto a = call(c.name, c.args);
        if (c.refusal.empty()) {
            EXPECT_TRUE(a.ok) << a.body;
        } else {
            EXPECT_FALSE(a.ok);
            // Whole-text equality also pins how numbers are written back: -3.5e38 in the input is
            // reported as `-3.5e+38`.
            EXPECT_EQ(a.body, c.refusal);
        }
    }
}

TEST_F(Commands, OwnersReadTheDecodedValues) {
    std::string url;
    std::optional<bool> on;
    std::optional<float> level;
    std::vector<float> gains;
    // The owner writes the locals above through references and without a lock. This holds because
    // call() returns only once the answer is there, so each check reads after the owner has
    // finished.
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
        // An empty reply counts as success, which the ok checks below rely on.
        return {};
    });
    EXPECT_TRUE(call("set_volume", R"({"level":0.1})").ok);
    EXPECT_EQ(level, 0.1f);
    // level still holds 0.1 from the call before, so finding it empty proves that the owner ran
    // and read the absent key as no value.
    EXPECT_TRUE(call("set_volume", R"({"mute":true})").ok);
    EXPECT_FALSE(level.has_value());
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold. It rounds to 16777216 and
    // is not refused.
    EXPECT_TRUE(call("eq_apply", R"({"gains":[1,-2.5,16777217],"enabled":false})").ok);
    EXPECT_EQ(gains, (std::vector<float>{1.0f, -2.5f, 16777216.0f}));
    EXPECT_TRUE(call("open_url", R"({"url":"https://a.b/?q=1","more":1})").ok);
    EXPECT_EQ(url, "https://a.b/?q=1");
    // Without this, the next check would pass even if the owner never wrote, since the optional
    // starts out empty.
    on = true;
    EXPECT_TRUE(call("widgets_edit", R"({"on":null})").ok);
    EXPECT_FALSE(on.has_value());
    EXPECT_TRUE(call("widgets_edit", R"({"on":false})").ok);
    // An optional equals false only when it holds false, so this tells a given false from a key
    // left out or null.
    EXPECT_EQ(on, false);
}

}  // namespace
