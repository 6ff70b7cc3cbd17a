// The stand-in PowerShell's phase2-optimise.ps1: what each action writes to its out file and
// changes on the machine.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "base/json.h"
#include "win/registry.h"
#include "win/sim/optimise_facts.h"
#include "win/sim/powershell.h"
#include "win/sim/programs.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

namespace {

using base::Json;
namespace fs = std::filesystem;
namespace sim = win::sim;

// Both constants leave out the root, because the win:: registry calls take it as a separate
// argument. Where a test needs the script's own form, it puts "HKCU:\\" or "HKLM:\\" in front.
const std::string k_adv = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
const std::string k_sr = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore";

// The variable must be set, since a path cannot be made from the null that getenv returns for a
// missing one. It is read again at each call, so the answer follows the environment of the test
// that is running; each test makes its sim::TestRoot before it calls this.
fs::path env_path(const char* name) {
    return std::getenv(name);
}
fs::path data_root() {
    return env_path("LOCALAPPDATA") / "Vyreshell";
}

struct Outcome {
    sim::ProgramAnswer answer;
    std::optional<Json> result;  // the out file, none when none was written
};

// Runs one action of the script and collects what it answered. The caller gives only the action's
// own arguments: the out file goes on at the end and the host's switches and the script's path go
// in front. Two runs must not overlap, because they share one out.json.
Outcome run(std::vector<std::string> args, bool elevated = false) {
    const fs::path out = data_root() / "tmp" / "out.json";
    fs::create_directories(out.parent_path());
    // An answer left by an earlier run in the same test would otherwise be read as this one's when
    // the script stops before writing any. With it gone, an empty result means that this run wrote
    // none.
    fs::remove(out);
    args.push_back("-OutFile");
    args.push_back(sim::windows_path(out));
    args.insert(args.begin(), {"-NoProfile", "-File", OPTIMISE_SCRIPT});
    Outcome o{sim::run_powershell(args, elevated), std::nullopt};
    if (auto text = base::read_file(out)) {
        o.result = base::parse_json(*text);
    }
    // A run without an out file leaves little to assert on, so setting OP2_DEBUG prints its exit
    // code and both output streams.
    if (!o.result && getenv("OP2_DEBUG")) {
        fprintf(stderr, "code %u out %s err %s\n", o.answer.exit_code, o.answer.out.c_str(),
                o.answer.err.c_str());
    }
    return o;
}

// Gives the message of a failed run. No out file, a plan's array and an object without "ok" all
// come back as "(no error)", so a test that expects a message fails on the comparison instead of
// throwing inside the Json access.
std::string error_of(const Outcome& o) {
    if (!o.result || !o.result->is_object() || o.result->value("ok", true)) {
        return "(no error)";
    }
    return o.result->value("error", "");
}

// A journal that does not exist yet reads as an empty array, so callers can check its size without
// testing for the file first.
Json journal() {
    auto text = base::read_file(data_root() / "changes.json");
    return text ? *base::parse_json(*text) : Json::array();
}

// The pointer leads into the plan that was passed in, so that plan must outlive its use. The id is
// compared exactly, case included, and an unknown id gives null.
const Json* plan_entry(const Json& plan, const std::string& id) {
    for (const auto& e : plan) {
        if (e["id"] == id) {
            return &e;
        }
    }
    return nullptr;
}

void set_dword(win::RegRoot root, const std::string& key, const std::string& name, uint32_t v) {
    win::reg_set_value(root, key, name, win::RegValue::dword(v));
}

// The stand-in powercfg's plan table, as its own control writes it.
void set_plans(const std::vector<std::pair<std::string, std::string>>& plans,
               const std::string& active) {
    // The plans and the active one are replaced together in one update, so no plan of an earlier
    // call stays behind. The callers pass as active a GUID that is also in the list.
    sim::detail::update_state("power-plans.json", [&](Json& s) {
        s["plans"] = Json::array();
        for (const auto& [guid, name] : plans) {
            s["plans"].push_back({{"guid", guid}, {"name", name}});
        }
        s["active"] = active;
        return true;
    });
}

// Each accent is checked in its two number forms, both printed as signed 32-bit values. For
// #1793d1 the first is 0xFFD19317, with the colour's bytes in reverse order, which prints as
// -3042537. The second keeps the order under another top byte, 0xC41793D1, and prints as
// -1005087791.
TEST(OptimiseScript, PlanShowsEveryTweakWithTheAccentInBothForms) {
    sim::TestRoot root;
    struct Case {
        std::string accent, abgr, other;
    };
    // The hash sign and the case of the digits make no difference. "tomato" is not a hex colour
    // and gives the same numbers as #1793d1, the default accent, while the title checked below
    // still repeats the text as it was given.
    const std::vector<Case> cases = {
        {"#1793d1", "-3042537", "-1005087791"},
        {"1793D1", "-3042537", "-1005087791"},
        {"tomato", "-3042537", "-1005087791"},
        {"#ff0000", "-16776961", "-989921280"},
    };
    for (const auto& c : cases) {
        auto o = run({"-Action", "Plan", "-Accent", c.accent});
        ASSERT_TRUE(o.result && o.result->is_array()) << c.accent;
        // This is the size of the whole catalogue, so a tweak added to or taken from the script
        // changes this number, and its settings change the table in catalogue_values().
        ASSERT_EQ(o.result->size(), 20u);
        const Json* accent = plan_entry(*o.result, "look.accent");
        ASSERT_NE(accent, nullptr);
        EXPECT_EQ((*accent)["title"],
                  "Windows accent colour = your theme accent (" + c.accent + ")");
        // Items 0 and 1 hold the reversed form and item 2 the other one, so the order of the items
        // within the tweak matters here.
        EXPECT_EQ((*accent)["items"][0]["proposed"], c.abgr) << c.accent;
        EXPECT_EQ((*accent)["items"][1]["proposed"], c.abgr) << c.accent;
        EXPECT_EQ((*accent)["items"][2]["proposed"], c.other) << c.accent;
    }
    // Only the texts compare: a String "0" where DWord 0 is proposed counts as applied.
    win::reg_set_value(win::RegRoot::current_user, k_adv, "ShowSyncProviderNotifications",
                       win::RegValue::sz("0"));
    set_dword(win::RegRoot::current_user, k_adv, "HideIcons", 0);
    auto o = run({"-Action", "plan"});
    const Json& plan = *o.result;
    EXPECT_TRUE((*plan_entry(plan, "ads.explorer"))["alreadyApplied"]);
    // HideIcons is proposed as 1, so the 0 written above is a present value that differs: the
    // tweak is not applied, and the plan shows "0" as current rather than the text for a missing
    // value.
    EXPECT_FALSE((*plan_entry(plan, "desktop.hide-icons"))["alreadyApplied"]);
    EXPECT_EQ((*plan_entry(plan, "desktop.hide-icons"))["items"][0]["current"], "0");
    EXPECT_EQ((*plan_entry(plan, "privacy.tailored"))["items"][0]["current"],
              "(not set - Windows default)");
    EXPECT_TRUE((*plan_entry(plan, "ads.start"))["detail"].is_null());
    EXPECT_FALSE((*plan_entry(plan, "power.high-performance"))["alreadyApplied"]);
    // The GUID stays the same in both rounds and only the name changes, so an active plan under
    // either name has to count as applied.
    for (const std::string name : {"Ultimate Performance", "High performance"}) {
        set_plans({{"e9a42b02-d5df-448d-aa00-03f14749eb61", name}},
                  "e9a42b02-d5df-448d-aa00-03f14749eb61");
        auto p = run({"-Action", "Plan"});
        EXPECT_TRUE((*plan_entry(*p.result, "power.high-performance"))["alreadyApplied"]) << name;
    }
}

// What the whole catalogue leaves in the registry with the default accent, written from the
// catalogue's description rather than read from the script: a setting two tweaks write holds the
// later tweak's value ("VisualFXSetting" 3).
struct Expected {
    // The key and the value's name in one string, in the form the plan's items use. The name is
    // what follows the last backslash, which is how setting_value() takes it apart again.
    const char* setting;
    const char* type;  // "DWord" or "String"
    // Data as setting_value() prints it. A DWord is signed decimal, so a number with its top bit
    // set is written here as negative.
    const char* value;
};
// Each setting stands here once with its final value, because the test compares each row with the
// registry after all tweaks have run. The order of the rows is free: the names are compared as
// sets.
const std::vector<Expected>& catalogue_values() {
// Macros rather than constants, because adjacent string literals are joined at compile time and a
// std::string could not be used that way. CDM, ADV and PERS expand CV where they are used, so CV
// has to stay defined until the end of the table.
#define CV "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion"
#define CDM CV "\\ContentDeliveryManager\\"
#define ADV CV "\\Explorer\\Advanced\\"
#define PERS CV "\\Themes\\Personalize\\"
#define DWM "HKCU:\\Software\\Microsoft\\Windows\\DWM\\"
    static const std::vector<Expected> table = {
        {CV "\\Explorer\\VisualEffects\\VisualFXSetting", "DWord", "3"},
        {"HKCU:\\Software\\Microsoft\\GameBar\\AutoGameModeEnabled", "DWord", "1"},
        {"HKCU:\\Software\\Microsoft\\GameBar\\AllowAutoGameMode", "DWord", "1"},
        {"HKCU:\\System\\GameConfigStore\\GameDVR_Enabled", "DWord", "0"},
        {CV "\\GameDVR\\AppCaptureEnabled", "DWord", "0"},
        {CV "\\Explorer\\Serialize\\StartupDelayInMSec", "DWord", "0"},
        {PERS "AppsUseLightTheme", "DWord", "0"},
        {PERS "SystemUsesLightTheme", "DWord", "0"},
        {PERS "EnableTransparency", "DWord", "1"},
        {CV "\\Explorer\\Accent\\AccentColorMenu", "DWord", "-3042537"},
        {DWM "AccentColor", "DWord", "-3042537"},
        {DWM "ColorizationColor", "DWord", "-1005087791"},
        {"HKCU:\\Control Panel\\Desktop\\AutoColorization", "DWord", "0"},
        {DWM "ColorPrevalence", "DWord", "1"},
        {"HKCU:\\Control Panel\\Desktop\\WindowMetrics\\MinAnimate", "String", "0"},
        {ADV "TaskbarAnimations", "DWord", "0"},
        {"HKCU:\\Control Panel\\Desktop\\MenuShowDelay", "String", "100"},
        {CDM "SubscribedContent-338388Enabled", "DWord", "0"},
        {CDM "SystemPaneSuggestionsEnabled", "DWord", "0"},
        {ADV "Start_IrisRecommendations", "DWord", "0"},
        {CDM "SubscribedContent-338389Enabled", "DWord", "0"},
        {CDM "SoftLandingEnabled", "DWord", "0"},
        {CDM "SubscribedContent-338393Enabled", "DWord", "0"},
        {CDM "SubscribedContent-353694Enabled", "DWord", "0"},
        {CDM "SubscribedContent-353696Enabled", "DWord", "0"},
        {CDM "RotatingLockScreenOverlayEnabled", "DWord", "0"},
        {CDM "SubscribedContent-338387Enabled", "DWord", "0"},
        {CDM "SubscribedContent-310093Enabled", "DWord", "0"},
        {CV "\\UserProfileEngagement\\ScoobeSystemSettingEnabled", "DWord", "0"},
        {CDM "SilentInstalledAppsEnabled", "DWord", "0"},
        {CDM "PreInstalledAppsEnabled", "DWord", "0"},
        {CDM "OemPreInstalledAppsEnabled", "DWord", "0"},
        {ADV "ShowSyncProviderNotifications", "DWord", "0"},
        {CV "\\Privacy\\TailoredExperiencesWithDiagnosticDataEnabled", "DWord", "0"},
        {CV "\\AdvertisingInfo\\Enabled", "DWord", "0"},
        {ADV "HideIcons", "DWord", "1"},
    };
#undef CV
#undef CDM
#undef ADV
#undef PERS
#undef DWM
    return table;
}

// A plan item's setting ("HKCU:\\...\\Name") as the stand-in's registry holds it: its kind and
// its data as text.
std::optional<std::pair<std::string, std::string>> setting_value(const std::string& setting) {
    // "HKCU:\\Software\\Microsoft\\GameBar\\AutoGameModeEnabled" is cut at its last backslash into
    // the key and the name AutoGameModeEnabled. The prefix "HKCU:\\" is six characters long, so
    // substr(6) leaves "Software\\Microsoft\\GameBar". A setting that does not start with "HKLM:"
    // is looked up under the current user.
    const auto cut = setting.rfind('\\');
    const std::string key = setting.substr(0, cut);
    const auto root =
        key.starts_with("HKLM:") ? win::RegRoot::local_machine : win::RegRoot::current_user;
    auto v = win::reg_get_value(root, key.substr(6), setting.substr(cut + 1), win::k_rrf_rt_any);
    if (!v) {
        return std::nullopt;
    }
    // The registry holds the number unsigned, while the script's texts are signed. The cast turns
    // 0xFFD19317 into -3042537, so that it compares equal to the plan and to the table.
    if (v->type == win::k_reg_dword) {
        return std::pair<std::string, std::string>{"DWord",
                                                   std::to_string(static_cast<int32_t>(v->number))};
    }
    return std::pair<std::string, std::string>{v->type == win::k_reg_sz ? "String" : "other",
                                               v->text};
}

// Drops the kind and keeps the difference between a missing value and an empty text. The undo
// check needs that: a value that was absent before the apply has to be absent again, not blank.
std::optional<std::string> setting_text(const std::string& setting) {
    auto v = setting_value(setting);
    return v ? std::optional<std::string>(v->second) : std::nullopt;
}

// Every tweak of the catalogue applied, then undone, in the stand-in's state.
TEST(OptimiseScript, EveryTweakAppliesAndUndoesInTheRegistry) {
    sim::TestRoot root;
    // Gives undo one value to put back, beside those it has to remove.
    set_dword(win::RegRoot::current_user, k_adv, "HideIcons", 0);  // one value there before
    auto plan = run({"-Action", "Plan"});
    ASSERT_TRUE(plan.result && plan.result->is_array());
    std::string ids;
    std::map<std::string, std::optional<std::string>> before;
    std::map<std::string, int> uses;
    for (const auto& t : *plan.result) {
        ids += (ids.empty() ? "" : ";;") + t["id"].get<std::string>();
        // This tweak switches a power plan and its items name no registry value, so it is applied
        // with the rest but kept out of the registry comparison.
        if (t["id"] == "power.high-performance") {
            continue;
        }
        for (const auto& item : t["items"]) {
            const std::string setting = item["setting"];
            before[setting] = setting_text(setting);
            // A count above 1 marks a setting that more than one tweak writes, such as
            // VisualFXSetting. The check after the apply uses it to excuse the tweaks whose value
            // was overwritten.
            ++uses[setting];
        }
    }
    // The plan shows exactly the catalogue's settings.
    std::set<std::string> expected_settings;
    for (const auto& e : catalogue_values()) {
        expected_settings.insert(e.setting);
    }
    std::set<std::string> planned;
    for (const auto& [setting, n] : uses) {
        planned.insert(setting);
    }
    // Comparing whole sets catches both directions: a setting the script gained without a row in
    // the table, and a row the script no longer covers.
    EXPECT_EQ(planned, expected_settings);
    // All ids go into one elevated run, in the order of the plan. That order decides which of two
    // tweaks sharing a setting writes last.
    auto applied = run({"-Action", "Apply", "-Ids", ids}, true);
    ASSERT_TRUE(applied.result && applied.result->is_object()) << applied.answer.err;
    ASSERT_EQ((*applied.result)["ok"], true) << applied.result->dump();
    for (const auto& e : catalogue_values()) {
        EXPECT_EQ(setting_value(e.setting),
                  (std::optional<std::pair<std::string, std::string>>({e.type, e.value})))
            << e.setting;
    }
    auto again = run({"-Action", "Plan"});
    ASSERT_TRUE(again.result && again.result->is_array())
        << (again.result ? again.result->dump() : again.answer.err);
    for (const auto& t : *again.result) {
        bool shared = false;
        for (const auto& item : t["items"]) {
            shared = shared || uses[item["setting"].get<std::string>()] > 1;
        }
        // A setting two tweaks set differently holds the later one's value.
        EXPECT_TRUE(t["alreadyApplied"] || shared) << t["id"];
    }
    auto undone = run({"-Action", "Undo"}, true);
    ASSERT_TRUE(undone.result && undone.result->is_object()) << undone.answer.err;
    EXPECT_EQ((*undone.result)["ok"], true) << undone.result->dump();
    // The values were read before the apply, so HideIcons has to be 0 again and the settings that
    // did not exist have to be gone. A shared setting must also return to its state before the
    // first of its tweaks, not to the value written in between.
    for (const auto& [setting, value] : before) {
        EXPECT_EQ(setting_text(setting), value) << setting;
    }
    // The plan is a temporary here. It lives until the end of the full expression, which is long
    // enough for the pointer from plan_entry().
    EXPECT_FALSE((
        *plan_entry(*run({"-Action", "Plan"}).result, "power.high-performance"))["alreadyApplied"]);
}

// The journal lies where any program of the user may write it, and Undo may run elevated: an
// entry naming what the script never writes is reported and left alone, elevated or not.
TEST(OptimiseScript, UndoLeavesWhatItDoesNotWriteAloneAndSaysSo) {
    sim::TestRoot root;
    const std::string run_key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::string ifeo =
        "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\sethc.exe";
    const std::string balanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
    const std::string high = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
    // Both plans exist before the undo. The journal entry below claims that the script created
    // "Balanced", so an undo that believed it would delete a plan it did not make.
    set_plans({{balanced, "Balanced"}, {high, "High performance"}}, high);
    win::reg_set_value(win::RegRoot::local_machine, run_key, "SecurityHealth",
                       win::RegValue::sz("C:\\Windows\\System32\\SecurityHealthSystray.exe"));
    set_dword(win::RegRoot::current_user, k_adv, "HideIcons", 1);
    const fs::path planted = *sim::native_path("C:\\Users\\Public\\planted");
    auto registry = [](const std::string& path, const std::string& name) {
        return Json{{"tweak", "startup:" + name},
                    {"kind", "registry"},
                    {"path", path},
                    {"name", name},
                    {"existed", true},
                    {"oldType", "String"},
                    {"oldValue", "C:\\Users\\Public\\evil.exe"},
                    {"undone", false}};
    };
    // The first six entries have to be refused and the last one is a genuine undo. The
    // StartupApproved path starts like one the script writes, but its two ".." steps climb to
    // CurrentVersion and end at the Run key, so a check of the beginning alone would let it
    // through.
    Json entries = Json::array({
        registry("HKLM:\\" + run_key, "Evil"),
        registry("HKLM:\\" + ifeo, "Debugger"),
        registry("C:\\Users\\Public\\planted", "x"),
        registry("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved"
                 "\\..\\..\\Run",
                 "Evil"),
        Json{{"tweak", "app:start-with-windows"},
             {"kind", "startwithwindows"},
             {"path", "HKLM:\\" + run_key},
             {"name", "SecurityHealth"}},
        Json{{"tweak", "power.high-performance"},
             {"kind", "powerplan"},
             {"previous", high},
             {"applied", high},
             {"created", balanced}},
        Json{{"tweak", "desktop.hide-icons"},
             {"kind", "registry"},
             {"path", "HKCU:\\" + k_adv},
             {"name", "HideIcons"},
             {"existed", false},
             {"keyCreated", false}},
    });
    // The ids follow the position in the list, e0 to e6, so that no two entries share one.
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i]["id"] = "e" + std::to_string(i);
    }
    fs::create_directories(data_root());
    ASSERT_TRUE(base::write_file_atomic(data_root() / "changes.json", entries.dump()).ok());
    const std::string left = " is not a value the optimiser writes; left alone";
    // The messages stand in the reverse order of the entries, because undo works from the newest
    // entry to the oldest: the power plan at e5 comes first and the Run value at e0 last. e6 has
    // no message, as it is reverted.
    const Json errors = Json::array({
        "power.high-performance: " + balanced +
            " is not a power plan the optimiser made; left alone",
        "app:start-with-windows: HKLM:\\" + run_key +
            "\\SecurityHealth is not the start-up entry Vyreshell writes; left alone",
        "startup:Evil: HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
        "StartupApproved\\..\\..\\Run\\Evil" +
            left,
        "startup:x: C:\\Users\\Public\\planted\\x" + left,
        "startup:Debugger: HKLM:\\" + ifeo + "\\Debugger" + left,
        "startup:Evil: HKLM:\\" + run_key + "\\Evil" + left,
    });
    // Without rights the machine-wide entries it leaves alone ask for none; with them, they are
    // still left alone.
    for (bool elevated : {false, true}) {
        auto undone = run({"-Action", "Undo"}, elevated);
        ASSERT_TRUE(undone.result) << undone.answer.err;
        EXPECT_EQ((*undone.result)["ok"], false) << undone.result->dump();
        // The run without rights comes first and takes back HideIcons. That entry is then marked
        // as undone, so the elevated run finds nothing left to revert but reports the same six
        // errors.
        EXPECT_EQ((*undone.result)["reverted"], elevated ? 0 : 1);
        EXPECT_EQ((*undone.result)["errors"], errors) << elevated;
    }
    EXPECT_FALSE(
        win::reg_get_value(win::RegRoot::local_machine, run_key, "Evil", win::k_rrf_rt_any));
    EXPECT_FALSE(
        win::reg_get_value(win::RegRoot::local_machine, ifeo, "Debugger", win::k_rrf_rt_any));
    // This is the key that the StartupApproved path with its ".." steps would reach if they were
    // followed.
    EXPECT_FALSE(win::reg_get_value(win::RegRoot::current_user,
                                    "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Evil",
                                    win::k_rrf_rt_any));
    EXPECT_TRUE(win::reg_get_value(win::RegRoot::local_machine, run_key, "SecurityHealth",
                                   win::k_rrf_rt_any));
    EXPECT_FALSE(fs::exists(planted));
    EXPECT_EQ(sim::detail::plan_table().size(), 2u);
    EXPECT_EQ(sim::detail::active_plan_guid(), high);
    EXPECT_FALSE(
        win::reg_get_value(win::RegRoot::current_user, k_adv, "HideIcons", win::k_rrf_rt_any));
    const Json after = journal();
    ASSERT_EQ(after.size(), entries.size());
    // The bound leaves out the last entry, the one that was reverted. The others must not be
    // marked as undone. Some of them have no "undone" field at all, so value() supplies a null for
    // those.
    for (size_t i = 0; i + 1 < after.size(); ++i) {
        EXPECT_NE(after[i].value("undone", Json()), true) << i;
    }
    EXPECT_EQ(after.back()["undone"], true);
}

