/*
 * Finds and removes unwanted Store apps by driving PowerShell. One query returns the installed
 * packages as JSON, a fixed rule table picks out the known ones, and the matches are sorted and
 * stripped of repeats. A removal reads that list afresh, looks each requested name up in it, then
 * runs one command per app and journals the result. The two command handlers translate between
 * these steps and JSON, and are reachable by name once register_store_app_owners has run.
 */
#include "shell/optimiser/store_apps.h"

#include <algorithm>

#include "base/utf.h"
#include "shell/commands/commands.h"
#include "shell/services/journal.h"
#include "win/paths.h"
#include "win/processes.h"
#include "win/programs.h"

namespace shell::optimiser {
namespace {

using base::Json;

// Frameworks and packages that Windows marks as non-removable are dropped inside PowerShell, so
// they never reach the rules. ConvertTo-Json writes a bare object for a single package and nothing
// at all for none, which is why list_bloat_apps accepts more than an array.
constexpr std::string_view k_list_query =
    "Get-AppxPackage | Where-Object { -not $_.IsFramework -and -not $_.NonRemovable } | "
    "Select-Object Name, PackageFullName, PackageFamilyName, InstallLocation | ConvertTo-Json "
    "-Compress";

// Caps the error text that ends up in a reply, since PowerShell's standard error can run to many
// lines.
constexpr size_t k_error_chars = 300;

// Folds A to Z only, whatever the locale, and leaves the bytes of multi-byte UTF-8 characters as
// they are.
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The size check has to come first: this form of std::equal reads as many characters from b as a
// has, so a shorter b would be read past its end.
bool equal_ascii_ci(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

// A star counts only at the end of a pattern. "king.com.*" becomes the prefix "king.com.", which
// fits "king.com.Game" but not "king.community". Without a star the whole name must match, so
// "Microsoft.People" does not take "Microsoft.PeopleHub".
bool rule_matches(const BloatRule& rule, const std::string& name) {
    if (rule.pattern.ends_with('*')) {
        const std::string prefix = base::to_lower(rule.pattern.substr(0, rule.pattern.size() - 1));
        return base::to_lower(name).starts_with(prefix);
    }
    return equal_ascii_ci(rule.pattern, name);
}

// The command text is built from the full name Windows reported; this keeps it a plain literal.
bool acceptable_full_name(const std::string& full_name) {
    // Spaces, quotes, "$" and ";" all fail here. The tilde is let through because the full names
    // of bundles contain it.
    return std::all_of(full_name.begin(), full_name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-' || c == '~';
    });
}

// A missing key, a null or a value of another type gives an empty text. PowerShell writes null for
// a property without a value, and reading that as a string would throw.
std::string text_of(const Json& package, const char* key) {
    auto it = package.find(key);
    return it != package.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "name" is the key that bloat_remove expects back; the label cannot be used to ask for a removal.
Json app_json(const BloatApp& a) {
    return Json{{"name", a.name},   {"fullName", a.full_name},      {"family", a.family},
                {"label", a.label}, {"recommended", a.recommended}, {"location", a.location}};
}

commands::Reply bloat_list(const commands::Call&) {
    auto apps = list_bloat_apps();
    if (!apps) {
        return commands::Reply::error(apps.error());
    }
    Json list = Json::array();
    for (const auto& a : *apps) {
        list.push_back(app_json(a));
    }
    return list;
}

// The reply is an error only when the app list cannot be read. Trouble with single apps travels
// inside a successful reply, under "failed" and "notLogged".
commands::Reply bloat_remove(const commands::Call& call) {
    std::vector<std::string> names;
    for (const auto& n : call.args.value("names")) {
        names.push_back(n.get<std::string>());
    }
    auto done = remove_bloat_apps(names);
    if (!done) {
        return commands::Reply::error(done.error());
    }
    Json failed = Json::array();
    for (const auto& f : done->failed) {
        failed.push_back(Json{{"name", f.name}, {"error", f.error}});
    }
    return Json{{"removed", done->removed}, {"failed", failed}, {"notLogged", done->not_logged}};
}

}  // namespace

// Order matters, because the first matching rule supplies the label and the flag. The table is
// built on the first call and shared afterwards; its string views point at literals, so they stay
// valid.
const std::vector<BloatRule>& bloat_catalogue() {
    static const std::vector<BloatRule> rules = {
        {"Microsoft.BingNews", "News", true},
        {"Microsoft.BingSearch", "Bing Search", true},
        {"Microsoft.GetHelp", "Get Help", true},
        {"Microsoft.Getstarted", "Tips", true},
        {"Microsoft.MicrosoftSolitaireCollection", "Solitaire & Casual Games", true},
        {"Microsoft.MixedReality.Portal", "Mixed Reality Portal", true},
        {"Microsoft.People", "People", true},
        {"Microsoft.WindowsFeedbackHub", "Feedback Hub", true},
        {"Microsoft.WindowsMaps", "Maps", true},
        {"Microsoft.MicrosoftOfficeHub", "Microsoft 365 (Office) hub", true},
        {"microsoft.windowscommunicationsapps", "Mail and Calendar (retired by Microsoft)", true},
        {"Microsoft.Windows.DevHome", "Dev Home (retired by Microsoft)", true},
        {"Clipchamp.Clipchamp", "Clipchamp", true},
        {"Microsoft.549981C3F5F10", "Cortana", true},
        {"Microsoft.PowerAutomateDesktop", "Power Automate", true},
        {"Microsoft.Todos", "Microsoft To Do", true},
        {"Microsoft.Microsoft3DViewer", "3D Viewer", true},
        {"Microsoft.Print3D", "Print 3D", true},
        {"Microsoft.Wallet", "Wallet", true},
        {"Microsoft.Messaging", "Messaging", true},
        {"Microsoft.OneConnect", "Mobile Plans", true},
        {"king.com.*", "Candy Crush and other King games (promoted)", true},
        {"Disney.*", "Disney (promoted)", true},
        {"Facebook.*", "Facebook (promoted)", true},
        {"AmazonVideo.PrimeVideo", "Prime Video (promoted)", true},
        {"Microsoft.BingWeather", "Weather", false},
        {"Microsoft.MicrosoftStickyNotes", "Sticky Notes", false},
        {"Microsoft.Office.OneNote", "OneNote for Windows 10", false},
        {"Microsoft.OutlookForWindows", "Outlook (new)", false},
        {"Microsoft.SkypeApp", "Skype", false},
        {"MicrosoftTeams", "Teams (personal, old)", false},
        {"MSTeams", "Microsoft Teams", false},
        {"Microsoft.YourPhone", "Phone Link", false},
        {"MicrosoftWindows.CrossDevice", "Cross-device experience (Phone Link helper)", false},
        {"Microsoft.ZuneVideo", "Films & TV", false},
        {"Microsoft.ZuneMusic", "Media Player", false},
        {"Microsoft.WindowsSoundRecorder", "Sound Recorder", false},
        {"Microsoft.WindowsAlarms", "Clock", false},
        {"MicrosoftCorporationII.MicrosoftFamily", "Microsoft Family", false},
        {"MicrosoftCorporationII.QuickAssist", "Quick Assist", false},
        {"Microsoft.Copilot", "Copilot", false},
    };
    return rules;
}

// Profile scripts are skipped because their output would mix with the JSON, and prompts are off
// because nobody could answer them without a window.
base::Result<std::string> run_ps_command(std::string_view command) {
    auto out = win::run_program("powershell.exe",
                                {"-NoProfile", "-NonInteractive", "-Command", std::string(command)},
                                win::k_create_no_window);
    if (!out) {
        return base::err(out.error());
    }
    if (out->exit_code != 0) {
        // The trip through UTF-16 replaces bytes that are not valid UTF-8. Trimming comes before
        // the cut so that leading blank lines do not use up the limit.
        return base::err(base::utf8_prefix(
            base::trim_ascii_space(base::utf16_to_utf8(base::utf8_to_utf16(out->err))),
            k_error_chars));
    }
    return base::utf16_to_utf8(base::utf8_to_utf16(out->out));
}

std::optional<BloatApp> match_bloat_package(const Json& package) {
    if (!package.is_object()) {
        return std::nullopt;
    }
    auto name = package.find("Name");
    if (name == package.end() || !name->is_string()) {
        return std::nullopt;
    }
    const std::string n = name->get<std::string>();
    const auto& rules = bloat_catalogue();
    auto rule = std::find_if(rules.begin(), rules.end(),
                             [&](const BloatRule& r) { return rule_matches(r, n); });
    if (rule == rules.end()) {
        return std::nullopt;
    }
    // Removal works by full name, so a package without one is left out, while family and location
    // may be empty.
    auto full = package.find("PackageFullName");
    if (full == package.end() || !full->is_string()) {
        return std::nullopt;
    }
    return BloatApp{n,
                    full->get<std::string>(),
                    text_of(package, "PackageFamilyName"),
                    std::string(rule->label),
                    rule->recommended,
                    text_of(package, "InstallLocation")};
}

base::Result<std::vector<BloatApp>> list_bloat_apps() {
    auto out = run_ps_command(k_list_query);
    if (!out) {
        return base::err(out.error());
    }
    std::vector<Json> packages;
    // Output that yields neither an array nor an object, such as the empty text of a query without
    // results, gives an empty list and not an error.
    if (auto parsed = base::parse_json(base::trim_ascii_space(*out))) {
        if (parsed->is_array()) {
            packages.assign(parsed->begin(), parsed->end());
        } else if (parsed->is_object()) {
            packages.push_back(std::move(*parsed));
        }
    }
    std::vector<BloatApp> apps;
    for (const auto& p : packages) {
        if (auto app = match_bloat_package(p)) {
            apps.push_back(std::move(*app));
        }
    }
    // Being stable, the sort keeps packages with equal keys in the order Windows listed them, so
    // of two copies side by side the earlier one survives the pass below.
    std::stable_sort(apps.begin(), apps.end(), [](const BloatApp& a, const BloatApp& b) {
        if (a.recommended != b.recommended) {
            return a.recommended;
        }
        return a.label < b.label;
    });
    // One package per architecture lists its name more than once; the sort puts the copies side
    // by side.
    apps.erase(std::unique(apps.begin(), apps.end(),
                           [](const BloatApp& a, const BloatApp& b) { return a.name == b.name; }),
               apps.end());
    return apps;
}

// Only an app that is installed now and matched by a rule can be removed, whatever the caller asks
// for. The list is read once, so a name given twice passes the lookup twice and its command runs
// again.
base::Result<BloatRemoval> remove_bloat_apps(const std::vector<std::string>& names) {
    auto apps = list_bloat_apps();
    if (!apps) {
        return base::err(apps.error());
    }
    BloatRemoval out;
    for (const auto& requested : names) {
        // Exact comparison, case included, unlike the rules: callers must send the name as it was
        // listed.
        auto app = std::find_if(apps->begin(), apps->end(),
                                [&](const BloatApp& a) { return a.name == requested; });
        if (app == apps->end()) {
            out.failed.push_back({requested, "not on the list or not installed"});
            continue;
        }
        if (!acceptable_full_name(app->full_name)) {
            out.failed.push_back({requested, "unexpected package name"});
            continue;
        }
        // -ErrorAction Stop turns a failed removal into a terminating error, so that
        // powershell.exe exits with a code other than 0 and run_ps_command reports it.
        auto removed =
            run_ps_command("Remove-AppxPackage -Package " +
                           win::powershell_literal(app->full_name) + " -ErrorAction Stop");
        if (!removed) {
            out.failed.push_back({app->label, removed.error()});
            continue;
        }
        // The app is gone either way; a removal the journal missed is named so that nobody is
        // promised an undo that cannot happen.
        auto logged = services::record_change(Json{{"kind", "appx"},
                                                   {"tweak", "app:debloat"},
                                                   {"name", app->name},
                                                   {"label", app->label},
                                                   {"family", app->family},
                                                   {"location", app->location}});
        if (!logged) {
            out.not_logged.push_back(app->label);
        }
        // Also reached when journalling failed, so such an app appears in both lists.
        out.removed.push_back(app->label);
    }
    return out;
}

base::Status register_store_app_owners() {
    static constexpr commands::OwnerEntry k_owners[] = {
        {"bloat_list", bloat_list},
        {"bloat_remove", bloat_remove},
    };
    return commands::register_owners(k_owners);
}

}  // namespace shell::optimiser
