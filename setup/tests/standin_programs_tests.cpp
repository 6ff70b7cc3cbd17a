// What the stand-in's tasklist, taskkill and PowerShell answer, in the Windows programs' forms.
#include <gtest/gtest.h>

#include <fstream>

#include "win/programs.h"
#include "win/sim/programs.h"
#include "win/sim/sim.h"

namespace {

// A program that can't be run fails the test without ending it: the caller goes on with a
// default-made output, so its own comparisons still run and may add failures of their own.
win::ProgramOutput run(const std::string& exe, const std::vector<std::string>& args) {
    auto r = win::run_program(exe, args, 0);
    EXPECT_TRUE(r) << r.error();
    return r ? *r : win::ProgramOutput{};
}

}  // namespace

TEST(StandinPrograms, TasklistFormsFiltersAndErrors) {
    win::sim::TestRoot root;
    // The pid is known only at run time, so the expected rows below are put together from it.
    auto pid = win::sim::start_process("C:\\Tools\\tinyedit.exe");
    auto id = std::to_string(pid);
    // Several /FI filters must all match. In the third case the image name fits whatever its
    // letter case, but the process is in session 1 and SESSION ne 1 drops it. No match still
    // counts as success: code 0 and the INFO line on standard output. Only a malformed call gives
    // code 1 and writes to the error stream.
    struct Case {
        std::vector<std::string> args;
        uint32_t code;
        std::string out;
        std::string err;
    } cases[] = {
        {{"/FI", "PID eq " + id, "/NH", "/FO", "CSV"},
         0,
         "\"tinyedit.exe\",\"" + id + "\",\"Console\",\"1\",\"8,192 K\"\r\n",
         ""},
        {{"/FI", "PID eq " + id, "/FO", "CSV"},
         0,
         "\"Image Name\",\"PID\",\"Session Name\",\"Session#\",\"Mem "
         "Usage\"\r\n\"tinyedit.exe\",\"" +
             id + "\",\"Console\",\"1\",\"8,192 K\"\r\n",
         ""},
        {{"/FI", "IMAGENAME eq TINYEDIT.EXE", "/FI", "SESSION ne 1", "/NH", "/FO", "CSV"},
         0,
         "INFO: No tasks are running which match the specified criteria.\r\n",
         ""},
        {{"/FI", "IMAGENAME eq tiny*", "/FI", "USERNAME eq vyre", "/NH", "/FO", "CSV"},
         0,
         "\"tinyedit.exe\",\"" + id + "\",\"Console\",\"1\",\"8,192 K\"\r\n",
         ""},
        {{"/FI", "PID equals 4"}, 1, "", "ERROR: The search filter cannot be recognized.\r\n"},
        {{"/X"},
         1,
         "",
         "ERROR: Invalid argument/option - '/X'.\r\nType \"TASKLIST /?\" for usage.\r\n"},
    };
    for (const auto& c : cases) {
        auto got = run("tasklist", c.args);
        // The first and last arguments name the failing case, so a case needs at least one
        // argument: back() on an empty list is undefined.
        EXPECT_EQ(got.exit_code, c.code) << c.args[0] << c.args.back();
        EXPECT_EQ(got.out, c.out) << c.args.back();
        EXPECT_EQ(got.err, c.err) << c.args.back();
    }
}

TEST(StandinPrograms, TaskkillEndsWhatItMayAndSaysWhy) {
    win::sim::TestRoot root;
    auto mine =
        win::sim::start_process("C:\\Users\\vyre\\AppData\\Local\\Vyreshell\\vyreshell.exe");
    auto locked = win::sim::start_process("C:\\Windows\\System32\\winlogon.exe", 0, true);
    auto other =
        win::sim::start_process("C:\\Users\\other\\AppData\\Local\\Vyreshell\\vyreshell.exe");
    // Same image name as the first process, but in session 2: only the session filter tells the
    // two apart in the kill below.
    win::sim::set_process_owner(other, "VYRE-PC\\other", 2);

    auto scoped = run("taskkill", {"/IM", "vyreshell.exe", "/F", "/FI", "SESSION eq 1"});
    EXPECT_EQ(scoped.exit_code, 0u);
    EXPECT_EQ(scoped.out, "SUCCESS: The process \"vyreshell.exe\" with PID " +
                              std::to_string(mine) + " has been terminated.\r\n");
    auto table = win::sim::process_table();
    EXPECT_TRUE(
        std::any_of(table.begin(), table.end(), [&](const auto& r) { return r.pid == other; }));

    // The same command again. The first process is gone and the other one is filtered out by its
    // session, so this is an INFO line, while an unknown name without a filter is an error with
    // code 128.
    auto none = run("taskkill", {"/IM", "vyreshell.exe", "/F", "/FI", "SESSION eq 1"});
    EXPECT_EQ(none.out, "INFO: No tasks running with the specified criteria.\r\n");
    auto missing = run("taskkill", {"/IM", "nothing.exe", "/F"});
    EXPECT_EQ(missing.exit_code, 128u);
    EXPECT_EQ(missing.err, "ERROR: The process \"nothing.exe\" not found.\r\n");
    auto denied = run("taskkill", {"/PID", std::to_string(locked), "/F"});
    EXPECT_EQ(denied.exit_code, 1u);
    EXPECT_EQ(denied.err, "ERROR: The process \"winlogon.exe\" with PID " + std::to_string(locked) +
                              " could not be terminated.\r\nReason: Access is denied.\r\n");
}

TEST(StandinPrograms, PowerShellEndsTheLiteralAtAnyUndoubledQuote) {
    win::sim::TestRoot root;
    // The name is split because a hex escape takes every hex digit that follows: joined up, the B
    // of Brien would be read as part of \x99. The three bytes are U+2019 in UTF-8.
    auto dir = root.path() /
               "O\xE2\x80\x99"
               "Brien";
    std::filesystem::create_directories(dir);
    // The unnamed stream closes at the end of the statement, so the byte is on disk before a
    // version is tied to the file.
    std::ofstream(dir / "app.exe") << "x";
    win::sim::set_file_product_version(dir / "app.exe", "2.1.0");
    // Puts the text between the quotes just as it comes; doubling a quote is left to the caller.
    auto query = [&](const std::string& literal) {
        return run("powershell",
                   {"-NoProfile", "-NonInteractive", "-Command",
                    "(Get-Item -LiteralPath '" + literal + "').VersionInfo.ProductVersion"});
    };
    auto path = (dir / "app.exe").string();
    std::string doubled = path;
    // Inserts the same three bytes in front of the quote found, which makes two in a row. Without
    // one in the path, find would give npos and insert would throw.
    doubled.insert(doubled.find("\xE2\x80\x99"), "\xE2\x80\x99");
    EXPECT_EQ(query(doubled).out, "2.1.0\r\n");
    auto broken = query(path);  // the typographic quote closes the literal early
    EXPECT_EQ(broken.exit_code, 1u);
    EXPECT_EQ(broken.out, "");
    EXPECT_NE(broken.err.find("ParserError"), std::string::npos);
    auto gone = query((root.path() / "none.exe").string());
    EXPECT_NE(gone.err.find("Cannot find path"), std::string::npos);

    // A file replaced by another one no longer carries the old version.
    std::ofstream(dir / "app.exe") << "a longer program";
    // The path is the same, but the content went from one byte to sixteen. A file without a
    // version prints as an empty line.
    EXPECT_EQ(query(doubled).out, "\r\n");
}
