/*
 * Lists, applies and undoes Windows tweaks, switches start-up items on and off, takes measurements
 * and clears caches. The entry point binds the arguments into one Run, sends it to the chosen
 * action and writes the JSON that comes back; a Stop thrown on the way becomes an error result
 * instead. The catalogue drives both the plan and the apply action, which turn its text values
 * into registry values through the same helpers and so agree on what counts as applied. Apply
 * backs up, changes and then journals, and undo walks that journal backwards. The start time in
 * Run names the backup folders and sets the age limit for clean-up.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <system_error>
#include <variant>

#include "base/codec_bytes.h"
#include "base/file.h"
#include "base/utf.h"
#include "win/figures.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/sim/optimise_facts.h"
#include "win/sim/programs.h"
#include "win/sim/ps_common.h"
#include "win/sim/ps_optimise.h"
#include "win/sim/ps_scripts.h"
#include "win/sim/ps_text.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

// The stand-in PowerShell's phase2-optimise.ps1: the script's parameters bound as PowerShell binds
// them, its seven actions over the stand-in's registry, files and facts, and its result file.
namespace win::sim::ps {
namespace {

namespace fs = std::filesystem;
using base::Json;

constexpr const char* k_script = "phase2-optimise.ps1";
constexpr const char* k_journal_write = k_optimise_journal_write;
// Kept in lower case because it is compared with GUIDs that went through lower_ascii.
constexpr const char* k_high_performance = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";

using Stop = ScriptStop;

// Compares without regard to ASCII case; an empty prefix matches any text.
bool starts_with_ci(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() &&
           lower_ascii(s.substr(0, prefix.size())) == lower_ascii(prefix);
}

bool contains_ci(const std::string& s, const std::string& part) {
    return lower_ascii(s).find(lower_ascii(part)) != std::string::npos;
}

// ---- catalogue ----

const char* k_cv = "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion";

// The rest must begin with its own backslash, as nothing is put between the two parts.
std::string cv(const std::string& rest) {
    return std::string(k_cv) + rest;
}
std::string cdm() {
    return cv("\\ContentDeliveryManager");
}
std::string adv() {
    return cv("\\Explorer\\Advanced");
}
std::string pers() {
    return cv("\\Themes\\Personalize");
}
const char* k_dwm = "HKCU:\\Software\\Microsoft\\Windows\\DWM";

// The value is text even for a DWord: a decimal number, or one of the accent marks that
// proposed_text resolves.
TweakSetting dw(const std::string& path, const std::string& name, const std::string& value) {
    return {path, name, "DWord", value};
}
TweakSetting sz(const std::string& path, const std::string& name, const std::string& value) {
    return {path, name, "String", value};
}

// The two flags in a row are opt_in and power_plan, in that order; a power plan row has no
// settings. Rows are applied in the order they stand here, which matters where two write the same
// value: perf.visualfx sets VisualFXSetting to 2 and visual.lean-effects, further down, sets it to
// 3. With both selected the value ends at 3, and plan then shows the first as not applied.
std::vector<Tweak> build_catalogue() {
    const std::string pg = "Performance & gaming";
    const std::string look = "Vyreshell look (appearance only)";
    const std::string ads = "Ads & suggestions";
    return {
        {"perf.visualfx",
         pg,
         "Visual effects: adjust for best performance",
         "System > Advanced > Performance options > \"Adjust for best performance\". Vyreshell's "
         "own look is unaffected. Sign out to see it.",
         true,
         false,
         {dw(cv("\\Explorer\\VisualEffects"), "VisualFXSetting", "2")}},
        {"game.mode",
         pg,
         "Turn on Windows Game Mode",
         "Settings > Gaming > Game Mode: Windows gives the game priority and pauses updates "
         "installing while you play.",
         true,
         false,
         {dw("HKCU:\\Software\\Microsoft\\GameBar", "AutoGameModeEnabled", "1"),
          dw("HKCU:\\Software\\Microsoft\\GameBar", "AllowAutoGameMode", "1")}},
        {"game.dvr",
         pg,
         "Turn off background game recording (Game DVR)",
         "Stops Xbox Game Bar recording in the background, which costs frames. Screenshots with "
         "Win+Alt+PrtScn still work.",
         true,
         false,
         {dw("HKCU:\\System\\GameConfigStore", "GameDVR_Enabled", "0"),
          dw(cv("\\GameDVR"), "AppCaptureEnabled", "0")}},
        {"perf.startupdelay",
         pg,
         "Start apps without the sign-in delay",
         "Windows waits a few seconds after sign-in before starting startup apps; this removes "
         "the wait.",
         true,
         false,
         {dw(cv("\\Explorer\\Serialize"), "StartupDelayInMSec", "0")}},
        {"look.dark",
         look,
         "Dark mode for Windows and apps",
         "Settings > Personalisation > Colours: dark for both Windows and apps.",
         true,
         false,
         {dw(pers(), "AppsUseLightTheme", "0"), dw(pers(), "SystemUsesLightTheme", "0")}},
        {"look.transparency",
         look,
         "Transparency effects on",
         "Needed for glass surfaces in Vyreshell and Windows.",
         true,
         false,
         {dw(pers(), "EnableTransparency", "1")}},
        {"look.accent",
         look,
         "Windows accent colour = your theme accent (<accent>)",
         "Turns off \"pick an accent colour from my background\" and uses the Vyreshell accent.",
         true,
         false,
         {dw(cv("\\Explorer\\Accent"), "AccentColorMenu", "accent:abgr"),
          dw(k_dwm, "AccentColor", "accent:abgr"), dw(k_dwm, "ColorizationColor", "accent:bgr"),
          dw("HKCU:\\Control Panel\\Desktop", "AutoColorization", "0")}},
        {"look.titlebars",
         look,
         "Accent colour on title bars and window borders",
         "Settings > Personalisation > Colours > \"Show accent colour on title bars and window "
         "borders\".",
         true,
         false,
         {dw(k_dwm, "ColorPrevalence", "1")}},
        {"power.high-performance",
         "Performance",
         "Use the High performance power plan",
         "Switches the active power plan (Control Panel > Power Options). Undo restores the plan "
         "you had.",
         false,
         true,
         {}},
        {"visual.lean-effects",
         "Performance",
         "Turn off minimise/maximise and taskbar animations",
         "Keeps font smoothing, thumbnails and transparency (Vyreshell uses blur). Takes effect "
         "after sign-out.",
         false,
         false,
         {sz("HKCU:\\Control Panel\\Desktop\\WindowMetrics", "MinAnimate", "0"),
          dw(adv(), "TaskbarAnimations", "0"),
          dw(cv("\\Explorer\\VisualEffects"), "VisualFXSetting", "3"),
          sz("HKCU:\\Control Panel\\Desktop", "MenuShowDelay", "100")}},
        {"ads.start",
         ads,
         "Turn off suggestions and recommendations in Start",
         "",
         false,
         false,
         {dw(cdm(), "SubscribedContent-338388Enabled", "0"),
          dw(cdm(), "SystemPaneSuggestionsEnabled", "0"),
          dw(adv(), "Start_IrisRecommendations", "0")}},
        {"ads.tips",
         ads,
         "Turn off \"tips and suggestions\" notifications",
         "",
         false,
         false,
         {dw(cdm(), "SubscribedContent-338389Enabled", "0"), dw(cdm(), "SoftLandingEnabled", "0")}},
        {"ads.settings",
         ads,
         "Turn off suggested content in the Settings app",
         "",
         false,
         false,
         {dw(cdm(), "SubscribedContent-338393Enabled", "0"),
          dw(cdm(), "SubscribedContent-353694Enabled", "0"),
          dw(cdm(), "SubscribedContent-353696Enabled", "0")}},
        {"ads.lockscreen",
         ads,
         "Turn off fun facts and tips on the lock screen",
         "",
         false,
         false,
         {dw(cdm(), "RotatingLockScreenOverlayEnabled", "0"),
          dw(cdm(), "SubscribedContent-338387Enabled", "0")}},
        {"ads.welcome",
         ads,
         "Turn off the \"Welcome experience\" and \"Finish setting up\" nags",
         "",
         false,
         false,
         {dw(cdm(), "SubscribedContent-310093Enabled", "0"),
          dw(cv("\\UserProfileEngagement"), "ScoobeSystemSettingEnabled", "0")}},
        {"ads.autoinstall",
         ads,
         "Stop Windows silently installing promoted apps",
         "",
         false,
         false,
         {dw(cdm(), "SilentInstalledAppsEnabled", "0"), dw(cdm(), "PreInstalledAppsEnabled", "0"),
          dw(cdm(), "OemPreInstalledAppsEnabled", "0")}},
        {"ads.explorer",
         ads,
         "Turn off sync-provider notifications in File Explorer",
         "",
         false,
         false,
         {dw(adv(), "ShowSyncProviderNotifications", "0")}},
        {"privacy.tailored",
         "Privacy",
         "Turn off \"Tailored experiences\" (Settings > Privacy > Diagnostics)",
         "",
         false,
         false,
         {dw(cv("\\Privacy"), "TailoredExperiencesWithDiagnosticDataEnabled", "0")}},
        {"privacy.advertising-id",
         "Privacy",
         "Turn off the advertising ID (Settings > Privacy > General)",
         "",
         false,
         false,
         {dw(cv("\\AdvertisingInfo"), "Enabled", "0")}},
        {"desktop.hide-icons",
         "Desktop",
         "Hide desktop icons",
         "The same switch as right-click desktop > View > Show desktop icons. Nothing is moved or "
         "deleted; the launcher still lists every shortcut.",
         true,
         false,
         {dw(adv(), "HideIcons", "1")}},
    };
}

// ---- parameters ----

struct Params {
    // Holds the spelling from k_actions once bound, whatever case the caller used.
    std::string action;
    // Already split at ";;", trimmed and without empty pieces.
    std::vector<std::string> ids, disable_startup, enable_startup;
    bool empty_recycle_bin = false;
    bool component_cleanup = false;
    std::string label;
    // Used when -Accent is not given.
    std::string accent = "#1793d1";
    std::optional<std::string> out_file;
};

// optimise_script compares with these spellings exactly, so a new action needs an entry here, in
// the ValidateSet message and in that dispatch.
const char* k_actions[] = {"Plan", "Startup", "Measure", "Apply", "Undo", "CleanScan", "Clean"};

// Refusals of the command line go to the error text with exit code 1, in the layout of a
// PowerShell error. They do not reach the result file, since the script itself has not started.
ProgramAnswer binding_error(const std::string& message, const std::string& category,
                            const std::string& id) {
    return {1, "",
            std::string(k_script) + " : " + message + "\r\n    + CategoryInfo          : " +
                category + "\r\n    + FullyQualifiedErrorId : " + id + "\r\n"};
}

// Splits every element at ";;", trims the pieces and drops the empty ones.
std::vector<std::string> split_list(const std::vector<std::string>& elements) {
    std::vector<std::string> out;
    for (const auto& e : elements) {
        size_t start = 0;
        while (true) {
            auto at = e.find(";;", start);
            auto piece = trim_space(
                e.substr(start, at == std::string::npos ? std::string::npos : at - start));
            // Text that ends in ";;", or holds two separators in a row, yields an empty piece
            // here: "a;;;;b" gives a and b.
            if (!piece.empty()) {
                out.push_back(piece);
            }
            if (at == std::string::npos) {
                break;
            }
            start = at + 2;
        }
    }
    return out;
}

// Binds the arguments as PowerShell binds a script's named parameters: names ignore case and may
// be shortened to a unique prefix; -Action must be one of the set.
std::variant<Params, ProgramAnswer> bind(const std::vector<std::string>& args) {
    static const std::vector<std::string> k_names = {
        "Action",           "Ids",   "DisableStartup", "EnableStartup", "EmptyRecycleBin",
        "ComponentCleanup", "Label", "Accent",         "OutFile"};
    Params p;
    bool have_action = false;
    std::set<std::string> bound;
    std::vector<std::string> ids, disable, enable;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" counts as a positional argument too. Values are taken together with their
        // names further down, so what arrives here should be a name.
        if (a.size() < 2 || a[0] != '-') {
            return binding_error(
                "A positional parameter cannot be found that accepts argument '" + a + "'.",
                "InvalidArgument: (:) [" + std::string(k_script) +
                    "], ParentContainsErrorRecordException",
                "PositionalParameterNotFound," + std::string(k_script));
        }
        const std::string given = a.substr(1);
        std::vector<std::string> matches;
        for (const auto& n : k_names) {
            // A full name settles the match at once. A shortened one collects candidates: "-Act"
            // fits Action alone, while "-Ac" fits Action and Accent and is refused as ambiguous.
            if (lower_ascii(n) == lower_ascii(given)) {
                matches = {n};
                break;
            }
            if (starts_with_ci(n, given)) {
                matches.push_back(n);
            }
        }
        if (matches.empty()) {
            return binding_error(
                "A parameter cannot be found that matches parameter name '" + given + "'.",
                "InvalidArgument: (:) [" + std::string(k_script) +
                    "], ParentContainsErrorRecordException",
                "NamedParameterNotFound," + std::string(k_script));
        }
        if (matches.size() > 1) {
            std::string list;
            for (const auto& m : matches) {
                list += " -" + m;
            }
            return binding_error("Parameter cannot be processed because the parameter name '" +
                                     given + "' is ambiguous. Possible matches include:" + list +
                                     ".",
                                 "InvalidArgument: (:) [" + std::string(k_script) +
                                     "], ParentContainsErrorRecordException",
                                 "AmbiguousParameter," + std::string(k_script));
        }
        const std::string& name = matches[0];
        // Checked on the full name, so "-Ids x -I y" is a repeat as well.
        if (!bound.insert(name).second) {
            return binding_error(
                "Cannot bind parameter because parameter '" + name +
                    "' is specified more than once. To provide multiple values to parameters that "
                    "can accept multiple values, use the array syntax. For example, \"-parameter "
                    "value1,value2,value3\".",
                "InvalidArgument: (:) [" + std::string(k_script) +
                    "], ParentContainsErrorRecordException",
                "ParameterAlreadyBound," + std::string(k_script));
        }
        // A switch takes no value; the next argument is read as a new name.
        if (name == "EmptyRecycleBin") {
            p.empty_recycle_bin = true;
            continue;
        }
        if (name == "ComponentCleanup") {
            p.component_cleanup = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            const bool list = name == "Ids" || name == "DisableStartup" || name == "EnableStartup";
            return binding_error(
                "Missing an argument for parameter '" + name + "'. Specify a parameter of type '" +
                    (list ? "System.String[]" : "System.String") + "' and try again.",
                "InvalidArgument: (:) [" + std::string(k_script) +
                    "], ParentContainsErrorRecordException",
                "MissingArgument," + std::string(k_script));
        }
        // Whatever follows is the value, even when it begins with a dash: "-Label -Accent" sets
        // the label to "-Accent".
        const std::string& value = args[++i];
        if (name == "Action") {
            std::optional<std::string> canonical;
            for (const char* act : k_actions) {
                if (lower_ascii(act) == lower_ascii(value)) {
                    canonical = act;
                }
            }
            if (!canonical) {
                return binding_error(
                    "Cannot validate argument on parameter 'Action'. The argument \"" + value +
                        "\" does not belong to the set \"Plan,Startup,Measure,Apply,Undo,"
                        "CleanScan,Clean\" specified by the ValidateSet attribute. Supply an "
                        "argument that is in the set and then try the command again.",
                    "InvalidData: (:) [" + std::string(k_script) +
                        "], ParentContainsErrorRecordException",
                    "ParameterArgumentValidationError," + std::string(k_script));
            }
            p.action = *canonical;
            have_action = true;
        } else if (name == "Ids") {
            // A repeated name was refused above, so several ids arrive in one value, as in
            // "game.mode;;game.dvr", and are split after the loop.
            ids.push_back(value);
        } else if (name == "DisableStartup") {
            disable.push_back(value);
        } else if (name == "EnableStartup") {
            enable.push_back(value);
        } else if (name == "Label") {
            p.label = value;
        } else if (name == "Accent") {
            p.accent = value;
        } else if (name == "OutFile") {
            p.out_file = value;
        }
    }
    if (!have_action) {
        return binding_error(
            "Cannot process command because of one or more missing mandatory parameters: Action.",
            "InvalidArgument: (:) [" + std::string(k_script) +
                "], ParentContainsErrorRecordException",
            "MissingMandatoryParameter," + std::string(k_script));
    }
    p.ids = split_list(ids);
    p.disable_startup = split_list(disable);
    p.enable_startup = split_list(enable);
    return p;
}

// ---- registry ----

struct KeyRef {
    RegRoot root = RegRoot::current_user;
    std::string subkey;
};

// Turns a PowerShell drive path into a root and a subkey by cutting the six characters of "HKCU:\"
// or "HKLM:\". Another drive stops the script, with the text before the colon as the drive's name.
KeyRef key_of(const std::string& path) {
    if (starts_with_ci(path, "HKCU:\\")) {
        return {RegRoot::current_user, path.substr(6)};
    }
    if (starts_with_ci(path, "HKLM:\\")) {
        return {RegRoot::local_machine, path.substr(6)};
    }
    throw Stop{"Cannot find drive. A drive with the name '" + path.substr(0, path.find(':')) +
               "' does not exist."};
}

// "HKCU:\X" as reg.exe takes it: "HKCU\X".
std::string hive_path(const std::string& path) {
    auto colon = path.find(":\\");
    return colon == std::string::npos ? path : path.substr(0, colon) + path.substr(colon + 1);
}

// A key counts as present when its values can be listed, even if the list is empty.
bool key_exists(const std::string& path) {
    auto k = key_of(path);
    return reg_enum_values(k.root, k.subkey).has_value();
}

// The names go into the journal as oldType and come back through reg_value_of on undo, so the two
// functions must use the same words.
const char* type_name(uint32_t type) {
    switch (type) {
        case k_reg_sz:
            return "String";
        case k_reg_expand_sz:
            return "ExpandString";
        case k_reg_binary:
            return "Binary";
        case k_reg_dword:
            return "DWord";
        case k_reg_multi_sz:
            return "MultiString";
        case k_reg_qword:
            return "QWord";
        default:
            return "Unknown";
    }
}

// Gives the form the journal and the start-up list carry. A DWord becomes signed, as PowerShell
// shows it: 0xFFFFFFFF turns into -1. Binary data becomes base64 text, because JSON has no bytes.
Json value_json(const RegValue& v) {
    switch (v.type) {
        case k_reg_dword:
            return static_cast<int32_t>(static_cast<uint32_t>(v.number));
        case k_reg_qword:
            return static_cast<int64_t>(v.number);
        case k_reg_binary:
            return base::base64_encode(v.bytes);
        case k_reg_multi_sz:
            return v.strings;
        default:
            return v.text;
    }
}

// The value as PowerShell prints it in a string.
std::string value_text(const Json& v) {
    if (v.is_string()) {
        return v.get<std::string>();
    }
    // Elements are joined with one space: ["a","b"] becomes "a b".
    if (v.is_array()) {
        std::string out;
        for (const auto& e : v) {
            out += (out.empty() ? "" : " ") + (e.is_string() ? e.get<std::string>() : e.dump());
        }
        return out;
    }
    return v.dump();
}

// Tells a missing key from a missing value in a present key. Logger::set needs the difference to
// decide whether to create the key, and undo to decide whether it may delete it. Type and value
// stay empty unless the value exists.
struct RegRead {
    bool exists = false;
    bool key_exists = false;
    std::string type;
    Json value;
};

// Value names are compared without regard to case, as the registry does. A missing key is no
// error; a path on an unknown drive is.
RegRead get_reg_value(const std::string& path, const std::string& name) {
    RegRead r;
    auto k = key_of(path);
    auto values = reg_enum_values(k.root, k.subkey);
    if (!values) {
        return r;
    }
    r.key_exists = true;
    for (const auto& [n, v] : *values) {
        if (lower_ascii(n) == lower_ascii(name)) {
            r.exists = true;
            r.type = type_name(v.type);
            r.value = value_json(v);
        }
    }
    return r;
}

// The way back from value_json, used for new values and for old ones out of the journal. A type
// without a branch of its own is written as a string.
RegValue reg_value_of(const std::string& type, const Json& value) {
    auto as_number = [&]() -> int64_t {
        if (value.is_number()) {
            return value.get<int64_t>();
        }
        const std::string t = value_text(value);
        // std::stoll throws on text without a number and on one out of range. Both become a Stop,
        // which undo can note against a single entry and then go on.
        try {
            return std::stoll(t);
        } catch (...) {
            throw Stop{"Cannot convert value \"" + t + "\" to type \"System.Int32\"."};
        }
    };
    if (type == "DWord") {
        // Through int32 the signed form gets its bits back: -1 is stored as 0xFFFFFFFF.
        return RegValue::dword(static_cast<uint32_t>(static_cast<int32_t>(as_number())));
    }
    if (type == "QWord") {
        return RegValue::qword(static_cast<uint64_t>(as_number()));
    }
    if (type == "Binary") {
        auto bytes = base::base64_decode(value.is_string() ? value.get<std::string>() : "");
        if (!bytes) {
            throw Stop{"The input is not a valid Base-64 string."};
        }
        return RegValue::binary(*bytes);
    }
    if (type == "MultiString") {
        std::vector<std::string> list;
        // Anything but an array gives an empty list.
        if (value.is_array()) {
            for (const auto& e : value) {
                list.push_back(value_text(e));
            }
        }
        return RegValue::multi_sz(list);
    }
    if (type == "ExpandString") {
        return RegValue::expand_sz(value_text(value));
    }
    return RegValue::sz(value_text(value));
}

// The value is converted before the registry is called, so one that does not fit its type stops
// the script with nothing written. Any non-zero result from the registry is reported with the same
// message.
void set_reg_value(const std::string& path, const std::string& name, const std::string& type,
                   const Json& value) {
    auto k = key_of(path);
    if (reg_set_value(k.root, k.subkey, name, reg_value_of(type, value)) != 0) {
        throw Stop{"Requested registry access is not allowed."};
    }
}

// ---- accent ----

int32_t accent_dword(const std::string& accent, bool abgr) {
    std::string hex = accent;
    // Leading # signs are dropped. What remains must be six hex digits, so "#fff" or an empty
    // accent falls back to the default colour.
    hex.erase(0, hex.find_first_not_of('#'));
    const bool ok = hex.size() == 6 && std::all_of(hex.begin(), hex.end(), [](unsigned char c) {
                        return std::isxdigit(c);
                    });
    if (!ok) {
        hex = "1793d1";
    }
    const auto r = static_cast<uint32_t>(std::stoul(hex.substr(0, 2), nullptr, 16));
    const auto g = static_cast<uint32_t>(std::stoul(hex.substr(2, 2), nullptr, 16));
    const auto b = static_cast<uint32_t>(std::stoul(hex.substr(4, 2), nullptr, 16));
    const uint32_t v =
        abgr ? (r | g << 8 | b << 16 | 0xFFu << 24) : (b | g << 8 | r << 16 | 0xC4u << 24);
    return static_cast<int32_t>(v);
}

// Resolves the two accent marks and passes other values through. plan compares and shows this
// text.
std::string proposed_text(const TweakSetting& s, const std::string& accent) {
    if (s.value == "accent:abgr") {
        return std::to_string(accent_dword(accent, true));
    }
    if (s.value == "accent:bgr") {
        return std::to_string(accent_dword(accent, false));
    }
    return s.value;
}

// A DWord setting in the catalogue has to resolve to a decimal number: the exception std::stoll
// throws otherwise is not a Stop, so neither apply nor optimise_script would catch it.
Json proposed_value(const TweakSetting& s, const std::string& accent) {
    const std::string t = proposed_text(s, accent);
    if (s.type == "DWord") {
        return std::stoll(t);
    }
    return t;
}

std::string title_of(const Tweak& t, const std::string& accent) {
    std::string title = t.title;
    if (auto at = title.find("<accent>"); at != std::string::npos) {
        // 8 is the length of "<accent>". The accent goes in as the caller wrote it.
        title.replace(at, 8, accent);
    }
    return title;
}

// ---- power plans ----

struct ActivePlan {
    // Stays empty when the plan is not known; undo then has no plan to switch back to.
    std::string guid;
    std::string name = "unknown";
};

// Looks the active GUID up in the plan table to get its name. A GUID that is empty or not in the
// table leaves the defaults, an empty guid and the name "unknown".
ActivePlan active_plan() {
    ActivePlan a;
    // A powercfg that fails prints no plan: the plan is then unknown.
    if (detail::powercfg_failed("/getactivescheme")) {
        return a;
    }
    const std::string guid = lower_ascii(detail::active_plan_guid());
    for (const auto& p : detail::plan_table()) {
        if (lower_ascii(p.guid) == guid && !guid.empty()) {
            a.guid = p.guid;
            a.name = p.name;
        }
    }
    return a;
}

// ---- result ----

struct Run {
    Params params;
    bool admin = false;
    // Taken once per run, so the backup folder names and the age limit of the clean-up refer to
    // the same moment.
    int64_t started_ns = 0;
};

ProgramAnswer write_result(const Run& run, Json value) {
    // A list of one loses its brackets, as it does when PowerShell's pipeline hands it to
    // ConvertTo-Json. Startup with a single item therefore gives an object, while an empty list
    // stays []. Lists inside an object are not touched.
    if (value.is_array() && value.size() == 1) {
        value = value[0];
    }
    const std::string text = base::dump_pretty(value);
    if (!run.params.out_file) {
        return {0, text + "\r\n", ""};
    }
    // The shell names the file as its own process sees it, native here and Windows-form there.
    const fs::path path =
        native_path(*run.params.out_file).value_or(fs::path(*run.params.out_file));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the test so that a failed flush counts as a failed write.
    out.close();
    if (!out) {
        return {1, "", "Could not find a part of the path '" + *run.params.out_file + "'.\r\n"};
    }
    return {0, "", ""};
}

// ---- backups ----

struct Backups {
    fs::path folder;
    std::map<std::string, fs::path> done;  // lower-case key path -> file
};

// Each run of colons, backslashes and spaces becomes one underscore, and underscores at both ends
// go: "HKCU:\Control Panel\Desktop" gives "HKCU_Control_Panel_Desktop.reg".
std::string backup_file_name(const std::string& key) {
    std::string out;
    bool run = false;
    for (char c : key) {
        if (c == ':' || c == '\\' || c == ' ') {
            if (!run) {
                out += '_';
            }
            run = true;
        } else {
            out += c;
            run = false;
        }
    }
    out.erase(0, out.find_first_not_of('_'));
    while (!out.empty() && out.back() == '_') {
        out.pop_back();
    }
    return out + ".reg";
}

// Writes the byte-order mark and then each unit low byte first, the encoding that reg.exe gives
// its exports.
std::string utf16le_with_bom(const std::string& text) {
    std::string out = "\xFF\xFE";
    for (char16_t u : base::wtf8_to_utf16(text)) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

// Must run before the key is created or written, as it records the state found. A failed export
// stops the script before this key changes.
fs::path backup_key(Backups& b, const std::string& key) {
    if (auto it = b.done.find(lower_ascii(key)); it != b.done.end()) {
        return it->second;
    }
    const fs::path file = b.folder / backup_file_name(key);
    if (key_exists(key)) {
        auto answer = run_reg({"export", hive_path(key), windows_path(file), "/y"});
        if (answer.exit_code != 0) {
            throw Stop{"Could not back up " + key + " - aborting before any change."};
        }
    } else {
        // There is nothing to export, so the file holds a single .reg comment saying so, and the
        // journal still has a backup to name.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << utf16le_with_bom("; " + key + " did not exist before Vyreshell created it\r\n");
    }
    b.done[lower_ascii(key)] = file;
    return file;
}

// ---- start-up items ----

struct StartupItem {
    // key is the source path, a bar and the entry's name, and is what -DisableStartup and
    // -EnableStartup must repeat exactly. approved_key is where the on or off state is stored,
    // apart from the entry itself.
    std::string key, name, command, scope, approved_key;
    bool enabled = true;
    bool is_protected = false;
};

Json item_json(const StartupItem& i) {
    return {{"key", i.key},
            {"name", i.name},
            {"command", i.command},
            {"scope", i.scope},
            {"enabled", i.enabled},
            {"approvedKey", i.approved_key},
            {"protected", i.is_protected}};
}

// The lowest bit of the first byte decides: 2 is on, 3 is off. A state that is missing, not
// binary, empty or undecodable counts as on, since Windows starts an entry that has no state.
bool state_on(const std::string& approved_key, const std::string& name) {
    auto v = get_reg_value(approved_key, name);
    if (!v.exists || v.type != "Binary") {
        return true;
    }
    auto bytes = base::base64_decode(v.value.get<std::string>());
    return !bytes || bytes->empty() || (static_cast<unsigned char>((*bytes)[0]) & 1) == 0;
}

// Recognises Windows Security's own entries by an exact name or by a part of the command, in any
// case. apply refuses to touch them.
bool is_protected(const std::string& name, const std::string& command) {
    const std::string n = lower_ascii(name);
    return n == "securityhealth" || n == "windowsdefender" || n == "windows defender" ||
           contains_ci(command, "SecurityHealthSystray") ||
           contains_ci(command, "Windows Defender") || contains_ci(command, "MSASCui");
}

std::vector<StartupItem> startup_items() {
    const std::string sa =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved";
    struct RegSource {
        std::string path, state, scope;
    };
    // Pairs each Run key with the key that holds its states. The 32-bit one keeps them under Run32
    // of the same StartupApproved branch, not under WOW6432Node.
    const RegSource regs[] = {
        {"HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "HKCU:\\" + sa + "\\Run",
         "user"},
        {"HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "HKLM:\\" + sa + "\\Run",
         "machine"},
        {"HKLM:\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
         "HKLM:\\" + sa + "\\Run32", "machine"},
    };
    std::vector<StartupItem> out;
    for (const auto& src : regs) {
        auto k = key_of(src.path);
        auto values = reg_enum_values(k.root, k.subkey);
        if (!values) {
            continue;
        }
        for (const auto& [name, v] : *values) {
            // Get-ItemProperty adds properties of its own such as PSPath and PSProvider, and names
            // that begin this way are passed over here.
            if (starts_with_ci(name, "PS")) {
                continue;
            }
            StartupItem i;
            i.key = src.path + "|" + name;
            i.name = name;
            i.command = value_text(value_json(v));
            i.scope = src.scope;
            i.approved_key = src.state;
            i.enabled = state_on(src.state, name);
            i.is_protected = is_protected(name, i.command);
            out.push_back(i);
        }
    }
    struct FolderSource {
        std::string folder, state, scope;
    };
    std::vector<FolderSource> folders;
    // Without APPDATA the user's folder is left out. Calling env_folder unchecked would stop the
    // whole listing instead.
    if (const char* appdata = std::getenv("APPDATA"); appdata != nullptr && *appdata != 0) {
        folders.push_back({windows_path(env_folder("APPDATA")) +
                               "\\Microsoft\\Windows\\Start Menu\\Programs\\Startup",
                           "HKCU:\\" + sa + "\\StartupFolder", "user"});
    }
    folders.push_back({"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup",
                       "HKLM:\\" + sa + "\\StartupFolder", "machine"});
    for (const auto& src : folders) {
        auto dir = native_path(src.folder);
        std::error_code ec;
        if (!dir || !fs::is_directory(*dir, ec)) {
            continue;
        }
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(*dir, ec)) {
            const std::string fname = e.path().filename().string();
            // desktop.ini holds folder settings and is no start-up item; names with a leading dot
            // are left out as well.
            if (e.is_regular_file(ec) && lower_ascii(fname) != "desktop.ini" && fname[0] != '.') {
                files.push_back(e.path());
            }
        }
        // A directory is listed in no fixed order, so sorting keeps the result the same from run
        // to run.
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            StartupItem i;
            const std::string fname = f.filename().string();
            i.key = src.folder + "|" + fname;
            i.name = f.stem().string();
            i.command = src.folder + "\\" + fname;
            i.scope = src.scope;
            i.approved_key = src.state;
            // The state is stored under the full file name, while the shown name drops the
            // extension: "App.lnk" is looked up, "App" is shown.
            i.enabled = state_on(src.state, fname);
            i.is_protected = is_protected(i.name, i.command);
            out.push_back(i);
        }
    }
    return out;
}

// The 12-byte start-up state: on (2) or off (3 and the time of the change).
std::string startup_state(bool on) {
    std::string bytes(12, '\0');
    bytes[0] = on ? 2 : 3;
    if (!on) {
        // FILETIME: 100 ns units since 1601.
        uint64_t ft = static_cast<uint64_t>(now_ns() / 100) + 116444736000000000ull;
        // The time goes into bytes 4 to 11, low byte first; bytes 1 to 3 stay zero. An entry
        // switched on keeps zeros there too.
        for (int i = 0; i < 8; ++i) {
            bytes[4 + i] = static_cast<char>((ft >> (8 * i)) & 0xFF);
        }
    }
    return base::base64_encode(bytes);
}

// ---- the actions ----

Json plan(const Run& run) {
    Json out = Json::array();
    const std::string& accent = run.params.accent;
    for (const auto& t : optimise_catalogue()) {
        Json items = Json::array();
        bool applied = true;
        if (t.power_plan) {
            auto a = active_plan();
            // The name counts as well as the GUID, because a plan made by duplicating High
            // performance has a GUID of its own.
            applied = contains_ci(a.name, "high performance") || contains_ci(a.name, "ultimate") ||
                      lower_ascii(a.guid) == k_high_performance;
            items.push_back({{"setting", "Active power plan"},
                             {"current", a.name},
                             {"proposed", "High performance"}});
        } else {
            for (const auto& s : t.settings) {
                auto cur = get_reg_value(s.path, s.name);
                const std::string proposed = proposed_text(s, accent);
                const std::string current =
                    cur.exists ? value_text(cur.value) : "(not set - Windows default)";
                // Compared as text, so the stored type plays no part. A single setting that is
                // missing or different makes the tweak not applied, even if the missing value
                // would mean the same to Windows.
                applied = applied && cur.exists && current == proposed;
                items.push_back({{"setting", s.path + "\\" + s.name},
                                 {"current", current},
                                 {"proposed", proposed}});
            }
        }
        out.push_back({{"id", t.id},
                       {"group", t.group},
                       {"title", title_of(t, accent)},
                       {"detail", t.detail.empty() ? Json() : Json(t.detail)},
                       {"alreadyApplied", applied},
                       {"optIn", t.opt_in},
                       {"items", items}});
    }
    return out;
}

Json startup() {
    Json out = Json::array();
    for (const auto& i : startup_items()) {
        out.push_back(item_json(i));
    }
    return out;
}

// Makes the restore point that apply requires before its first tweak. Windows skips a new point
// when another was made within the last 24 hours, unless SystemRestorePointCreationFrequency says
// otherwise, so the value is set to 0 for the call and put back afterwards.
void new_restore_point(const Run& run, const fs::path& backup_folder) {
    if (!run.admin) {
        throw Stop{"Creating a restore point needs administrator rights. Run elevated."};
    }
    const size_t before = restore_points().size();
    const std::string sr = "HKLM:\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore";
    auto old = get_reg_value(sr, "SystemRestorePointCreationFrequency");
    run_reg({"export", hive_path(sr), windows_path(backup_folder / "SystemRestore-throttle.reg"),
             "/y"});
    set_reg_value(sr, "SystemRestorePointCreationFrequency", "DWord", 0);
    auto made = create_restore_point("Vyreshell: before Phase 2 optimisation");
    auto k = key_of(sr);
    // Put back before the outcome is examined, so a failed attempt does not leave the limit
    // switched off. If there was no DWord before, the value is deleted.
    if (old.exists && old.type == "DWord") {
        set_reg_value(sr, "SystemRestorePointCreationFrequency", "DWord", old.value);
    } else {
        reg_delete_value(k.root, k.subkey, "SystemRestorePointCreationFrequency");
    }
    if (!made) {
        throw Stop{made.error()};
    }
    // The call can succeed without a new point appearing, so the count from before decides.
    if (restore_points().size() <= before) {
        throw Stop{
            "Windows did not create a restore point (is System Protection turned on for "
            "C:?). Nothing was changed."};
    }
}

// Ties a registry write to its backup and journal entry. It holds references, so the run, the
// backups and the list of added entries must outlive it.
struct Logger {
    const Run& run;
    Backups& backups;
    std::vector<Json>& added;

    // Reads the old value first, then backs up, creates the key if needed, writes, and adds the
    // entry last. A step that fails therefore leaves no entry for a value that was not written.
    // The entry holds the old type and value, or null for both when there was none.
    void set(const std::string& tweak, const std::string& path, const std::string& name,
             const std::string& type, const Json& value) {
        auto cur = get_reg_value(path, name);
        const fs::path backup = backup_key(backups, path);
        if (!cur.key_exists) {
            auto k = key_of(path);
            if (reg_create_key(k.root, k.subkey) != 0) {
                throw Stop{"Requested registry access is not allowed."};
            }
        }
        set_reg_value(path, name, type, value);
        added.push_back({{"id", detail::new_guid()},
                         {"tweak", tweak},
                         {"kind", "registry"},
                         {"ts", iso_local(now_ns())},
                         {"path", path},
                         {"name", name},
                         {"keyCreated", !cur.key_exists},
                         {"existed", cur.exists},
                         {"oldType", cur.exists ? Json(cur.type) : Json()},
                         {"oldValue", cur.exists ? cur.value : Json()},
                         {"newType", type},
                         {"newValue", value},
                         {"backup", windows_path(backup)},
                         {"undone", false}});
    }
};

// The checks that can refuse the request come first: rights, unknown ids, an empty selection. Then
// come the restore point, the journal, the tweaks in catalogue order and the start-up items. A
// later failure does not roll back earlier changes; their entries are saved so that undo can.
Json apply(const Run& run) {
    const Params& p = run.params;
    if (!run.admin) {
        throw Stop{"Apply needs administrator rights (it creates a restore point first)."};
    }
    const fs::path root = data_root();
    Backups backups;
    backups.folder = root / "backups" / stamp_local(run.started_ns);
    std::error_code ec;
    fs::create_directories(backups.folder, ec);

    std::set<std::string> wanted;
    for (const auto& id : p.ids) {
        wanted.insert(lower_ascii(id));
    }
    std::vector<const Tweak*> selected;
    for (const auto& t : optimise_catalogue()) {
        // Erasing what is found leaves the unknown ids in wanted. Ids are compared in lower case,
        // and repeats have already collapsed in the set.
        if (wanted.erase(lower_ascii(t.id)) > 0) {
            selected.push_back(&t);
        }
    }
    if (!wanted.empty()) {
        std::string unknown;
        std::set<std::string> shown;
        for (const auto& id : p.ids) {
            // Names an unknown id once, in the spelling and order the caller used, since the set
            // holds only lower-case forms.
            if (wanted.count(lower_ascii(id)) > 0 && shown.insert(lower_ascii(id)).second) {
                unknown += (unknown.empty() ? "" : ", ") + id;
            }
        }
        throw Stop{"Unknown tweak id(s): " + unknown};
    }
    if (selected.empty() && p.disable_startup.empty() && p.enable_startup.empty()) {
        throw Stop{"Nothing selected."};
    }
    new_restore_point(run, backups.folder);

    const fs::path journal = root / "changes.json";
    // Read before the first tweak, so a journal that cannot be read stops the run while there is
    // nothing to record.
    const std::vector<Json> read_at_start = read_journal(journal);
    std::vector<Json> added;
    Logger log{run, backups, added};
    Json applied = Json::array();
    try {
        for (const Tweak* t : selected) {
            if (t->power_plan) {
                const ActivePlan before = active_plan();
                std::string target = k_high_performance;
                Json created;
                bool listed = false;
                for (const auto& plan : detail::plan_table()) {
                    listed = listed || lower_ascii(plan.guid) == k_high_performance;
                }
                // If the plan list lacks High performance, a copy is made and activated under its
                // new GUID. That GUID goes into the entry as created, so undo can delete the copy;
                // otherwise created stays null.
                if (!listed) {
                    auto dup = detail::duplicate_plan(k_high_performance);
                    if (!dup) {
                        throw Stop{dup.error()};
                    }
                    target = *dup;
                    created = *dup;
                }
                if (auto s = detail::activate_plan(target); !s) {
                    throw Stop{s.error()};
                }
                added.push_back({{"id", detail::new_guid()},
                                 {"tweak", t->id},
                                 {"kind", "powerplan"},
                                 {"ts", iso_local(now_ns())},
                                 {"previous", before.guid},
                                 {"previousName", before.name},
                                 {"applied", target},
                                 {"created", created},
                                 {"undone", false}});
            } else {
                for (const auto& s : t->settings) {
                    log.set(t->id, s.path, s.name, s.type, proposed_value(s, p.accent));
                }
            }
            applied.push_back(t->id);
        }
        const auto items = startup_items();
        // Disabled keys are handled first, then enabled ones. Whether a key is switched on depends
        // on its being in the enable list, so a key in both lists ends up on.
        std::vector<std::string> keys = p.disable_startup;
        keys.insert(keys.end(), p.enable_startup.begin(), p.enable_startup.end());
        for (const auto& key : keys) {
            auto it = std::find_if(items.begin(), items.end(),
                                   [&](const StartupItem& i) { return i.key == key; });
            // A key that matches no present item is passed over without an error, unlike an
            // unknown tweak id.
            if (it == items.end()) {
                continue;
            }
            if (it->is_protected) {
                throw Stop{it->name + " is part of Windows Security and cannot be disabled."};
            }
            const bool on = std::find(p.enable_startup.begin(), p.enable_startup.end(), key) !=
                            p.enable_startup.end();
            // The value name is what follows the bar: a key ending in "Startup|App.lnk" gives
            // "App.lnk", the name state_on reads the state by.
            const auto bar = key.find('|');
            const auto second = key.find('|', bar + 1);
            const std::string value_name = key.substr(
                bar + 1, second == std::string::npos ? std::string::npos : second - bar - 1);
            log.set("startup:" + it->name, it->approved_key, value_name, "Binary",
                    startup_state(on));
            applied.push_back("startup:" + it->name + (on ? "=on" : "=off"));
        }
    } catch (const Stop&) {
        // What was written stays in the registry, so its entries go into the journal before the
        // error is reported: Undo can still take them back.
        if (!added.empty()) {
            save_journal(journal, read_at_start, added, {}, k_journal_write);
        }
        // Passed on unchanged, so optimise_script still reports the step that failed.
        throw;
    }
    save_journal(journal, read_at_start, added, {}, k_journal_write);
    return {{"ok", true},
            {"applied", applied},
            {"backupDir", windows_path(backups.folder)},
            {"note", "Some visual changes need a sign-out to show."}};
}

// A missing field or one that is not text reads as empty, so a null "created" or "previous" needs
// no test of its own.
std::string text_of(const Json& e, const char* key) {
    auto it = e.find(key);
    return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool is_undone(const Json& e) {
    auto it = e.find("undone");
    return it != e.end() && it->is_boolean() && it->get<bool>();
}

// Reverts journal entries that are not yet undone: those of the given tweak ids, or of any tweak
// when no ids are given. An entry that fails is reported and left unmarked, so a later undo tries
// it again, and the others still go ahead.
Json undo(const Run& run) {
    const fs::path root = data_root();
    const fs::path journal = root / "changes.json";
    const std::vector<Json> entries = read_journal(journal);
    std::set<std::string> wanted;
    for (const auto& id : run.params.ids) {
        wanted.insert(lower_ascii(id));
    }
    auto in_scope = [&](const Json& e) {
        return e.is_object() && !is_undone(e) &&
               (wanted.empty() || wanted.count(lower_ascii(text_of(e, "tweak"))) > 0);
    };
    // Looks through the entries before the first change, so a run without the rights stops whole
    // and does not revert just the user's half.
    if (!run.admin) {
        for (const auto& e : entries) {
            if (in_scope(e) && (text_of(e, "kind") == "powerplan" ||
                                starts_with_ci(text_of(e, "path"), "HKLM:"))) {
                throw Stop{"Undo touches machine-wide settings; run elevated."};
            }
        }
    }
    std::set<std::string> marked;
    Json errors = Json::array();
    int reverted = 0;
    // Goes from newest to oldest. If a value went from 1 to 2 and then to 3, the entries hold the
    // old values 1 and 2; backwards, the registry gets 2 and then 1, the true original. The test
    // lowers n after comparing, so index 0 is still visited and an empty journal is not.
    for (size_t n = entries.size(); n-- > 0;) {
        const Json& e = entries[n];
        if (!in_scope(e)) {
            continue;
        }
        const std::string kind = text_of(e, "kind");
        try {
            if (kind == "registry") {
                const std::string path = text_of(e, "path");
                const std::string name = text_of(e, "name");
                auto k = key_of(path);
                if (e.value("existed", false)) {
                    set_reg_value(path, name, text_of(e, "oldType"), e.value("oldValue", Json()));
                } else {
                    // The value did not exist before, so reverting means removing it. The result
                    // is not checked: a value that is already gone counts as reverted.
                    reg_delete_value(k.root, k.subkey, name);
                    if (e.value("keyCreated", false)) {
                        auto values = reg_enum_values(k.root, k.subkey);
                        auto subs = reg_enum_subkeys(k.root, k.subkey);
                        // The key goes only if apply created it and it now has neither values nor
                        // subkeys, so whatever another program has put there since is kept.
                        if (values && values->empty() && subs && subs->empty()) {
                            reg_delete_key(k.root, k.subkey);
                        }
                    }
                }
            } else if (kind == "powerplan") {
                const std::string previous = text_of(e, "previous");
                if (!previous.empty()) {
                    // The old plan is activated before the copy is deleted, because Windows does
                    // not delete the active plan.
                    if (auto s = detail::activate_plan(previous); !s) {
                        throw Stop{s.error()};
                    }
                }
                const std::string created = text_of(e, "created");
                if (!created.empty()) {
                    if (auto s = detail::delete_plan(created); !s) {
                        throw Stop{s.error()};
                    }
                }
            } else if (kind == "startwithwindows") {
                auto k = key_of(text_of(e, "path"));
                reg_delete_value(k.root, k.subkey, text_of(e, "name"));
            } else {
                // Other kinds, such as the eqapo entries of the equaliser script, are neither
                // reverted nor marked, so they stay open for the code that owns them.
                continue;
            }
        } catch (const Stop& s) {
            errors.push_back(text_of(e, "tweak") + ": " + s.message);
            continue;
        }
        marked.insert(text_of(e, "id"));
        ++reverted;
    }
    save_journal(journal, entries, {}, marked, k_journal_write);
    // A failed entry makes ok false and adds a line to errors, but the exit code stays 0 because
    // nothing was thrown.
    return {{"ok", errors.empty()},
            {"reverted", reverted},
            {"errors", errors},
            {"note", "Sign out and back in for visual settings to refresh."}};
}

// Keeps two decimals: 7.8549 is scaled to 785.49, rounded to 785 and gives 7.85.
double round2(double v) {
    return std::round(v * 100.0) / 100.0;
}

// Takes one sample, appends it to metrics.json and returns it, so samples from before and after a
// change can be compared by their label.
Json measure(const Run& run) {
    const int64_t now = now_ns();
    Json m;
    m["ts"] = iso_local(now);
    m["label"] = run.params.label;
    const auto up_ms = static_cast<int64_t>(get_tick_count64());
    // The tick count is milliseconds since the start of Windows, so taking it from the present
    // moment gives the boot time.
    m["lastBoot"] = iso_local(now - up_ms * 1'000'000);
    if (auto b = read_boot_record(run.admin)) {
        m["boot"] = {{"bootMs", b->boot_ms}, {"recorded", iso_local(b->recorded_ms * 1'000'000)}};
    } else {
        m["boot"] = {{"bootMs", nullptr},
                     {"note", "boot diagnostics log needs admin rights or has no entries yet"}};
    }
    auto mem = global_memory_status();
    if (!mem) {
        throw Stop{"Get-CimInstance : Access denied"};
    }
    // Memory is first cut to whole KiB, and 1048576 KiB make one of the units reported: 16777216
    // KiB are shown as 16.
    const double total_kib = static_cast<double>(mem->total_phys / 1024);
    const double free_kib = static_cast<double>(mem->avail_phys / 1024);
    m["ramUsedGB"] = round2((total_kib - free_kib) / 1048576.0);
    m["ramTotalGB"] = round2(total_kib / 1048576.0);
    m["processes"] = process_table().size();
    Json disks = Json::array();
    if (auto c = get_disk_free_space("C:\\")) {
        const double gib = 1073741824.0;
        disks.push_back({{"drive", "C:"},
                         {"freeGB", round2(static_cast<double>(c->free) / gib)},
                         {"sizeGB", round2(static_cast<double>(c->total) / gib)}});
    }
    m["disks"] = disks;
    const fs::path file = data_root() / "metrics.json";
    std::vector<Json> list;
    try {
        // The file has the journal's shape, an array of objects, so the same reader serves. If it
        // cannot be parsed the run stops, and the older samples are not overwritten.
        list = read_journal(file);
    } catch (const Stop&) {
        throw;
    }
    list.push_back(m);
    if (auto w = base::write_file_atomic(file, base::dump_pretty(Json(list))); !w) {
        throw Stop{w.error()};
    }
    return m;
}

// ---- clean-up ----

struct CleanTarget {
    std::string name;
    std::vector<fs::path> folders;
    // Image name without ".exe". While it runs, clean leaves the target alone.
    std::string process;  // empty: none
    bool admin = false;
};

// Asks about the path itself, not what it points to; a path that cannot be examined is no link.
bool is_link(const fs::path& p) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(p, ec));
}

// True for a folder that is there and is not a link. The clean-up tests its folders with this, so
// a cache folder redirected by a link is left alone.
bool real_dir(const fs::path& p) {
    std::error_code ec;
    return !is_link(p) && fs::is_directory(fs::symlink_status(p, ec));
}

// Sorted, so profiles come in a fixed order; a missing folder gives an empty list.
std::vector<fs::path> sub_folders(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!real_dir(dir)) {
        return out;
    }
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (real_dir(e.path())) {
            out.push_back(e.path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Builds the list that both scan and clean work from, so they name the same targets. The two temp
// folders are listed without a check, while a browser appears only when at least one of its cache
// folders exists. An unset TEMP or LOCALAPPDATA stops the script.
std::vector<CleanTarget> clean_targets() {
    std::vector<CleanTarget> out;
    out.push_back({"User temp (%TEMP%)", {env_folder("TEMP")}, "", false});
    out.push_back(
        {"Windows temp (C:\\Windows\\Temp)", {native_or_throw("C:\\Windows\\Temp")}, "", true});
    const fs::path local = env_folder("LOCALAPPDATA");
    struct Chromium {
        const char* name;
        fs::path data;
        const char* process;
    };
    const Chromium chromium[] = {
        {"Google Chrome cache", local / "Google" / "Chrome" / "User Data", "chrome"},
        {"Microsoft Edge cache", local / "Microsoft" / "Edge" / "User Data", "msedge"},
        {"Brave cache", local / "BraveSoftware" / "Brave-Browser" / "User Data", "brave"},
        {"Vivaldi cache", local / "Vivaldi" / "User Data", "vivaldi"},
    };
    for (const auto& c : chromium) {
        CleanTarget t{c.name, {}, c.process, false};
        // Each direct subfolder of the data folder is tried as a profile, for example "Default"
        // with "Cache/Cache_Data"; one without these caches adds nothing.
        for (const auto& profile : sub_folders(c.data)) {
            for (const fs::path& rel :
                 {fs::path("Cache") / "Cache_Data", fs::path("Code Cache"), fs::path("GPUCache")}) {
                if (real_dir(profile / rel)) {
                    t.folders.push_back(profile / rel);
                }
            }
        }
        if (!t.folders.empty()) {
            out.push_back(t);
        }
    }
    // Here the cache lies directly in the browser's folder, so there are no profiles to go
    // through. Both Opera targets wait for the same process.
    const fs::path gx = local / "Opera Software" / "Opera GX Stable" / "Cache";
    if (real_dir(gx)) {
        out.push_back({"Opera GX cache", {gx}, "opera", false});
    }
    const fs::path opera = local / "Opera Software" / "Opera Stable" / "Cache";
    if (real_dir(opera)) {
        out.push_back({"Opera cache", {opera}, "opera", false});
    }
    CleanTarget ff{"Firefox cache", {}, "firefox", false};
    for (const auto& profile : sub_folders(local / "Mozilla" / "Firefox" / "Profiles")) {
        if (real_dir(profile / "cache2")) {
            ff.folders.push_back(profile / "cache2");
        }
    }
    if (!ff.folders.empty()) {
        out.push_back(ff);
    }
    return out;
}

// Every file below the folder, hidden ones included, walking no link or junction: a link's
// target lies outside the cache and is never measured or touched.
void walk(const fs::path& dir, const std::function<void(const fs::path&)>& on_file,
          std::vector<fs::path>* dirs) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    // A folder that cannot be read, or fails half way, ends its own listing quietly; the walk goes
    // on in its parent.
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path p = it->path();
        if (is_link(p)) {
            continue;
        }
        std::error_code sec;
        const auto st = fs::symlink_status(p, sec);
        if (fs::is_directory(st)) {
            if (dirs != nullptr) {
                // A folder is added before those inside it, so the list runs from the top down;
                // clear_target reorders it before deleting.
                dirs->push_back(p);
            }
            walk(p, on_file, dirs);
        } else if (fs::is_regular_file(st)) {
            on_file(p);
        }
    }
}

// True when the last write lies more than 24 hours before the run began, so files that programs
// are likely still using stay. A file exactly 24 hours old is kept, and so is one whose time
// cannot be read.
bool old_enough(const fs::path& file, int64_t started_ns) {
    std::error_code ec;
    const auto t = fs::last_write_time(file, ec);
    if (ec) {
        return false;
    }
    const auto sys = std::chrono::file_clock::to_sys(t);
    const int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count();
    return ns < started_ns - int64_t{24} * 3600 * 1'000'000'000;
}

struct Measured {
    uint64_t bytes = 0;
    uint64_t files = 0;
};

// Applies the same folder and age tests as clear_target but deletes nothing, so the scan shows
// what a clean started at that moment would go for. A file whose size cannot be read is not
// counted.
Measured measure_target(const CleanTarget& t, int64_t started_ns) {
    Measured m;
    for (const auto& folder : t.folders) {
        if (!real_dir(folder)) {
            continue;
        }
        walk(
            folder,
            [&](const fs::path& f) {
                if (!old_enough(f, started_ns)) {
                    return;
                }
                std::error_code ec;
                auto size = fs::file_size(f, ec);
                if (!ec) {
                    m.bytes += size;
                    ++m.files;
                }
            },
            nullptr);
    }
    return m;
}

// Compares the whole image name in any case: "opera" matches "Opera.exe" but not
// "opera_autoupdate.exe".
bool process_runs(const std::string& process) {
    const std::string image = lower_ascii(process + ".exe");
    for (const auto& row : process_table()) {
        if (lower_ascii(row.image) == image) {
            return true;
        }
    }
    return false;
}

// Measures blocked targets and those that need administrator rights as well, and flags them, so
// the caller can show what closing a browser or elevating would gain.
Json clean_scan(const Run& run) {
    Json targets = Json::array();
    for (const auto& t : clean_targets()) {
        auto m = measure_target(t, run.started_ns);
        const bool blocked = !t.process.empty() && process_runs(t.process);
        targets.push_back(
            {{"name", t.name},
             {"bytes", m.bytes},
             {"files", m.files},
             {"blockedBy", blocked ? Json(t.process + " is running - close it first") : Json()},
             {"needsAdmin", t.admin}});
    }
    uint64_t bin = 0;
    for (auto size : recycle_bin()) {
        bin += size;
    }
    return {{"targets", targets},
            {"recycleBinBytes", bin},
            {"componentCleanup",
             "DISM /Online /Cleanup-Image /StartComponentCleanup (size known only after it runs)"}};
}

// Deletes the old files of a target and then the folders left empty. skipped counts old files that
// could not be removed, for example because they are open; files too young are not counted at all.
Json clear_target(const CleanTarget& t, int64_t started_ns) {
    uint64_t bytes = 0, files = 0, skipped = 0;
    for (const auto& folder : t.folders) {
        if (!real_dir(folder)) {
            continue;
        }
        std::vector<fs::path> dirs;
        walk(
            folder,
            [&](const fs::path& f) {
                if (!old_enough(f, started_ns)) {
                    return;
                }
                std::error_code ec;
                // The size has to be read before the removal, as there is nothing to ask
                // afterwards.
                const auto size = fs::file_size(f, ec);
                if (fs::remove(f, ec) && !ec) {
                    bytes += size;
                    ++files;
                } else {
                    ++skipped;
                }
            },
            &dirs);
        // A folder's path is longer than its parent's, so sorting by length, longest first,
        // removes inner folders before outer ones. An outer folder that held only empty folders is
        // then empty itself when its turn comes.
        std::sort(dirs.begin(), dirs.end(), [](const fs::path& a, const fs::path& b) {
            return a.native().size() > b.native().size();
        });
        for (const auto& d : dirs) {
            std::error_code ec;
            // Folders that still hold something stay. The target folder itself is not in the list,
            // so it is kept even when empty.
            if (real_dir(d) && fs::is_empty(d, ec) && !ec) {
                fs::remove(d, ec);
            }
        }
    }
    return {{"name", t.name}, {"bytes", bytes}, {"files", files}, {"skipped", skipped}};
}

// The caller makes sure of administrator rights. The DISM step comes first, then the Disk Cleanup
// handlers that exist on this machine are selected, run and deselected again.
Json component_cleanup(const Run& run) {
    note_dism_run();
    std::vector<std::string> kept;
    for (const auto& line : dism_output()) {
        if (!trim_space(line).empty()) {
            kept.push_back(trim_space(line));
        }
    }
    // Keeps the last three lines that are not blank, where a command reports how it ended, and
    // joins them into one text.
    if (kept.size() > 3) {
        kept.erase(kept.begin(), kept.end() - 3);
    }
    std::string dism;
    for (const auto& l : kept) {
        dism += (dism.empty() ? "" : " ") + l;
    }
    const std::string caches =
        "HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VolumeCaches";
    const fs::path folder = data_root() / "backups" / (stamp_local(run.started_ns) + "-cleanmgr");
    std::error_code ec;
    fs::create_directories(folder, ec);
    run_reg({"export", hive_path(caches), windows_path(folder / "VolumeCaches.reg"), "/y"});
    Json handlers = Json::array();
    std::vector<std::string> set;
    for (const char* h : {"Update Cleanup", "Windows Upgrade Log Files",
                          "Delivery Optimization Files", "Temporary Setup Files"}) {
        const std::string key = caches + "\\" + h;
        if (key_exists(key)) {
            // Disk Cleanup reads its saved choices from StateFlags values under each handler's
            // key, and 2 means selected. A handler without a key is not offered by this Windows,
            // and none is created for it.
            set_reg_value(key, "StateFlags4242", "DWord", 2);
            set.push_back(h);
            handlers.push_back(h);
        }
    }
    note_cleanmgr_run(set);
    // The choice is needed for this run alone, so the flags are deleted again from the keys that
    // got them.
    for (const auto& h : set) {
        auto k = key_of(caches + "\\" + h);
        reg_delete_value(k.root, k.subkey, "StateFlags4242");
    }
    return {{"name", "Windows Update cleanup"}, {"dism", dism}, {"cleanmgrHandlers", handlers}};
}

// Goes on past a target it may not clean and says why. In the results, skipped is therefore a text
// for a target left out and a number of files for one that was cleaned.
Json clean(const Run& run) {
    Json results = Json::array();
    for (const auto& t : clean_targets()) {
        if (t.admin && !run.admin) {
            results.push_back({{"name", t.name}, {"skipped", "needs administrator rights"}});
        } else if (!t.process.empty() && process_runs(t.process)) {
            results.push_back({{"name", t.name}, {"skipped", t.process + " is running"}});
        } else {
            results.push_back(clear_target(t, run.started_ns));
        }
    }
    // The bin and the component clean-up run only on their own switches, as they reach beyond the
    // caches listed by clean_targets.
    if (run.params.empty_recycle_bin) {
        empty_recycle_bin();
        results.push_back({{"name", "Recycle Bin"}, {"emptied", true}});
    }
    if (run.params.component_cleanup) {
        if (!run.admin) {
            results.push_back(
                {{"name", "Windows Update cleanup"}, {"skipped", "needs administrator rights"}});
        } else {
            results.push_back(component_cleanup(run));
        }
    }
    return {{"results", results}};
}

}  // namespace

// Built on the first call and kept until the program ends. apply stores pointers to its rows, so
// the list must not change after that.
const std::vector<Tweak>& optimise_catalogue() {
    static const std::vector<Tweak> k_catalogue = build_catalogue();
    return k_catalogue;
}

// Gives the catalogue as it is written, without reading the registry: "<accent>" stays in the
// title and accent marks stay in the values, where plan would resolve them.
Json optimise_catalogue_json() {
    Json out = Json::array();
    for (const auto& t : optimise_catalogue()) {
        Json settings = Json::array();
        for (const auto& s : t.settings) {
            settings.push_back(
                {{"path", s.path}, {"name", s.name}, {"type", s.type}, {"value", s.value}});
        }
        out.push_back({{"id", t.id},
                       {"group", t.group},
                       {"title", t.title},
                       {"detail", t.detail.empty() ? Json() : Json(t.detail)},
                       {"optIn", t.opt_in},
                       {"kind", t.power_plan ? "powerplan" : "registry"},
                       {"settings", settings}});
    }
    return out;
}

// Arguments that cannot be bound are answered at once, without a result file. After that, a result
// and a Stop leave by the same way, so the caller finds JSON in the place it asked for in both
// cases.
ProgramAnswer optimise_script(const ScriptRun& script_run) {
    auto bound = bind(script_run.args);
    if (auto* refused = std::get_if<ProgramAnswer>(&bound)) {
        return *refused;
    }
    Run run{std::get<Params>(bound), script_run.elevated, now_ns()};
    try {
        const std::string& a = run.params.action;
        Json result;
        if (a == "Plan") {
            result = plan(run);
        } else if (a == "Startup") {
            result = startup();
        } else if (a == "Measure") {
            result = measure(run);
        } else if (a == "Apply") {
            result = apply(run);
        } else if (a == "Undo") {
            result = undo(run);
        } else if (a == "CleanScan") {
            result = clean_scan(run);
        } else {
            // bind lets through no action outside k_actions, so what is left here is Clean.
            result = clean(run);
        }
        return write_result(run, std::move(result));
    } catch (const Stop& stop) {
        auto written = write_result(run, Json{{"ok", false}, {"error", stop.message}});
        // write_result gives 0 when the file was written, so the failure has to be set here.
        written.exit_code = 1;
        return written;
    }
}

}  // namespace win::sim::ps
