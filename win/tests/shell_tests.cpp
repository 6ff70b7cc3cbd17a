// Shell launches, known folders and the environment, Windows' name comparison and message boxes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/json.h"
#include "win/dialogs.h"
#include "win/processes.h"
#include "win/shell.h"
#include "win/sim/sim.h"

namespace {

using base::Json;
namespace fs = std::filesystem;

// Shell calls are made against a simulated machine, and the tests then read what it recorded, such
// as launches and message boxes, in the order of the calls. Most launches only leave a record, but
// one test starts a real program and judges it by the file it writes. The known folders are
// compared with real directories below the TestRoot, which is created first wherever a test needs
// the machine. Name comparison is a plain function and needs no machine.
TEST(Shell, LaunchesAreRecordedAndUnknownTargetsAreNotFound) {
    win::sim::TestRoot root;
    auto docs = *win::known_folder(win::KnownFolder::documents);
    struct Case {
        std::string file;
        // Without a value the launch is made with no parameters at all.
        std::optional<std::string> params;
        bool ok;
    };
    // Accepted targets include programs, a web address, a settings address and an existing folder.
    // Only the last two rows name something that cannot be found.
    const std::vector<Case> cases = {
        {"explorer.exe", "\"C:\\Users\\vyre\\Documents\"", true},
        {"explorer.exe", "/select,\"" + docs.string() + "\"", true},
        {"https://example.test/page", std::nullopt, true},
        {"ms-settings:display", std::nullopt, true},
        {win::sim::windows_path(docs), std::nullopt, true},
        {"notepad.exe", std::nullopt, true},
        {"C:\\Program Files\\Nothing\\nothing.exe", std::nullopt, false},
        {"nothing-at-all.exe", std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto r = win::shell_execute("open", c.file, c.params, std::nullopt, win::k_sw_shownormal);
        // shell_execute answers with a number: above 32 means started, anything else is an error
        // code.
        EXPECT_EQ(r > 32, c.ok) << c.file;
        if (!c.ok) {
            EXPECT_EQ(r, win::k_se_err_filenotfound) << c.file;
        }
    }
    auto launches = win::sim::launches();
    // The two failed launches are recorded as well, so a record's index equals its row in the
    // table.
    ASSERT_EQ(launches.size(), cases.size());
    EXPECT_EQ(launches[1]["file"], "explorer.exe");
    EXPECT_EQ(launches[1]["params"], "/select,\"" + docs.string() + "\"");
    EXPECT_EQ(launches[1]["show"], win::k_sw_shownormal);
}

TEST(Shell, OurOwnProgramsAreStartedWithTheirParametersAndFolder) {
    win::sim::TestRoot root;
    auto bin = root.path() / "bin";
    auto work = root.path() / "work dir";
    fs::create_directories(bin);
    fs::create_directories(work);
    // A copy of the system shell stands in for the program, so the parameters and the folder can
    // be proved by what a script really does. The file has no extension, while the path passed on
    // below ends in .exe; the launch has to find it all the same.
    fs::copy_file("/bin/sh", bin / "vyresetup");
    auto exe = win::sim::windows_path(bin / "vyresetup") + ".exe";
    // The script is one quoted parameter with escaped quotes inside. The word after it becomes $0
    // in the shell, and printf writes that without a line break.
    auto r = win::shell_execute("open", exe,
                                "-c \"pwd > out.txt; printf %s \\\"$0\\\" >> out.txt\" a\\\\b",
                                win::sim::windows_path(work), win::k_sw_shownormal);
    ASSERT_GT(r, 32);
    auto launches = win::sim::launches();
    // One launch leaves two records: first the process creation with its split parameters, then
    // the shell call, which carries the process id.
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0]["api"], "CreateProcessW");
    // Splitting drops the outer quotes and turns \" into a plain quote. The two backslashes in the
    // last parameter stay two, because no quote follows them.
    EXPECT_EQ(launches[0]["args"],
              Json::array({"-c", "pwd > out.txt; printf %s \"$0\" >> out.txt", "a\\\\b"}));
    auto pid = launches[1]["pid"].get<uint32_t>();
    // The program may have ended already, so failing to open it is no error. If it opens, the wait
    // makes sure out.txt is complete before it is read.
    if (auto p = win::open_process(pid, win::k_synchronize)) {
        win::wait_for_exit(*p);
    }
    // The relative out.txt landed in the work folder, whose name holds a space, and pwd printed
    // that same folder.
    EXPECT_EQ(base::read_file(work / "out.txt").value(), work.string() + "\na\\\\b");