// An elevated run may run as another account: the shell names its own data folder, and the
// journal, the backups and the measurements go there.
TEST(OptimiseScript, KeepsItsFilesInTheDataFolderItIsGiven) {
    sim::TestRoot root;
    // The value has to start out absent, so that the apply has a change to record and the undo has
    // one to take back.
    win::reg_delete_value(win::RegRoot::current_user, k_adv, "HideIcons");
    const fs::path given = root.path() / "shell data";
    fs::create_directories(given);
    auto applied = run(
        {"-Action", "Apply", "-Ids", "desktop.hide-icons", "-DataRoot", sim::windows_path(given)},
        true);
    ASSERT_TRUE(applied.result) << applied.answer.err;
    ASSERT_EQ((*applied.result)["ok"], true) << applied.result->dump();
    // The script reports a Windows path, which is turned into the host's path before comparing.
    // The folder checked is its parent: the backups of one apply lie in a folder of their own
    // below "backups".
    EXPECT_EQ(sim::native_path((*applied.result)["backupDir"].get<std::string>())->parent_path(),
              given / "backups");
    EXPECT_FALSE(fs::exists(data_root() / "changes.json"));
    const Json entries = *base::parse_json(*base::read_file(given / "changes.json"));
    ASSERT_EQ(entries.size(), 1u);
    // Undo has to be given the same folder as Apply, since that is where the journal lies. It runs
    // without rights here, because the one entry belongs to the current user.
    auto undone = run({"-Action", "Undo", "-DataRoot", sim::windows_path(given)});
    ASSERT_TRUE(undone.result);
    EXPECT_EQ((*undone.result)["reverted"], 1);
    auto measured = run({"-Action", "Measure", "-DataRoot", sim::windows_path(given)});
    ASSERT_TRUE(measured.result);
    EXPECT_TRUE(fs::exists(given / "metrics.json"));
    EXPECT_FALSE(fs::exists(data_root() / "metrics.json"));
}

