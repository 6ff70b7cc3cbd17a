/*
 * Covers finding Wallpaper Engine through Steam's library list, reading the selected wallpaper
 * from its config, and stopping it. The first three tests feed plain text to the parsers. The
 * others build a Steam folder tree and registry value below a simulated root, then compare the
 * paths found, the close commands launched and the journal records. Time in the stop test moves
 * only through a manual clock, so the follow-ups can be checked to the millisecond.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/threads.h"
#include "shell/services/journal.h"
#include "shell/wallpaper/engine.h"
#include "shell/wallpaper/engine_generation.h"
#include "shell/wallpaper/wallengine.h"
#include "win/error.h"
#include "win/registry.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;
using shell::wallpaper::parse_library_folders;

TEST(LibraryFolders, TakesOnlyPathLinesWithTwoQuotedPieces) {
    struct Case {
        const char* what;
        std::string vdf;
        std::vector<std::string> folders;
    };
    // A line is cut at its quotes and blank pieces are dropped; exactly two must remain, the key
    // path in lower case and the folder. An unclosed value still leaves two, while a third piece
    // rejects the line. Doubled backslashes become single: the literal "D:\\\\A" is D:\\A in the
    // file and comes back as D:\A.
    const Case cases[] = {
        {"as Steam writes it", "\t\t\"path\"\t\t\"D:\\\\SteamLibrary\"\r\n", {"D:\\SteamLibrary"}},
        {"a third piece", "\"path\" \"D:\\\\A\" \"x\"\n", {}},
        {"the key in another case", "\"Path\" \"D:\\\\A\"\n", {}},
        {"other keys and structure", "\"libraryfolders\"\n{\n\"0\"\n{\n\"label\" \"\"\n}\n}\n", {}},
        {"a blank piece between quotes", "\"path\"  \"  \"  \"E:\\\\B\"\n", {"E:\\B"}},
        {"unclosed value", "\"path\" \"F:\\\\C", {"F:\\C"}},
        {"several in order", "\"path\" \"C:\\\\S\"\n\"path\" \"D:\\\\L\"\n", {"C:\\S", "D:\\L"}},
        {"single backslashes stay", "\"path\" \"D:\\Lib\"\n", {"D:\\Lib"}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_library_folders(c.vdf), c.folders) << c.what;
    }
}

TEST(WallpaperEngineImage, MatchesTheExecutableNamesAfterABackslash) {
    // Case is ignored, but the name must be the whole last part of the path: a prefix, a suffix or
    // a missing backslash before it each prevents a match.
    const std::pair<const char*, bool> cases[] = {
        {"C:\\Steam\\steamapps\\common\\wallpaper_engine\\WALLPAPER64.EXE", true},
        {"C:\\we\\wallpaper32.exe", true},
        {"C:\\we\\wallpaper64.exe.bak", false},
        {"wallpaper64.exe", false},
        {"C:\\we\\mywallpaper64.exe", false},
    };
    for (const auto& [path, want] : cases) {
        EXPECT_EQ(shell::wallpaper::is_wallpaper_engine_image(path), want) << path;
    }
}

TEST(SelectedWallpaper, FindsTheFirstSelectedFileInTheConfig) {
    // First means first by key, not by place in the text: "a" wins although "b" is written before
    // it. A file that is no string is passed over, leading byte-order marks are skipped and
    // slashes turn into backslashes. The config is found below nested objects but not inside an
    // array.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {R"({"user":{"general":{"wallpaperconfig":{"selectedwallpapers":{"monitor1":{"file":"C:/we/p/1/scene.json"}}}}}})",
         "C:\\we\\p\\1\\scene.json"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF{\"wallpaperconfig\":{\"selectedwallpapers\":{\"b\":{\"file\":"
         "\"x/b\"},\"a\":{\"file\":\"x/a\"}}}}",
         "x\\a"},
        {R"({"wallpaperconfig":{"selectedwallpapers":{"a":{"file":1},"b":{"file":"y"}}}})", "y"},
        {R"({"list":[{"wallpaperconfig":{"selectedwallpapers":{"a":{"file":"z"}}}}]})",
         std::nullopt},
        {R"({"wallpaperconfig":{"selectedwallpapers":[]}})", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(shell::wallpaper::selected_wallpaper_file(text), want) << text;
    }
}

namespace {

// Steam in the stand-in: its registry value and its folders as real files below the root.
struct Steam {
    fs::path steam;
    std::string steam_win;
    explicit Steam(const fs::path& root) : steam(root / "Program Files (x86)" / "Steam") {
        fs::create_directories(steam / "steamapps");
        steam_win = win::sim::windows_path(steam);
        // The registry value is written with forward slashes, while the library list is expected
        // to return the folder with backslashes, so the lookup has to convert it.
        std::string slashed = steam_win;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        EXPECT_EQ(win::reg_set_value(win::RegRoot::current_user, "Software\\Valve\\Steam",
                                     "SteamPath", win::RegValue::sz(slashed)),
                  win::k_error_success);
    }
    // Makes a library folder beside Steam and appends its line to the list. Calling it again with
    // the same name repeats the line, which the duplicate check relies on.
    fs::path library(const std::string& name) {
        const fs::path lib = steam.parent_path() / name;
        fs::create_directories(lib / "steamapps");
        std::ofstream(steam / "steamapps" / "libraryfolders.vdf", std::ios::app)
            << "\t\t\"path\"\t\t\"" << escaped(win::sim::windows_path(lib)) << "\"\n";
        return lib;
    }
    // Doubles each backslash, which both the library list and the JSON config need.
    static std::string escaped(std::string s) {
        std::string out;
        for (char c : s) {
            out += c == '\\' ? std::string("\\\\") : std::string(1, c);
        }
        return out;
    }
    static fs::path install(const fs::path& lib, std::vector<std::string> exes) {
        const fs::path dir = lib / "steamapps" / "common" / "wallpaper_engine";
        fs::create_directories(dir);
        for (const auto& e : exes) {
            std::ofstream(dir / e) << "MZ";
        }
        return dir;
    }
};

// Counts the launches since the test root was made whose arguments are exactly these two, so other
// launches don't disturb the numbers.
size_t close_commands() {
    size_t n = 0;
    for (const auto& l : win::sim::launches()) {
        if (l.value("args", base::Json::array()) ==
            base::Json::array({"-control", "closeWallpaper"})) {
            ++n;
        }
    }
    return n;
}

}  // namespace

TEST(WallpaperEngine, IsFoundInTheFirstLibraryThatHoldsIt) {
    win::sim::TestRoot root;
    Steam steam(root.path());
    const fs::path second = steam.library("Games");
    steam.library("Games");  // the same text twice is listed once
    // Steam's own folder comes first in the list but holds no engine, so the search must go on to
    // the second library. Only the 32-bit program exists at first; once the 64-bit one is added
    // beside it, that one is preferred.
    const fs::path dir = Steam::install(second, {"wallpaper32.exe"});
    const auto libs = shell::wallpaper::steam_library_folders();
    ASSERT_EQ(libs.size(), 2u);
    EXPECT_EQ(libs[0], steam.steam_win);
    EXPECT_EQ(shell::wallpaper::wallpaper_engine_dir(), win::sim::windows_path(dir));
    auto exe = shell::wallpaper::wallpaper_engine_exe();
    ASSERT_TRUE(exe.ok());
    EXPECT_EQ(*exe, win::sim::windows_path(dir / "wallpaper32.exe"));
    std::ofstream(dir / "wallpaper64.exe") << "MZ";
    EXPECT_EQ(*shell::wallpaper::wallpaper_engine_exe(),
              win::sim::windows_path(dir / "wallpaper64.exe"));
}

TEST(WallpaperEngine, AStopRecordsOnceAndALaterStopCancelsTheEarlierFollowUps) {
    win::sim::TestRoot root;
    base::ManualClock clock;
    Steam steam(root.path());
    const fs::path dir = Steam::install(steam.steam, {"wallpaper64.exe"});
    fs::create_directories(dir / "projects" / "myprojects" / "7");
    std::ofstream(dir / "projects" / "myprojects" / "7" / "project.json") << "{}";
    // The config names scene.pkg, yet the record is expected to hold the project.json in the same
    // folder, which is why that file is created above.
    std::ofstream(dir / "config.json")
        << R"({"u":{"wallpaperconfig":{"selectedwallpapers":{"m":{"file":")"
        << Steam::escaped(
               win::sim::windows_path(dir / "projects" / "myprojects" / "7" / "scene.pkg"))
        << R"("}}}}})";
    // A stop sends its command only while the engine runs, so the process must exist before the
    // first one.
    const uint32_t we = win::sim::start_process(win::sim::windows_path(dir / "wallpaper64.exe"));

    // When: ms after the first stop (a second stop at 500 ms); then the close commands sent.
    struct Step {
        int64_t at_ms;
        size_t sent;
    };
    ASSERT_TRUE(shell::wallpaper::close_wallpaper_engine().ok());
    EXPECT_EQ(close_commands(), 1u);
    clock.advance(500);
    ASSERT_TRUE(shell::wallpaper::close_wallpaper_engine().ok());
    // A stop sends one command at once and repeats it 1200 and 3000 ms later. The second stop, at
    // 500, therefore repeats at 1700 and 3500. The count staying at 2 at 1200 and at 3 at 3499
    // shows that the first stop's own repeats, due at 1200 and 3000, were cancelled.
    const Step steps[] = {{500, 2},  {1200, 2}, {1699, 2}, {1700, 3},
                          {3499, 3}, {3500, 4}, {9000, 4}};
    int64_t now = 500;
    for (const auto& s : steps) {
        // The clock takes a distance, not a time, so each step advances by the difference from the
        // one before; the first advances by 0.
        clock.advance(s.at_ms - now);
        now = s.at_ms;
        EXPECT_EQ(close_commands(), s.sent) << s.at_ms;
    }
    // Both stops left one record: the project shown before the shell took over.
    size_t records = 0;
    for (const auto& e : shell::services::load_changes()) {
        if (e.value("kind", "") == "wallpaperengine") {
            ++records;
            EXPECT_EQ(
                e.value("previous", ""),
                win::sim::windows_path(dir / "projects" / "myprojects" / "7" / "project.json"));
            EXPECT_EQ(e.value("tweak", ""), "app:wallpaper-engine");
        }
    }
    EXPECT_EQ(records, 1u);

    // Once Wallpaper Engine has gone, a pending follow-up sends nothing.
    ASSERT_TRUE(shell::wallpaper::close_wallpaper_engine().ok());
    // Four commands so far and one sent at once by this stop.
    EXPECT_EQ(close_commands(), 5u);
    win::sim::end_process(we, 0);
    // Far enough to pass both repeats, at 1200 and 3000 ms.
    clock.advance(5000);
    EXPECT_EQ(close_commands(), 5u);
    // Stopping when nothing runs still succeeds and launches nothing.
    ASSERT_TRUE(shell::wallpaper::close_wallpaper_engine().ok());
    EXPECT_EQ(close_commands(), 5u);
}
