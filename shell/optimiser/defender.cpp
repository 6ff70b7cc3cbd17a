/*
 * Runs Windows Defender's command-line scanner and PowerShell as child processes and turns their
 * output into JSON replies. A scan first updates the signatures, then scans, then asks PowerShell
 * for the detections, so the list is read after the scan has ended. Remediation takes another
 * road: it starts PowerShell elevated and brings back no output. Text from the programs goes
 * through trimmed before it is parsed or sent, and replies are written by dump.
 */
#include "shell/optimiser/defender.h"

#include <cstdio>

#include "base/json.h"
#include "base/utf.h"
#include "shell/commands/commands.h"
#include "win/processes.h"
#include "win/programs.h"
#include "win/shell.h"

namespace shell::optimiser {
namespace {

using Ordered = nlohmann::ordered_json;

// Resources is a list, so the query joins it into one string with "; ". ConvertTo-Json prints
// nothing for no detections and a bare object for a single one; threat_list evens out both.
constexpr const char* k_threat_query =
    "Get-MpThreatDetection | Select-Object ThreatID,@{n='Resources';e={$_.Resources -join '; '}},"
    "InitialDetectionTime,ActionSuccess,@{n='Status';e={$_.ThreatStatusID}} | ConvertTo-Json "
    "-Compress";

constexpr int32_t k_exit_threat_found = 2;

// Text of nothing but white space returns early, since substr would throw on npos. For " ab\r\n"
// the first kept index is 1 and the last 2, so the length is 2 - 1 + 1 = 2.
std::string trimmed(const std::string& bytes) {
    static constexpr std::string_view k_space = " \t\r\n\v\f";
    std::string s = base::utf16_to_utf8(base::utf8_to_utf16(bytes));
    auto b = s.find_first_not_of(k_space);
    if (b == std::string::npos) {
        return {};
    }
    return s.substr(b, s.find_last_not_of(k_space) - b + 1);
}

// With the replace handler, bytes that are not valid UTF-8 become U+FFFD; the library's default
// would throw. An indent of -1 keeps the text on one line.
std::string dump(const Ordered& value) {
    return value.dump(-1, ' ', false, Ordered::error_handler_t::replace);
}

// Each failure, from a program that does not start to output that is not JSON, ends as an empty
// array, so callers cannot tell it from no detections.
Ordered threat_list() {
    auto out = win::run_program("powershell", {"-NoProfile", "-Command", k_threat_query},
                                win::k_create_no_window);
    if (!out) {
        return Ordered::array();
    }
    auto text = trimmed(out->out);
    if (text.empty()) {
        return Ordered::array();
    }
    // The false turns the parser's exceptions off; bad text comes back as a discarded value
    // instead.
    auto parsed = Ordered::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        return Ordered::array();
    }
    if (parsed.is_array()) {
        return parsed;
    }
    return Ordered::array({parsed});
}

// Exit codes arrive unsigned but are reported and compared as signed: 0xFFFFFFFF becomes -1.
int32_t signed_code(uint32_t code) {
    return static_cast<int32_t>(code);
}

std::string hex_code(uint32_t code) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", code);
    return buf;
}

// Only a program that could not be run ends the command early. The update's exit code is not
// looked at, so the scan follows whatever it was, while the scan's own code goes to the page as
// exitCode. Any kind but "full" gives the quick scan, type 1.
commands::Reply defender_scan(const commands::Call& call) {
    const std::string scanner = mpcmdrun_path();
    auto update = win::run_program(scanner, {"-SignatureUpdate"}, win::k_create_no_window);
    if (!update) {
        return commands::Reply::error(update.error());
    }
    const std::string type = call.args.text("kind") == "full" ? "2" : "1";
    auto scan = win::run_program(scanner, {"-Scan", "-ScanType", type}, win::k_create_no_window);
    if (!scan) {
        return commands::Reply::error(scan.error());
    }
    Ordered reply{{"update", trimmed(update->out)},
                  {"scan", trimmed(scan->out)},
                  {"exitCode", signed_code(scan->exit_code)},
                  {"threats", threat_list()}};
    return commands::Reply::json_text(dump(reply));
}

// Exit codes other than 0 (clean) and 2 (a threat) mean the scanner could not do its work: that
// is no verdict, so it is answered as an error rather than as a clean file.
commands::Reply defender_scan_file(const commands::Call& call) {
    const std::string path = call.args.text("path");
    // Scan type 3 is a custom scan of the given path, and -DisableRemediation keeps Defender from
    // acting on the file, so this command only gives a verdict.
    auto scan = win::run_program(mpcmdrun_path(),
                                 {"-Scan", "-ScanType", "3", "-File", path, "-DisableRemediation"},
                                 win::k_create_no_window);
    if (!scan) {
        return commands::Reply::error(scan.error());
    }
    const int32_t code = signed_code(scan->exit_code);
    if (code != 0 && code != k_exit_threat_found) {
        return commands::Reply::error("Defender could not scan the file (exit code " +
                                      hex_code(scan->exit_code) + ").");
    }
    Ordered reply{{"output", trimmed(scan->out)}, {"threatFound", code == k_exit_threat_found}};
    return commands::Reply::json_text(dump(reply));
}

commands::Reply defender_threats(const commands::Call&) {
    return commands::Reply::json_text(defender_threat_list());
}

commands::Reply defender_remediate(const commands::Call&) {
    win::ShellExecuteExInfo info;
    // Without this flag ShellExecuteEx returns no process handle, and there would be nothing to
    // wait on below.
    info.mask = win::k_see_mask_nocloseprocess;
    info.verb = "runas";
    info.file = "powershell.exe";
    info.params = "-NoProfile -Command Remove-MpThreat";
    info.show_cmd = win::k_sw_hide;
    auto started = win::shell_execute_ex(info);
    // The runas verb raises the elevation prompt. Each failure to start gets this one message, a
    // declined prompt included.
    if (!started) {
        return commands::Reply::error("Administrator permission was not granted.");
    }
    if (auto& process = *started) {
        (void)win::wait_for_exit(*process);
    }
    return commands::Reply();
}

}  // namespace

std::string mpcmdrun_path() {
    auto base = win::get_env("ProgramFiles");
    // An unset, empty or non-UTF-8 value falls back to the usual folder. The backslash is added
    // only if missing, so both "D:\Apps" and "D:\Apps\" give "D:\Apps\Windows
    // Defender\MpCmdRun.exe".
    std::string folder =
        base && !base->empty() && base::is_valid_utf8(*base) ? *base : "C:\\Program Files";
    if (!folder.ends_with('\\')) {
        folder += '\\';
    }
    return folder + "Windows Defender\\MpCmdRun.exe";
}

std::string defender_threat_list() {
    return dump(threat_list());
}

base::Status register_defender_owners() {
    static constexpr commands::OwnerEntry k_owners[] = {
        {"defender_scan", defender_scan},
        {"defender_scan_file", defender_scan_file},
        {"defender_threats", defender_threats},
        {"defender_remediate", defender_remediate},
    };
    return commands::register_owners(k_owners);
}

}  // namespace shell::optimiser
