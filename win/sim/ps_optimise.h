#pragma once
// The optimisation script's tweak catalogue as the stand-in PowerShell's emulation of
// phase2-optimise.ps1 knows it, so that a check over the script can compare the two.
#include <string>
#include <vector>

#include "base/json.h"

namespace win::sim::ps {

struct TweakSetting {
    std::string path;  // "HKCU:\..."
    std::string name;
    std::string type;   // "DWord" or "String"
    std::string value;  // as text; the accent values are "accent:abgr" and "accent:bgr"
};

struct Tweak {
    std::string id;
    std::string group;
    std::string title;   // the accent tweak's holds "<accent>" where the -Accent text goes
    std::string detail;  // empty: none
    bool opt_in = false;
    bool power_plan = false;
    std::vector<TweakSetting> settings;
};

const std::vector<Tweak>& optimise_catalogue();

// The call name (for hold_call) of the script's journal write: a held run has read the journal
// and made its changes and waits before writing it back.
inline constexpr const char* k_optimise_journal_write = "phase2-optimise.ps1:journal-write";

// The catalogue as JSON: a list of {id, group, title, detail (null for none), optIn, kind
// ("registry" or "powerplan"), settings: [{path, name, type, value}]}.
base::Json optimise_catalogue_json();

}  // namespace win::sim::ps
