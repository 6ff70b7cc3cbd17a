/*
 * Checks how the setup program finds out what is installed and running: version parsing,
 * command-line switches, the uninstall entry, the program file's version and the process list. The
 * parsing tests are pure tables. The others set up a simulated registry, files and processes below
 * a temporary root, call the probe and, where it matters, check which external programs it
 * started. The last test covers writing and starting the classic installer.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "base/file.h"
#include "setup/probes.h"
#include "setup/tests/support.h"
#include "win/programs.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/sim/programs.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;
using namespace setup;

namespace {

// Without a location that value is just not written; one stored by an earlier call stays in place.
void set_entry(const std::string& version, const std::optional<std::string>& location) {
    win::reg_set_value(win::RegRoot::current_user, setup::test::k_uninstall_key, "DisplayVersion",
                       win::RegValue::sz(version));
    if (location) {
        win::reg_set_value(win::RegRoot::current_user, setup::test::k_uninstall_key,
                           "InstallLocation", win::RegValue::sz(*location));
    }
}

// Writes the file without an ending and attaches the version to it, but returns the .exe path by
// which the program is known.
fs::path make_program(const fs::path& dir, const std::string& version) {
    fs::create_directories(dir);
    auto exe = dir / "vyreshell";
    std::ofstream(exe) << "program";
    win::sim::set_file_product_version(exe, version);
    return dir / "vyreshell.exe";
}

}  // namespace

// A missing part is not zero: 0.2 and 0.2.0 agree in two parts, then the shorter one is lower. An
// unreadable part is zero, so 1.x equals 1.0, and spaces around parts are ignored.
TEST(Versions, CompareNumericallyWithShorterPrefixLower) {
    struct Case {
        const char* a;
        const char* b;
        std::strong_ordering want;
    } cases[] = {
        {"0.3.20", "0.3.3", std::strong_ordering::greater},
        {"0.2", "0.2.0", std::strong_ordering::less},
        {"1.x", "1.0", std::strong_ordering::equal},
        {" 0 . 3 . 20 ", "0.3.20", std::strong_ordering::equal},
        {"0.4.0", "0.3.20", std::strong_ordering::greater},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compare_versions(c.a, c.b), c.want) << c.a << " vs " << c.b;
    }
}

// There is at least one part, even for empty text. A number too big for 64 bits becomes 0 instead
// of the largest value, and a plus sign is accepted while a minus sign makes the part 0.
TEST(Versions, ParseTreatsBadPartsAsZero) {
    using V = std::vector<uint64_t>;
    EXPECT_EQ(parse_version(""), V{0});
    EXPECT_EQ(parse_version("1..2"), (V{1, 0, 2}));
    EXPECT_EQ(parse_version("1.2."), (V{1, 2, 0}));
    EXPECT_EQ(parse_version("99999999999999999999"), V{0});
    EXPECT_EQ(parse_version("+7.-7"), (V{7, 0}));
}

// The value after --wait must be a whole number that fits 32 bits; 4294967296 is one too many and
// gives none. The first --wait wins, so "+5" then "6" yields 5. Switches are case-sensitive, and
// other words are skipped.
TEST(Args, WaitAndUpdateSwitches) {
    struct Case {
        std::vector<std::string> args;
        std::optional<uint32_t> wait;
        bool update;
    } cases[] = {
        {{"setup", "--update", "--wait", "4242"}, 4242, true},
        {{"setup", "--wait"}, std::nullopt, false},
        {{"setup", "--wait", "12x"}, std::nullopt, false},
        {{"setup", "--wait", "4294967296"}, std::nullopt, false},
        {{"setup", "--WAIT", "5"}, std::nullopt, false},
        {{"setup", "--wait", "+5", "--wait", "6"}, 5, false},
        {{"setup", "x", "--update"}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        auto got = parse_setup_args_from(c.args);
        EXPECT_EQ(got.wait_pid, c.wait) << c.args.back();
        EXPECT_EQ(got.update, c.update) << c.args.back();
    }
}

TEST(UninstallEntry, QuotesStrippedAndMissingLocationCountsAsNone) {
    win::sim::TestRoot root;
    EXPECT_FALSE(read_uninstall_entry());
    // A version alone is not enough: without a location the entry counts as missing, and the
    // program path falls back to the default folder below LOCALAPPDATA.
    set_entry("0.3.20", std::nullopt);
    EXPECT_FALSE(read_uninstall_entry());
    auto local = *win::get_env("LOCALAPPDATA");
    EXPECT_EQ(shell_exe_path(), fs::path(local) / "Programs" / "Vyreshell" / "vyreshell.exe");

    // The stored text has two quotes in front and one behind; all of them must go, not just one
    // matching pair.
    set_entry("0.3.20", "\"\"/opt/vyre\"");
    ASSERT_TRUE(read_uninstall_entry());
    EXPECT_EQ(read_uninstall_entry()->install_location, "/opt/vyre");
    EXPECT_EQ(shell_exe_path(), fs::path("/opt/vyre/vyreshell.exe"));
}

TEST(UninstallEntry, NoLocalAppDataGivesRelativePath) {
    win::sim::TestRoot root;
    ::unsetenv("LOCALAPPDATA");
    // With no base folder the default path comes out relative instead of failing.
    EXPECT_EQ(shell_exe_path(), fs::path("Programs/Vyreshell/vyreshell.exe"));
}

// The path stands in a single-quoted PowerShell literal, which typographic single quotes can end
// as well. Each is doubled with its own kind, so the path stays one literal and the file is found.
TEST(FileVersion, EveryPowerShellQuoteIsDoubledInThePath) {
    win::sim::TestRoot root;
    // U+2019 ends a PowerShell literal just like the ASCII quote.
    for (std::string user : {"O'Brien",
                             "O\xE2\x80\x99"
                             "Brien",
                             "O\xE2\x80\x98"
                             "B\xE2\x80\x9B"}) {
        auto dir = root.path() / "Users" / user / "Vyreshell";
        // The entry says 0.3.20 and the file 0.3.19, so the expected answer can only have come
        // from the file.
        set_entry("0.3.20", dir.string());
        make_program(dir, "0.3.19");
        EXPECT_EQ(installed_file_version(), std::optional<std::string>("0.3.19")) << user;
    }
    EXPECT_EQ(product_version_command("a'b\xE2\x80\x99"
                                      "c"),
              "(Get-Item -LiteralPath 'a''b\xE2\x80\x99\xE2\x80\x99"
              "c').VersionInfo.ProductVersion");
}

TEST(FileVersion, NoProgramStartsNoPowerShellAndBlankOutputIsNone) {
    win::sim::TestRoot root;
    auto dir = root.path() / "app";
    set_entry("0.3.20", dir.string());
    // The file's existence is checked first, which spares starting PowerShell for nothing.
    EXPECT_FALSE(installed_file_version());
    EXPECT_TRUE(setup::test::launched_args("powershell").empty());

    // A version of blanks only must count as none, although PowerShell did run this time.
    make_program(dir, "   ");
    EXPECT_FALSE(installed_file_version());
    auto args = setup::test::launched_args("powershell");
    ASSERT_EQ(args.size(), 1u);
    EXPECT_TRUE(args[0].starts_with("-NoProfile -NonInteractive -Command (Get-Item"));
}

TEST(ProcessRunning, CountsOnlyThisSessionAndNoMatchOrNoTasklistIsFalse) {
    win::sim::TestRoot root;
    const std::string filter = "IMAGENAME eq vyreshell.exe";
    EXPECT_FALSE(process_running(filter));  // tasklist's "INFO: No tasks ..." line

    // Another user's shell, signed in at the same time, is not ours to stop.
    auto other =
        win::sim::start_process("C:\\Users\\other\\AppData\\Local\\Vyreshell\\vyreshell.exe");
    win::sim::set_process_owner(other, "VYRE-PC\\other", 2);
    EXPECT_FALSE(process_running(filter));
    // The same filter without a session limit does list the other user's process, in session 2.
    // This proves that the false above came from the session and not from an empty list.
    auto everyone = win::run_program("tasklist", {"/FI", filter, "/NH", "/FO", "CSV"}, 0);
    ASSERT_TRUE(everyone);
    EXPECT_NE(everyone->out.find("\"vyreshell.exe\",\"" + std::to_string(other) +
                                 "\",\"RDP-Tcp#2\",\"2\""),
              std::string::npos)
        << everyone->out;

    auto mine =
        win::sim::start_process("C:\\Users\\vyre\\AppData\\Local\\Vyreshell\\vyreshell.exe");
    EXPECT_TRUE(process_running(filter));
    EXPECT_TRUE(process_running("PID eq " + std::to_string(mine)));

    // Only starting tasklist fails now. The user's shell still runs, yet the answer is false:
    // false can also mean that the question couldn't be asked.
    win::sim::fail_call("CreateProcessW:TASKLIST", 2);
    EXPECT_FALSE(process_running(filter));
}

// A second run replaces the file left by the first and starts it again, so the content must be the
// second package's while two launches are logged.
TEST(ClassicInstaller, WritesTheSameTemporaryFileAndStartsIt) {
    win::sim::TestRoot root;
    auto target = *win::temp_path() / "Vyreshell_0.3.20_setup.exe";
    ASSERT_TRUE(run_classic_installer_with(setup::test::script_package("exit 0 # first")));
    ASSERT_TRUE(run_classic_installer_with(setup::test::script_package("exit 0")));
    EXPECT_EQ(*base::read_file(target), setup::test::script_package("exit 0"));
    EXPECT_EQ(setup::test::launched_args("Vyreshell_0.3.20_setup.exe").size(), 2u);

    // The temporary folder is not created anew, so writing fails and the system's error text is
    // returned.
    fs::remove_all(*win::temp_path());
    auto failed = run_classic_installer_with("x");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "No such file or directory (os error 2)");
}
