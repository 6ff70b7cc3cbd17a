/*
 * Checks the shell theme record from the config file and Windows settings up to the text the
 * watcher sends. Files, registry values and power state are set up under a win::sim::TestRoot, and
 * expected results are compared as exact text, so key order and number form count too. The watcher
 * test moves a manual clock instead of waiting, which makes the tick numbers exact.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "base/file.h"
#include "base/threads.h"
#include "browser/data/theme.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/sim/sim.h"

namespace browser::data {
namespace {

constexpr const char* k_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// ASSERT_TRUE needs a void function, and on failure it leaves just this helper; the calling test
// runs on with the failure recorded.
void write_config(const std::string& text) {
    // On a new root the folder may not exist yet, and the write needs it.
    std::filesystem::create_directories(shell_config_path().parent_path());
    ASSERT_TRUE(base::write_file_atomic(shell_config_path(), text).ok());
}

TEST(ShellTheme, ReadsOnlyItsKeysAndTakesDefaultsForTheRest) {
    struct Case {
        const char* config;  // nullptr: no file
        const char* want;
    };
    // In order: no file, a full file, wrong types behind two byte order marks, a root that is an
    // array, an unclosed object, and a byte that is not UTF-8. A file that parses counts as
    // installed even when no key in it is usable; one that does not parse gives the same record as
    // no file. In the second case home.light is true, which alone turns effectsAllowed off.
    const Case cases[] = {
        {nullptr, R"({"installed":false,"theme":null,"weatherCity":"","fahrenheit":false,)"
                  R"("effectsAllowed":true,"windowsLight":false})"},
        {"{\"theme\":{\"name\":\"Dusk\",\"radius\":12.0},\"weather\":{\"city\":\" Oslo \","
         "\"fahrenheit\":true},\"home\":{\"light\":true}}",
         R"({"installed":true,"theme":{"name":"Dusk","radius":12.0},"weatherCity":" Oslo ",)"
         R"("fahrenheit":true,"effectsAllowed":false,"windowsLight":false})"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF{\"theme\":\"Dusk\",\"weather\":3}",
         R"({"installed":true,"theme":null,"weatherCity":"","fahrenheit":false,)"
         R"("effectsAllowed":true,"windowsLight":false})"},
        {"[1,2]", R"({"installed":true,"theme":null,"weatherCity":"","fahrenheit":false,)"
                  R"("effectsAllowed":true,"windowsLight":false})"},
        {"{\"theme\":{}", R"({"installed":false,"theme":null,"weatherCity":"","fahrenheit":false,)"
                          R"("effectsAllowed":true,"windowsLight":false})"},
        {"\xFF{}", R"({"installed":false,"theme":null,"weatherCity":"","fahrenheit":false,)"
                   R"("effectsAllowed":true,"windowsLight":false})"},
    };
    for (const Case& c : cases) {
        // Built inside the loop, so every case starts from its own root.
        win::sim::TestRoot root;
        if (c.config) {
            write_config(c.config);
        }
        EXPECT_EQ(shell_theme_text(read_shell_theme()), c.want) << (c.config ? c.config : "none");
    }
}

TEST(ShellTheme, WindowsValuesAndBatterySaverDecideEffectsAndLightness) {
    win::sim::TestRoot root;
    // An empty object leaves home.light at false, so effectsAllowed depends on Windows alone.
    write_config("{}");
    win::reg_set_value(win::RegRoot::current_user, k_key, "AppsUseLightTheme",
                       win::RegValue::dword(1));
    EXPECT_TRUE(read_shell_theme().windowsLight);
    win::reg_set_value(win::RegRoot::current_user, k_key, "AppsUseLightTheme",
                       win::RegValue::sz("1"));  // not a DWORD: absent
    EXPECT_FALSE(read_shell_theme().windowsLight);
    // EnableTransparency has not been written yet: a missing value counts as on.
    EXPECT_TRUE(windows_transparency_on());
    win::reg_set_value(win::RegRoot::current_user, k_key, "EnableTransparency",
                       win::RegValue::dword(0));
    EXPECT_FALSE(read_shell_theme().effectsAllowed);
    // Transparency is put back on first, so the false below can come from battery saver alone.
    win::reg_set_value(win::RegRoot::current_user, k_key, "EnableTransparency",
                       win::RegValue::dword(1));
    EXPECT_TRUE(windows_transparency_on());
    win::PowerStatus saver;
    saver.system_status_flag = 1;
    win::sim::set_power_status(saver);
    EXPECT_FALSE(windows_transparency_on());
    // The saver flag set above stays in place, so the true below shows that the failed query
    // decides and not the flag.
    win::sim::fail_call("GetSystemPowerStatus", 0);
    EXPECT_TRUE(windows_transparency_on());  // a failed query counts as saver off
}

TEST(ShellTheme, DeepEqualityTellsWholeFromFractionalNumbers) {
    using J = base::Json;
    // The library's own == converts between number kinds and would call these equal.
    EXPECT_FALSE(json_deep_equal(J::parse("1"), J::parse("1.0")));
    // Parsing gives an unsigned 1 and the constructor a signed one; the stored kind must not
    // matter between whole numbers.
    EXPECT_TRUE(json_deep_equal(J::parse("1"), J(int64_t{1})));
    // Both have the same 64 bits, so a comparison after a plain cast would take them for equal.
    EXPECT_FALSE(json_deep_equal(J::parse("-1"), J::parse("18446744073709551615")));
    EXPECT_TRUE(
        json_deep_equal(J::parse(R"({"a":[1,{"b":2.5}]})"), J::parse(R"({"a":[1,{"b":2.5}]})")));
    // The sizes differ; a key holding null is not the same as a missing key.
    EXPECT_FALSE(json_deep_equal(J::parse(R"({"a":[1]})"), J::parse(R"({"a":[1],"b":null})")));
    EXPECT_FALSE(json_deep_equal(J::parse(R"("1")"), J::parse("1")));
}

TEST(ShellTheme, TheWatcherSendsChangesWithinATickOrTheTwelfth) {
    win::sim::TestRoot root;
    base::ManualClock clock;
    write_config(R"({"theme":{"accent":"#111111"}})");
    std::vector<std::string> sent;
    start_theme_watcher([&](const std::string& t) { sent.push_back(t); });
    // Each advance of 400 ms runs one tick, so this is tick 1. The counts further down depend on
    // no tick being added or removed before them.
    clock.advance(400);
    EXPECT_TRUE(sent.empty());                          // nothing at start, nothing while unchanged
    write_config(R"({"theme":{"accent":"#111111"}})");  // same content, new stamp
    clock.advance(400);
    EXPECT_TRUE(sent.empty());
    // The stamp is write time and size. The extra key changes the size, so the change is seen even
    // if both writes get the same time.
    write_config(R"({"theme":{"accent":"#222222"},"pad":"so the size changes"})");
    clock.advance(400);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("#222222"), std::string::npos);
    // A Windows change without a file change: seen at the twelfth tick at the latest.
    win::reg_set_value(win::RegRoot::current_user, k_key, "EnableTransparency",
                       win::RegValue::dword(0));
    // The stamp is unchanged on these ticks, so the registry is not read again and nothing new is
    // sent.
    clock.advance(400 * 8);  // ticks 4 to 11
    EXPECT_EQ(sent.size(), 1u);
    clock.advance(400);  // tick 12
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[1].find(R"("effectsAllowed":false)"), std::string::npos);
    // A missing file has no stamp, which differs from the stored one, so tick 13 reads again at
    // once.
    std::filesystem::remove(shell_config_path());
    clock.advance(400);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(sent[2].starts_with(R"({"installed":false,"theme":null)"));
}

}  // namespace
}  // namespace browser::data
