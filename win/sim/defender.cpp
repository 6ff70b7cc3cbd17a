// The stand-in Defender: its command-line scanner with its exit codes and output lines, and the
// two PowerShell commands the shell uses, Get-MpThreatDetection and Remove-MpThreat.
#include <filesystem>

#include "win/shell.h"
#include "win/sim/optimiser_sim.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

namespace win::sim {
namespace {

using base::Json;
using namespace detail;

// One state file carries three independent keys: "detections" (the threat list), "flagged" (paths
// a file scan reports) and "exit" (chosen exit codes by kind of run). Each setter below replaces
// or edits its own key and leaves the other two as they were.
constexpr const char* k_defender_file = "defender.json";
constexpr const char* k_scanner = "C:\\Program Files\\Windows Defender\\MpCmdRun.exe";
// These codes serve twice, as the process exit code and as the text of the failure line. As an
// unsigned exit code 0x80070057 is 2147942487; read as a signed 32-bit number it is -2147024809.
constexpr uint32_t k_hr_invalid_arg = 0x80070057;
constexpr uint32_t k_hr_not_found = 0x80508023;

// Get-MpThreatDetection piped into the projection the shell asks for, as one argument.
constexpr const char* k_threat_query =
    "Get-MpThreatDetection | Select-Object ThreatID,@{n='Resources';e={$_.Resources -join '; '}},"
    "InitialDetectionTime,ActionSuccess,@{n='Status';e={$_.ThreatStatusID}} | ConvertTo-Json "
    "-Compress";

// Writes the form that detection_of reads back, so a new field or a renamed key has to be changed
// in both.
Json detection_json(const Detection& d) {
    return Json{{"id", d.threat_id},
                {"resources", d.resources},
                {"detected", d.detected_ms},
                {"actionSuccess", d.action_success},
                {"status", d.status}};
}

// Missing keys fall back to defaults. An entry without "actionSuccess" therefore counts as a
// threat still open in quick and full scans.
Detection detection_of(const Json& j) {
    Detection d;
    d.threat_id = j.value("id", int64_t{0});
    for (const auto& r : j.value("resources", Json::array())) {
        // An element that is not a string is passed over; get<std::string>() would throw on it and
        // lose the whole list.
        if (r.is_string()) {
            d.resources.push_back(r.get<std::string>());
        }
    }
    d.detected_ms = j.value("detected", int64_t{0});
    d.action_success = j.value("actionSuccess", false);
    d.status = j.value("status", 1);
    return d;
}

// Pads to eight upper-case digits, so the text is ten characters and fits the buffer with its
// terminator: 5 becomes 0x00000005.
std::string hr_text(uint32_t hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", hr);
    return buf;
}

// The same code goes into the exit code and the message. A caller that replaces exit_code
// afterwards, as the file scan does, leaves the message with the original code.
ProgramAnswer tool_failure(uint32_t hr) {
    return {hr,
            "CmdTool: Failed with hr = " + hr_text(hr) + ". Check C:\\Users\\" +
                file_name_of(machine_user()) +
                "\\AppData\\Local\\Temp\\MpCmdRun.log for more information\r\n",
            ""};
}

// The exit code a test chose for this kind of run, or the one the run earned.
uint32_t exit_for(const Json& state, const std::string& kind, uint32_t earned) {
    // With "exit" holding {"quick": 5}, a quick scan ends with 5 and a full scan with the code it
    // earned. A code that is not an integer is ignored. The output text is built apart from this
    // and does not follow the chosen code.
    auto codes = state.value("exit", Json::object());
    auto it = codes.find(kind);
    if (it == codes.end() || !it->is_number_integer()) {
        return earned;
    }
    // Setters store signed codes, so the number is read as signed and then cut to 32 bits: -1
    // comes out as 4294967295.
    return static_cast<uint32_t>(it->get<int64_t>());
}

// Compares the path as it was given to the scanner, not the native file it maps to, and ignores
// case.
bool flagged(const Json& state, const std::string& path) {
    for (const auto& f : array_of(state, "flagged")) {
        if (f.is_string() && names_equal_ci(f.get<std::string>(), path)) {
            return true;
        }
    }
    return false;
}

// Defender's dates as Windows PowerShell 5.1's JSON conversion writes them.
std::string ps_date(int64_t ms) {
    // The slashes carry a backslash in the output: 1700000000000 is written
    // \/Date(1700000000000)\/, which a JSON reader sees as /Date(1700000000000)/. A JSON library
    // would write the slash bare, which is why the detection line is put together by hand.
    return "\\/Date(" + std::to_string(ms) + ")\\/";
}

// Keys and their order follow the projection in k_threat_query, and the resources are joined with
// "; " as that query does, so two of them become "a; b" in one string. json_string adds the quotes
// around it, while the date gets its quotes from the literals here.
std::string detection_line(const Detection& d) {
    std::string joined;
    for (size_t i = 0; i < d.resources.size(); ++i) {
        joined += (i ? "; " : "") + d.resources[i];
    }
    return "{\"ThreatID\":" + std::to_string(d.threat_id) +
           ",\"Resources\":" + detail::json_string(joined) + ",\"InitialDetectionTime\":\"" +
           ps_date(d.detected_ms) +
           "\",\"ActionSuccess\":" + (d.action_success ? "true" : "false") +
           ",\"Status\":" + std::to_string(d.status) + "}";
}

// The output has three shapes, as ConvertTo-Json gives for piped objects: nothing at all for no
// detections, a bare object for one, and an array for two or more. Whoever parses it has to handle
// all three.
ProgramAnswer threat_detections() {
    auto list = detections();
    if (list.empty()) {
        return {0, "", ""};
    }
    if (list.size() == 1) {
        return {0, detection_line(list[0]) + "\r\n", ""};
    }
    std::string out = "[";
    for (size_t i = 0; i < list.size(); ++i) {
        out += (i ? "," : "") + detection_line(list[i]);
    }
    return {0, out + "]\r\n", ""};
}

// Without elevation the state stays untouched and the answer is exit code 1 with the permission
// error in its last field.
ProgramAnswer remove_threats(bool elevated) {
    if (!elevated) {
        return {1, "",
                "Remove-MpThreat : You don't have enough permissions to perform the requested "
                "operation.\r\n    + CategoryInfo          : PermissionDenied: "
                "(MSFT_MpThreat:ROOT\\Microsoft\\...\\MSFT_MpThreat) [Remove-MpThreat], "
                "CimException\r\n"};
    }
    // Detections are marked, not erased: threat_detections still lists them afterwards, while
    // quick and full scans no longer count them. With no list stored the loop has nothing to
    // visit.
    update_state(k_defender_file, [](Json& state) {
        for (auto& d : state["detections"]) {
            d["actionSuccess"] = true;
            d["status"] = 3;  // quarantined
        }
        return true;
    });
    return {0, "", ""};
}

}  // namespace

// Replaces the whole list, starting from an empty array, so an empty argument clears it. Order and
// duplicates are kept as given.
void set_detections(const std::vector<Detection>& list) {
    update_state(k_defender_file, [&](Json& state) {
        state["detections"] = Json::array();
        for (const auto& d : list) {
            state["detections"].push_back(detection_json(d));
        }
        return true;
    });
}

std::vector<Detection> detections() {
    std::vector<Detection> out;
    const auto state = read_state(k_defender_file);
    for (const auto& d : array_of(state, "detections")) {
        out.push_back(detection_of(d));
    }
    return out;
}

// Replaces the earlier paths. They matter to file scans alone; quick and full scans go by the
// detections.
void set_flagged_files(const std::vector<std::string>& paths) {
    update_state(k_defender_file, [&](Json& state) {
        state["flagged"] = paths;
        return true;
    });
}

// The kinds the scanner asks for are "update", "quick", "full" and "file"; a code stored under
// another name has no effect. Passing no code removes the choice, and the run's own result counts
// again.
void set_scanner_exit_code(const std::string& kind, std::optional<int32_t> code) {
    update_state(k_defender_file, [&](Json& state) {
        // A missing key reads as null here, and erasing by key from null throws, so the object has
        // to exist before the branch below.
        if (!state["exit"].is_object()) {
            state["exit"] = Json::object();
        }
        if (code) {
            state["exit"][kind] = *code;
        } else {
            state["exit"].erase(kind);
        }
        return true;
    });
}

namespace detail {

// Returns the text with its quotes and escapes, on one line. Bytes that are not valid UTF-8 become
// the replacement character; the default handler would throw on them.
std::string json_string(const std::string& s) {
    return Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The whole path has to match, apart from case; the bare file name does not.
bool is_defender_scanner(const std::string& exe) {
    return names_equal_ci(exe, k_scanner);
}

// Accepts three command lines, each matched by its exact number of arguments as well as its words,
// so one argument too many ends in the invalid-argument failure at the bottom. Switches ignore
// case. The answers come from the state file; no file content is read.
ProgramAnswer run_mpcmdrun(const std::vector<std::string>& args) {
    const auto state = read_state(k_defender_file);
    auto is = [&](size_t i, const char* word) {
        return i < args.size() && names_equal_ci(args[i], word);
    };
    if (args.size() == 1 && is(0, "-SignatureUpdate")) {
        return {exit_for(state, "update", 0),
                "Signature update started . . .\r\n"
                "Service Version: 4.18.24090.11\r\n"
                "Engine Version: 1.1.24090.11\r\n"
                "AntiSpyware Signature Version: 1.421.118.0\r\n"
                "AntiVirus Signature Version: 1.421.118.0\r\n"
                "Signature update finished. No updates needed\r\n",
                ""};
    }
    if (args.size() == 3 && is(0, "-Scan") && is(1, "-ScanType") &&
        (args[2] == "1" || args[2] == "2")) {
        const std::string kind = args[2] == "2" ? "full" : "quick";
        size_t open = 0;
        // Counts detections not yet dealt with. Of three with one resolved, two stay open: the
        // text says 2 threats and the earned exit code is 2. That code is 2 for any open count,
        // not the count itself.
        for (const auto& d : detections()) {
            open += d.action_success ? 0 : 1;
        }
        std::string out = "Scan starting...\r\nScan finished.\r\n";
        out += open == 0 ? "Scanning found no threats.\r\n"
                         : "Scanning found " + std::to_string(open) + " threats.\r\n";
        return {exit_for(state, kind, open == 0 ? 0 : 2), out, ""};
    }
    if (args.size() == 6 && is(0, "-Scan") && is(1, "-ScanType") && args[2] == "3" &&
        is(3, "-File") && is(5, "-DisableRemediation")) {
        const std::string& path = args[4];
        std::error_code ec;
        auto native = native_path(path);
        // Existence is checked before the flagged list, so a flagged path with no file behind it
        // answers "not found" and not a threat. The error_code form keeps the check from throwing;
        // a path that cannot be examined counts as missing.
        if (!native || !std::filesystem::exists(real_file(*native), ec)) {
            auto failed = tool_failure(k_hr_not_found);
            failed.exit_code = exit_for(state, "file", k_hr_not_found);
            return failed;
        }
        std::string out = "Scan starting...\r\nScan finished.\r\n";
        if (!flagged(state, path)) {
            return {exit_for(state, "file", 0), out + "Scanning " + path + " found no threats.\r\n",
                    ""};
        }
        out += "Scanning " + path +
               " found 1 threats.\r\n\r\n"
               "<===========================LIST OF DETECTED "
               "THREATS==========================>\r\n"
               "----------------------------- Threat information "
               "------------------------------\r\n"
               "Threat                  : Virus:DOS/EICAR_Test_File\r\n"
               "Resources               : 1 total\r\n"
               "    file                : " +
               path + "\r\n";
        return {exit_for(state, "file", 2), out, ""};
    }
    return tool_failure(k_hr_invalid_arg);
}

// The command has to equal one of the two texts character for character, so the query constant
// must change together with the shell's. No value means the command is not one of Defender's,
// which differs from an answer with empty output. Reading detections needs no elevation.
std::optional<ProgramAnswer> defender_ps_command(const std::string& command, bool elevated) {
    if (command == k_threat_query) {
        return threat_detections();
    }
    if (command == "Remove-MpThreat") {
        return remove_threats(elevated);
    }
    return std::nullopt;
}

}  // namespace detail
}  // namespace win::sim
