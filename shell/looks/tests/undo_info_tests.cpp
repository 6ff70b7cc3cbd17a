/*
 * Checks how the undo record of an applied look crosses JSON in both directions. read_undo_info
 * must accept an object or a positional array, fill what is left out from defaults, and refuse bad
 * input with fixed texts. undo_info_json must write the members in a fixed order, and what it
 * writes must read back equal. The comparisons of whole records rest on UndoInfo's defaulted
 * operator==.
 */
#include <gtest/gtest.h>

#include "shell/looks/undo_info.h"

using base::Json;
using shell::looks::read_undo_info;
using shell::looks::UndoInfo;

namespace {

Json parse(const char* text) {
    return Json::parse(text);
}

}  // namespace

// One record is given in both shapes. The object carries an extra member, zzz, which must be
// skipped, and the array stops after the theme, so both leave the last four members at their
// defaults and have to compare equal.
TEST(UndoInfoReader, TakesObjectsAndArraysWithTheLastFourOptional) {
    auto object = read_undo_info(parse(
        R"({"wallpaper":"C:\\w.jpg","position":2,"livePath":"C:\\v.mp4","theme":{"name":"Ocean"},"zzz":1})"));
    ASSERT_TRUE(object) << object.error();
    EXPECT_EQ(object->wallpaper, "C:\\w.jpg");
    EXPECT_EQ(object->position, 2u);
    EXPECT_EQ(object->livePath, "C:\\v.mp4");
    EXPECT_EQ(object->theme.name, "Ocean");
    // Members the theme leaves out keep the default theme's.
    EXPECT_EQ(object->theme.accent, shell::settings::default_theme().accent);
    EXPECT_EQ(object->engine, "");
    EXPECT_FALSE(object->shell);
    EXPECT_FALSE(object->lighting);
    EXPECT_EQ(object->activeLook, "");

    auto array = read_undo_info(parse(R"(["C:\\w.jpg",2,"C:\\v.mp4",{"name":"Ocean"}])"));
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(*array, *object);

    // All eight places are filled, with null in the shell's place. The theme is an empty object,
    // which is enough: a required member has to be present, but it may be empty.
    auto full = read_undo_info(parse(
        R"(["",4,"",{},"D:\\we\\project.json",null,{"effect":"Rainbow","params":{"speed":"3"}},"ocean"])"));
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->engine, "D:\\we\\project.json");
    ASSERT_TRUE(full->lighting);
    EXPECT_EQ(full->lighting->effect, "Rainbow");
    EXPECT_EQ(full->lighting->params.at("speed"), "3");
    EXPECT_EQ(full->activeLook, "ocean");
}

TEST(UndoInfoReader, RefusesWithTheReadersTexts) {
    // When several members are missing, the first in table order is named, so {} reports
    // wallpaper. Arrays are refused at both ends: three elements are fewer than the four required,
    // and nine are more than the eight there are.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"position":0,"livePath":"","theme":{}})", "missing field `wallpaper`"},
        {R"({"wallpaper":"","livePath":"","theme":{}})", "missing field `position`"},
        {R"({"wallpaper":"","position":0,"theme":{}})", "missing field `livePath`"},
        {R"({"wallpaper":"","position":0,"livePath":""})", "missing field `theme`"},
        {R"({})", "missing field `wallpaper`"},
        {R"([])", "invalid length 0, expected struct UndoInfo with 8 elements"},
        {R"(["",0,""])", "invalid length 3, expected struct UndoInfo with 8 elements"},
        {R"(["",0,"",{},"",null,null,"",1])", "invalid length 9, expected fewer elements in array"},
    };
    for (const auto& [text, error] : cases) {
        auto r = read_undo_info(parse(text));
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error(), error) << text;
    }
    // A member of the wrong type is the JSON reader's error, found before a missing member.
    const char* wrong[] = {
        R"({"wallpaper":5})",
        R"({"wallpaper":"","position":-1,"livePath":"","theme":{}})",
        R"({"wallpaper":"","position":4294967296,"livePath":"","theme":{}})",
        R"({"wallpaper":"","position":0,"livePath":null,"theme":{}})",
        R"({"wallpaper":"","position":0,"livePath":"","theme":[1]})",
        R"({"wallpaper":"","position":0,"livePath":"","theme":{},"shell":5})",
        R"([5])",
        "null",
        "\"undo\"",
        "3",
    };
    for (const char* text : wrong) {
        auto r = read_undo_info(parse(text));
        ASSERT_FALSE(r) << text;
        // The wording belongs to the JSON reader, so the test only demands some text that is not
        // the missing-member one.
        EXPECT_EQ(r.error().find("missing field"), std::string::npos) << text << ": " << r.error();
        EXPECT_FALSE(r.error().empty()) << text;
    }
}

TEST(UndoInfoWriter, WritesEveryMemberInOrderAndReadsBack) {
    UndoInfo u;
    u.wallpaper = "C:\\Users\\me\\a \"b\".jpg";
    u.position = 5;
    u.theme = shell::settings::default_theme();
    u.theme.name = "Ocean";
    u.engine = "";
    u.activeLook = "ocean";
    const std::string text = shell::looks::undo_info_json(u);
    // rfind with position 0 can match only at the very start, so 0 means the text begins with this
    // prefix and anything else gives npos.
    EXPECT_EQ(
        text.rfind(
            R"({"wallpaper":"C:\\Users\\me\\a \"b\".jpg","position":5,"livePath":"","theme":{)", 0),
        0u)
        << text;
    EXPECT_NE(text.find(R"(,"engine":"","shell":null,"lighting":null,"activeLook":"ocean"})"),
              std::string::npos)
        << text;
    auto back = read_undo_info(Json::parse(text));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, u);

    // With both optional members set, the second round trip covers their nested objects, where the
    // first covered null.
    u.shell = shell::settings::default_look_shell();
    u.shell->bar.style = "island";
    u.lighting = shell::settings::Lighting{"Solid Color", {{"color", "#ff0000"}}};
    auto again = read_undo_info(Json::parse(shell::looks::undo_info_json(u)));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, u);
}
