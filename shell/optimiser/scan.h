#pragma once
// The security scan's command: runs phase1-scan.ps1 and answers its findings.
#include "base/result.h"

namespace shell::optimiser {

// opt_scan.
base::Status register_scan_owners();

}  // namespace shell::optimiser