// A parameter that cannot be bound stops the run before the script's own code, so there is no out
// file and the message is on the error stream. An unknown tweak id gets past the binding and is
// reported in the out file instead, as the last case shows.
TEST(OptimiseScript, ParametersAreBoundOrRefusedAsPowerShellDoes) {
    sim::TestRoot root;
    auto bad = run({"-Action", "Explode"});
    EXPECT_FALSE(bad.result.has_value());
    EXPECT_EQ(bad.answer.exit_code, 1u);
    EXPECT_NE(bad.answer.err.find("does not belong to the set"), std::string::npos);
    auto missing = run({"-Ids", "x"});
    EXPECT_FALSE(missing.result.has_value());
    EXPECT_NE(missing.answer.err.find("missing mandatory parameters: Action"), std::string::npos);
    // Parameter names ignore case, so -ids and -Ids are the same parameter given twice.
    auto twice = run({"-Action", "Undo", "-ids", "a", "-Ids", "b"});
    EXPECT_FALSE(twice.result.has_value());
    EXPECT_NE(twice.answer.err.find("'Ids' is specified more than once"), std::string::npos);
    // Pieces are split at ";;", trimmed and empty ones dropped.
    auto spaced =
        run({"-Action", "Apply", "-Ids", " ads.tips ;; ;;;; nope ;;", "-Accent", "#000"}, true);
    EXPECT_EQ(error_of(spaced), "Unknown tweak id(s): nope");
}

