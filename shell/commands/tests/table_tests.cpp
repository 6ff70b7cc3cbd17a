// The command table, and the page's api module that names the same commands with the same keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "shell/commands/commands.h"

namespace fs = std::filesystem;
using namespace shell::commands;

namespace {

// ---- the table ----

TEST(Table, HoldsEveryCommandOnceWithItsModeCounts) {
    const auto rows = command_table();
    ASSERT_EQ(rows.size(), 203u);
    std::map<Mode, int> modes;
    std::set<std::string_view> names;
    // Both start outside the allowed lengths of 3 to 25, so the first row replaces them.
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
        // A fresh set for each row: two commands may share a key, but one command may not name it
        // twice.
        std::set<std::string_view> keys;
        for (const ArgSpec& a : row.args()) {
            EXPECT_TRUE(keys.insert(a.key).second) << row.name << " repeats " << a.key;
        }
    }
    // The three counts add up to the 203 rows checked above, so no row can carry a mode besides
    // these.
    EXPECT_EQ(modes[Mode::Sync], 65);
    EXPECT_EQ(modes[Mode::Async], 23);
    EXPECT_EQ(modes[Mode::Blocking], 115);
    // Ties both length limits to real rows: "viz" has 3 characters and "lockscreen_from_wallpaper"
    // has 25.
    EXPECT_EQ(find_command("viz")->name.size(), shortest);
    EXPECT_EQ(find_command("lockscreen_from_wallpaper")->name.size(), longest);
}

TEST(Table, MatchesNamesExactly) {
    for (const CommandRow& row : command_table()) {
        // Compares addresses, so the lookup has to return the row inside the table itself and not
        // an equal copy.
        EXPECT_EQ(find_command(row.name), &row) << row.name;
    }
    // Near misses: empty, a prefix, other letter case, a space at either end, one letter short or
    // long, and a hyphen in place of the underscore.
    for (std::string_view name :
         {"", "vi", "GET_SETTINGS", "Get_settings", "get_settings ", " get_settings", "get_setting",
          "get_settingss", "lockscreen_from_wallpaperx", "get-settings"}) {
        EXPECT_EQ(find_command(name), nullptr) << name;
    }
    // The explicit length of 4 makes the zero byte part of the name. Without it the string would
    // end at "viz" and match the row.
    EXPECT_EQ(find_command(std::string("viz\0", 4)), nullptr);
}

// ---- the page's api module names the same commands with the same keys ----

std::optional<std::string> run_node_listing(const std::string& api_js) {
    // Joins the module's two lists into pairs of command and keys, printed as JSON. The script
    // must hold no single quote, because the shell command below wraps it in single quotes. A
    // module that fails to load ends node with code 3.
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
    // The listing can arrive in several pieces, so it is gathered until a read returns nothing.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    // A nonzero status covers a failed import as well as a shell that could not run node; whatever
    // was printed by then is dropped.
    if (::pclose(p) != 0) {
        return std::nullopt;
    }
    return out;
}

TEST(PageApi, NamesTheSameCommandsWithTheSameKeys) {
    const std::string api_js = std::string(VYRE_SOURCE_ROOT) + "/shell/ui/src/lib/api.js";
    // A missing module or a missing node skips the test. Once both are there, a listing that can't
    // be loaded or parsed is a failure.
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

    // Each command of the table takes its entry out of this map, so what remains after the loop is
    // known to the page alone.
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
            // For peek_show this cuts the table's keys to the first two. The vectors are then
            // compared element by element, so the order of the keys counts as well as their names.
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