    // A missing working folder has an error of its own, separate from a missing file.
    EXPECT_EQ(win::shell_execute("open", exe, std::nullopt, "C:\\nowhere", win::k_sw_shownormal),
              win::k_se_err_pnf);
    // The program exists, but the verb is unknown.
    EXPECT_EQ(win::shell_execute("frobnicate", exe, std::nullopt, std::nullopt, 1),
              win::k_se_err_noassoc);
}

TEST(Shell, KnownFoldersAndEnvironmentAreRealFoldersBelowTheRoot) {
    win::sim::TestRoot root;
    auto profile = root.path() / "Users" / "vyre";
    struct Case {
        win::KnownFolder folder;
        fs::path path;
        // Null where the test checks no environment variable for the folder.
        const char* env;
    };
    const Case cases[] = {
        {win::KnownFolder::local_app_data, profile / "AppData/Local", "LOCALAPPDATA"},
        {win::KnownFolder::roaming_app_data, profile / "AppData/Roaming", "APPDATA"},
        {win::KnownFolder::profile, profile, "USERPROFILE"},
        {win::KnownFolder::temp, profile / "AppData/Local/Temp", "TEMP"},
        {win::KnownFolder::desktop, profile / "Desktop", nullptr},
        {win::KnownFolder::documents, profile / "Documents", nullptr},
        {win::KnownFolder::downloads, profile / "Downloads", nullptr},
        {win::KnownFolder::programs,
         profile / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs", nullptr},
    };
    for (const auto& c : cases) {
        auto path = win::known_folder(c.folder);
        ASSERT_TRUE(path);
        EXPECT_EQ(*path, c.path);
        // The folder must exist on disk, not merely be named.
        EXPECT_TRUE(fs::is_directory(*path)) << *path;
        if (c.env) {
            EXPECT_EQ(win::get_env(c.env), c.path.string());
        }
    }
    // Names of environment variables are found whatever their case.
    EXPECT_EQ(win::get_env("localAppData"), (profile / "AppData/Local").string());
    EXPECT_EQ(win::get_env("USERNAME"), "vyre");
    EXPECT_EQ(win::temp_path(), profile / "AppData/Local/Temp");
    EXPECT_FALSE(win::get_env("VYRE_SURELY_NOT_SET"));
    // Translating a path to its Windows form and back must give the same path.
    EXPECT_EQ(win::sim::native_path(win::sim::windows_path(profile / "Desktop")),
              profile / "Desktop");
    // Set last, because without a count the failure would also hit the folder lookups above.
    win::sim::fail_call("SHGetKnownFolderPath", 0x80004005);
    EXPECT_FALSE(win::known_folder(win::KnownFolder::desktop));
}

TEST(Shell, NamesCompareTheWindowsWay) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // Letters are matched one to one, so ß never equals SS. The Greek pair ends in a final sigma:
    // both small sigmas have the same capital, but lowering that capital gives only one of them,
    // so comparing small forms would miss the match.
    const Case cases[] = {
        {"Explorer.EXE", "explorer.exe", true}, {"Ärger.txt", "äRGER.TXT", true},
        {"straße", "STRASSE", false},           {"a", "ab", false},
        {"ΣΊΣΥΦΟΣ", "σίσυφος", true},           {"", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(win::names_equal_ci(c.a, c.b), c.equal) << c.a << " / " << c.b;
    }
}

TEST(Dialogs, MessageBoxesAreRecordedAndAnswered) {
    win::sim::TestRoot root;
    EXPECT_EQ(win::message_box(0, "Line one.\n\nLine two.", "Vyreshell", win::k_mb_iconerror),
              win::k_idok);
    // No one is there to click, so the box is answered with its default button: Yes normally, No
    // once the flags make the second button the default.
    EXPECT_EQ(win::message_box(0, "Sure?", "Vyreshell", win::k_mb_yesno), win::k_idyes);
    EXPECT_EQ(win::message_box(0, "Sure?", "Vyreshell", win::k_mb_yesno | win::k_mb_defbutton2),
              win::k_idno);
    auto boxes = win::sim::message_boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0]["text"], "Line one.\n\nLine two.");
    EXPECT_EQ(boxes[0]["caption"], "Vyreshell");
    EXPECT_EQ(boxes[0]["flags"], win::k_mb_iconerror);
}

}  // namespace
