#pragma once
// The optimiser's malware tools, all through Windows Defender itself: a signature update and a
// quick or full scan, a scan of one file, Defender's current detections and its own remediation
// of them with administrator rights. The shell never deletes, moves or quarantines a file itself.
#include <string>

#include "base/result.h"

namespace shell::optimiser {

// ProgramFiles (or "C:\Program Files" when unset or not Unicode) \Windows Defender\MpCmdRun.exe.
std::string mpcmdrun_path();

// Defender's detections as a JSON array text, keys as PowerShell emits them; "[]" when there are
// none or anything fails.
std::string defender_threat_list();

// The owners of defender_scan, defender_scan_file, defender_threats and defender_remediate.
base::Status register_defender_owners();

}  // namespace shell::optimiser
