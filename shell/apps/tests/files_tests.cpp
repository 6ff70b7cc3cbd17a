/*
 * Tests how user files are listed, searched and opened. The fixture asks user_file_folders() for
 * the four folders and creates them; put() then fills them with small files of a fixed
 * modification time, because the results are ordered by that time. Listing and search are called
 * directly, while opening goes through the open_user_file command and is judged by the text of its
 * answer.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "shell/apps/files.h"
#include "shell/apps/tests/apps_fixture.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;
using namespace shell::apps;

namespace {

struct Files : shell::apps::testing::AppsApp {
    fs::path recent, desktop, documents, downloads;
    void SetUp() override {
        AppsApp::SetUp();
        // Folders are taken by position: Recent, Desktop, Documents, Downloads. Another order in
        // user_file_folders() would have the tests write into the wrong ones.
        auto folders = user_file_folders();
        recent = folders[0].folder;
        desktop = folders[1].folder;
        documents = folders[2].folder;
        downloads = folders[3].folder;
        for (const auto& f : folders) {
            fs::create_directories(f.folder);
        }
    }
    // A file written at a time of seconds since 1970.
    static void put(const fs::path& p, int64_t at) {
        // The write comes first, since writing would reset the time set below. A failed ASSERT
        // leaves only put(), not the calling test.
        ASSERT_TRUE(base::write_file_atomic(p, "x").ok());
        fs::last_write_time(p, std::chrono::file_clock::from_sys(
                                   std::chrono::sys_seconds(std::chrono::seconds(at))));
    }
    static std::vector<std::string> names(const std::vector<UserFile>& files) {
        std::vector<std::string> out;
        for (const auto& f : files) {
            out.push_back(f.name + "@" + f.place);
        }
        return out;
    }
};

}  // namespace

TEST_F(Files, RecentListsTheEightNewestShortcuts) {
    for (int i = 0; i < 12; ++i) {
        put(recent / ("doc" + std::to_string(i) + ".txt.lnk"), 1000 + i);
    }
    put(recent / "Report.docx.LNK", 5000);
    // Newest of all at 6000, but not a shortcut: Report.docx coming first at 5000 shows that it is
    // left out.
    put(recent / "plain.txt", 6000);
    fs::create_directories(recent / "sub");
    auto files = start_recent();
    ASSERT_EQ(files.size(), 8u);
    EXPECT_EQ(files[0].name, "Report.docx");
    EXPECT_EQ(files[0].path, (recent / "Report.docx.LNK").string());
    EXPECT_EQ(files[0].modified, 5000);
    EXPECT_EQ(files[1].name, "doc11.txt");
    // Report.docx takes one of the eight places, leaving seven for doc11 down to doc5.
    EXPECT_EQ(files[7].name, "doc5.txt");
    EXPECT_EQ(user_files_json({files[0]}),
              R"([{"name":"Report.docx","path":)" +
                  base::Json((recent / "Report.docx.LNK").string()).dump() +
                  R"(,"place":"Recent","modified":5000}])");
}

TEST_F(Files, SearchFindsEveryWordAndDropsNeighbouringTwins) {
    put(documents / "Report 2024.pdf", 300);
    put(downloads / "2024 report.docx", 200);
    put(documents / "Report.pdf", 250);
    put(desktop / "desktop.ini", 400);
    put(documents / "Desktop.INI", 400);
    put(desktop / ".report 2024", 400);
    // Holds both words, yet is expected in no answer; it is the one file dated before 1970.
    put(desktop / "report 2024 old", -100);
    struct Case {
        const char* q;
        std::vector<std::string> names;
    };
    // Words match in any order and case, newest first. A query of blanks finds nothing rather than
    // everything, and desktop.ini stays out in either spelling.
    const Case cases[] = {
        {"rep 2024", {"Report 2024.pdf@Documents", "2024 report.docx@Downloads"}},
        {"REP 2024", {"Report 2024.pdf@Documents", "2024 report.docx@Downloads"}},
        {"   ", {}},
        {"ini", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names(start_files(c.q)), c.names) << c.q;
    }
    // Equal names next to each other in time keep the newer; another name between keeps both.
    put(desktop / "notes.txt", 900);
    put(recent / "notes.txt.lnk", 950);
    EXPECT_EQ(names(start_files("notes")), std::vector<std::string>{"notes.txt@Recent"});
    // At 920 it falls between 950 and 900, so the two notes.txt are no longer neighbours.
    put(documents / "notes.txt draft", 920);
    EXPECT_EQ(names(start_files("notes")),
              (std::vector<std::string>{"notes.txt@Recent", "notes.txt draft@Documents",
                                        "notes.txt@Desktop"}));
}

TEST_F(Files, OnlyFilesOfTheFourFoldersOpen) {
    const std::string outside =
        "That file isn't in your Recent, Desktop, Documents or Downloads folder.";
    put(desktop / "a.txt", 100);
    // A sibling whose name begins like the Desktop's, so comparing bare text prefixes would let it
    // through.
    fs::create_directories(desktop.parent_path() / "DesktopOld");
    put(desktop.parent_path() / "DesktopOld" / "b.txt", 100);
    put(desktop.parent_path() / "secret.txt", 100);
    struct Case {
        fs::path path;
        const char* answer;  // "null" or the error text
    };
    const Case cases[] = {
        {desktop / "a.txt", "null"},
        {desktop.parent_path() / "DesktopOld" / "b.txt", outside.c_str()},
        {downloads / "gone.zip", outside.c_str()},
        {desktop / ".." / "secret.txt", outside.c_str()},
    };
    for (const Case& c : cases) {
        auto a = call("open_user_file", base::Json{{"path", c.path.string()}}.dump(), "start");
        EXPECT_EQ(a.body, c.answer) << c.path;
    }
    // The file is an allowed one, so the error must come from the launch itself.
    win::sim::fail_call("ShellExecuteW", 2);
    EXPECT_EQ(
        call("open_user_file", base::Json{{"path", (desktop / "a.txt").string()}}.dump()).body,
        "Windows couldn't open it.");
    win::sim::clear_failure("ShellExecuteW");
}

TEST_F(Files, WithoutAppDataThereIsNoRecentFolder) {
    put(recent / "x.lnk", 100);
    // Copied into a string, as the pointer from getenv need not outlive unsetenv. The checks
    // before the restore are EXPECTs, so a failed one still reaches it.
    const std::string saved = getenv("APPDATA");
    unsetenv("APPDATA");
    EXPECT_TRUE(start_recent().empty());
    EXPECT_EQ(call("open_user_file", base::Json{{"path", (recent / "x.lnk").string()}}.dump()).body,
              "That file isn't in your Recent, Desktop, Documents or Downloads folder.");
    setenv("APPDATA", saved.c_str(), 1);
    EXPECT_EQ(start_recent().size(), 1u);
}
