// The browser's real installer script against the stand-in installer that the browser's build
// packs: makensis preprocesses the script, the values, files and notification its installer
// writes and what its uninstaller removes are read from it, and the stand-in package is run on a
// fresh stand-in root to compare. The shell's script is held to the files of the package the setup
// program carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/file.h"
#include "tests/support/run_program.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/sim/package/package.h"
#include "win/sim/programs.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;

namespace {

// One line's words, NSIS's three quotes taken off, up to a comment.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size() || line[i] == ';' || line[i] == '#')
            break;
        std::string w;
        if (line[i] == '"' || line[i] == '\'' || line[i] == '`') {
            const char q = line[i++];
            while (i < line.size() && line[i] != q) {
                // $\" and its kin stand for the quote inside a string of that quote.
                if (line.compare(i, 2, "$\\") == 0 && i + 2 < line.size()) {
                    w += line.substr(i, 3);
                    i += 3;
                    continue;
                }
                w += line[i++];
            }
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                w += line[i++];
        }
        out.push_back(w);
    }
    return out;
}

// A string's value at run time, with the install folder in place of $INSTDIR.
std::string expand(const std::string& s, const std::string& dir) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '$') {
            out += s[i];
        } else if (s.compare(i, 2, "$$") == 0) {
            out += '$';
            ++i;
        } else if (s.compare(i, 2, "$\\") == 0 && i + 2 < s.size()) {
            out += s[i + 2];
            i += 2;
        } else if (s.compare(i, 8, "$INSTDIR") == 0) {
            // A path inside the folder is joined as this machine joins paths.
            out += dir;
            for (i += 8;
                 i < s.size() && std::string_view("\"$, ").find(s[i]) == std::string_view::npos;
                 ++i)
                out += s[i] == '\\' ? char(fs::path::preferred_separator) : s[i];
            --i;
        } else {
            out += s[i];
        }
    }
    return out;
}

struct Removal {
    std::string key;
    std::optional<std::string> name;  // none: the whole key
};

struct Script {
    std::map<std::string, std::string> writes;  // "key | name" -> "type:data", installer only
    std::set<std::string> files;                // relative to the install folder
    std::optional<uint64_t> content_kib;        // added to the uninstaller's size
    std::vector<std::pair<int64_t, int64_t>> notifications;
    std::vector<Removal> removals;                // the uninstaller's, in order
    std::vector<std::string> removed_files;       // the same
    std::optional<size_t> removals_before_files;  // how many precede the first file's
};

std::string slot(const std::string& key, const std::string& name) {
    return key + " | " + name;
}

// An installer script preprocessed by makensis: its includes, defines and macros resolved.
// Wizard-only writes (the language the wizard ran in) are left out: a silent run never makes
// them.
std::optional<Script> read_script(const std::string& script, const std::string& dir,
                                  std::string& error) {
    const std::string cmd =
        std::string("'") + VYRE_MAKENSIS + "' -V1 -NOCD -DSTAGE=stage -PPO '" + script + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) {
        error = "makensis cannot be started";
        return std::nullopt;
    }
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        text.append(buf, n);
    if (::pclose(p) != 0) {
        error = "makensis failed:\n" + text;
        return std::nullopt;
    }
    Script s;
    bool uninstaller = false;
    std::optional<uint64_t> last_add;
    std::istringstream in(text);
    const std::regex notify(R"(SHChangeNotify\(i (\w+), i (\w+),)");
    for (std::string line; std::getline(in, line);) {
        const auto w = words(line);
        if (w.empty())
            continue;
        const std::string& c = w[0];
        if (c == "Section" || c == "Function") {
            uninstaller = w.size() > 1 && (w[1] == "Uninstall" || w[1].starts_with("un."));
        } else if (c == "SectionEnd" || c == "FunctionEnd") {
            uninstaller = false;
        } else if (!uninstaller && (c == "WriteRegStr" || c == "WriteRegDWORD") && w.size() == 5) {
            EXPECT_EQ(w[1], "HKCU") << line;
            if (w[3] == "Installer Language")
                continue;
            std::string data = expand(w[4], dir);
            if (c == "WriteRegDWORD" && data == "$0" && last_add)
                s.content_kib = last_add;
            s.writes[slot(w[2], w[3])] = (c == "WriteRegStr" ? "sz:" : "dword:") + data;
        } else if (!uninstaller && c == "IntOp" && w.size() == 5 && w[1] == "$0" && w[2] == "$0" &&
                   w[3] == "+") {
            last_add = std::stoull(w[4]);
        } else if (!uninstaller && c == "File" && w.size() >= 2 && w[1].starts_with("/oname=") &&
                   !w[1].starts_with("/oname=$PLUGINSDIR")) {
            s.files.insert(w[1].substr(7));
        } else if (!uninstaller && c == "WriteUninstaller" && w.size() == 2 &&
                   w[1].starts_with("$INSTDIR\\")) {
            s.files.insert(w[1].substr(9));
        } else if (!uninstaller && c.starts_with("System::Call")) {
            std::smatch m;
            if (std::regex_search(line, m, notify))
                s.notifications.emplace_back(std::stoll(m[1], nullptr, 0),
                                             std::stoll(m[2], nullptr, 0));
        } else if (uninstaller && c == "DeleteRegKey" && w.size() >= 3) {
            EXPECT_EQ(w[w.size() - 2], "HKCU") << line;
            s.removals.push_back({w.back(), std::nullopt});
        } else if (uninstaller && c == "DeleteRegValue" && w.size() == 4) {
            EXPECT_EQ(w[1], "HKCU") << line;
            s.removals.push_back({w[2], w[3]});
        } else if (uninstaller && c == "Delete" && w.size() == 2 &&
                   w[1].starts_with("$INSTDIR\\") && w[1].find('$', 1) == std::string::npos) {
            s.removed_files.push_back(w[1].substr(9));
            if (!s.removals_before_files)
                s.removals_before_files = s.removals.size();
        }
    }
    return s;
}

