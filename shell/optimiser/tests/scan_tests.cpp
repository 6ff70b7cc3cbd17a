/*
 * Runs the optimiser's scan against a simulated Windows and checks what it reports. A test first
 * plants registry values, files with a signature state, tasks, services and Defender exclusions,
 * then starts the scan through the opt_scan command or runs its PowerShell script directly. The
 * fixture's helpers create those files, parse the answer and flatten each finding into one line,
 * so that a whole report can be compared in order. Everything has to be planted before the scan
 * starts, since the findings describe the machine at that moment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/file.h"
#include "base/json.h"
#include "shell/optimiser/scan.h"
#include "tests/support/shell_app.h"
#include "win/registry.h"
#include "win/sim/powershell.h"
#include "win/sim/programs.h"
#include "win/sim/scan_facts.h"
#include "win/sim/sim.h"

namespace shell::optimiser {
namespace {

namespace fs = std::filesystem;
using base::Json;
using win::RegRoot;
using win::RegValue;

constexpr const char* k_run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

struct Scan : app::testing::ShellApp<&register_scan_owners> {
    // A file of the stand-in by its Windows path, which the scan sees.
    std::string file(const std::string& windows, const std::string& status = "NotSigned") {
        // The bytes go to the native path and the signature is filed under the Windows path, so
        // both must come from the same string. It has to be a path the simulation can map, because
        // the result is dereferenced directly.
        auto native = win::sim::native_path(windows);
        fs::create_directories(native->parent_path());
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before anything looks at it.
        std::ofstream(*native) << "MZ";
        win::sim::set_file_signature(windows, win::sim::Signature{status, "CN=Good Corp, O=Good"});
        return windows;
    }
    static std::string appdata() { return win::sim::windows_path(std::getenv("APPDATA")); }

    Json scan() {
        auto answer = call_from("optimiser", "opt_scan");
        // ASSERT_TRUE needs a function that returns void. A failed answer is therefore only
        // reported here, with its text, and the parse below still runs on the body.
        EXPECT_TRUE(answer.ok) << answer.body;
        return Json::parse(answer.body);
    }
    // Location and path are left out and checked by index instead. All four fields used here must
    // be strings, otherwise get throws.
    static std::vector<std::string> rows(const Json& findings) {
        std::vector<std::string> out;
        for (const auto& f : findings) {
            out.push_back(f["risk"].get<std::string>() + " | " + f["category"].get<std::string>() +
                          " | " + f["item"].get<std::string>() + " | " +
                          f["reason"].get<std::string>());
        }
        return out;
    }
};

TEST_F(Scan, ReportsWhatStartsItselfOrHidesSortedByRisk) {
    file("C:\\Program Files\\My App\\app.exe");
    // Unquoted, with spaces in the path and an argument behind it: the scan must work out where
    // the file name ends. The expected reason is the missing signature and not a missing file,
    // which shows that app.exe was found.
    win::reg_set_value(RegRoot::current_user, k_run, "MyApp",
                       RegValue::sz("C:\\Program Files\\My App\\app.exe /s"));
    const std::string helper = file(appdata() + "\\Helper\\helper.exe");
    win::reg_set_value(RegRoot::current_user, k_run, "Helper", RegValue::sz("\"" + helper + "\""));
    // Signed and under Program Files, so no row is expected for it, although it starts itself like
    // the others.
    file("C:\\Program Files\\Good\\good.exe", "Valid");
    win::reg_set_value(RegRoot::local_machine, k_run, "Good",
                       RegValue::sz("\"C:\\Program Files\\Good\\good.exe\" --tray"));
    // PowerShell adds a property of this name to registry items it reads. The value must not turn
    // up as a startup entry, and the expected rows have none for it.
    win::reg_set_value(RegRoot::current_user, k_run, "PSProvider", RegValue::sz("x.exe"));

    win::sim::set_scheduled_tasks({
        {"Cleanup", "\\Microsoft\\Windows\\Disk\\", true, false, {{"C:\\gone\\clean.exe", "/q"}}},
        {"Cleanup", "\\", true, false, {{"C:\\gone\\clean.exe", "/q"}}},
        {"Off", "\\", false, false, {{"C:\\gone\\off.exe", ""}}},
    });

    // The service's own image is the signed svchost.exe, so the reasons expected for it can only
    // come from the ServiceDll under Parameters, which is unsigned and lies in ProgramData.
    file("C:\\Windows\\System32\\svchost.exe", "Valid");
    file("C:\\ProgramData\\evil.dll");
    const std::string svc = "SYSTEM\\CurrentControlSet\\Services\\EvilSvc";
    win::reg_set_value(RegRoot::local_machine, svc, "ImagePath",
                       RegValue::expand_sz("%SystemRoot%\\System32\\svchost.exe -k netsvcs"));
    // Start 2 is an automatic start and comes back as StartMode=Auto in the finding's location.
    win::reg_set_value(RegRoot::local_machine, svc, "Start", RegValue::dword(2));
    win::reg_set_value(RegRoot::local_machine, svc, "Type", RegValue::dword(0x20));
    win::reg_set_value(RegRoot::local_machine, svc, "DisplayName", RegValue::sz("Evil"));
    win::reg_set_value(RegRoot::local_machine, svc + "\\Parameters", "ServiceDll",
                       RegValue::expand_sz("%ProgramData%\\evil.dll"));
    win::sim::set_service_state("EvilSvc", "Running");

    auto hosts = win::sim::native_path("C:\\Windows\\System32\\drivers\\etc\\hosts");
    fs::create_directories(hosts->parent_path());
    std::ofstream(*hosts) << "# comment\r\n0.0.0.0 ads.example.com\r\n  10.0.0.5   www.paypal.com "
                             "paypal.com\r\n";

    // Of the path list only C:\Games may be reported: the blank entry and the text shown to users
    // without administrator rights are not exclusions.
    win::sim::set_defender_exclusions(
        {{"C:\\Games", "", "N/A: Must be an administrator to view exclusions"}, {}, {".iso"}});
    win::reg_set_value(RegRoot::current_user,
                       "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                       "ProxyEnable", RegValue::dword(1));
    win::reg_set_value(RegRoot::current_user,
                       "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                       "ProxyServer", RegValue::sz("127.0.0.1:8888"));

    auto findings = scan();
    // Risk decides first, High before Medium before Low, then category and then item in text
    // order: .iso comes before C:\Games, and Helper before MyApp. The file helper.exe counts
    // twice, as a startup entry and as an unsigned file in APPDATA.
    const std::vector<std::string> expected = {
        "High | Hosts file | www.paypal.com paypal.com | redirects to 10.0.0.5; touches a "
        "security/vendor/banking domain",
        "Medium | Defender exclusion | .iso | extension is excluded from scanning",
        "Medium | Defender exclusion | C:\\Games | path is excluded from scanning",
        "Medium | Proxy | ProxyServer=127.0.0.1:8888 | a system proxy is enabled - make sure you "
        "set it",
        "Medium | Service | Evil (EvilSvc) | binary is not digitally signed; runs from a "
        "user-writable folder",
        "Medium | Startup (registry) | Helper | binary is not digitally signed; runs from a "
        "user-writable folder",
        "Medium | Startup (registry) | MyApp | binary is not digitally signed",
        "Low | File in APPDATA | 1 unsigned .exe file(s) | unsigned executables, e.g. helper.exe "
        "- normal for games/mods, check if you don't recognise the app",
        "Low | Scheduled task | Cleanup | target file does not exist (orphaned entry)",
    };
    EXPECT_EQ(rows(findings), expected);
    // The indices follow the sorted list above: 4 is the service, 6 is MyApp and 8 is the task,
    // whose root folder tells it from its twin.
    EXPECT_EQ(findings[4]["location"], "StartMode=Auto, State=Running");
    EXPECT_EQ(findings[6]["path"], "C:\\Program Files\\My App\\app.exe /s");
    EXPECT_EQ(findings[8]["location"], "\\");
    // The scan takes no arguments of its own, only the runner's data folder and out file, and
    // runs without elevation.
    auto run = win::sim::script_runs().back();
    EXPECT_EQ(run["args"].size(), 4u);
    EXPECT_EQ(run["args"][0], "-DataRoot");
    EXPECT_EQ(run["args"][2], "-OutFile");
    EXPECT_EQ(run["elevated"], false);
}

TEST_F(Scan, WritesItsResultWithAByteOrderMarkAndOneFindingAsItself) {
    const fs::path out = root.path() / "scan.json";
    auto run = [&] {
        auto answer = win::sim::run_powershell(
            {"-NoProfile", "-File", std::string(VYRE_SCRIPT_SOURCE_DIR) + "/phase1-scan.ps1",
             "-OutFile", win::sim::windows_path(out)},
            false);
        EXPECT_EQ(answer.exit_code, 0u) << answer.err;
        EXPECT_NE(answer.out.find("[7/7] Hosts file, proxy, Defender exclusions"),
                  std::string::npos);
        // Reads the raw bytes, as the mark and the field order would be lost in parsed JSON. The
        // script must have written the file, since the result is dereferenced directly.
        return *base::read_file(out);
    };
    // EF BB BF is the UTF-8 byte order mark. A scan without findings still writes an empty array
    // after it.
    EXPECT_EQ(run(), "\xEF\xBB\xBF[]");

    win::reg_set_value(RegRoot::current_user, k_run, "Gone", RegValue::sz("C:\\gone.exe"));
    auto one = run();
    // A single finding is a bare object, not an array of one. This has to hold before the next
    // line cuts off the three bytes of the mark to parse the rest.
    ASSERT_TRUE(one.starts_with("\xEF\xBB\xBF{"));
    auto finding = Json::parse(one.substr(3));
    EXPECT_EQ(finding["reason"], "target file does not exist (orphaned entry)");
    EXPECT_EQ(finding["risk"], "Low");
    // The fields stand in the script's order.
    EXPECT_LT(one.find("\"category\""), one.find("\"item\""));
    // Positions in the raw text are compared, because a comparison of parsed objects would not
    // show the order.
    EXPECT_LT(one.find("\"risk\""), one.find("\"path\""));

    // The page takes both forms; the command hands the object over as it is.
    auto answer = call_from("optimiser", "opt_scan");
    ASSERT_TRUE(answer.ok) << answer.body;
    EXPECT_TRUE(Json::parse(answer.body).is_object());
}

}  // namespace
}  // namespace shell::optimiser
