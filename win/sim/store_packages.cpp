// The stand-in's Store packages of the user, as Get-AppxPackage lists them, and the two commands
// that change them: Remove-AppxPackage for the current user (Windows keeps the installed copy)
// and Add-AppxPackage -Register from that copy's manifest.
#include <filesystem>
#include <fstream>

#include "win/shell.h"
#include "win/sim/optimiser_sim.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

namespace win::sim {
namespace {

using base::Json;
using namespace detail;
namespace fs = std::filesystem;

// Holds one object with two arrays, "installed" and "removed"; a package moves between them and
// keeps its whole entry.
constexpr const char* k_store_file = "store-packages.json";
constexpr const char* k_changes_file = "store-package-changes.jsonl";

// Matched by whole-string equality in store_ps_command, so one changed space here leaves the query
// unanswered. The text is not parsed: list_packages applies the two filters and the column order
// itself.
constexpr std::string_view k_list_query =
    "Get-AppxPackage | Where-Object { -not $_.IsFramework -and -not $_.NonRemovable } | "
    "Select-Object Name, PackageFullName, PackageFamilyName, InstallLocation | ConvertTo-Json "
    "-Compress";

// Builds the name from its parts when the package carries none of its own. The Candy Crush entry
// below gives "king.com.CandyCrushSaga_1.2770.1.0_x86__kgqvnymyfvs32"; the double underscore is
// the empty resource id between architecture and publisher.
std::string full_name_of(const StorePackage& p) {
    return p.full_name.empty() ? p.name + "_" + p.version + "_" + p.arch + "__" + p.publisher_id
                               : p.full_name;
}

// The default folder ends in the full name, which includes the architecture, so the x64 and x86
// copies of one app get separate folders and separate manifests.
std::string location_of(const StorePackage& p) {
    return p.location.empty() ? "C:\\Program Files\\WindowsApps\\" + full_name_of(p) : p.location;
}

// Settles the full name and location once, at the time of storing; later lookups compare these
// stored strings. The family leaves out version and architecture, so both copies of
// Microsoft.People share one family and only the full name tells them apart.
Json package_json(const StorePackage& p) {
    return Json{{"name", p.name},
                {"fullName", full_name_of(p)},
                {"family", p.name + "_" + p.publisher_id},
                {"location", location_of(p)},
                {"framework", p.framework},
                {"nonRemovable", p.non_removable},
                {"refuse", p.refuse}};
}

// A fresh account's packages: the runtime frameworks in two architectures, apps from the
// unwanted list and a few that stay, one of them installed for x64 and x86.
std::vector<StorePackage> default_packages() {
    // Fields not set here keep the StorePackage defaults; the variables below overwrite
    // architecture or publisher where a package differs.
    auto app = [](const char* name, const char* version) {
        StorePackage p;
        p.name = name;
        p.version = version;
        return p;
    };
    auto framework = [](const char* arch) {
        StorePackage p;
        p.name = "Microsoft.VCLibs.140.00";
        p.version = "14.0.33519.0";
        p.arch = arch;
        p.framework = true;
        return p;
    };
    StorePackage people_x86 = app("Microsoft.People", "10.2202.33.0");
    people_x86.arch = "x86";
    StorePackage shell_host = app("Microsoft.Windows.ShellExperienceHost", "10.0.22621.1");
    shell_host.arch = "neutral";
    shell_host.publisher_id = "cw5n1h2txyewy";
    shell_host.non_removable = true;
    StorePackage candy = app("king.com.CandyCrushSaga", "1.2770.1.0");
    candy.arch = "x86";
    candy.publisher_id = "kgqvnymyfvs32";
    StorePackage clipchamp = app("Clipchamp.Clipchamp", "3.1.12110.0");
    clipchamp.arch = "neutral";
    clipchamp.publisher_id = "yxz26nhyzhsrt";
    return {framework("x64"),
            framework("x86"),
            app("Microsoft.BingNews", "4.55.62231.0"),
            app("Microsoft.GetHelp", "10.2409.22951.0"),
            app("Microsoft.WindowsFeedbackHub", "1.2411.16222.0"),
            app("Microsoft.People", "10.2202.33.0"),
            people_x86,
            candy,
            clipchamp,
            app("Microsoft.BingWeather", "4.53.52892.0"),
            app("Microsoft.ZuneMusic", "11.2411.9.0"),
            app("Microsoft.WindowsStore", "22411.1401.5.0"),
            app("Microsoft.WindowsCalculator", "11.2411.1.0"),
            shell_host};
}

// Puts a minimal manifest on disk, enough for the existence check in register_manifest. A location
// that native_path cannot map is skipped.
void write_manifest(const std::string& location, const std::string& name) {
    auto native = native_path(location);
    if (!native) {
        return;
    }
    // With an error code the call does not throw; if the folder cannot be made, the stream below
    // fails to open and nothing is written.
    std::error_code ec;
    fs::create_directories(*native, ec);
    std::ofstream(*native / "AppxManifest.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Package><Identity Name=\"" << name
        << "\" /></Package>\r\n";
}

// The removed list starts empty, so putting this in place of an existing state also forgets what
// was removed before.
Json state_of(const std::vector<StorePackage>& packages) {
    Json state{{"installed", Json::array()}, {"removed", Json::array()}};
    for (const auto& p : packages) {
        state["installed"].push_back(package_json(p));
    }
    return state;
}

// A package with its manifest flag off gets no file here, which is how a registration that fails
// with a missing path can be set up.
void install_folders(const std::vector<StorePackage>& packages) {
    for (const auto& p : packages) {
        if (p.manifest) {
            write_manifest(location_of(p), p.name);
        }
    }
}

// The packages as the machine holds them; the first look at a root sets up the defaults.
Json packages_state() {
    auto state = read_state(k_store_file);
    // The key marks a store that was set up, not the length of its list: when every package has
    // been removed the empty array stays, and the defaults do not come back.
    if (state.contains("installed")) {
        return state;
    }
    const auto defaults = default_packages();
    install_folders(defaults);
    // The check is made again inside the update because another caller may have stored its
    // packages since the read above; those then win over the defaults.
    update_state(k_store_file, [&](Json& s) {
        if (!s.contains("installed")) {
            s = state_of(defaults);
        }
        return true;
    });
    // Read afresh instead of returning the defaults, so the caller gets whichever list was kept.
    return read_state(k_store_file);
}

// Lays the message out as PowerShell prints an error, with CRLF line ends; callers return it with
// exit code 1 and empty output.
std::string ps_error(const std::string& command, const std::string& text, const char* id) {
    return command + " : " + text + "\r\n    + CategoryInfo          : NotSpecified: (:) [" +
           command + "], Exception\r\n    + FullyQualifiedErrorId : " + id +
           ",Microsoft.Windows.Appx.PackageManager.Commands." + command + "Command\r\n";
}

// Gives the output in the three shapes ConvertTo-Json has for piped input: nothing for no rows, a
// bare object for one, an array for more. A reader of the real command has to cope with all three.
ProgramAnswer list_packages() {
    const auto state = packages_state();
    std::vector<std::string> rows;
    for (const auto& p : array_of(state, "installed")) {
        // Stands for the query's Where-Object clause; either flag is enough to hide a package.
        if (p.value("framework", false) || p.value("nonRemovable", false)) {
            continue;
        }
        // The keys come in the order of the query's Select-Object.
        rows.push_back("{\"Name\":" + detail::json_string(p.value("name", "")) +
                       ",\"PackageFullName\":" + detail::json_string(p.value("fullName", "")) +
                       ",\"PackageFamilyName\":" + detail::json_string(p.value("family", "")) +
                       ",\"InstallLocation\":" + detail::json_string(p.value("location", "")) +
                       "}");
    }
    if (rows.empty()) {
        return {0, "", ""};
    }
    // A single row goes out without brackets, since the pipeline hands ConvertTo-Json one object
    // and not a list.
    if (rows.size() == 1) {
        return {0, rows[0] + "\r\n", ""};
    }
    std::string out = "[";
    for (size_t i = 0; i < rows.size(); ++i) {
        out += (i ? "," : "") + rows[i];
    }
    return {0, out + "]\r\n", ""};
}

// The length of the PowerShell single quote at text[i] (the ASCII one, or U+2018 to U+201B in
// UTF-8), 0 when there is none.
size_t quote_at(std::string_view text, size_t i) {
    if (i < text.size() && text[i] == '\'') {
        return 1;
    }
    // The curly quotes take three bytes, such as E2 80 99 for U+2019, which returns 3. The size
    // check keeps a sequence cut off at the end from being read past, and the casts matter because
    // a signed char would never equal 0xE2.
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
        static_cast<unsigned char>(text[i + 1]) == 0x80) {
        const auto last = static_cast<unsigned char>(text[i + 2]);
        return last >= 0x98 && last <= 0x9B ? 3 : 0;
    }
    return 0;
}

// A single-quoted PowerShell literal at the start of text, read as PowerShell reads it: any of
// its quotes opens and ends it, and two quotes in a row stand for the second; the rest of the
// text after it goes to rest.
std::optional<std::string> quoted(std::string_view text, std::string_view& rest) {
    // Gives nothing when text does not open with a quote or the literal is never closed, and rest
    // is then left untouched. For 'it''s' -Force the result is it's and rest is " -Force".
    size_t i = quote_at(text, 0);
    if (i == 0) {
        return std::nullopt;
    }
    std::string out;
    while (i < text.size()) {
        const size_t q = quote_at(text, i);
        if (q == 0) {
            out += text[i++];
            continue;
        }
        // The two quotes of a pair need not be of the same kind. The second is copied with its own
        // byte length, so an ASCII quote followed by U+2019 adds three bytes to the literal and
        // moves i on by four.
        if (const size_t next = quote_at(text, i + q); next != 0) {
            out.append(text.substr(i + q, next));
            i += q + next;
            continue;
        }
        rest = text.substr(i + q);
        return out;
    }
    return std::nullopt;
}

// "<head>'<literal>'<tail>" exactly; the literal.
std::optional<std::string> between(std::string_view command, std::string_view head,
                                   std::string_view tail) {
    // Whatever follows the closing quote must equal tail to the last character, so a command with
    // another statement appended is not taken for this one.
    if (!command.starts_with(head)) {
        return std::nullopt;
    }
    std::string_view rest;
    auto literal = quoted(command.substr(head.size()), rest);
    if (!literal || rest != tail) {
        return std::nullopt;
    }
    return literal;
}

// Moves the package's entry from "installed" to "removed", where register_manifest can find it
// again; the folder on disk is not touched. The callback fills answer, so an answer still empty
// after the update means that no full name matched.
ProgramAnswer remove_package(const std::string& full_name) {
    std::optional<ProgramAnswer> answer;
    update_state(k_store_file, [&](Json& state) {
        auto& installed = state["installed"];
        for (auto it = installed.begin(); it != installed.end(); ++it) {
            if (!names_equal_ci(it->value("fullName", ""), full_name)) {
                continue;
            }
            // A package with a refusal text stays installed, and that text becomes the error. The
            // callback returns false because it changed nothing.
            if (auto refuse = it->value("refuse", ""); !refuse.empty()) {
                answer =
                    ProgramAnswer{1, "", ps_error("Remove-AppxPackage", refuse, "DeploymentError")};
                return false;
            }
            // The copy has to come before the erase, which invalidates the iterator; for the same
            // reason the loop ends right after it.
            state["removed"].push_back(*it);
            installed.erase(it);
            answer = ProgramAnswer{0, "", ""};
            return true;
        }
        return false;
    });
    if (!answer) {
        return {1, "",
                ps_error("Remove-AppxPackage",
                         "Deployment failed with HRESULT: 0x80073CF1, Package was not found.\r\n"
                         "Windows cannot remove " +
                             full_name +
                             " because the current user does not have that package "
                             "installed.",
                         "DeploymentError")};
    }
    // Refused removals leave no change record. The record holds the name as the command spelled
    // it, which may differ in letter case from the stored one.
    if (answer->exit_code == 0) {
        append_record(k_changes_file, Json{{"op", "remove"}, {"fullName", full_name}});
    }
    return *answer;
}

// The manifest must exist on disk before the state is looked at, so a removed package whose file
// is gone gives the path error and stays removed.
ProgramAnswer register_manifest(const std::string& manifest) {
    std::error_code ec;
    auto native = native_path(manifest);
    if (!native || !fs::exists(*native, ec)) {
        return {1, "",
                ps_error("Add-AppxPackage",
                         "Cannot find path '" + manifest + "' because it does not exist.",
                         "PathNotFound")};
    }
    std::string registered;
    update_state(k_store_file, [&](Json& state) {
        auto& removed = state["removed"];
        for (auto it = removed.begin(); it != removed.end(); ++it) {
            // The package is found by path alone, ignoring letter case; the manifest's content is
            // not read.
            if (names_equal_ci(it->value("location", "") + "\\AppxManifest.xml", manifest)) {
                // Taken before the erase, and used after the update to tell whether anything
                // moved.
                registered = it->value("fullName", "");
                state["installed"].push_back(*it);
                removed.erase(it);
                return true;
            }
        }
        return false;
    });
    if (!registered.empty()) {
        append_record(k_changes_file, Json{{"op", "register"}, {"fullName", registered}});
    }
    // A manifest of a package that is installed already registers again without complaint.
    return {0, "", ""};
}

}  // namespace

// Replaces both lists but leaves the change records alone. Even an empty vector stores an
// "installed" array, so packages_state will not fill in the defaults afterwards.
void set_store_packages(const std::vector<StorePackage>& packages) {
    install_folders(packages);
    update_state(k_store_file, [&](Json& state) {
        state = state_of(packages);
        return true;
    });
}

// Includes frameworks and non-removable packages, which list_packages hides, and sets up the
// defaults if nothing is stored yet.
std::vector<std::string> installed_store_packages() {
    std::vector<std::string> out;
    const auto state = packages_state();
    for (const auto& p : array_of(state, "installed")) {
        out.push_back(p.value("fullName", ""));
    }
    return out;
}

std::vector<Json> store_package_changes() {
    return read_records(k_changes_file);
}

namespace detail {

// An empty result means the command is not one of these three; a command that is recognised but
// fails still gives an answer, with exit code 1.
std::optional<ProgramAnswer> store_ps_command(const std::string& command) {
    if (command == k_list_query) {
        return list_packages();
    }
    if (auto full = between(command, "Remove-AppxPackage -Package ", " -ErrorAction Stop")) {
        return remove_package(*full);
    }
    if (auto manifest = between(command, "Add-AppxPackage -Register ",
                                " -DisableDevelopmentMode -ErrorAction Stop")) {
        return register_manifest(*manifest);
    }
    return std::nullopt;
}

// The Defender commands get the first try. Elevation matters to them alone here, as the Store
// commands act for the current user and are not told of it.
std::optional<ProgramAnswer> optimiser_ps_command(const std::string& command, bool elevated) {
    if (auto answer = defender_ps_command(command, elevated)) {
        return answer;
    }
    return store_ps_command(command);
}

}  // namespace detail
}  // namespace win::sim
