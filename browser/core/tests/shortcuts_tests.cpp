/*
 * Checks the text form of key combinations, the map from such texts to actions, and how a setting
 * listing several is split. The map is looked up by exact text, so a setting works only if spelled
 * as key_combination spells it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/core/shortcuts.h"

using namespace browser;

TEST(Shortcuts, CombinationTextsAndTheKeyMap) {
    // The flags are ctrl, alt, shift in that order, and the text names them in the same order.
    EXPECT_EQ(key_combination(0x09, true, false, true), "Ctrl+Shift+Tab");
    EXPECT_EQ(key_combination(0x25, false, true, false), "Alt+Left");
    EXPECT_EQ(key_combination(0xBB, true, false, false), "Ctrl+=");
    EXPECT_EQ(key_combination(0x6B, true, false, false), "Ctrl+=");
    EXPECT_EQ(key_combination(0x61, false, false, false), "Num1");
    EXPECT_EQ(key_combination(0x87, false, false, false), "F24");
    EXPECT_EQ(key_combination(0x54, true, true, true), "Ctrl+Alt+Shift+T");
    EXPECT_EQ(key_combination(0x6E, false, false, false), "");  // keypad decimal point

    // The blank "home" entry adds nothing, and "ctrl+r" keeps its lower case, so a lookup of
    // "Ctrl+R" misses it.
    const auto m = make_key_map(
        {{"newTab", "Ctrl+T, Ctrl+N"}, {"home", " , "}, {"reload", "ctrl+r"}, {"back", "Ctrl+1"}});
    EXPECT_EQ(m.at("Ctrl+T"), "newTab");
    EXPECT_EQ(m.at("Ctrl+N"), "newTab");
    EXPECT_EQ(m.at("ctrl+r"), "reload");
    EXPECT_EQ(m.count("Ctrl+R"), 0u);
    EXPECT_EQ(m.at("Ctrl+1"), "back");  // a user's entry replaces a fixed one
    EXPECT_EQ(m.at("Ctrl+9"), "tabLast");
    EXPECT_EQ(m.at("Ctrl+PageUp"), "prevTab");
    EXPECT_EQ(m.at("F6"), "focusAddress");
    EXPECT_EQ(m.size(), 16u);  // 14 fixed, 2 from newTab, 1 from reload, Ctrl+1 replaced
}

// The page's keys test holds the same table: both sides must read a text alike.
TEST(Shortcuts, ACommaRightAfterAPlusBelongsToTheCombination) {
    using V = std::vector<std::string>;
    // Other commas separate; pieces are trimmed and empty ones dropped. In "Ctrl+,,Ctrl+," the
    // first comma is a key and the second separates.
    const std::pair<const char*, V> cases[] = {
        {"Ctrl+,", V{"Ctrl+,"}},
        {"Ctrl+Shift+,", V{"Ctrl+Shift+,"}},
        {"Ctrl+T, Ctrl+N", V{"Ctrl+T", "Ctrl+N"}},
        {"Ctrl+,, Ctrl+P", V{"Ctrl+,", "Ctrl+P"}},
        {"Ctrl+P,Ctrl+,", V{"Ctrl+P", "Ctrl+,"}},
        {"Ctrl+,,Ctrl+,", V{"Ctrl+,", "Ctrl+,"}},
        {" Ctrl+, ", V{"Ctrl+,"}},
        {", Ctrl+T,,", V{"Ctrl+T"}},
        {" , ", V{}},
        {"", V{}},
        {"Ctrl+ ,", V{"Ctrl+"}},
    };
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(split_shortcut_keys(text), want) << '"' << text << '"';
    }
}
