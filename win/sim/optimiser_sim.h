#pragma once
// Controls of what the optimiser reaches in the stand-in: Windows' power plans (powercfg),
// Defender (its command-line scanner and its PowerShell commands) and the user's Store packages
// (the app-package commands of PowerShell). Each keeps its state under the stand-in root; a root
// never set up holds Windows' three usual plans, no detections and a fresh account's packages.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "win/sim/programs.h"

namespace win::sim {

// ---- power plans ----

struct PowerPlanRow {
    std::string guid;
    std::string name;
};
// Replaces the plan table; active is the active plan's GUID (empty: none is active).
void set_power_plans(const std::vector<PowerPlanRow>& plans, const std::string& active);
// The active plan's GUID, empty when none is.
std::string active_power_plan();
// Makes powercfg with this first argument ("/list", "/setactive") end with the exit code and
// standard error until cleared (exit code 0 clears it).
void set_powercfg_failure(const std::string& verb, uint32_t exit_code, const std::string& err);
// What /list prints in place of the table's lines (none: the table again).
void set_powercfg_list_output(const std::optional<std::string>& text);

// ---- Defender ----

// One detection as Get-MpThreatDetection knows it.
struct Detection {
    int64_t threat_id = 0;
    std::vector<std::string> resources;  // "file:_C:\Users\me\bad.exe"
    int64_t detected_ms = 0;             // first detection, milliseconds since 1970
    bool action_success = false;
    int32_t status = 1;  // ThreatStatusID
};
void set_detections(const std::vector<Detection>& detections);
std::vector<Detection> detections();
// Files (Windows paths, any case) that a file scan flags: exit code 2.
void set_flagged_files(const std::vector<std::string>& paths);
// The exit code MpCmdRun.exe ends with for a run of this kind: "update", "quick", "full" or
// "file" (none: what the scan found decides, 0 or 2).
void set_scanner_exit_code(const std::string& kind, std::optional<int32_t> code);

// ---- Store packages ----

struct StorePackage {
    std::string name;  // "Microsoft.BingNews"
    std::string version = "1.0.0.0";
    std::string arch = "x64";  // "x64", "x86", "neutral"
    std::string publisher_id = "8wekyb3d8bbwe";
    bool framework = false;
    bool non_removable = false;
    bool manifest = true;   // the install folder keeps AppxManifest.xml after a removal
    std::string refuse;     // non-empty: Remove-AppxPackage fails with this text
    std::string full_name;  // empty: name_version_arch__publisherid
    std::string location;   // empty: C:\Program Files\WindowsApps\<full name>
};
// Replaces the installed packages (and forgets removed ones); creates each install folder with
// its manifest when manifest is set.
void set_store_packages(const std::vector<StorePackage>& packages);
// The full names of the installed packages, in their order.
std::vector<std::string> installed_store_packages();
// Every Remove-AppxPackage and Add-AppxPackage -Register that changed something, in order:
// {"op": "remove" | "register", "fullName"}.
std::vector<base::Json> store_package_changes();

namespace detail {
// The optimiser's inline PowerShell commands in exactly the forms the shell sends (the Defender
// detections and remediation, the app-package listing, removal and registration); none for any
// other text. elevated: started through an accepted runas prompt.
std::optional<ProgramAnswer> optimiser_ps_command(const std::string& command, bool elevated);
// The Defender and the app-package parts of it.
std::optional<ProgramAnswer> defender_ps_command(const std::string& command, bool elevated);
std::optional<ProgramAnswer> store_ps_command(const std::string& command);
// The plan table powercfg keeps (Windows' three usual plans until it is written), one edit of it
// under the state's lock (written when edit answers true), and the error a test set for this verb
// ("/setactive"), trailing line breaks removed.
base::Json power_plans_state();
void change_power_plans(const std::function<bool(base::Json&)>& edit);
std::optional<std::string> powercfg_failure(const std::string& verb);
// A text as a JSON string, as ConvertTo-Json -Compress writes it (bad UTF-8 replaced).
std::string json_string(const std::string& s);
// powercfg.exe and the Defender scanner, given their arguments.
ProgramAnswer run_powercfg(const std::vector<std::string>& args);
ProgramAnswer run_mpcmdrun(const std::vector<std::string>& args);
// Whether exe is Defender's scanner where Windows keeps it.
bool is_defender_scanner(const std::string& exe);
}  // namespace detail

}  // namespace win::sim

namespace win::sim {

// vyre-sim's commands for these facts, for tests in other languages; none when cmd is not one
// of them. ok false: out is the usage error.
struct CliAnswer {
    bool ok = true;
    std::string out;
};
std::optional<CliAnswer> optimiser_cli(const std::string& cmd,
                                       const std::vector<std::string>& args);

}  // namespace win::sim
