#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "win/sim/programs.h"
#include "win/sim/sim.h"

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
        {{"-Name", "it's \"quoted\"", "-Loud", "-Code", "7"}, true, 7,
         "name=it's \"quoted\" loud=True admin=True", ""},
        {{"-Name:plain"}, false, 0, "name=plain loud=False admin=False", ""},
        {{"-Name", "soft"}, false, 0, "name=soft", "a soft error"},
        {{"-Name", "throw", "-Code", "3"}, false, 1, "name=throw", "stopped"},
        {{"-Code", "many"}, false, 1, "", "Cannot process argument transformation on parameter 'Code'"},
        {{"-Nope", "x"}, false, 1, "", "A parameter cannot be found that matches parameter name 'Nope'"},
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
    EXPECT_NE(a.out.find("at=" + sim::windows_path(fs::current_path())), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("temp=" + sim::windows_path(std::getenv("TEMP")) + "\r\n"),
              std::string::npos)
        << a.out;

    auto missing = sim::run_powershell({"-File", "C:\\nowhere\\gone.ps1"}, false);
    EXPECT_EQ(missing.exit_code, 4294770688u);
    EXPECT_NE(missing.err.find("does not exist"), std::string::npos);
}

}  // namespace