// Every value under HKEY_CURRENT_USER, as read_script writes them down.
void dump(const std::string& key, std::map<std::string, std::string>& out) {
    const auto cu = win::RegRoot::current_user;
    for (const auto& [name, v] : win::reg_enum_values(cu, key).value_or(
             std::vector<std::pair<std::string, win::RegValue>>{})) {
        out[slot(key, name)] = v.type == win::k_reg_dword ? "dword:" + std::to_string(v.number)
                               : v.type == win::k_reg_sz  ? "sz:" + v.text
                                                          : "type " + std::to_string(v.type);
    }
    for (const auto& sub : win::reg_enum_subkeys(cu, key).value_or(std::vector<std::string>{}))
        dump(key.empty() ? sub : key + "\\" + sub, out);
}

std::map<std::string, std::string> user_registry() {
    std::map<std::string, std::string> out;
    dump("", out);
    return out;
}

// What "after" holds that "before" did not, or holds otherwise.
std::map<std::string, std::string> changes(const std::map<std::string, std::string>& before,
                                           const std::map<std::string, std::string>& after) {
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : after) {
        auto it = before.find(k);
        if (it == before.end() || it->second != v)
            out[k] = v;
    }
    return out;
}

// The values only one side has or has otherwise, one line each, for a readable failure.
std::string differences(const std::map<std::string, std::string>& standin,
                        const std::map<std::string, std::string>& script) {
    std::string out;
    for (const auto& [k, v] : standin) {
        auto it = script.find(k);
        if (it == script.end() || it->second != v)
            out += "\n  the stand-in writes " + k + " = " + v;
    }
    for (const auto& [k, v] : script) {
        auto it = standin.find(k);
        if (it == standin.end() || it->second != v)
            out += "\n  the script writes " + k + " = " + v;
    }
    return out;
}

bool under(const std::string& key, const std::string& top) {
    return win::names_equal_ci(key, top) ||
           (key.size() > top.size() && win::names_equal_ci(key.substr(0, top.size()), top) &&
            key[top.size()] == '\\');
}

}  // namespace

