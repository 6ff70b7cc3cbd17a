/*
 * Answers shell and environment calls from the simulated machine: launches, known folders, the
 * temp folder, variables and name comparison without regard to case. Calls that can be made to
 * fail first ask take_failure for a planned code, and otherwise work from the state files, the
 * root folder and the process environment. shell_execute builds a record, lets launch choose the
 * result and add a pid, and appends the record whatever the outcome. known_folder_by_id goes
 * through known_folder for the user's folders and temp_path goes through get_env, so a failure
 * planned for the inner call also reaches the outer one.
 */
#include "win/shell.h"

#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/utf.h"
#include "win/error.h"
#include "win/paths.h"
#include "win/processes.h"
#include "win/sim/apps.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

extern char** environ;

namespace win {
namespace {

using base::Json;
using namespace sim::detail;

// ShellExecuteW reports success by a value above 32, so this must stay above that bound.
constexpr intptr_t k_shell_execute_ok = 42;

// Accepts a scheme of at least two characters: a letter, then letters, digits, '+', '-' or '.'. In
// "ms-settings:display" the colon is at index 11 and the dash is allowed after the first letter,
// so it is a URL.
bool is_url(const std::string& file) {
    auto colon = file.find(':');
    if (colon == std::string::npos || colon < 2) {
        return false;  // "C:\..." is a path
    }
    for (size_t i = 0; i < colon; ++i) {
        char c = file[i];
        bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
                  (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' ||
                             c == '.'));
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Compares only the file name with the "programs" list of the machine state, so a full path and a
// bare name find the same entry.
bool is_windows_program(const std::string& file) {
    auto state = read_state(k_machine_file);
    auto name = file_name_of(file);
    for (const auto& p : state.value("programs", Json::array())) {
        if (p.is_string() && names_equal_ci(p.get<std::string>(), name)) {
            return true;
        }
    }
    return false;
}

// A bare name such as "notepad.exe" has no native path. launch relies on that to tell a name from
// a path.
std::optional<std::filesystem::path> native_of(const std::string& file) {
    if (auto p = sim::native_path(file)) {
        return p;
    }
    if (!file.empty() && file[0] == '/') {
        return std::filesystem::path(file);
    }
    return std::nullopt;
}

// Our own programs are started for real; the rest is only recorded, as a desktop without
// Windows has nothing to open them with.
intptr_t launch(const std::string& verb, const std::string& file,
                const std::optional<std::string>& params, const std::optional<std::string>& dir,
                Json& record) {
    // The empty verb is the default action. An unknown verb ends the call before anything is
    // looked up or started.
    static const char* k_verbs[] = {"", "open", "runas", "explore", "edit", "opennew"};
    bool known_verb = false;
    for (const char* v : k_verbs) {
        known_verb = known_verb || names_equal_ci(verb, v);
    }
    if (!known_verb) {
        return k_se_err_noassoc;
    }
    // This must come before is_url: "shell" is a valid scheme, so an unknown app would otherwise
    // count as opened and a known one would not be started. The size test demands at least one
    // character of app id after the prefix.
    constexpr std::string_view k_apps_folder = "shell:AppsFolder\\";
    if (file.size() > k_apps_folder.size() &&
        names_equal_ci(file.substr(0, k_apps_folder.size()), std::string(k_apps_folder))) {
        uint32_t pid = 0;
        if (!sim::detail::start_app_from_apps_folder(file.substr(k_apps_folder.size()), pid)) {
            return k_se_err_filenotfound;
        }
        record["pid"] = pid;
        return k_shell_execute_ok;
    }
    if (is_url(file)) {
        return k_shell_execute_ok;
    }
    auto name = file_name_of(file);
    if (names_equal_ci(name, "explorer.exe") || names_equal_ci(name, "explorer")) {
        return k_shell_execute_ok;
    }
    auto native = native_of(file);
    std::string own = name;
    // "tool.exe" becomes "tool" for the lookup. A name that is just ".exe" is kept, so the result
    // cannot become empty.
    if (own.size() > 4 && names_equal_ci(own.substr(own.size() - 4), ".exe")) {
        own.resize(own.size() - 4);
    }
    if (native && sim::detail::is_own_program(own)) {
        auto args = params ? split_arguments(*params) : std::vector<std::string>{};
        auto pid = create_process(native->string(), args, 0, dir);
        if (!pid) {
            // The process error is turned into the shell's own code; a cause not listed here
            // becomes k_se_err_pnf.
            switch (last_error()) {
                case k_error_access_denied:
                    return k_se_err_accessdenied;
                case k_error_file_not_found:
                    return k_se_err_filenotfound;
                default:
                    return k_se_err_pnf;
            }
        }
        record["pid"] = *pid;
        return k_shell_execute_ok;
    }
    std::error_code ec;
    // An existing file of any other kind counts as opened but is not run. The error_code overload
    // makes a failing check a plain "no" instead of an exception.
    if (native && std::filesystem::exists(*native, ec)) {
        return k_shell_execute_ok;
    }
    // A bare name succeeds only if the machine lists the program; a relative path with a separator
    // does not get this chance.
    if (!native && file.find_first_of("\\/") == std::string::npos && is_windows_program(file)) {
        return k_shell_execute_ok;
    }
    // A listed program needs no real file as long as its path lies on the simulated C: drive.
    // Mapping the native path back also covers a path given in native form below the root.
    if (native && is_windows_program(file) && sim::windows_path(*native).starts_with("C:\\")) {
        return k_shell_execute_ok;
    }
    return k_se_err_filenotfound;
}

// These names complete the failure key of a single folder, such as "SHGetKnownFolderPath:Desktop",
// so changing one changes what a planned failure must be called.
const char* known_folder_name(KnownFolder folder) {
    switch (folder) {
        case KnownFolder::local_app_data:
            return "LocalAppData";
        case KnownFolder::roaming_app_data:
            return "RoamingAppData";
        case KnownFolder::profile:
            return "Profile";
        case KnownFolder::desktop:
            return "Desktop";
        case KnownFolder::documents:
            return "Documents";
        case KnownFolder::downloads:
            return "Downloads";
        case KnownFolder::programs:
            return "Programs";
        case KnownFolder::temp:
            return "Temp";
        case KnownFolder::public_desktop:
            return "PublicDesktop";
        case KnownFolder::recent:
            return "Recent";
    }
    return "";
}

// The fallback has to match the one in init_at, or known_folder would point beside the profile
// that was created.
std::string user_name() {
    return state_snapshot(k_machine_file)->value("user", "vyre");
}

}  // namespace

void sh_change_notify(int32_t event_id, uint32_t flags) {
    append_record(k_shell_notifications_file, Json{{"event", event_id}, {"flags", flags}});
}

intptr_t shell_execute(const std::string& verb, const std::string& file,
                       const std::optional<std::string>& params,
                       const std::optional<std::string>& dir, int show_cmd) {
    // Missing parameters and a missing folder are stored as null, which keeps them apart from an
    // empty text.
    Json record{{"api", "ShellExecuteW"},
                {"verb", verb},
                {"file", file},
                {"params", params ? Json(*params) : Json()},
                {"dir", dir ? Json(*dir) : Json()},
                {"show", show_cmd}};
    intptr_t result;
    // A planned failure replaces the launch, so nothing starts, yet the call is still recorded
    // with that code.
    if (auto code = take_failure("ShellExecuteW")) {
        result = static_cast<intptr_t>(*code);
    } else {
        result = launch(verb, file, params, dir, record);
    }
    record["result"] = result;
    append_record(k_launches_file, record);
    return result;
}

std::optional<std::filesystem::path> known_folder(KnownFolder folder) {
    // The failure for all folders is asked for first, then the one for this folder alone.
    if (auto code = take_failure("SHGetKnownFolderPath")) {
        set_last_error(static_cast<uint32_t>(*code));
        return std::nullopt;
    }
    if (auto code =
            take_failure("SHGetKnownFolderPath:" + std::string(known_folder_name(folder)))) {
        set_last_error(static_cast<uint32_t>(*code));
        return std::nullopt;
    }
    // Paths are computed from the current user name and not checked for existence. init_at creates
    // the profile's usual folders, but not Recent or the public desktop.
    auto profile = sim::root() / "Users" / user_name();
    switch (folder) {
        case KnownFolder::local_app_data:
            return profile / "AppData" / "Local";
        case KnownFolder::roaming_app_data:
            return profile / "AppData" / "Roaming";
        case KnownFolder::profile:
            return profile;
        case KnownFolder::desktop:
            return profile / "Desktop";
        case KnownFolder::documents:
            return profile / "Documents";
        case KnownFolder::downloads:
            return profile / "Downloads";
        case KnownFolder::programs:
            return profile / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs";
        case KnownFolder::temp:
            return profile / "AppData" / "Local" / "Temp";
        case KnownFolder::public_desktop:
            return sim::root() / "Users" / "Public" / "Desktop";
        case KnownFolder::recent:
            return profile / "AppData/Roaming/Microsoft/Windows/Recent";
    }
    return std::nullopt;
}

// The ids Windows gives its folders; the program folders are those of a 64-bit system.
std::optional<std::string> known_folder_by_id(const std::string& guid) {
    struct Row {
        const char* id;
        // A row has either this or the fixed path: when it is set, `windows` is null.
        std::optional<KnownFolder> folder;
        const char* windows;  // a fixed folder of the system
    };
    static const Row k_rows[] = {
        {"{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}", KnownFolder::desktop, nullptr},
        {"{C4AA340D-F20F-4863-AFEF-F87EF2E6BA25}", KnownFolder::public_desktop, nullptr},
        {"{FDD39AD0-238F-46AF-ADB4-6C85480369C7}", KnownFolder::documents, nullptr},
        {"{374DE290-123F-4565-9164-39C4925E467B}", KnownFolder::downloads, nullptr},
        {"{AE50C081-EBD2-438A-8655-8A092E34987A}", KnownFolder::recent, nullptr},
        {"{F1B32785-6FBA-4FCF-9D55-7B8E7F157091}", KnownFolder::local_app_data, nullptr},
        {"{3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}", KnownFolder::roaming_app_data, nullptr},
        {"{5E6C858F-0E22-4760-9AFE-EA3317B67173}", KnownFolder::profile, nullptr},
        {"{A77F5D77-2E2B-44C3-A6A2-ABA601054A51}", KnownFolder::programs, nullptr},
        {"{905E63B6-C1BF-494E-B29C-65B732D3D21A}", std::nullopt, "C:\\Program Files"},
        {"{6D809377-6AF0-444B-8957-A3773F02200E}", std::nullopt, "C:\\Program Files"},
        {"{7C5A40EF-A0FB-4BFC-874A-C0F2E0B9FA8E}", std::nullopt, "C:\\Program Files (x86)"},
        {"{F38BF404-1D43-42F2-9305-67DE0B28FC23}", std::nullopt, "C:\\Windows"},
        {"{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}", std::nullopt, "C:\\Windows\\System32"},
    };
    for (const Row& r : k_rows) {
        if (!names_equal_ci(guid, r.id)) {
            continue;
        }
        // known_folder asks for planned failures and sets the last error itself, so only the fixed
        // rows do so below. Asking here too would take a failure twice.
        if (r.folder) {
            auto native = known_folder(*r.folder);
            return native ? std::optional<std::string>(sim::windows_path(*native)) : std::nullopt;
        }
        if (auto code = take_failure("SHGetKnownFolderPath")) {
            set_last_error(static_cast<uint32_t>(*code));
            return std::nullopt;
        }
        return std::string(r.windows);
    }
    set_last_error(0x80070002);  // the id names no folder
    return std::nullopt;
}

std::optional<std::filesystem::path> temp_path() {
    if (auto code = take_failure("GetTempPathW")) {
        set_last_error(static_cast<uint32_t>(*code));
        return std::nullopt;
    }
    // The first variable with a non-empty value wins, in this order. A failure planned for
    // GetEnvironmentVariableW acts here like a missing variable, and the search goes on.
    for (const char* name : {"TMP", "TEMP", "USERPROFILE"}) {
        if (auto v = get_env(name); v && !v->empty()) {
            return std::filesystem::path(*v);
        }
    }
    return sim::root() / "Windows";
}

std::optional<std::string> get_env(const std::string& name) {
    if (auto code = take_failure("GetEnvironmentVariableW")) {
        set_last_error(static_cast<uint32_t>(*code));
        return std::nullopt;
    }
    if (name.empty() || name.find('=') != std::string::npos) {
        set_last_error(k_error_invalid_parameter);
        return std::nullopt;
    }
    // The exact spelling is tried first, so it wins when two variables differ only in case. The
    // scan below then finds a name in any case, as Windows does.
    if (const char* v = std::getenv(name.c_str())) {
        return std::string(v);
    }
    for (char** e = environ; e && *e; ++e) {
        // Splits at the first '=', so "A=b=c" is the variable A with the value "b=c". An empty
        // value is still a found variable.
        const char* eq = std::strchr(*e, '=');
        if (eq && names_equal_ci(std::string(*e, static_cast<size_t>(eq - *e)), name)) {
            return std::string(eq + 1);
        }
    }
    set_last_error(203);  // ERROR_ENVVAR_NOT_FOUND
    return std::nullopt;
}

bool names_equal_ci(const std::string& a, const std::string& b) {
    // Most names are ASCII, where upper-casing is the plain one; a name with other characters
    // (or not UTF-8) takes the full path below.
    const auto ascii = [](const std::string& s) {
        return std::all_of(s.begin(), s.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    if (ascii(a) && ascii(b)) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   const auto up = [](char c) {
                       return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
                   };
                   return up(x) == up(y);
               });
    }
    // Compares one code point with one code point after simple upper-casing. A letter whose
    // capital form is longer does not match that form: "ß" is one code point and "SS" is two, so
    // the size test ends it.
    auto ca = base::utf8_to_utf32(a);
    auto cb = base::utf8_to_utf32(b);
    if (ca.size() != cb.size()) {
        return false;
    }
    for (size_t i = 0; i < ca.size(); ++i) {
        if (ca[i] != cb[i] &&
            u_toupper(static_cast<UChar32>(ca[i])) != u_toupper(static_cast<UChar32>(cb[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace win
