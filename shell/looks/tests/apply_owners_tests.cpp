/*
 * Drives the look commands by name with JSON arguments, as a page would, and checks the text of
 * their answers. Each test starts with the app set up and a recorder standing in for the
 * neighbours, so a command's effects show in the recorder's calls and in the settings store. The
 * first test sends an apply's answer back as the argument of the undo and then goes through the
 * failure texts; the second covers the fade source and the automatic looks.
 */
#include <gtest/gtest.h>

#include "neighbours_recorder.h"
#include "shell/looks/apply.h"
#include "shell/looks/looks.h"
#include "tests/support/shell_app.h"

namespace {

// The looks' commands in the shell's app, with the neighbours of a recorder.
struct LookCommands : shell::app::testing::ShellApp<&shell::looks::register_apply_owners> {
    looks_test::Recorder rec;
    // Declared after rec so that it is destroyed first: the builder it holds in place captures
    // this and reads rec.
    base::Lease neighbours;

    void SetUp() override {
        ShellApp::SetUp();
        neighbours =
            shell::looks::give_neighbours_builder([this](fw::App&) { return rec.table(); });
    }
    fw::headless::Answer call(const std::string& name, const std::string& args = "{}") {
        return call_from("presets", name, args);
    }
};

}  // namespace

TEST_F(LookCommands, AnswerTheUndoInformationOrTheTextsOfTheirFailures) {
    // No fade: the command answers without waiting on the clock.
    const std::string look =
        R"({"look":{"id":"","name":"Still","theme":{"animationMs":0},"wallpaper":{"source":"solid"}}})";
    auto applied = call("look_apply", look);
    ASSERT_TRUE(applied.ok) << applied.body;
    auto undo = shell::looks::read_undo_info(base::Json::parse(applied.body));
    ASSERT_TRUE(undo) << undo.error();
    EXPECT_EQ(shell::settings::settings_store().load().theme.name, "Still");

    // The body of the apply's answer goes in unchanged, which shows that the undo accepts exactly
    // what the apply returns.
    auto undone = call("look_undo", R"({"undo":)" + applied.body + "}");
    ASSERT_TRUE(undone.ok) << undone.body;
    EXPECT_EQ(undone.body, "null");
    EXPECT_EQ(shell::settings::settings_store().load().theme.name, undo->theme.name);

    struct Case {
        const char* name;
        std::string args;
        std::string error;
    };
    // The undo information may come as an object or as an array: the object is refused for a
    // missing field, the array for its length. A city of spaces counts as none.
    const Case cases[] = {
        {"look_undo", R"({"undo":{"position":0,"livePath":"","theme":{}}})",
         "missing field `wallpaper`"},
        {"look_undo", R"({"undo":["",0,""]})",
         "invalid length 3, expected struct UndoInfo with 8 elements"},
        {"auto_look_city", R"({"city":"   "})", "Type your city first."},
    };
    for (const auto& c : cases) {
        auto a = call(c.name, c.args);
        EXPECT_FALSE(a.ok) << c.name << " " << c.args;
        EXPECT_EQ(a.body, c.error) << c.name << " " << c.args;
    }
    // A look that does not decode never reaches the apply.
    rec.forget();
    auto bad = call("look_apply", R"({"look":{"name":5}})");
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.body.find("look"), std::string::npos) << bad.body;
    EXPECT_TRUE(rec.calls().empty());

    // The look is the one that succeeded above, so the injected failure is all that can make the
    // command fail.
    rec.failing = {"apply_look_wallpaper"};
    auto failed = call("look_apply", look);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.body, "apply_look_wallpaper failed");
}

TEST_F(LookCommands, TellTheFadeItsSourceAndTheSunItsPlace) {
    auto source = call("fade_source");
    ASSERT_TRUE(source.ok);
    EXPECT_EQ(base::Json::parse(source.body), base::Json(shell::looks::fade_source()));

    // No place is stored yet, and that is answered with null rather than an error.
    auto sun = call("auto_look_sun");
    ASSERT_TRUE(sun.ok) << sun.body;
    EXPECT_EQ(sun.body, "null");
    ASSERT_TRUE(shell::settings::settings_store().update([](shell::settings::Settings& s) {
        s.autoLook.place = "Tromsø";
        s.autoLook.lat = 69.6492;
        s.autoLook.lon = 18.9553;
        return true;
    }));
    // With this clock and latitude both times come back empty, and the note tells why.
    rec.clock = {172, 600, 60};
    sun = call("auto_look_sun");
    ASSERT_TRUE(sun.ok) << sun.body;
    EXPECT_EQ(
        sun.body,
        R"({"place":"Tromsø","sunrise":"","sunset":"","note":"The sun doesn't set there today, so the day look stays on."})");

    // With automatic looks off the check only forgets the marker.
    auto check = call("auto_look_check");
    ASSERT_TRUE(check.ok) << check.body;
    EXPECT_EQ(check.body, "null");
    // The recorder was not cleared in this test, so this holds for the earlier commands as well.
    EXPECT_TRUE(rec.calls().empty());
}
