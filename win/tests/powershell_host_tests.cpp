#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "win/sim/programs.h"
#include "win/sim/ps_calls.h"
#include "win/sim/sim.h"
#include "win/tests/held_descriptors.h"

// The stand-in's powershell.exe -File: a real PowerShell run per call, each in a session of its
// own, with the arguments bound as -File binds them, the working folder, the elevation and the
// exit code.
namespace {

namespace fs = std::filesystem;
namespace sim = win::sim;

constexpr const char* k_script = R"([CmdletBinding()]
param([string]$Name, [switch]$Loud, [int]$Code = 0)
if ($global:Seen) { 'leaked' }
$global:Seen = 1
$admin = (New-Object Security.Principal.WindowsPrincipal ([Security.Principal.WindowsIdentity]::GetCurrent())).IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator)
"name=$Name loud=$Loud admin=$admin"
# PowerShell here writes a drive's folders with forward slashes.
"at=" + (Get-Location).Path.Replace('/', '\')
"temp=" + $env:TEMP
if ($Name -eq 'soft') { Write-Error 'a soft error' }
if ($Name -eq 'throw') { throw 'stopped' }
exit $Code
)";

TEST(PowerShellHost, RunsEachScriptAfreshAsFileDoes) {
    sim::TestRoot root;
    const fs::path file = root.path() / "probe.ps1";
    std::ofstream(file) << k_script;
    const std::string path = sim::windows_path(file);
    struct Case {
        std::vector<std::string> args;
        bool elevated;
        uint32_t exit;
        std::string out;  // a line the output holds
        std::string err;  // a text standard error holds; empty: none
    };
    const std::vector<Case> cases = {
        {{"-Name", "it's \"quoted\"", "-Loud", "-Code", "7"},
         true,
         7,
         "name=it's \"quoted\" loud=True admin=True",
         ""},
        {{"-Name:plain"}, false, 0, "name=plain loud=False admin=False", ""},
        {{"-Name", "soft"}, false, 0, "name=soft", "a soft error"},
        {{"-Name", "throw", "-Code", "3"}, false, 1, "name=throw", "stopped"},
        {{"-Code", "many"},
         false,
         1,
         "",
         "Cannot process argument transformation on parameter 'Code'"},
        {{"-Nope", "x"},
         false,
         1,
         "",
         "A parameter cannot be found that matches parameter name 'Nope'"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-NoProfile", "-File", path};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto a = sim::run_powershell(args, c.elevated);
        EXPECT_EQ(a.exit_code, c.exit) << c.args[0] << ": " << a.err;
        EXPECT_NE(a.out.find(c.out), std::string::npos) << a.out;
        EXPECT_EQ(a.out.find("leaked"), std::string::npos) << "a run saw the one before it";
        if (c.err.empty()) {
            EXPECT_EQ(a.err, "");
        } else {
            EXPECT_NE(a.err.find(c.err), std::string::npos) << a.err;
        }
    }
    // The folders are Windows': the working folder and the environment's.
    auto a = sim::run_powershell({"-File", path}, false);
    EXPECT_NE(a.out.find("at=" + sim::windows_path(fs::current_path())), std::string::npos)
        << a.out;
    EXPECT_NE(a.out.find("temp=" + sim::windows_path(std::getenv("TEMP")) + "\r\n"),
              std::string::npos)
        << a.out;

    auto missing = sim::run_powershell({"-File", "C:\\nowhere\\gone.ps1"}, false);
    EXPECT_EQ(missing.exit_code, 4294770688u);
    EXPECT_NE(missing.err.find("does not exist"), std::string::npos);
}

}  // namespace

namespace {

// A script that prints each parameter's value between brackets, and its process (the host's).
constexpr const char* k_echo = R"(param([string]$Name, [string]$Other, [switch]$Flag,
    [Parameter(Position = 0)][string]$First)
"name=[$Name]"
"other=[$Other]"
"flag=[$Flag]"
"first=[$First]"
"pid=$PID"
)";

struct Echo {
    sim::TestRoot root;
    std::string path;
    Echo() {
        const fs::path file = root.path() / "echo.ps1";
        std::ofstream(file) << k_echo;
        path = sim::windows_path(file);
    }
    sim::ProgramAnswer run(const std::vector<std::string>& args, bool elevated = false) const {
        std::vector<std::string> line = {"-NoProfile", "-File", path};
        line.insert(line.end(), args.begin(), args.end());
        return sim::run_powershell(line, elevated);
    }
    static std::string field(const std::string& out, const std::string& name) {
        const std::string head = name + "=";
        auto at = out.find(head);
        if (at == std::string::npos) {
            return "<none>";
        }
        auto end = out.find("\r\n", at);
        return out.substr(at + head.size(), end - at - head.size());
    }
    static uint32_t host_pid(const sim::ProgramAnswer& a) {
        return static_cast<uint32_t>(std::stoul("0" + field(a.out, "pid")));
    }
};

