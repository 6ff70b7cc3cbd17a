/*
 * Exercises the Defender commands against a simulated Windows: the arguments the scanner is
 * started with, how its output, exit codes and the stored detections become replies, and where the
 * scanner is looked for. Where needed, a test first plants detections, exit codes or failing calls
 * in win::sim. It then sends commands through the fixture's call and checks the reply, the
 * fixture's error text or the recorded launches.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "shell/optimiser/tests/tools_fixture.h"
#include "win/shell.h"
#include "win/sim/optimiser_sim.h"
#include "win/sim/sim.h"

namespace {

using base::Json;
using Defender = shell::optimiser::testing::Tools;

// The arguments of every run of the scanner, in order.
std::vector<Json> scanner_runs() {
    std::vector<Json> out;
    for (const auto& l : win::sim::launches()) {
        // Only the ending is compared, because the folder in front follows the ProgramFiles
        // variable.
        if (l.value("exe", "").ends_with("MpCmdRun.exe")) {
            out.push_back(l["args"]);
        }
    }
    return out;
}

win::sim::Detection detection(int64_t id, std::vector<std::string> files) {
    win::sim::Detection d;
    d.threat_id = id;
    d.resources = std::move(files);
    // A fixed time, so that the date text in the reply can be compared exactly.
    d.detected_ms = 1765000000000;
    return d;
}

TEST_F(Defender, OnlyFullInExactlyThoseLettersRunsAFullScan) {
    const std::pair<const char*, const char*> cases[] = {
        {"full", "2"}, {"Full", "1"}, {"", "1"}, {"quick", "1"}};
    for (const auto& [kind, type] : cases) {
        auto reply = call("defender_scan", {{"kind", kind}});
        ASSERT_TRUE(reply.is_object()) << error;
        auto runs = scanner_runs();
        // The launch log grows with every case, so only its last two runs belong to this call: the
        // signature update, then the scan. The size check keeps the index below from wrapping
        // around.
        ASSERT_GE(runs.size(), 2u);
        EXPECT_EQ(runs[runs.size() - 2], Json::array({"-SignatureUpdate"})) << kind;
        EXPECT_EQ(runs.back(), Json::array({"-Scan", "-ScanType", type})) << kind;
    }
}

TEST_F(Defender, ScanReplyCarriesTheOutputsExitCodeAndDetections) {
    auto reply = call("defender_scan", {{"kind", "quick"}});
    EXPECT_EQ(reply["exitCode"], 0);
    EXPECT_EQ(reply["threats"], Json::array());
    EXPECT_TRUE(reply["update"].get<std::string>().starts_with("Signature update started"));
    EXPECT_EQ(reply["scan"], "Scan starting...\r\nScan finished.\r\nScanning found no threats.");

    win::sim::set_detections(
        {detection(2147519003, {"file:_C:\\Users\\me\\a.exe", "file:_C:\\Users\\me\\b.dll"})});
    // A failed update is only seen in its output; the scan still runs and its code comes back.
    win::sim::set_scanner_exit_code("update", static_cast<int32_t>(0x80240022));
    // The reply carries the code as a signed number: 0x80508023 has its top bit set and comes back
    // as -2142207965.
    win::sim::set_scanner_exit_code("quick", static_cast<int32_t>(0x80508023));
    reply = call("defender_scan", {{"kind", "quick"}});
    EXPECT_EQ(reply["exitCode"], static_cast<int32_t>(0x80508023));
    ASSERT_EQ(reply["threats"].size(), 1u);
    // This id is above 2147483647, so it would not survive a 32-bit signed integer.
    EXPECT_EQ(reply["threats"][0]["ThreatID"], 2147519003);
    EXPECT_EQ(reply["threats"][0]["Resources"],
              "file:_C:\\Users\\me\\a.exe; file:_C:\\Users\\me\\b.dll");
    EXPECT_EQ(reply["threats"][0]["InitialDetectionTime"], "/Date(1765000000000)/");

    // A detection without any resources must still be listed.
    win::sim::set_detections({detection(1, {"file:_C:\\a.exe"}), detection(2, {})});
    EXPECT_EQ(call("defender_threats").size(), 2u);

    // Unlike an update that runs and exits with an error code, a scanner that cannot be started
    // fails the whole command with the system's text.
    win::sim::fail_call("CreateProcessW:MPCMDRUN.EXE", 2, 1);
    call("defender_scan", {{"kind", "full"}});
    EXPECT_EQ(error, "The system cannot find the file specified. (os error 2)");
}

TEST_F(Defender, FileScanVerdictsAndScannerErrors) {
    // The quotes and spaces check that the path reaches the scanner as one unchanged argument.
    const auto folder = win::sim::native_path("C:\\Users\\Public\\it's \"odd\" here");
    ASSERT_TRUE(folder);
    std::filesystem::create_directories(*folder);
    std::ofstream(*folder / "tool.exe") << "MZ";
    const std::string path = "C:\\Users\\Public\\it's \"odd\" here\\tool.exe";

    auto reply = call("defender_scan_file", {{"path", path}});
    EXPECT_EQ(reply["threatFound"], false) << error;
    EXPECT_EQ(scanner_runs().back(),
              Json::array({"-Scan", "-ScanType", "3", "-File", path, "-DisableRemediation"}));

    win::sim::set_flagged_files({path});
    reply = call("defender_scan_file", {{"path", path}});
    EXPECT_EQ(reply["threatFound"], true) << error;
    // The verdict must not cost the user the file: the scan runs with -DisableRemediation, so a
    // flagged file stays where it is.
    EXPECT_TRUE(std::filesystem::exists(*folder / "tool.exe"));

    // A scanner that could not scan gives no verdict.
    win::sim::set_scanner_exit_code("file", 1);
    call("defender_scan_file", {{"path", path}});
    EXPECT_EQ(error, "Defender could not scan the file (exit code 0x00000001).");
    // Takes the forced exit code away, so that the next error comes from the missing file itself.
    win::sim::set_scanner_exit_code("file", std::nullopt);
    call("defender_scan_file", {{"path", "C:\\nowhere\\gone.exe"}});
    EXPECT_EQ(error, "Defender could not scan the file (exit code 0x80508023).");
}

TEST_F(Defender, ScannerFollowsProgramFiles) {
    const char* was = std::getenv("ProgramFiles");
    // Copied into a string at once, because the pointer from getenv may no longer hold once the
    // variable is changed.
    const std::optional<std::string> before = was ? std::optional<std::string>(was) : std::nullopt;
    ::unsetenv("ProgramFiles");
    EXPECT_EQ(shell::optimiser::mpcmdrun_path(),
              "C:\\Program Files\\Windows Defender\\MpCmdRun.exe");
    ::setenv("ProgramFiles", "D:\\Apps", 1);
    EXPECT_EQ(shell::optimiser::mpcmdrun_path(), "D:\\Apps\\Windows Defender\\MpCmdRun.exe");
    call("defender_scan_file", {{"path", "C:\\x.exe"}});
    EXPECT_FALSE(error.empty());
    // The environment belongs to the whole process, so later tests would look for the scanner in
    // the wrong folder if it were not put back.
    if (before) {
        ::setenv("ProgramFiles", before->c_str(), 1);
    } else {
        ::unsetenv("ProgramFiles");
    }
}

TEST_F(Defender, RemediationAsksForAdminAndLeavesTheVerdictToDefender) {
    win::sim::set_detections({detection(7, {"file:_C:\\a.exe"})});
    // Stands for the user declining the elevation prompt. It applies to one call, so the second
    // attempt below gets through.
    win::sim::fail_call("ShellExecuteExW", win::k_error_cancelled, 1);
    call("defender_remediate");
    EXPECT_EQ(error, "Administrator permission was not granted.");
    EXPECT_FALSE(win::sim::detections()[0].action_success);

    // Success carries no verdict, only null; what became of the threat is read from
    // defender_threats.
    EXPECT_TRUE(call("defender_remediate").is_null()) << error;
    auto threats = call("defender_threats");
    ASSERT_EQ(threats.size(), 1u);
    EXPECT_EQ(threats[0]["ActionSuccess"], true);
    EXPECT_EQ(threats[0]["Status"], 3);
}

}  // namespace