TEST(OptimiseScript, ApplyRefusesBeforeAnyChange) {
    sim::TestRoot root;
    win::reg_delete_value(win::RegRoot::current_user, k_adv, "HideIcons");
    struct Case {
        std::vector<std::string> args;
        bool elevated;
        std::string error;
    };
    // Each case fails for one reason only. The first has a valid id but no rights; the second has
    // rights but mixes a valid id with an unknown one, which refuses the whole request and not
    // just the bad id; the third selects nothing.
    const std::vector<Case> cases = {
        {{"-Ids", "desktop.hide-icons"},
         false,
         "Apply needs administrator rights (it creates a restore point first)."},
        {{"-Ids", "desktop.hide-icons;;Bogus.One"}, true, "Unknown tweak id(s): Bogus.One"},
        {{"-Ids", ""}, true, "Nothing selected."},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-Action", "Apply"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto o = run(args, c.elevated);
        EXPECT_EQ(error_of(o), c.error);
        EXPECT_EQ(o.answer.exit_code, 1u);
    }
    // Checked after all the cases: the refusals must come before the restore point, the journal
    // and the first registry write.
    EXPECT_TRUE(sim::restore_points().empty());
    EXPECT_FALSE(fs::exists(data_root() / "changes.json"));
    EXPECT_FALSE(
        win::reg_get_value(win::RegRoot::current_user, k_adv, "HideIcons", win::k_rrf_rt_any));
}