// Each argument arrives as the one value it was: quotes that end a PowerShell string (the ASCII
// one and U+2018 to U+201B), statement separators and subexpressions are text, never code.
TEST(PowerShellHost, BindsEveryArgumentAsTheValueItWas) {
    Echo echo;
    const fs::path planted = echo.root.path() / "ran";
    const std::string touch = "New-Item -ItemType File -Path '" + planted.string() + "'";
    struct Case {
        std::vector<std::string> args;
        std::string name, other, flag, first;
    };
    std::vector<Case> cases;
    for (const char* quote :
         {"'", "\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9A", "\xE2\x80\x9B"}) {
        const std::string q = quote;
        const std::string v = "x" + q + "+(" + touch + ")+" + q;
        cases.push_back({{"-Name", v}, v, "", "False", ""});
        cases.push_back({{v}, "", "", "False", v});
    }
    const std::string sep = "a; " + touch;
    const std::string sub = "$(" + touch + ")";
    cases.push_back({{"-Name", sep, "-Other", sub}, sep, sub, "False", ""});
    cases.push_back({{sub, "-Flag"}, "", "", "True", sub});
    // A value that begins with a dash goes joined to its name, or after "-Name:".
    cases.push_back({{"-Name:-Other", "-Other:", "-Flag"}, "-Other", "-Flag", "False", ""});
    cases.push_back(
        {{"-Name:a:b", "-Other:$(" + touch + ")"}, "a:b", "$(" + touch + ")", "False", ""});
    cases.push_back({{"-Name:\xE2\x80\x93"
                      "dash"},
                     "\xE2\x80\x93"
                     "dash",
                     "",
                     "False",
                     ""});
    cases.push_back({{"-Flag:$false", "-Name", "v"}, "v", "", "False", ""});
    for (const auto& c : cases) {
        auto a = echo.run(c.args);
        const std::string what = c.args[0];
        EXPECT_EQ(a.exit_code, 0u) << what << ": " << a.err;
        EXPECT_EQ(Echo::field(a.out, "name"), "[" + c.name + "]") << what;
        EXPECT_EQ(Echo::field(a.out, "other"), "[" + c.other + "]") << what;
        EXPECT_EQ(Echo::field(a.out, "flag"), "[" + c.flag + "]") << what;
        EXPECT_EQ(Echo::field(a.out, "first"), "[" + c.first + "]") << what;
    }
    EXPECT_FALSE(fs::exists(planted)) << "an argument ran as code";

    // As -File does, a dash and a name on its own is a parameter's name even where a value was
    // meant, and a dash of another kind is a dash too: such a value must go joined to its name.
    for (const std::string lead : {"-", "\xE2\x80\x94"}) {
        auto a = echo.run({"-Name", lead + "Flag"});
        EXPECT_NE(a.exit_code, 0u) << lead;
        EXPECT_NE(a.err.find("Missing an argument for parameter 'Name'"), std::string::npos)
            << lead << a.out << a.err;
    }
}

// A field of /proc/<pid>/stat by its number (3: the state, as its character; 5: the group), 0
// when there is none.
uint32_t stat_field(uint32_t pid, int n) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    for (int i = 3; i <= n && rest >> field; ++i) {
        if (i == n) {
            return n == 3 ? static_cast<uint32_t>(field[0])
                          : static_cast<uint32_t>(std::stoul(field));
        }
    }
    return 0;
}

// A host that ended while idle is not handed the next run, and the host holds none of the
// descriptors of the process that started it (here a file and a listening socket opened without
// close-on-exec, as a library might), only the standard streams and its own.
TEST(PowerShellHost, StartsANewHostForOneThatEndedAndGivesItOnlyTheStandardStreams) {
    const win::testing::HeldDescriptors held;
    ASSERT_TRUE(held.ready());

    Echo echo;
    auto first = echo.run({"-Name", "one"});
    ASSERT_EQ(first.exit_code, 0u) << first.err;
    // PowerShell runs in a process of its own below the program started, in that one's group.
    const uint32_t pid = Echo::host_pid(first);
    ASSERT_NE(pid, 0u) << first.out;
    const uint32_t group = stat_field(pid, 5);
    ASSERT_NE(group, 0u);
    for (uint32_t p : {pid, group}) {
        EXPECT_EQ(held.held_by(p), std::vector<std::string>{}) << p;
        EXPECT_GE(win::testing::HeldDescriptors::targets_of(p).size(), 3u) << p;
    }

    // The host has a group of its own: ending it ends nothing else.
    ASSERT_NE(static_cast<pid_t>(group), ::getpgrp());
    ASSERT_EQ(::kill(-static_cast<pid_t>(group), SIGKILL), 0);
    // Until it is reaped, an ended process stays a zombie: wait (bounded) until it is one whose
    // threads have all gone, which is when its parent can learn of its end.
    auto ended = [group] {
        std::error_code ec;
        auto tasks = std::distance(
            fs::directory_iterator("/proc/" + std::to_string(group) + "/task", ec), {});
        return stat_field(group, 3) == static_cast<uint32_t>('Z') && tasks == 1;
    };
    for (int i = 0; i < 500 && !ended(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(ended());
    auto second = echo.run({"-Name", "two"});
    EXPECT_EQ(second.exit_code, 0u) << second.err;
    EXPECT_EQ(Echo::field(second.out, "name"), "[two]") << second.err;
    EXPECT_NE(Echo::host_pid(second), pid);
}

// The module's calls into the stand-in: a name the table lacks answers the script's error at
// once, and a table filled with one name twice is refused rather than letting a row shadow
// another.
TEST(PowerShellModuleCalls, AnswersByNameAndRefusesAnUnknownOrTwiceNamedCall) {
    sim::TestRoot root;
    EXPECT_EQ(sim::detail::module_call("reg-key-exists", {{"key", "HKCU:\\Software\\Nowhere"}}),
              base::Json(false));
    try {
        sim::detail::module_call("reg-nothing", base::Json::object());
        ADD_FAILURE() << "an unknown call answered";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the stand-in has no call reg-nothing");
    }
    auto answer = [](const base::Json&) { return base::Json(1); };
    const sim::detail::ModuleCall once[] = {{"a", answer}, {"b", answer}};
    EXPECT_EQ(sim::detail::module_calls_of(once).size(), 2u);
    const sim::detail::ModuleCall twice[] = {{"a", answer}, {"b", answer}, {"a", answer}};
    EXPECT_THROW(sim::detail::module_calls_of(twice), std::logic_error);
}

}  // namespace