// The real installer script and the stand-in installer write the same values, files and
// notification and remove the same, so that neither can change without the other.
TEST(BrowserInstallerScript, InstallsAndRemovesWhatTheStandInDoes) {
    if (std::string(VYRE_MAKENSIS).empty()) {
        GTEST_SKIP() << "makensis is not installed (Debian package nsis)";
    }
    win::sim::TestRoot root;
    const fs::path dir = *win::known_folder(win::KnownFolder::local_app_data) / "Vyrebrowser";
    std::string error;
    const auto script = read_script(VYRE_BROWSER_SCRIPT, dir.string(), error);
    ASSERT_TRUE(script) << error;
    ASSERT_TRUE(script->content_kib) << "no EstimatedSize computed from the uninstaller's size";
    EXPECT_EQ(script->files, (std::set<std::string>{"vyrebrowser.exe", "uninstall.exe"}));

    const auto before = user_registry();
    ASSERT_EQ(test_support::run_package(VYRE_BROWSER_PACKAGE, "Vyrebrowser-setup.exe", {"/S"}), 0u);
    const auto written = changes(before, user_registry());

    auto expected = script->writes;
    const std::string estimated = slot(
        "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vyrebrowser", "EstimatedSize");
    ASSERT_EQ(expected[estimated], "dword:$0");
    expected[estimated] =
        "dword:" + std::to_string(fs::file_size(win::sim::real_file(dir / "uninstall.exe")) / 1024 +
                                  *script->content_kib);
    EXPECT_EQ(differences(written, expected), "");

    // The files on disk, as the stand-in keeps them, against those the script names.
    const fs::path real_dir = win::sim::real_file(dir);
    std::set<fs::path> files, named;
    for (const auto& e : fs::recursive_directory_iterator(real_dir)) {
        if (e.is_regular_file())
            files.insert(e.path());
    }
    for (std::string name : script->files) {
        std::replace(name.begin(), name.end(), '\\', '/');
        named.insert(win::sim::real_file(dir / name));
    }
    EXPECT_EQ(files, named);

    std::vector<std::pair<int64_t, int64_t>> notes;
    for (const auto& n : win::sim::shell_notifications())
        notes.emplace_back(n["event"].get<int64_t>(), n["flags"].get<int64_t>());
    EXPECT_EQ(notes, script->notifications);

    // The uninstaller takes every file, the uninstaller last.
    std::set<std::string> removed(script->removed_files.begin(), script->removed_files.end());
    EXPECT_EQ(removed, script->files);
    ASSERT_FALSE(script->removed_files.empty());
    EXPECT_EQ(script->removed_files.back(), "uninstall.exe");

    // Every value written is removed, the registrations before any file; the install folder's
    // key goes only when the user asks for the application data to go, which a silent run
    // never does.
    const std::string app_key = "Software\\Vyreshell\\Vyrebrowser";
    const std::string entry =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vyrebrowser";
    for (const auto& [where, value] : written) {
        const auto bar = where.find(" | ");
        const std::string key = where.substr(0, bar), name = where.substr(bar + 3);
        bool found = false;
        for (size_t i = 0; i < script->removals.size() && !found; ++i) {
            const Removal& r = script->removals[i];
            if (r.name ? win::names_equal_ci(r.key, key) && win::names_equal_ci(*r.name, name)
                       : under(key, r.key)) {
                found = true;
                if (!under(key, entry) && !under(key, app_key)) {
                    EXPECT_LT(i, *script->removals_before_files) << where;
                }
            }
        }
        EXPECT_TRUE(found) << where << " is never removed by the script's uninstaller";
    }

    ASSERT_EQ(test_support::run_to_exit(dir / "uninstall.exe", {"/S"}), 0u);
    auto left = before;
    left[slot(app_key, "")] = "sz:" + dir.string();
    EXPECT_EQ(differences(user_registry(), left), "");
    EXPECT_FALSE(fs::exists(real_dir));
}

// The shell's real installer script installs and removes the files of the package the setup
// program carries, which the stand-in installer installs and removes.
TEST(ShellInstallerScript, InstallsAndRemovesTheFilesOfTheCarriedPackage) {
    if (std::string(VYRE_MAKENSIS).empty()) {
        GTEST_SKIP() << "makensis is not installed (Debian package nsis)";
    }
    std::string error;
    const auto script = read_script(VYRE_SHELL_SCRIPT, "C:\\Vyreshell", error);
    ASSERT_TRUE(script) << error;
    const auto bytes = base::read_file(VYRE_SHELL_PACKAGE);
    ASSERT_TRUE(bytes) << bytes.error();
    const auto package = win::sim::unpack_package(*bytes);
    ASSERT_TRUE(package);
    std::set<std::string> carried{"uninstall.exe"};
    for (const auto& f : package->files)
        carried.insert(f.name);
    EXPECT_TRUE(carried.contains("vyrewatchdog.exe"));
    EXPECT_EQ(script->files, carried);
    std::set<std::string> removed(script->removed_files.begin(), script->removed_files.end());
    EXPECT_EQ(removed, carried);
}