// Three applies in turn: one with protection off, one where making the restore point fails, and
// one that succeeds. After each, the frequency value that the script changes for the time of the
// call has to be as it was before.
TEST(OptimiseScript, ApplyWithoutARestorePointChangesNothingAndPutsTheThrottleBack) {
    sim::TestRoot root;
    win::reg_delete_value(win::RegRoot::current_user, k_adv, "HideIcons");
    const std::string nothing =
        "Windows did not create a restore point (is System Protection turned on for C:?). "
        "Nothing was changed.";
    sim::set_system_protection(false);
    auto off = run({"-Action", "Apply", "-Ids", "desktop.hide-icons"}, true);
    EXPECT_EQ(error_of(off), nothing);
    // The value did not exist before this run, so putting it back means removing it. Leaving the
    // script's own number there would change how later restore points are throttled.
    EXPECT_FALSE(win::reg_get_value(win::RegRoot::local_machine, k_sr,
                                    "SystemRestorePointCreationFrequency", win::k_rrf_rt_any));

    sim::set_system_protection(true);
    // Now the value exists with a number of its own, which covers the other half of the restoring:
    // the failed run and the successful one below both have to leave 1440 in place.
    set_dword(win::RegRoot::local_machine, k_sr, "SystemRestorePointCreationFrequency", 1440);
    sim::set_restore_point_error("The service cannot be started (0x80070422)");
    auto refused = run({"-Action", "Apply", "-Ids", "desktop.hide-icons"}, true);
    EXPECT_EQ(error_of(refused), "The service cannot be started (0x80070422)");
    EXPECT_EQ(win::reg_get_value(win::RegRoot::local_machine, k_sr,
                                 "SystemRestorePointCreationFrequency", win::k_rrf_rt_any)
                  ->number,
              1440u);
    EXPECT_FALSE(
        win::reg_get_value(win::RegRoot::current_user, k_adv, "HideIcons", win::k_rrf_rt_any));

    // A point made an hour ago would throttle the next one; the script lifts the throttle.
    sim::set_restore_point_error(std::nullopt);
    sim::add_restore_point("earlier", 3600 * 1000);
    auto made = run({"-Action", "Apply", "-Ids", "desktop.hide-icons"}, true);
    ASSERT_TRUE(made.result);
    EXPECT_EQ((*made.result)["ok"], true) << made.result->dump();
    // The earlier point and the new one. A count of 1 would mean that the throttle still applied
    // and the new point was skipped.
    EXPECT_EQ(sim::restore_points().size(), 2u);
    EXPECT_EQ(sim::restore_points().back().description, "Vyreshell: before Phase 2 optimisation");
    EXPECT_EQ(win::reg_get_value(win::RegRoot::local_machine, k_sr,
                                 "SystemRestorePointCreationFrequency", win::k_rrf_rt_any)
                  ->number,
              1440u);
}

TEST(OptimiseScript, ApplyBacksUpEachKeyOnceAndMarksCreatedKeys) {
    sim::TestRoot root;
    const std::string cdm = "Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager";
    // One value is there with 1, so its key exists as well. The AdvertisingInfo key is left
    // missing, which gives one run both kinds of journal entry: an old value to restore and a key
    // that the script had to create.
    set_dword(win::RegRoot::current_user, cdm, "SoftLandingEnabled", 1);
    auto o =
        run({"-Action", "Apply", "-Ids", "ads.tips;;ads.lockscreen;;privacy.advertising-id"}, true);
    ASSERT_TRUE(o.result);
    ASSERT_EQ((*o.result)["ok"], true) << o.result->dump();
    EXPECT_EQ((*o.result)["applied"],
              Json::array({"ads.tips", "ads.lockscreen", "privacy.advertising-id"}));
    const fs::path backups = *sim::native_path((*o.result)["backupDir"].get<std::string>());
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(backups)) {
        files.push_back(e.path().filename().string());
    }
    // A directory iterator promises no order, so the names are sorted before they are compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files,
              (std::vector<std::string>{
                  "HKCU_Software_Microsoft_Windows_CurrentVersion_AdvertisingInfo.reg",
                  "HKCU_Software_Microsoft_Windows_CurrentVersion_ContentDeliveryManager.reg"}));
    const std::string marker = *base::read_file(
        backups / "HKCU_Software_Microsoft_Windows_CurrentVersion_AdvertisingInfo.reg");
    // A key that did not exist cannot be exported, so its backup is a marker file. It is UTF-16
    // little endian: the byte order mark, then a semicolon, which starts a comment in a .reg file.
    // The explicit length 4 is needed because the text contains a zero byte.
    EXPECT_EQ(marker.substr(0, 4), std::string("\xFF\xFE;\0", 4));

    const Json entries = journal();
    // Three tweaks give five entries, one for each value written. The first four lie under
    // ContentDeliveryManager and the last under AdvertisingInfo, so entries 0 and 3 come from
    // different tweaks but name the same backup file.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[1]["existed"], true);
    EXPECT_EQ(entries[1]["oldValue"], 1);
    EXPECT_EQ(entries[0]["backup"], entries[3]["backup"]);
    const Json& created = entries[4];
    EXPECT_EQ(created["tweak"], "privacy.advertising-id");
    EXPECT_EQ(created["keyCreated"], true);
    EXPECT_EQ(created["existed"], false);
    EXPECT_TRUE(created["oldValue"].is_null());
    EXPECT_EQ(created["path"],
              "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\AdvertisingInfo");

    // Undo takes the created key away again, and puts the old value back.
    auto undone = run({"-Action", "Undo"});
    EXPECT_EQ((*undone.result)["reverted"], 5);
    EXPECT_FALSE(
        win::reg_enum_values(win::RegRoot::current_user,
                             "Software\\Microsoft\\Windows\\CurrentVersion\\AdvertisingInfo"));
    EXPECT_EQ(
        win::reg_get_value(win::RegRoot::current_user, cdm, "SoftLandingEnabled", win::k_rrf_rt_any)
            ->number,
        1u);
}

