/*
 * Checks how Windows command lines, environment references and paths are taken apart, by running
 * tables of inputs through the win functions and comparing each result with the expected one.
 * Expectations inside the loops carry the input text, so a failing row can be told from its
 * message. The tests share only the process environment, which two of them change through EnvVars
 * before the first call and put in order again when the test body ends, so no test needs another
 * to have run first.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "win/paths.h"

namespace {

// Sets environment variables for one test and takes them away after it.
struct EnvVars {
    explicit EnvVars(std::initializer_list<std::pair<const char*, const char*>> vars) {
        // setenv copies both strings, and its last argument of 1 replaces a value that the process
        // already had.
        for (const auto& [name, value] : vars) {
            ::setenv(name, value, 1);
            names.push_back(name);
        }
    }
    // Runs on every way out of the test body, including the early return of a failed ASSERT. It
    // unsets each name and does not bring back a value from before.
    ~EnvVars() {
        for (const auto* name : names)
            ::unsetenv(name);
    }
    // Holds the pointers, not copies, so the names must outlive this object; string literals do.
    std::vector<const char*> names;
};

}  // namespace

// An unquoted program ends at an ".exe" that closes a component, not at the first one: in
// C:\tools.exe.d\run.exe -x the first ".exe" is followed by ".d", so the program runs on to
// run.exe. With no such ending, as in C:\bin\tool --flag, it stops at the first blank.
TEST(Paths, CommandValuesSplitIntoProgramArgumentsAndIconIndex) {
    EnvVars env{{"SystemRoot", "C:\\Windows"}, {"VYRE_APPS", "C:\\Program Files"}};
    struct Case {
        const char* value;
        const char* program;
        // The raw rest of the line, with outer blanks trimmed but inner quotes kept; args is the
        // same text split, with the quotes gone.
        const char* arguments;
        std::vector<std::string> args;
        // Empty means that no index was given, which differs from 0: "vyrebrowser.exe,0" gives 0,
        // while the comma in "my,app.exe" belongs to the file name.
        std::optional<int> icon;
    } cases[] = {
        // Quoted programs, with and without arguments.
        {R"("C:\Users\me\AppData\Local\Programs\Vyreshell\uninstall.exe")",
         R"(C:\Users\me\AppData\Local\Programs\Vyreshell\uninstall.exe)",
         "",
         {},
         {}},
        {R"("C:\Program Files\Lumen Paint\uninstall.exe" /S _?=C:\x)",
         R"(C:\Program Files\Lumen Paint\uninstall.exe)",
         R"(/S _?=C:\x)",
         {"/S", "_?=C:\\x"},
         {}},
        {R"(  "C:\A B\setup.exe"   --uninstall "two words"  )",
         R"(C:\A B\setup.exe)",
         R"(--uninstall "two words")",
         {"--uninstall", "two words"},
         {}},
        // Unquoted, spaces in the folder: the program ends after ".exe".
        {R"(C:\Program Files\Orbit Music\orbit-uninstall.exe)",
         R"(C:\Program Files\Orbit Music\orbit-uninstall.exe)",
         "",
         {},
         {}},
        {R"(C:\Program Files\Kestrel Code\unins000.EXE /SILENT)",
         R"(C:\Program Files\Kestrel Code\unins000.EXE)",
         "/SILENT",
         {"/SILENT"},
         {}},
        {R"(C:\tools.exe.d\run.exe -x)", R"(C:\tools.exe.d\run.exe)", "-x", {"-x"}, {}},
        {"MsiExec.exe /X{1B2C3D4E-0000-1111-2222-333344445555}",
         "MsiExec.exe",
         "/X{1B2C3D4E-0000-1111-2222-333344445555}",
         {"/X{1B2C3D4E-0000-1111-2222-333344445555}"},
         {}},
        {"rundll32.exe shell32.dll,Control_RunDLL",
         "rundll32.exe",
         "shell32.dll,Control_RunDLL",
         {"shell32.dll,Control_RunDLL"},
         {}},
        {R"(C:\bin\tool --flag)", R"(C:\bin\tool)", "--flag", {"--flag"}, {}},
        // Icon indexes of DisplayIcon values.
        {R"(C:\Apps\VB\vyrebrowser.exe,0)", R"(C:\Apps\VB\vyrebrowser.exe)", "", {}, 0},
        {R"("C:\Apps\VB\vyrebrowser.exe,0")", R"(C:\Apps\VB\vyrebrowser.exe)", "", {}, 0},
        {R"("C:\Program Files\Vyreshell\vyreshell.exe",-101)",
         R"(C:\Program Files\Vyreshell\vyreshell.exe)",
         "",
         {},
         -101},
        {R"(C:\Program Files\Lumen Paint\lumenpaint.exe, 2)",
         R"(C:\Program Files\Lumen Paint\lumenpaint.exe)",
         "",
         {},
         2},
        {R"(C:\Program Files\App\app.ico,3)", R"(C:\Program Files\App\app.ico)", "", {}, 3},
        {R"("C:\Apps\VB\vyrebrowser.exe")", R"(C:\Apps\VB\vyrebrowser.exe)", "", {}, {}},
        {R"(C:\Apps\VB\my,app.exe)", R"(C:\Apps\VB\my,app.exe)", "", {}, {}},
        // Environment variables, names in any case; unknown ones stay as written.
        {R"(%SystemRoot%\System32\msiexec.exe /x app)",
         R"(C:\Windows\System32\msiexec.exe)",
         "/x app",
         {"/x", "app"},
         {}},
        {R"("%VYRE_APPS%\Orbit Music\orbit.exe",0)",
         R"(C:\Program Files\Orbit Music\orbit.exe)",
         "",
         {},
         0},
        {R"(%systemroot%\explorer.exe)", R"(C:\Windows\explorer.exe)", "", {}, {}},
        {R"(%VYRE_UNSET_NAME%\x.exe 100%)", R"(%VYRE_UNSET_NAME%\x.exe)", "100%", {"100%"}, {}},
        // An unclosed quote runs to the end.
        {R"("C:\A B\app.exe)", R"(C:\A B\app.exe)", "", {}, {}},
    };
    for (const auto& c : cases) {
        auto cmd = win::parse_program_command(c.value);
        // Has to be an ASSERT, as the lines below dereference the result; a failure ends the whole
        // test.
        ASSERT_TRUE(cmd) << c.value;
        EXPECT_EQ(cmd->program, c.program) << c.value;
        EXPECT_EQ(cmd->arguments, c.arguments) << c.value;
        EXPECT_EQ(cmd->args, c.args) << c.value;
        EXPECT_EQ(cmd->icon_index, c.icon) << c.value;
    }
    // Without a program there is no result at all, even if arguments or an icon index follow.
    for (const char* empty : {"", "   ", "\"\"", "\"\" /S", ",0"}) {
        EXPECT_FALSE(win::parse_program_command(empty)) << empty;
    }
}

// Backslashes are special only before a quote, so \\server keeps both. In a\\\"b the first two
// give one backslash and the third makes the quote literal, hence a\"b. Inside quotes a doubled
// quote stands for one.
TEST(Paths, ArgumentsSplitByTheWindowsRules) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"  a   b\t c ", {"a", "b", "c"}},
        {R"("a b" c)", {"a b", "c"}},
        {R"(a"b c"d)", {"ab cd"}},
        {R"(\\server\share "C:\dir\\")", {R"(\\server\share)", R"(C:\dir\)"}},
        {R"(a\"b)", {"a\"b"}},
        {R"(a\\\"b)", {R"(a\"b)"}},
        {R"("say ""hi""")", {R"(say "hi")"}},
        {R"("")", {""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(win::split_arguments(c.line), c.args) << c.line;
    }
}

// A percent sign that fails to close a known name can still open the next: in %VYRE_NOPE%VYRE_A%
// the first name is unknown and stays as text, then %VYRE_A% becomes alpha, giving
// %VYRE_NOPEalpha.
TEST(Paths, EnvironmentExpandsKnownNamesOnly) {
    EnvVars env{{"VYRE_A", "alpha"}, {"VYRE_EMPTY", ""}};
    struct Case {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"%VYRE_A%", "alpha"},  {"x%vyre_a%y", "xalphay"},
        {"%VYRE_EMPTY%|", "|"}, {"%%", "%%"},
        {"50% off", "50% off"}, {"%VYRE_NOPE%VYRE_A%", "%VYRE_NOPEalpha"},
        {"%VYRE_A", "%VYRE_A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(win::expand_environment(c.text), c.expanded) << c.text;
    }
}

// Comparison goes component by component, so DesktopOld is not inside Desktop. Only the drive
// letter ignores case. A ".." component rules a path out, though dots within a name such as
// x..y.txt do not. A folder counts as within itself, and a leading slash must match.
TEST(Paths, AFolderHoldsWhatBeginsWithItsWholeComponents) {
    struct Case {
        const char* path;
        const char* folder;
        bool within;
    };
    const Case cases[] = {
        {"C:\\Users\\u\\Desktop\\a.txt", "C:\\Users\\u\\Desktop", true},
        {"c:\\Users\\u\\Desktop\\a.txt", "C:\\Users\\u\\Desktop", true},
        {"C:\\users\\u\\Desktop\\a.txt", "C:\\Users\\u\\Desktop", false},
        {"C:\\Users\\u\\DesktopOld\\a.txt", "C:\\Users\\u\\Desktop", false},
        {"C:\\Users\\u\\Desktop\\..\\secret.txt", "C:\\Users\\u\\Desktop", false},
        {"C:\\Users\\u\\Desktop\\x..y.txt", "C:\\Users\\u\\Desktop", true},
        {"C:/Users/u/Desktop//a.txt", "C:\\Users\\u\\Desktop\\", true},
        {"D:\\Users\\u\\Desktop\\a.txt", "C:\\Users\\u\\Desktop", false},
        {"/home/u/Desktop/a.txt", "/home/u/Desktop", true},
        {"/home/u/DesktopOld/a.txt", "/home/u/Desktop", false},
        {"/home/u/Desktop/../a.txt", "/home/u/Desktop", false},
        {"home/u/Desktop/a.txt", "/home/u/Desktop", false},
        {"/home/u/Desktop", "/home/u/Desktop", true},
        {"/home/u/Desktop/a.txt", "", false},
        {"Desktop\\a.txt", "Desktop", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win::path_within(c.path, c.folder), c.within) << c.path << " in " << c.folder;
    }
    // Either kind of slash ends the folder part, and text without one is all file name.
    EXPECT_EQ(win::path_file_name("C:\\Program Files\\App\\app.exe"), "app.exe");
    EXPECT_EQ(win::path_file_name("/opt/app/app"), "app");
    EXPECT_EQ(win::path_file_name("app.exe"), "app.exe");
    // Repeated and trailing separators add no empty components.
    EXPECT_EQ(win::path_components("C:\\a//b\\"), (std::vector<std::string_view>{"C:", "a", "b"}));
}