TEST(OptimiseScript, UndoGoesNewestFirstByIdsAndRefusesMachineEntriesUnelevated) {
    sim::TestRoot root;
    win::reg_delete_value(win::RegRoot::current_user, k_adv, "HideIcons");
    // The second apply finds the value that the first one wrote, so its entry records 1 as the old
    // value, while the first entry records that there was none. Going newest first, undo writes 1
    // and then removes the value. The other way round, the 1 would be left behind.
    run({"-Action", "Apply", "-Ids", "desktop.hide-icons"}, true);
    run({"-Action", "Apply", "-Ids", "DESKTOP.hide-icons"}, true);
    ASSERT_EQ(journal().size(), 2u);

    // Ids with no entry in the journal are not an error: nothing is reverted and the run is still
    // ok.
    auto other = run({"-Action", "Undo", "-Ids", "ads.tips"});
    EXPECT_EQ((*other.result)["reverted"], 0);
    EXPECT_EQ((*other.result)["ok"], true);
    // Reverts both entries, although the second apply spelled the id with capitals. The empty
    // pieces around it are dropped and do not widen the undo to other entries.
    auto mine = run({"-Action", "Undo", "-Ids", " ;;desktop.hide-icons;; "});
    EXPECT_EQ((*mine.result)["reverted"], 2);
    // Oldest last: the value is gone again, as before the first apply.
    EXPECT_FALSE(
        win::reg_get_value(win::RegRoot::current_user, k_adv, "HideIcons", win::k_rrf_rt_any));
    for (const auto& e : journal()) {
        EXPECT_EQ(e["undone"], true);
    }

    const std::string run_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    win::reg_set_value(win::RegRoot::local_machine, run_key, "Vendor",
                       win::RegValue::sz("C:\\Vendor\\tray.exe"));
    // A start-up entry is named by its key and its value name with "|" between them, the same form
    // that the listing gives in its "key" field.
    auto off = run({"-Action", "Apply", "-DisableStartup",
                    "HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run|Vendor"},
                   true);
    EXPECT_EQ((*off.result)["applied"], Json::array({"startup:Vendor=off"}));
    auto items = run({"-Action", "Startup"});
    ASSERT_TRUE(items.result);
    // With a single start-up entry the out file holds the object itself and not an array of one,
    // so it is read without an index. Two entries come as an array, as the test of the start-up
    // switches shows.
    EXPECT_EQ((*items.result)["enabled"], false);
    EXPECT_EQ((*items.result)["scope"], "machine");
    auto plain = run({"-Action", "Undo"});
    EXPECT_EQ(error_of(plain), "Undo touches machine-wide settings; run elevated.");
    // The refused run above left the entry unmarked, so this one still finds it. The two HideIcons
    // entries were undone before and are not counted again.
    auto elevated = run({"-Action", "Undo"}, true);
    EXPECT_EQ((*elevated.result)["reverted"], 1);
}

// A start-up approval value's name comes from the journal, which any program of the user may
// write: undo takes away the value of that very name, never the values a pattern would match.
TEST(OptimiseScript, UndoRemovesAnApprovalValueByItsExactName) {
    sim::TestRoot root;
    const std::string approved =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
    // The length is given because the data contains zero bytes, at which a plain C string would
    // end.
    const std::string off("\x03\0\0\0\0\0\0\0\0\0\0\0", 12);
    for (const char* name : {"Chat", "Cloud", "Tool [beta]", "Tool b"}) {
        win::reg_set_value(win::RegRoot::current_user, approved, name, win::RegValue::binary(off));
    }
    Json entries = Json::array();
    // The first three match existing names only when read as patterns: "C?at" would hit Chat. As a
    // pattern, "Tool [beta]" stands for "Tool " and one of the letters b, e, t or a, so it would
    // remove "Tool b" and miss the value that really has this name.
    for (const char* name : {"*", "[a-z]*", "C?at", "Tool [beta]"}) {
        entries.push_back(Json{{"id", "e" + std::to_string(entries.size())},
                               {"tweak", std::string("startup:") + name},
                               {"kind", "registry"},
                               {"path", "HKCU:\\" + approved},
                               {"name", name},
                               {"existed", false},
                               {"keyCreated", false},
                               {"undone", false}});
    }
    fs::create_directories(data_root());
    ASSERT_TRUE(base::write_file_atomic(data_root() / "changes.json", entries.dump()).ok());
    auto undone = run({"-Action", "Undo"}, true);
    ASSERT_TRUE(undone.result) << undone.answer.err;
    // All four entries count as reverted, also the three whose exact name does not exist: the
    // absent value is already the state they ask for.
    EXPECT_EQ((*undone.result)["reverted"], 4) << undone.result->dump();
    const std::pair<const char*, bool> expected[] = {
        {"Chat", true}, {"Cloud", true}, {"Tool b", true}, {"Tool [beta]", false}};
    for (const auto& [name, kept] : expected) {
        EXPECT_EQ(
            bool(win::reg_get_value(win::RegRoot::current_user, approved, name, win::k_rrf_rt_any)),
            kept)
            << name;
    }
}

TEST(OptimiseScript, StartupSwitchesWriteTheApprovalValue) {
    sim::TestRoot root;
    const std::string run_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::string approved =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved";
    win::reg_set_value(win::RegRoot::current_user, run_key, "Chat",
                       win::RegValue::sz("C:\\Chat\\chat.exe --tray"));
    // PSHelper and the desktop.ini below are there to be left out: the listing is expected to have
    // two items, Chat and Notes.
    win::reg_set_value(win::RegRoot::current_user, run_key, "PSHelper", win::RegValue::sz("x"));
    // Off since before: bit 0 of the first byte set.
    win::reg_set_value(win::RegRoot::current_user, approved + "\\Run", "Chat",
                       win::RegValue::binary(std::string("\x03\0\0\0\0\0\0\0\0\0\0\0", 12)));
    const fs::path startup =
        env_path("APPDATA") / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup";
    fs::create_directories(startup);
    std::ofstream(startup / "Notes.lnk") << "link";
    std::ofstream(startup / "desktop.ini") << "";
    auto items = run({"-Action", "Startup"});
    ASSERT_TRUE(items.result && items.result->is_array()) << items.answer.err;
    ASSERT_EQ(items.result->size(), 2u);
    const Json chat = (*items.result)[0];
    const Json notes = (*items.result)[1];
    EXPECT_EQ(chat["enabled"], false);
    EXPECT_EQ(notes["name"], "Notes");
    EXPECT_EQ(notes["enabled"], true);
    // The key is taken from the listing and handed back unchanged, which is how a caller names an
    // entry to switch.
    const std::string notes_key = notes["key"];
    // Listed in both lists, a key ends switched on.
    auto o = run({"-Action", "Apply", "-DisableStartup",
                  notes_key + ";;" + chat["key"].get<std::string>(), "-EnableStartup", notes_key},
                 true);
    ASSERT_TRUE(o.result);
    // The disable list is worked through first and the enable list after it. A key that is in both
    // is switched on in both passes, so Notes appears twice and is not turned off in between.
    EXPECT_EQ((*o.result)["applied"],
              Json::array({"startup:Notes=on", "startup:Chat=off", "startup:Notes=on"}));
    // The listing shows the name "Notes" without its extension, but the approval value for an item
    // of the start-up folder carries the full file name.
    auto value = win::reg_get_value(win::RegRoot::current_user, approved + "\\StartupFolder",
                                    "Notes.lnk", win::k_rrf_rt_any);
    ASSERT_TRUE(value);
    // Twelve bytes with 2 in the first and zero in the rest. Bit 0 of the first byte is clear,
    // which means switched on.
    EXPECT_EQ(value->bytes, std::string(12, '\0').replace(0, 1, 1, '\x02'));
    auto chat_value = win::reg_get_value(win::RegRoot::current_user, approved + "\\Run", "Chat",
                                         win::k_rrf_rt_any);
    EXPECT_EQ(chat_value->bytes[0], '\x03');
    // The value planted above had zeros in its last eight bytes, and 3 in front already. Only
    // these bytes can show that the script wrote the value anew instead of leaving an entry alone
    // that was off before.
    EXPECT_NE(chat_value->bytes.substr(4), std::string(8, '\0'));
}

TEST(OptimiseScript, ApplyStoppedPartWayStillJournalsWhatItWrote) {
    sim::TestRoot root;
    const std::string run_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    win::reg_set_value(win::RegRoot::current_user, run_key, "SecurityHealth",
                       win::RegValue::sz("C:\\Windows\\system32\\SecurityHealthSystray.exe"));
    // An entry the shell recorded before: kept beside the script's.
    fs::create_directories(data_root());
    base::write_file_atomic(data_root() / "changes.json",
                            R"([{"id":"app-1-0","kind":"wallpaper","tweak":"app:wallpaper"}])");
    // The tweaks are applied before the start-up switches. HideIcons is therefore already written
    // when SecurityHealth is refused, and without its journal entry nothing could undo that
    // change.
    auto o = run({"-Action", "Apply", "-Ids", "desktop.hide-icons", "-DisableStartup",
                  "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run|SecurityHealth"},
                 true);
    EXPECT_EQ(error_of(o), "SecurityHealth is part of Windows Security and cannot be disabled.");
    const Json entries = journal();
    ASSERT_EQ(entries.size(), 2u) << entries.dump();
    EXPECT_EQ(entries[0]["id"], "app-1-0");
    EXPECT_EQ(entries[1]["tweak"], "desktop.hide-icons");
}

// Only "Balanced" exists, so the script has to make the plan it wants to activate. The entry then
// has the same GUID as "created" and "applied", and "created" is what tells undo to delete the
// plan as well as switch back.
TEST(OptimiseScript, PowerPlanTweakCopiesAMissingHighPerformancePlanAndUndoRemovesIt) {
    sim::TestRoot root;
    const std::string balanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
    set_plans({{balanced, "Balanced"}}, balanced);
    auto o = run({"-Action", "Apply", "-Ids", "power.high-performance"}, true);
    ASSERT_TRUE(o.result);
    ASSERT_EQ((*o.result)["ok"], true) << o.result->dump();
    const Json entry = journal()[0];
    EXPECT_EQ(entry["kind"], "powerplan");
    EXPECT_EQ(entry["previous"], balanced);
    EXPECT_EQ(entry["previousName"], "Balanced");
    EXPECT_EQ(entry["created"], entry["applied"]);
    EXPECT_EQ(sim::detail::active_plan_guid(), entry["applied"].get<std::string>());
    // A power plan counts as machine-wide, like an HKLM entry. The refusal leaves the entry
    // unmarked, so the elevated run after it can still revert it.
    EXPECT_EQ(error_of(run({"-Action", "Undo"})),
              "Undo touches machine-wide settings; run elevated.");
    auto undone = run({"-Action", "Undo"}, true);
    EXPECT_EQ((*undone.result)["reverted"], 1);
    EXPECT_EQ(sim::detail::active_plan_guid(), balanced);
    // Back to one plan: the copy is gone, not merely inactive.
    EXPECT_EQ(sim::detail::plan_table().size(), 1u);
}

// The shell records an entry while Apply runs, and marks one while Undo runs: both stay.
TEST(OptimiseScript, JournalWritesKeepWhatTheShellWroteMeanwhile) {
    sim::TestRoot root;
    win::reg_delete_value(win::RegRoot::current_user, k_adv, "HideIcons");
    fs::create_directories(data_root());
    const auto hidden = [] {
        return win::reg_get_value(win::RegRoot::current_user, k_adv, "HideIcons", win::k_rrf_rt_any)
            .has_value();
    };
    // Holds the run at the point where it is about to write the journal, which leaves time to
    // change the file behind its back. The main thread must not call run() until the join, as both
    // would use the same out.json.
    sim::hold_call(sim::ps::k_optimise_journal_write);
    std::thread apply([] { run({"-Action", "Apply", "-Ids", "desktop.hide-icons"}, true); });
    // The value is written after the journal was read; give the run at most a minute.
    for (int i = 0; i < 6000 && !hidden(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // EXPECT and not ASSERT: a return from here would destroy a thread that has not been joined,
    // which ends the whole program, and the call would still be held.
    EXPECT_TRUE(hidden());
    // Replaces the journal with an entry that the waiting run has not seen. If the script wrote
    // back the list it read at its start, app-5-0 would be lost; it has to add its entry to what
    // the file holds now.
    base::write_file_atomic(data_root() / "changes.json",
                            R"([{"id":"app-5-0","kind":"wallpaper","undone":false}])");
    // The release has to come before the join, since the thread cannot finish while its journal
    // write is held.
    sim::release_call(sim::ps::k_optimise_journal_write);
    apply.join();
    Json entries = journal();
    ASSERT_EQ(entries.size(), 2u) << entries.dump();
    EXPECT_EQ(entries[0]["id"], "app-5-0");
    EXPECT_EQ(entries[1]["tweak"], "desktop.hide-icons");

    sim::hold_call(sim::ps::k_optimise_journal_write);
    std::thread undo([] { run({"-Action", "Undo"}); });
    for (int i = 0; i < 6000 && hidden(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(hidden());
    // The file changes in two ways during the undo: an old entry is marked and a new one is added.
    // Entry 1 is written back without a mark, so its "undone" in the final check can only come
    // from the script.
    entries[0]["undone"] = true;
    entries.push_back({{"id", "app-6-0"}, {"kind", "lockscreen"}});
    base::write_file_atomic(data_root() / "changes.json", entries.dump());
    sim::release_call(sim::ps::k_optimise_journal_write);
    undo.join();
    const Json after = journal();
    ASSERT_EQ(after.size(), 3u) << after.dump();
    EXPECT_EQ(after[0]["undone"], true);
    EXPECT_EQ(after[1]["undone"], true);
    EXPECT_EQ(after[2]["id"], "app-6-0");
}

// Every file is 100 bytes long, so the sizes reported by a scan can be worked out from the number
// of files. The time is set after the stream has been closed, as writing would bring it up to date
// again.
void write_aged(const fs::path& file, int hours) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << std::string(100, 'x');
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(hours));
}

TEST(OptimiseScript, CleanTouchesOnlyOldFilesOfFreeTargetsAndFollowsNoLink) {
    sim::TestRoot root;
    const fs::path temp = env_path("TEMP");
    const fs::path wintemp = *sim::native_path("C:\\Windows\\Temp");
    const fs::path chrome =
        env_path("LOCALAPPDATA") / "Google" / "Chrome" / "User Data" / "Default" / "GPUCache";
    const fs::path outside = root.path() / "outside";
    // 23 and 25 hours lie on either side of the age limit. The younger file has to stay; the older
    // one has to go, and its folder with it once that is empty.
    write_aged(temp / "new.tmp", 23);
    write_aged(temp / "sub" / "old.tmp", 25);
    write_aged(wintemp / "old.log", 30);
    write_aged(chrome / "data_0", 48);
    // A second profile's cache is the same target's.
    write_aged(chrome.parent_path().parent_path() / "Profile 1" / "GPUCache" / "data_1", 48);
    write_aged(outside / "keep.dat", 48);
    // The file behind the link is 48 hours old and would qualify by its age. A scan that followed
    // the link would count two files for this target instead of one, and a clean would delete
    // outside the temp folder.
    fs::create_directory_symlink(outside, temp / "linked");
    sim::set_recycle_bin({1000, 24});
    // While this process runs, the Chrome target is blocked, though the scan still lists it and
    // says why.
    const uint32_t browser = sim::start_process("C:\\Program Files\\Google\\Chrome\\chrome.exe");

    auto scan = run({"-Action", "CleanScan"});
    ASSERT_TRUE(scan.result);
    const Json& targets = (*scan.result)["targets"];
    ASSERT_EQ(targets.size(), 3u) << scan.result->dump();
    EXPECT_EQ(targets[0]["files"], 1);
    EXPECT_EQ(targets[0]["bytes"], 100);
    EXPECT_EQ(targets[1]["needsAdmin"], true);
    EXPECT_EQ(targets[2]["name"], "Google Chrome cache");
    EXPECT_EQ(targets[2]["blockedBy"], "chrome is running - close it first");
    EXPECT_EQ((*scan.result)["recycleBinBytes"], 1024);

    // One result for each target, in the order of the scan, then the recycle bin and the component
    // cleanup. Without rights the two machine-wide parts are reported as skipped and the rest is
    // still done.
    auto plain = run({"-Action", "Clean", "-EmptyRecycleBin", "-ComponentCleanup"});
    const Json& results = (*plain.result)["results"];
    EXPECT_EQ(results[0]["files"], 1);
    EXPECT_EQ(results[1]["skipped"], "needs administrator rights");
    EXPECT_EQ(results[2]["skipped"], "chrome is running");
    EXPECT_EQ(results[3], (Json{{"name", "Recycle Bin"}, {"emptied", true}}));
    EXPECT_EQ(results[4]["skipped"], "needs administrator rights");
    EXPECT_TRUE(fs::exists(temp / "new.tmp"));
    EXPECT_FALSE(fs::exists(temp / "sub"));
    // The temp folder itself has to survive; only what is inside it may be removed.
    EXPECT_TRUE(fs::exists(temp));
    EXPECT_TRUE(fs::exists(outside / "keep.dat"));
    EXPECT_TRUE(fs::exists(wintemp / "old.log"));
    EXPECT_EQ(sim::recycle_bin_empties(), 1);
    EXPECT_EQ(sim::dism_runs(), 0);

    sim::end_process(browser, 0);
    // The cleanup handlers are the subkeys of VolumeCaches that are present on the machine, so one
    // has to exist for the run below to find.
    win::reg_create_key(win::RegRoot::local_machine,
                        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VolumeCaches\\"
                        "Update Cleanup");
    // The recycle bin is not asked for this time, so the component cleanup moves up from index 4
    // to index 3. The two files at index 2 are data_0 and data_1, one from each browser profile.
    auto elevated = run({"-Action", "Clean", "-ComponentCleanup"}, true);
    const Json& again = (*elevated.result)["results"];
    EXPECT_EQ(again[1]["files"], 1);
    EXPECT_EQ(again[2]["files"], 2);
    EXPECT_TRUE(fs::exists(chrome));
    EXPECT_FALSE(fs::exists(wintemp / "old.log"));
    EXPECT_EQ(again[3]["cleanmgrHandlers"], Json::array({"Update Cleanup"}));
    EXPECT_EQ(again[3]["dism"],
              "Image Version: 10.0.22631.2861 "
              "[==========================100.0%==========================] "
              "The operation completed successfully.");
    EXPECT_EQ(sim::cleanmgr_runs(), (std::vector<std::vector<std::string>>{{"Update Cleanup"}}));
}

// A damaged or too deep metrics.json would fail every later measurement: it is kept aside and a
// new list begins.
TEST(OptimiseScript, MeasureKeepsADamagedListAsideAndStartsANewOne) {
    sim::TestRoot root;
    fs::create_directories(data_root());
    // Well-formed JSON, but nested 1100 arrays deep. The other sample is simply cut off in the
    // middle, so the two fail for different reasons.
    const std::string deep = std::string(1100, '[') + std::string(1100, ']');
    for (const std::string& bad : {std::string(R"([{"label": "before cleanup", )"), deep}) {
        ASSERT_TRUE(base::write_file_atomic(data_root() / "metrics.json", bad).ok());
        auto o = run({"-Action", "Measure", "-Label", "manual"});
        ASSERT_TRUE(o.result) << o.answer.err;
        EXPECT_EQ((*o.result)["label"], "manual") << o.result->dump();
        // The set-aside file has to be byte for byte what was there. In the second round a .bad
        // file from the first already exists, and it has to give way to the newer one.
        EXPECT_EQ(*base::read_file(data_root() / "metrics.json.bad"), bad);
        const Json list = *base::parse_json(*base::read_file(data_root() / "metrics.json"));
        ASSERT_TRUE(list.is_array());
        EXPECT_EQ(list.size(), 1u);
        // Shows that the new list can be read and extended, so one damaged file does not cost the
        // measurements that follow.
        auto next = run({"-Action", "Measure", "-Label", "after cleanup"});
        ASSERT_TRUE(next.result);
        EXPECT_EQ((*next.result)["label"], "after cleanup");
    }
}

TEST(OptimiseScript, MeasureAppendsToAFlatList) {
    sim::TestRoot root;
    auto first = run({"-Action", "Measure", "-Label", "before cleanup"});
    ASSERT_TRUE(first.result);
    EXPECT_EQ((*first.result)["label"], "before cleanup");
    // The missing boot time does not fail the measurement: the field is null and a note gives the
    // possible reasons. Later, with a record present and the run elevated, the number appears.
    EXPECT_TRUE((*first.result)["boot"]["bootMs"].is_null());
    EXPECT_EQ((*first.result)["boot"]["note"],
              "boot diagnostics log needs admin rights or has no entries yet");
    sim::set_boot_record(sim::BootRecord{23456, 1700000000000});
    auto second = run({"-Action", "Measure", "-Label", "manual"}, true);
    EXPECT_EQ((*second.result)["boot"]["bootMs"], 23456);
    const Json list = *base::parse_json(*base::read_file(data_root() / "metrics.json"));
    // The second measurement lies beside the first. Had the old list been put in as one element,
    // list[0] would be an array and the lookup of its disks below would fail.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]["label"], "manual");
    EXPECT_EQ(list[0]["disks"][0]["drive"], "C:");
}

}  // namespace
