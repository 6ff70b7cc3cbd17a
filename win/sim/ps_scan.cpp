/*
 * Takes a script run's arguments, gathers findings about startup entries, tasks, services, files,
 * extensions and network settings, and writes them as JSON. scan_script parses the arguments,
 * builds one Scan, calls run and turns the returned findings into the result file and a
 * ProgramAnswer. Inside Scan, the autostart steps turn a command line into a file with resolve,
 * then into a score, risk and reason with assess, which asks signature for the file's state. The
 * remaining steps set their risk by their own rules. Findings pass through add, which drops the
 * Info ones unless they were asked for, and sorted puts the rest in order. The constructor has to
 * fill the variable table and folder lists first, since expand, assess and the steps read them.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "base/file.h"
#include "base/json.h"
#include "win/links.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/sim/ps_scripts.h"
#include "win/sim/ps_text.h"
#include "win/sim/scan_facts.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

// phase1-scan.ps1 as the stand-in runs it: the same seven steps over the stand-in's registry,
// files and the facts of scan_facts.h, all in Windows path forms, and the result file the script
// writes (UTF-8 with a byte-order mark; one finding as the object itself).
namespace win::sim::ps {
namespace {

namespace fs = std::filesystem;
using base::Json;
using Ordered = nlohmann::ordered_json;

// The whole text comes first and the prefix second; scan_script swaps the usual roles to accept
// shortened parameter names. An empty prefix matches whatever the text is, so a caller that may
// hold one has to test for it.
bool starts_ci(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && names_equal_ci(s.substr(0, prefix.size()), prefix);
}

// Puts the separator between parts and not at the ends, so an empty list gives an empty string and
// a single part comes back unchanged.
std::string join(const std::vector<std::string>& parts, const std::string& sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        out += (i ? sep : "") + parts[i];
    }
    return out;
}

// The steps fill this by position in add({...}), and the six fields are all strings. Reordering
// them would still compile but would put texts under the wrong JSON keys.
struct Finding {
    std::string category, item, location, reason, risk, path;
};

// The risk is derived from the score once, at the end of assess. Steps that later raise or lower
// the risk change that text alone and leave the score as it was.
struct Assessment {
    int score = 0;
    std::string risk;
    std::string reason;
};

// Holds the state of one scan. findings_ is not cleared between runs, so a second run on the same
// object would report the first run's findings again; scan_script makes a new Scan for each call.
class Scan {
  public:
    // Builds the variable table that expand uses, with lower-case keys because lookups lower the
    // name first. Both temp and tmp take the value of TEMP. An unset variable is stored as an
    // empty string, which expand treats as unknown.
    explicit Scan(bool include_info) : include_info_(include_info) {
        const std::string profile = env_path("USERPROFILE");
        env_ = {{"temp", env_path("TEMP")},
                {"tmp", env_path("TEMP")},
                {"appdata", env_path("APPDATA")},
                {"localappdata", env_path("LOCALAPPDATA")},
                {"userprofile", profile},
                {"public", "C:\\Users\\Public"},
                {"programdata", "C:\\ProgramData"},
                {"systemroot", "C:\\Windows"},
                {"windir", "C:\\Windows"},
                {"systemdrive", "C:"},
                {"programfiles", "C:\\Program Files"},
                {"programfiles(x86)", "C:\\Program Files (x86)"}};
        // The steps below compare lower-cased paths with these folders, so they are kept
        // lower-cased and without a trailing backslash.
        temp_root_ = normal_folder(env_["temp"]);
        // An empty entry is left out of the list: without a profile there is no Downloads folder,
        // and an unset variable gives an empty folder name.
        for (const auto& f :
             {env_["temp"], env_["appdata"], env_["localappdata"],
              profile.empty() ? std::string() : profile + "\\Downloads", env_["public"],
              env_["programdata"], std::string("C:\\Windows\\Temp")}) {
            if (auto n = normal_folder(f); !n.empty()) {
                writable_.push_back(n);
            }
        }
    }

    // Runs the steps in their fixed order and appends each heading to the progress text before its
    // step starts. The order also shows in the result, because the stable sort keeps findings that
    // tie in the order they were found.
    std::vector<Finding> run(std::string& progress) {
        progress += "[1/7] Startup registry keys\r\n";
        startup_registry();
        progress += "[2/7] Startup folders\r\n";
        startup_folders();
        progress += "[3/7] Scheduled tasks\r\n";
        tasks();
        progress += "[4/7] Services\r\n";
        services();
        progress += "[5/7] Executables in TEMP / APPDATA\r\n";
        temp_files();
        appdata_files();
        progress += "[6/7] Browser extensions\r\n";
        chromium_extensions();
        firefox_extensions();
        progress += "[7/7] Hosts file, proxy, Defender exclusions\r\n";
        hosts_file();
        proxy();
        defender();
        return sorted();
    }

    // Looks the name up with operator[], which adds an empty entry for an unknown name, so this
    // cannot be const and gives an empty string where there is no value. scan_script uses it to
    // place the default report.
    std::string env(const std::string& name) { return env_[lower_ascii(name)]; }

  private:
    // An unset variable and an empty one both give an empty string, so callers have one case to
    // test for.
    static std::string env_path(const char* name) {
        auto v = get_env(name);
        if (!v || v->empty()) {
            return {};
        }
        return windows_path(fs::path(*v));
    }

    static std::string normal_folder(std::string f) {
        f = lower_ascii(f);
        while (!f.empty() && f.back() == '\\') {
            f.pop_back();
        }
        return f;
    }

    static std::optional<fs::path> native(const std::string& windows) {
        return native_path(windows);
    }

    // A path that has no native form and a file system error both count as not being a file. The
    // error_code overload keeps an unreadable path from throwing and ending the scan.
    static bool is_file(const std::string& windows) {
        auto n = native(windows);
        std::error_code ec;
        return n && fs::is_regular_file(*n, ec);
    }

    static bool is_dir(const std::string& windows) {
        auto n = native(windows);
        std::error_code ec;
        return n && fs::is_directory(*n, ec);
    }

    // Replaces %NAME% with its value from the table. A name that is unknown or empty is kept as
    // text by copying just its first percent sign and moving on one character, so its closing sign
    // can open the next name. In "%foo%TEMP%" the part "%foo" is copied, then "%TEMP%" is
    // replaced.
    std::string expand(const std::string& text) {
        std::string out;
        size_t i = 0;
        while (i < text.size()) {
            auto end = text[i] == '%' ? text.find('%', i + 1) : std::string::npos;
            if (end != std::string::npos) {
                auto it = env_.find(lower_ascii(text.substr(i + 1, end - i - 1)));
                if (it != env_.end() && !it->second.empty()) {
                    out += it->second;
                    i = end + 1;
                    continue;
                }
            }
            out += text[i++];
        }
        return out;
    }

    // The one place where Info findings are filtered. Steps that adjust a risk, such as tasks for
    // a hidden one, must do so before calling this, or the filter would judge the old value.
    void add(Finding f) {
        if (f.risk == "Info" && !include_info_) {
            return;
        }
        findings_.push_back(std::move(f));
    }

    bool user_writable(const std::string& file) const {
        if (file.empty()) {
            return false;
        }
        auto l = lower_ascii(file);
        for (const auto& folder : writable_) {
            if (l.starts_with(folder + "\\")) {
                return true;
            }
        }
        return false;
    }

    // Finds the file a command line starts, in three stages: pick the program out of the text,
    // look for a bare name in the Windows folders, then swap a script host for the file it was
    // given. An empty line gives an empty path, which signature reports as NoPath. A program that
    // is not found is still returned, so that it can be reported as missing.
    std::string resolve(const std::string& command_line) {
        std::string text = trim_space(expand(command_line));
        if (text.empty()) {
            return {};
        }
        std::string file;
        // A quoted program ends at the next quote; when that quote is absent, the rest of the line
        // is taken.
        if (text[0] == '"') {
            auto end = text.find('"', 1);
            file = end == std::string::npos ? text.substr(1) : text.substr(1, end - 1);
        } else {
            std::vector<std::string> parts;
            size_t start = 0;
            // Splits at single spaces. In the last round sp is npos, which makes the length very
            // large, and substr cuts it to what is left of the text.
            while (true) {
                auto sp = text.find(' ', start);
                parts.push_back(text.substr(start, sp - start));
                if (sp == std::string::npos) {
                    break;
                }
                start = sp + 1;
            }
            // Without quotes, a path with spaces is ambiguous, so the longest joined start that
            // exists as a file wins, as it is or with ".exe" added. For "C:\Program
            // Files\App\a.exe /s" the three parts are tried together first, then the first two,
            // which name the file.
            for (size_t n = parts.size(); n >= 1 && file.empty(); --n) {
                std::vector<std::string> head(parts.begin(), parts.begin() + static_cast<long>(n));
                auto candidate = join(head, " ");
                if (is_file(candidate)) {
                    file = candidate;
                } else if (is_file(candidate + ".exe")) {
                    file = candidate + ".exe";
                }
            }
            // No start of the line exists as a file, so the first word stands for the program. The
            // text was trimmed and is not empty, so there is a first word.
            if (file.empty()) {
                file = parts[0];
            }
        }
        // Only a drive letter followed by a colon and a slash counts as a full path here. Other
        // names are tried in System32 and then in the Windows folder, each time as given before
        // trying with ".exe".
        bool rooted = file.size() > 2 && file[1] == ':' && (file[2] == '\\' || file[2] == '/');
        if (!file.empty() && !rooted) {
            for (const char* dir : {"C:\\Windows\\System32\\", "C:\\Windows\\"}) {
                for (const std::string& name : {file, file + ".exe"}) {
                    if (is_file(dir + name)) {
                        file = dir + name;
                        rooted = true;
                        break;
                    }
                }
                if (rooted) {
                    break;
                }
            }
        }
        // These programs run a file named in their arguments, and that file is what needs judging.
        // For "rundll32.exe C:\x\a.dll,Start" the pattern stops at the extension and gives
        // "C:\x\a.dll". With no such path in the text, the host program itself stays the result.
        auto leaf = lower_ascii(detail::file_name_of(file));
        if (leaf == "rundll32.exe" || leaf == "regsvr32.exe" || leaf == "mshta.exe" ||
            leaf == "wscript.exe" || leaf == "cscript.exe") {
            static const std::regex k_target(R"([A-Za-z]:\\[^,"]+?\.(dll|vbs|js|hta|ocx|cpl))",
                                             std::regex::icase);
            std::smatch m;
            if (std::regex_search(text, m, k_target)) {
                file = m.str();
            }
        }
        return file;
    }

    // The status is the signature's own status text or one of NoPath, Missing and Unknown, which
    // signature adds. The publisher is shown by assess when it has nothing to hold against the
    // file.
    struct Sig {
        std::string status;
        std::string publisher;
    };

    // Cuts the common name out of a certificate subject: "CN=Some Name, O=X" gives "Some Name".
    // The name ends at the first comma or quote, after a leading quote has been dropped. A subject
    // that does not begin with "CN=" is returned whole.
    static std::string publisher_of(const std::string& subject) {
        if (!subject.starts_with("CN=")) {
            return subject;
        }
        std::string name = subject.substr(3);
        if (!name.empty() && name[0] == '"') {
            name.erase(0, 1);
        }
        auto end = name.find_first_of(",\"");
        return end == std::string::npos ? name : name.substr(0, end);
    }

    // Answers from a cache keyed by the lower-cased path, so a file that several steps meet is
    // looked up once and keeps one answer for the whole scan. An empty path returns before the
    // cache is touched.
    Sig signature(const std::string& file) {
        if (file.empty()) {
            return {"NoPath", ""};
        }
        auto key = lower_ascii(file);
        if (auto it = sig_cache_.find(key); it != sig_cache_.end()) {
            return it->second;
        }
        Sig s;
        // The existence test comes first, so that an entry whose file is gone gets Missing instead
        // of a signature status.
        if (!is_file(file)) {
            s = {"Missing", ""};
        } else {
            auto fact = file_signature(file);
            s = {fact.status.empty() ? "Unknown" : fact.status, publisher_of(fact.subject)};
        }
        sig_cache_[key] = s;
        return s;
    }

    // The bounds are 4 for High, 2 for Medium and 1 for Low. One unsigned binary at 2 points is
    // therefore Medium, and a missing target at 1 point is Low.
    static std::string risk_of(int score) {
        return score >= 4 ? "High" : score >= 2 ? "Medium" : score >= 1 ? "Low" : "Info";
    }

    // Adds up points from the file's signature, its folder and the text of its command, with one
    // reason for each rule that applied. An unsigned file in TEMP gets 2 for the signature, 1 for
    // the user-writable folder and 2 for TEMP, which makes 5 and so High.
    Assessment assess(const std::string& file, const std::string& command) {
        auto sig = signature(file);
        Assessment a;
        std::vector<std::string> reasons;
        const std::string& st = sig.status;
        if (st == "NotSigned") {
            reasons.push_back("binary is not digitally signed");
            a.score += 2;
        } else if (st == "HashMismatch") {
            reasons.push_back("signature does not match file (tampered?)");
            a.score += 4;
        } else if (st == "Missing") {
            reasons.push_back("target file does not exist (orphaned entry)");
            a.score += 1;
        } else if (st == "NoPath") {
            reasons.push_back("could not resolve target");
            a.score += 1;
        } else if (st != "Valid") {
            reasons.push_back("signature status: " + st);
            a.score += 2;
        }
        // A valid signature cancels this point, since many properly signed programs install under
        // AppData. The TEMP rule below has no such exception, so a signed file there still scores
        // 2 and becomes Medium.
        if (st != "Valid" && user_writable(file)) {
            reasons.push_back("runs from a user-writable folder");
            a.score += 1;
        }
        // Both empty tests matter: starts_with is true for an empty prefix, so an unset TEMP would
        // otherwise add these points to every file.
        if (!file.empty() && !temp_root_.empty() && lower_ascii(file).starts_with(temp_root_)) {
            reasons.push_back("runs from %TEMP%");
            a.score += 2;
        }
        // The patterns are static because building a std::regex is costly and assess runs for many
        // entries. This one needs at least 20 Base64 characters after the switch, so a short word
        // after "-e" does not count.
        static const std::regex k_encoded(R"(-(e|enc|encodedcommand)\s+[A-Za-z0-9+/=]{20,})",
                                          std::regex::icase);
        static const std::regex k_hidden(R"(-(w|windowstyle)\s+hidden)", std::regex::icase);
        static const std::regex k_nop(R"(-nop.*-w\s+h)", std::regex::icase);
        static const std::regex k_download(
            R"((downloadstring|invoke-webrequest|iwr\s|bitsadmin|certutil.*-urlcache|frombase64string))",
            std::regex::icase);
        static const std::regex k_mshta(R"(mshta(\.exe)?.*https?:)", std::regex::icase);
        if (std::regex_search(command, k_encoded)) {
            reasons.push_back("encoded PowerShell command");
            a.score += 3;
        }
        // The two patterns share one test, so a command that matches both, such as "-nop -w
        // hidden", gets the 2 points and the reason once.
        if (std::regex_search(command, k_hidden) || std::regex_search(command, k_nop)) {
            reasons.push_back("hidden PowerShell window");
            a.score += 2;
        }
        if (std::regex_search(command, k_download)) {
            reasons.push_back("downloads or decodes content at run time");
            a.score += 3;
        }
        if (std::regex_search(command, k_mshta)) {
            reasons.push_back("mshta runs remote script");
            a.score += 3;
        }
        a.risk = risk_of(a.score);
        // Each rule that adds points also adds a reason, and each status other than Valid has a
        // rule. An empty list therefore means a valid signature and a score of 0, which is why
        // "signed" can be written here.
        a.reason = reasons.empty() ? "signed: " + sig.publisher : join(reasons, "; ");
        return a;
    }

    // Gives a registry value as text, with numbers in decimal, which is what lets proxy compare
    // with "1". Other types give an empty string; a startup value of such a type then resolves to
    // no path and is reported as Low with 1 point.
    static std::string reg_text(const RegValue& v) {
        if (v.type == k_reg_sz || v.type == k_reg_expand_sz) {
            return v.text;
        }
        if (v.type == k_reg_multi_sz) {
            return join(v.strings, " ");
        }
        if (v.type == k_reg_dword || v.type == k_reg_qword) {
            return std::to_string(v.number);
        }
        return {};
    }

    // A key in PowerShell's form ("HKLM:\Software\...") split into its root and subkey.
    static std::pair<RegRoot, std::string> reg_key(const std::string& key) {
        // The prefix "HKCU:\" or "HKLM:\" is six characters long, so the subkey starts at index 6.
        // A key that does not start with HKCU: is read from the local machine root, so a new entry
        // in the key list must use one of these two forms.
        return {starts_ci(key, "HKCU:") ? RegRoot::current_user : RegRoot::local_machine,
                key.substr(6)};
    }

    void startup_registry() {
        static const char* k_keys[] = {
            "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
            "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
            "HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
            "HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
            "HKLM:\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
            "HKLM:\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
            "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run",
            "HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run",
        };
        // A key that cannot be listed is skipped and the others are still read, since some of
        // them, such as the policy keys, are often absent.
        for (const char* key : k_keys) {
            auto [root, sub] = reg_key(key);
            auto values = reg_enum_values(root, sub);
            if (!values) {
                continue;
            }
            for (const auto& [name, value] : *values) {
                // PowerShell adds properties such as PSPath to a registry item beside its real
                // values. Names that start with "PS" in upper or lower case are left out.
                if (starts_ci(name, "PS")) {
                    continue;
                }
                std::string command = reg_text(value);
                auto a = assess(resolve(command), command);
                add({"Startup (registry)", name, key, a.reason, a.risk, command});
            }
        }
        const std::string winlogon = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
        // Shell and Userinit are reported only when they hold something other than the expected
        // text. A missing or empty value gives no finding, and the risk is set to High directly,
        // without assess.
        if (auto shell = reg_get_value(RegRoot::local_machine, winlogon, "Shell", k_rrf_rt_any)) {
            auto v = reg_text(*shell);
            if (!v.empty() && !names_equal_ci(v, "explorer.exe")) {
                add({"Startup (registry)", "Winlogon Shell", "HKLM\\...\\Winlogon",
                     "Shell is '" + v + "' instead of explorer.exe", "High", v});
            }
        }
        if (auto init = reg_get_value(RegRoot::local_machine, winlogon, "Userinit", k_rrf_rt_any)) {
            auto v = reg_text(*init);
            auto t = v;
            while (!t.empty() && t.back() == ',') {
                t.pop_back();
            }
            if (!v.empty() && lower_ascii(t) != "c:\\windows\\system32\\userinit.exe") {
                add({"Startup (registry)", "Winlogon Userinit", "HKLM\\...\\Winlogon",
                     "Userinit has extra entries: " + v, "High", v});
            }
        }
    }

    // A folder's entries by name, as NTFS lists them.
    static std::vector<fs::directory_entry> entries(const std::string& windows) {
        std::vector<fs::directory_entry> out;
        auto n = native(windows);
        std::error_code ec;
        if (!n) {
            return out;
        }
        // The error_code forms keep an unreadable folder from throwing. If the listing fails part
        // of the way, the loop ends and the entries read so far are returned.
        for (fs::directory_iterator it(*n, ec), end; !ec && it != end; it.increment(ec)) {
            out.push_back(*it);
        }
        // directory_iterator gives no fixed order. Sorting by lower-cased name makes the output
        // repeatable, and it also decides which files fit under the limit in walk and which
        // version folder of an extension is read.
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
            return lower_ascii(a.path().filename().string()) <
                   lower_ascii(b.path().filename().string());
        });
        return out;
    }

    // The result is lower-case and keeps its dot, which is the form the extension sets use:
    // "Setup.EXE" gives ".exe". Pass a bare file name, because a dot in a folder's name would be
    // found when the file has none.
    static std::string ext_of(const std::string& name) {
        auto dot = name.rfind('.');
        return dot == std::string::npos ? "" : lower_ascii(name.substr(dot));
    }

    void startup_folders() {
        const std::string folders[] = {
            env_["appdata"] + "\\Microsoft\\Windows\\Start Menu\\Programs\\Startup",
            "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"};
        for (const auto& folder : folders) {
            for (const auto& e : entries(folder)) {
                std::error_code ec;
                if (!e.is_regular_file(ec)) {
                    continue;
                }
                std::string name = e.path().filename().string();
                if (name == "desktop.ini") {
                    continue;
                }
                std::string full = folder + "\\" + name;
                std::string target = full;
                std::string command = full;
                if (ext_of(name) == ".lnk") {
                    // A shortcut is judged by the file it points to, and its arguments join the
                    // command so that the patterns in assess see them. If the link cannot be read,
                    // the .lnk file itself is judged.
                    if (auto link = load_shell_link(e.path())) {
                        target = link->target;
                        command = "\"" + link->target + "\" " + link->arguments;
                    }
                }
                auto a = assess(target, command);
                static const std::set<std::string> k_scripts = {".vbs", ".js",  ".bat",
                                                                ".cmd", ".ps1", ".hta"};
                // A script here is at least Medium, whatever its score: High stays and lower risks
                // are raised. The test uses the name of the entry in the folder, so a shortcut
                // that points to a script does not count.
                if (k_scripts.contains(ext_of(name))) {
                    a.reason = "script file in Startup folder; " + a.reason;
                    if (a.risk != "High") {
                        a.risk = "Medium";
                    }
                }
                add({"Startup (folder)", name, folder, a.reason, a.risk, command});
            }
        }
    }

    // Gives one finding for each action of an enabled task that has a program. Only the program
    // goes to resolve, while the patterns in assess see the program and its arguments together.
    void tasks() {
        for (const auto& task : scheduled_tasks()) {
            if (!task.enabled) {
                continue;
            }
            for (const auto& action : task.actions) {
                if (action.execute.empty()) {
                    continue;
                }
                std::string command = action.execute + " " + action.arguments;
                auto a = assess(resolve(action.execute), command);
                if (starts_ci(task.path, "\\Microsoft\\") &&
                    (a.risk == "Info" || a.risk == "Low")) {
                    continue;
                }
                if (task.hidden) {
                    a.reason += "; task is marked hidden";
                    // Raising Info to Low here keeps a hidden task in the report even when Info
                    // findings were not asked for.
                    if (a.risk == "Info") {
                        a.risk = "Low";
                    }
                }
                add({"Scheduled task", task.name, task.path, a.reason, a.risk, command});
            }
        }
    }

    // Reads the services from the registry, where each subkey is one. An entry without an image
    // path is skipped, as is one whose path comes out empty.
    void services() {
        const std::string root = "SYSTEM\\CurrentControlSet\\Services";
        auto names = reg_enum_subkeys(RegRoot::local_machine, root);
        if (!names) {
            return;
        }
        for (const auto& name : *names) {
            const std::string key = root + "\\" + name;
            auto image_value =
                reg_get_value(RegRoot::local_machine, key, "ImagePath", k_rrf_rt_any);
            if (!image_value) {
                continue;
            }
            auto type = reg_get_value(RegRoot::local_machine, key, "Type", k_rrf_rt_reg_dword);
            // Windows sets 0x10 for a service in its own process and 0x20 for one in a shared
            // process. The mask lets through either bit along with others, so 0x110 passes and a
            // kernel driver's 0x1 does not. An entry without a Type is kept.
            if (type && (type->number & 0x30) == 0) {
                continue;  // a driver: not a service the service list shows
            }
            std::string image = expand(reg_text(*image_value));
            if (image.empty()) {
                continue;
            }
            static const char* k_modes[] = {"Boot", "System", "Auto", "Manual", "Disabled"};
            auto start = reg_get_value(RegRoot::local_machine, key, "Start", k_rrf_rt_reg_dword);
            // The start value is an index into the table, so 2 gives Auto and 4 gives Disabled.
            // The bound of 5 keeps a larger number from reading past the end; that case and a
            // missing value give Unknown.
            std::string mode = start && start->number < 5 ? k_modes[start->number] : "Unknown";
            auto display = reg_get_value(RegRoot::local_machine, key, "DisplayName", k_rrf_rt_any);
            std::string display_name = display ? reg_text(*display) : name;
            std::string file = resolve(image);
            // A service run by svchost.exe has its code in a DLL, so the DLL's signature is what
            // matters. Without a ServiceDll value there is nothing to judge and the service is
            // left out. The value is asked for unexpanded, and expand then fills it from the
            // scan's own table.
            if (names_equal_ci(detail::file_name_of(file), "svchost.exe")) {
                auto dll = reg_get_value(RegRoot::local_machine, key + "\\Parameters", "ServiceDll",
                                         k_rrf_rt_any | k_rrf_noexpand);
                if (!dll || reg_text(*dll).empty()) {
                    continue;
                }
                file = expand(reg_text(*dll));
            }
            // A valid signature ends the check here: the command patterns, the folder rules and
            // the unquoted path test are not applied. The finding is Info, so add keeps it only
            // when Info findings were asked for.
            if (signature(file).status == "Valid") {
                add({"Service", name, mode, "signed", "Info", image});
                continue;
            }
            auto a = assess(file, image);
            // Being disabled softens a Medium to Low, but a High stays High.
            if (mode == "Disabled" && a.risk == "Medium") {
                a.risk = "Low";
            }
            // Matches a path such as C:\Program Files\App\s.exe that has a space before ".exe" and
            // no quotes. It only extends the reason; the risk stays as assess and the disabled
            // rule left it.
            static const std::regex k_unquoted(R"(^[A-Za-z]:\\[^"]* [^"]*\.exe)",
                                               std::regex::icase);
            if (!image.starts_with("\"") && std::regex_search(image, k_unquoted)) {
                a.reason += "; unquoted path with spaces";
            }
            add({"Service", display_name + " (" + name + ")",
                 "StartMode=" + mode + ", State=" + service_state(name), a.reason, a.risk, image});
        }
    }

    // Get-ChildItem -File -Recurse -Depth levels -Force: a folder's files, then its sub-folders'.
    static void walk(const std::string& folder, int depth, std::vector<std::string>& out,
                     const std::function<bool(const std::string&)>& keep, size_t limit) {
        // Sub-folders are collected and visited after this folder's files, so files near the root
        // are taken before deeper ones when the limit cuts the list short. A depth of 0 takes the
        // files of this folder alone, and 4 goes four levels below it.
        std::vector<std::string> dirs;
        for (const auto& e : entries(folder)) {
            // The limit counts kept files across the whole recursion, because the calls share one
            // list. Testing it before each entry keeps the list from growing past the limit.
            if (out.size() >= limit) {
                return;
            }
            std::error_code ec;
            std::string full = folder + "\\" + e.path().filename().string();
            // This test must come before the next two, because is_directory and is_regular_file
            // follow links. Skipping links keeps the walk inside the root and out of loops.
            if (e.is_symlink(ec)) {
                continue;
            }
            if (e.is_directory(ec)) {
                dirs.push_back(full);
            } else if (e.is_regular_file(ec) && keep(full)) {
                out.push_back(full);
            }
        }
        if (depth <= 0) {
            return;
        }
        for (const auto& d : dirs) {
            walk(d, depth - 1, out, keep, limit);
        }
    }

    // Cuts at the last backslash, so the result has none at its end. A name without a backslash
    // comes back whole.
    static std::string folder_of(const std::string& file) {
        return file.substr(0, file.rfind('\\'));
    }

    // Counts whole days, so a file written 36 hours ago is 1 day old. A time that cannot be read
    // gives 0. The path must have a native form, as the paths that walk collects under an existing
    // folder do.
    static int64_t age_days(const std::string& file) {
        std::error_code ec;
        auto n = native(file);
        auto written = fs::last_write_time(*n, ec);
        if (ec) {
            return 0;
        }
        auto age = fs::file_time_type::clock::now() - written;
        return std::chrono::floor<std::chrono::days>(age).count();
    }

    void temp_files() {
        static const std::set<std::string> k_exe = {".exe", ".scr", ".com", ".pif", ".dll"};
        static const std::set<std::string> k_script = {".vbs", ".vbe", ".js",  ".jse", ".hta",
                                                       ".ps1", ".bat", ".cmd", ".wsf"};
        // Looks at the user's TEMP and the Windows one. An unset TEMP gives an empty root, which
        // is skipped together with a folder that does not exist.
        for (const auto& root : {env_["temp"], std::string("C:\\Windows\\Temp")}) {
            if (root.empty() || !is_dir(root)) {
                continue;
            }
            std::vector<std::string> files;
            walk(
                root, 4, files,
                [](const std::string& f) {
                    auto e = ext_of(detail::file_name_of(f));
                    return k_exe.contains(e) || k_script.contains(e);
                },
                400);
            // Scripts are counted per folder instead of being listed one by one, since an unpacked
            // package can hold hundreds. A vector of pairs keeps the folders in the order they
            // were found, and a linear search is enough for at most 400 files.
            std::vector<std::pair<std::string, int>> scripts;
            for (const auto& f : files) {
                auto name = detail::file_name_of(f);
                if (k_script.contains(ext_of(name))) {
                    auto dir = folder_of(f);
                    auto it = std::find_if(scripts.begin(), scripts.end(),
                                           [&](const auto& p) { return p.first == dir; });
                    if (it == scripts.end()) {
                        scripts.emplace_back(dir, 1);
                    } else {
                        ++it->second;
                    }
                    continue;
                }
                auto state = signature(f).status;
                // Without Info findings a signed file would be dropped by add in any case;
                // stopping here saves reading its age and building the texts.
                if (state == "Valid" && !include_info_) {
                    continue;
                }
                // Only NotSigned and HashMismatch are Medium. Other states, such as Unknown, are
                // Info and so usually do not reach the report.
                std::string risk =
                    state == "NotSigned" || state == "HashMismatch" ? "Medium" : "Info";
                add({"File in TEMP", name, folder_of(f),
                     "signature: " + state + "; " + std::to_string(age_days(f)) + " day(s) old",
                     risk, f});
            }
            for (const auto& [dir, count] : scripts) {
                add({"File in TEMP", std::to_string(count) + " script file(s)", dir,
                     "loose scripts in Temp (often an unpacked browser extension or installer)",
                     "Low", dir});
            }
        }
    }

    // Makes two passes over each AppData root: first the files lying directly in it, which are
    // reported by their extension alone, then the programs up to three levels down, which are
    // judged by signature and grouped by application.
    void appdata_files() {
        static const std::set<std::string> k_any = {".exe", ".scr", ".com", ".pif", ".dll",
                                                    ".vbs", ".vbe", ".js",  ".jse", ".hta",
                                                    ".ps1", ".bat", ".cmd", ".wsf"};
        static const std::set<std::string> k_programs = {".exe", ".scr", ".com", ".pif"};
        static const std::set<std::string> k_tools = {
            "tor",  "xmrig", "xmr-stak", "nssm", "psexec", "ncat",    "nc",
            "nc64", "plink", "ngrok",    "frpc", "chisel", "anydesk", "rclone"};
        // The entries are lower-case and have a backslash on both sides, so they match whole
        // folder names in the lower-cased path. The TEMP folder is left out because temp_files
        // covers it.
        static const char* k_skip[] = {"\\temp\\", "\\packages\\", "\\microsoft\\windowsapps\\",
                                       "\\node_modules\\", "\\claude-data\\"};
        for (const auto& root : {env_["appdata"], env_["localappdata"]}) {
            if (root.empty() || !is_dir(root)) {
                continue;
            }
            for (const auto& e : entries(root)) {
                std::error_code ec;
                auto name = e.path().filename().string();
                if (e.is_regular_file(ec) && k_any.contains(ext_of(name))) {
                    add({"File in APPDATA", name, root,
                         "executable or script sitting directly in the AppData root", "Medium",
                         root + "\\" + name});
                }
            }
            std::vector<std::string> files;
            walk(
                root, 3, files,
                [](const std::string& f) {
                    if (!k_programs.contains(ext_of(detail::file_name_of(f)))) {
                        return false;
                    }
                    auto l = lower_ascii(f);
                    for (const char* s : k_skip) {
                        if (l.find(s) != std::string::npos) {
                            return false;
                        }
                    }
                    return true;
                },
                3000);
            std::vector<std::pair<std::string, std::vector<std::string>>> per_app;
            for (const auto& f : files) {
                auto name = detail::file_name_of(f);
                auto state = signature(f).status;
                if (state == "Valid") {
                    continue;
                }
                // The order of these tests decides the report. A broken signature is High whatever
                // the program is called, then a known tool name is High, and what remains is only
                // counted for its application.
                if (state == "HashMismatch") {
                    add({"File in APPDATA", name, folder_of(f),
                         "signature does not match file (tampered?)", "High", f});
                    continue;
                }
                // Compares the whole name without its extension, so "Ngrok.exe" matches ngrok
                // while "ngrok-helper.exe" does not. The files kept above have an extension, so
                // there is a dot to cut at.
                auto base_name = lower_ascii(name.substr(0, name.rfind('.')));
                if (k_tools.contains(base_name)) {
                    add({"File in APPDATA", name, folder_of(f),
                         "unsigned " + base_name +
                             " - a tool often bundled by malware (proxy/miner/remote access); "
                             "check you installed it on purpose",
                         "High", f});
                    continue;
                }
                // walk builds its paths as the root, a backslash and the rest, so dropping
                // root.size() + 1 characters leaves the part below the root. Its first folder is
                // taken as the application: "Foo\bin\x.exe" belongs to "Foo".
                auto relative = f.substr(root.size() + 1);
                auto slash = relative.find('\\');
                // A file directly in the root has no application folder, and the first pass has
                // already reported it.
                if (slash == std::string::npos) {
                    continue;
                }
                auto app = relative.substr(0, slash);
                auto it = std::find_if(per_app.begin(), per_app.end(),
                                       [&](const auto& p) { return p.first == app; });
                if (it == per_app.end()) {
                    per_app.push_back({app, {name}});
                } else {
                    it->second.push_back(name);
                }
            }
            for (const auto& [app, names] : per_app) {
                std::vector<std::string> sample;
                // Collects up to four different names as examples, while the count covers every
                // file. For a.exe, a.exe and b.exe the finding counts 3 and shows "a.exe, b.exe".
                for (const auto& n : names) {
                    if (sample.size() < 4 &&
                        std::find(sample.begin(), sample.end(), n) == sample.end()) {
                        sample.push_back(n);
                    }
                }
                auto folder = root + "\\" + app;
                add({"File in APPDATA", std::to_string(names.size()) + " unsigned .exe file(s)",
                     folder,
                     "unsigned executables, e.g. " + join(sample, ", ") +
                         " - normal for games/mods, check if you don't recognise the app",
                     "Low", folder});
            }
        }
    }

    // A path without a native form and a file that cannot be read both give nullopt, so callers
    // handle a missing file and an unreadable one in the same way.
    static std::optional<Json> read_json(const std::string& windows) {
        auto n = native(windows);
        if (!n) {
            return std::nullopt;
        }
        auto text = base::read_file(*n);
        if (!text) {
            return std::nullopt;
        }
        return base::parse_file_json(*text);
    }

    static std::vector<std::string> broad_of(const std::vector<const Json*>& lists) {
        static const std::vector<std::string> k_broad = {"<all_urls>",
                                                         "webRequest",
                                                         "webRequestBlocking",
                                                         "proxy",
                                                         "debugger",
                                                         "nativeMessaging",
                                                         "management",
                                                         "cookies",
                                                         "history",
                                                         "clipboardRead",
                                                         "declarativeNetRequestWithHostAccess",
                                                         "*://*/*",
                                                         "http://*/*",
                                                         "https://*/*"};
        std::vector<std::string> found;
        for (const Json* list : lists) {
            if (!list || !list->is_array()) {
                continue;
            }
            for (const auto& p : *list) {
                if (!p.is_string()) {
                    continue;
                }
                auto s = p.get<std::string>();
                if (std::find(k_broad.begin(), k_broad.end(), s) != k_broad.end() &&
                    std::find(found.begin(), found.end(), s) == found.end()) {
                    found.push_back(s);
                }
            }
        }
        return found;
    }

    // Gives null for a missing key and also when the value is not an object, so lookups can be
    // chained over malformed files. The pointer leads into j and is good only while j lives, so do
    // not call this on a temporary and keep the result.
    static const Json* member(const Json& j, const char* key) {
        if (!j.is_object()) {
            return nullptr;
        }
        auto it = j.find(key);
        return it == j.end() ? nullptr : &*it;
    }

    // Missing and null values give an empty string. Other values that are not strings give their
    // JSON text, so a version written as the number 2 reads "2".
    static std::string text_of(const Json* j) {
        if (!j) {
            return {};
        }
        if (j->is_string()) {
            return j->get<std::string>();
        }
        return j->is_null() ? "" : j->dump();
    }

    // A name of the form __MSG_key__ stands for a text in the extension's locale files. For
    // "__MSG_appName__", 15 characters long, dropping 6 in front and 2 behind leaves the 7 of
    // "appName". If the file or the key is not found, the placeholder itself is shown.
    std::string extension_name(const Json& manifest, const std::string& folder) {
        std::string name = text_of(member(manifest, "name"));
        // The size test ensures that there is a key between the two markers. In "__MSG__" they
        // overlap, and size() - 8 would wrap around to a huge length.
        if (name.starts_with("__MSG_") && name.ends_with("__") && name.size() > 8) {
            auto key = name.substr(6, name.size() - 8);
            std::string locale = text_of(member(manifest, "default_locale"));
            if (locale.empty()) {
                locale = "en";
            }
            if (auto messages = read_json(folder + "\\_locales\\" + locale + "\\messages.json");
                messages && messages->is_object()) {
                for (const auto& [k, v] : messages->items()) {
                    if (names_equal_ci(k, key)) {
                        name = text_of(member(v, "message"));
                        break;
                    }
                }
            }
        }
        return name;
    }

    void chromium_extensions() {
        const std::pair<const char*, std::string> browsers[] = {
            {"Chrome", env_["localappdata"] + "\\Google\\Chrome\\User Data"},
            {"Edge", env_["localappdata"] + "\\Microsoft\\Edge\\User Data"},
            {"Brave", env_["localappdata"] + "\\BraveSoftware\\Brave-Browser\\User Data"},
            {"Opera", env_["appdata"] + "\\Opera Software\\Opera Stable"},
            {"Vivaldi", env_["localappdata"] + "\\Vivaldi\\User Data"},
        };
        for (const auto& [browser, data] : browsers) {
            if (!is_dir(data)) {
                continue;
            }
            std::vector<std::pair<std::string, std::string>> profiles;  // name, folder
            // Some browsers keep extensions in the data folder itself and others in a profile
            // folder below it, so both places are checked. The folder's name serves as the
            // profile's name in the report.
            if (is_dir(data + "\\Extensions")) {
                profiles.emplace_back(detail::file_name_of(data), data);
            }
            for (const auto& e : entries(data)) {
                std::error_code ec;
                auto folder = data + "\\" + e.path().filename().string();
                if (e.is_directory(ec) && is_dir(folder + "\\Extensions")) {
                    profiles.emplace_back(e.path().filename().string(), folder);
                }
            }
            for (const auto& [profile, folder] : profiles) {
                // Copied out of the preferences because prefs ends with the if below, while the
                // loop over the extensions still needs the settings. Without a readable file this
                // stays null, and the location and store checks simply find nothing.
                Json settings;
                if (auto prefs = read_json(folder + "\\Secure Preferences")) {
                    const Json* ext = member(*prefs, "extensions");
                    const Json* s = ext ? member(*ext, "settings") : nullptr;
                    if (s && s->is_object()) {
                        settings = *s;
                    }
                }
                for (const auto& ext : entries(folder + "\\Extensions")) {
                    std::error_code ec;
                    if (!ext.is_directory(ec)) {
                        continue;
                    }
                    const std::string id = ext.path().filename().string();
                    const std::string ext_dir = folder + "\\Extensions\\" + id;
                    std::string manifest_dir;
                    if (is_file(ext_dir + "\\manifest.json")) {
                        manifest_dir = ext_dir;
                    } else {
                        // The manifest is usually in a version folder under the id. The folders
                        // are tried in name order and the first one with a manifest is used, so an
                        // extension gives one finding even when several versions are on disk.
                        for (const auto& v : entries(ext_dir)) {
                            auto d = ext_dir + "\\" + v.path().filename().string();
                            if (is_file(d + "\\manifest.json")) {
                                manifest_dir = d;
                                break;
                            }
                        }
                    }
                    if (manifest_dir.empty()) {
                        continue;
                    }
                    auto manifest = read_json(manifest_dir + "\\manifest.json");
                    if (!manifest || !manifest->is_object()) {
                        continue;
                    }
                    const Json* info = member(settings, id.c_str());
                    const Json* where = info ? member(*info, "location") : nullptr;
                    // -1 stands for a location that is missing or not an integer, which matches
                    // none of the values tested below.
                    int64_t location =
                        where && where->is_number_integer() ? where->get<int64_t>() : -1;
                    // Extensions with these two locations are left out altogether, even when Info
                    // findings were asked for.
                    if (location == 5 || location == 10) {
                        continue;
                    }
                    auto found = broad_of({member(*manifest, "permissions"),
                                           member(*manifest, "host_permissions"),
                                           member(*manifest, "optional_permissions")});
                    // Broad permissions give Low, and so does a source other than the store; the
                    // two together give Medium. A location of 3 adds a reason without changing the
                    // risk.
                    std::string risk = "Info";
                    std::vector<std::string> reasons;
                    if (!found.empty()) {
                        reasons.push_back("broad permissions: " + join(found, ", "));
                        risk = "Low";
                    }
                    const Json* store = info ? member(*info, "from_webstore") : nullptr;
                    // The value must be present and be the boolean false. An extension with no
                    // settings entry is not reported as coming from elsewhere, because nothing is
                    // known about its source.
                    if (store && store->is_boolean() && !store->get<bool>()) {
                        reasons.push_back("not installed from the web store");
                        risk = found.empty() ? "Low" : "Medium";
                    }
                    if (location == 3) {
                        reasons.push_back("loaded via policy/external registry");
                    }
                    if (reasons.empty()) {
                        reasons.push_back("store extension, ordinary permissions");
                    }
                    add({std::string("Browser extension (") + browser + ")",
                         extension_name(*manifest, manifest_dir) + " v" +
                             text_of(member(*manifest, "version")),
                         profile + "\\Extensions\\" + id, join(reasons, "; "), risk, manifest_dir});
                }
            }
        }
    }

    void firefox_extensions() {
        const std::string profiles = env_["appdata"] + "\\Mozilla\\Firefox\\Profiles";
        for (const auto& p : entries(profiles)) {
            std::error_code ec;
            if (!p.is_directory(ec)) {
                continue;
            }
            // addons and the pointers taken from it lead into this value, so it has to stay in
            // scope for the whole loop body.
            auto list =
                read_json(profiles + "\\" + p.path().filename().string() + "\\extensions.json");
            const Json* addons = list ? member(*list, "addons") : nullptr;
            if (!addons || !addons->is_array()) {
                continue;
            }
            for (const auto& a : *addons) {
                // Keeps add-ons of type "extension" and leaves out those built into the browser,
                // which are marked either by isBuiltin being true or by their location.
                if (!a.is_object() || text_of(member(a, "type")) != "extension" ||
                    (member(a, "isBuiltin") && *member(a, "isBuiltin") == Json(true)) ||
                    text_of(member(a, "location")) == "app-system-defaults") {
                    continue;
                }
                const Json* perms = member(a, "userPermissions");
                auto found =
                    perms ? broad_of({member(*perms, "permissions"), member(*perms, "origins")})
                          : std::vector<std::string>{};
                std::vector<std::string> reasons;
                std::string risk = "Info";
                const Json* signed_state = member(a, "signedState");
                // A missing signedState, or one that is not a number, counts as 0 and so as not
                // signed. That makes the add-on Medium even if it also has broad permissions; the
                // reason then names both.
                double state =
                    signed_state && signed_state->is_number() ? signed_state->get<double>() : 0;
                if (state < 2) {
                    reasons.push_back("not signed by Mozilla");
                    risk = "Medium";
                } else if (!found.empty()) {
                    risk = "Low";
                }
                if (!found.empty()) {
                    reasons.push_back("broad permissions: " + join(found, ", "));
                }
                if (reasons.empty()) {
                    reasons.push_back("signed add-on, ordinary permissions");
                }
                const Json* locale = member(a, "defaultLocale");
                add({"Browser extension (Firefox)",
                     text_of(locale ? member(*locale, "name") : nullptr) + " v" +
                         text_of(member(a, "version")),
                     text_of(member(a, "id")), join(reasons, "; "), risk,
                     text_of(member(a, "path"))});
            }
        }
    }

    // Reports one finding for each line that is neither empty nor a comment, even if the line
    // lists several names. If the file cannot be opened, the first read fails and the step adds
    // nothing.
    void hosts_file() {
        const std::string hosts = "C:\\Windows\\System32\\drivers\\etc\\hosts";
        auto n = native(hosts);
        if (!n) {
            return;
        }
        std::ifstream in(*n, std::ios::binary);
        static const std::regex k_sensitive(
            "(microsoft|windowsupdate|google|bank|paypal|apple|facebook|amazon|defender|avast|"
            "kaspersky|eset|malwarebytes)",
            std::regex::icase);
        std::string raw;
        while (std::getline(in, raw)) {
            auto line = trim_space(raw);
            if (line.empty() || line[0] == '#') {
                continue;
            }
            std::vector<std::string> words;
            size_t i = 0;
            while (i < line.size()) {
                auto b = line.find_first_not_of(" \t", i);
                if (b == std::string::npos) {
                    break;
                }
                auto e = line.find_first_of(" \t", b);
                words.push_back(line.substr(b, e - b));
                i = e == std::string::npos ? line.size() : e;
            }
            // The line was trimmed and is not empty, so there is at least one word and words[0]
            // exists. An address with no names after it gives an empty item.
            const std::string& address = words[0];
            auto names = join(std::vector<std::string>(words.begin() + 1, words.end()), " ");
            bool sinkhole = address == "0.0.0.0" || address == "127.0.0.1" || address == "::1";
            bool touchy = std::regex_search(names, k_sensitive);
            std::string reason =
                sinkhole ? "blocks this host (sinkhole)" : "redirects to " + address;
            if (touchy) {
                reason += "; touches a security/vendor/banking domain";
            }
            // Redirecting a sensitive name to another address is High, and blocking it is Medium.
            // For other names a redirect is Low and a block is Info, so the many lines of an
            // ad-blocking hosts file stay out of a normal report.
            std::string risk =
                touchy ? (sinkhole ? "Medium" : "High") : (sinkhole ? "Info" : "Low");
            add({"Hosts file", names, hosts, reason, risk, line});
        }
    }

    void proxy() {
        const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
        auto enable = reg_get_value(RegRoot::current_user, key, "ProxyEnable", k_rrf_rt_any);
        // The value is read with any type and compared as text, so a DWORD 1 and a string "1" both
        // count as enabled. A server that is set while the proxy is off is not reported.
        if (enable && reg_text(*enable) == "1") {
            auto server = reg_get_value(RegRoot::current_user, key, "ProxyServer", k_rrf_rt_any);
            auto s = server ? reg_text(*server) : "";
            add({"Proxy", "ProxyServer=" + s, "HKCU Internet Settings",
                 "a system proxy is enabled - make sure you set it", "Medium", s});
        }
        // This check does not depend on ProxyEnable, so a configuration script is reported even
        // when the fixed proxy is off.
        if (auto pac = reg_get_value(RegRoot::current_user, key, "AutoConfigURL", k_rrf_rt_any)) {
            auto url = reg_text(*pac);
            if (!url.empty()) {
                add({"Proxy", "AutoConfigURL=" + url, "HKCU Internet Settings",
                     "a PAC script controls where traffic goes", "Medium", url});
            }
        }
        // netsh's lines joined by spaces, as the script joins them.
        std::string out = netsh_winhttp_show_proxy();
        std::vector<std::string> lines;
        size_t start = 0;
        // Using <= lets an empty output run through once and give a single empty line, which is
        // removed below. "a\r\nb\r\n" is split into "a", "b" and "", and joins to "a b".
        while (start <= out.size()) {
            auto nl = out.find('\n', start);
            auto line = out.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(line);
            if (nl == std::string::npos) {
                break;
            }
            start = nl + 1;
        }
        if (!lines.empty() && lines.back().empty()) {
            lines.pop_back();
        }
        auto joined = join(lines, " ");
        static const std::regex k_direct("direct access", std::regex::icase);
        // netsh says "direct access" when no machine proxy is set, so other text that is not empty
        // is reported as a proxy.
        if (!joined.empty() && !std::regex_search(joined, k_direct)) {
            add({"Proxy", "WinHTTP proxy", "netsh winhttp",
                 "machine proxy set: " + trim_space(joined), "Medium", ""});
        }
    }

    void defender() {
        auto e = defender_exclusions();
        // Holds pointers into e, so the three lists are read without copying and e must outlive
        // this table.
        const std::pair<const std::vector<std::string>*, const char*> kinds[] = {
            {&e.paths, "path"}, {&e.processes, "process"}, {&e.extensions, "extension"}};
        for (const auto& [list, kind] : kinds) {
            for (const auto& entry : *list) {
                // Without administrator rights Windows gives this message in place of the
                // exclusions, and it must not be reported as if it were one.
                if (entry.empty() || entry.find("Must be an administrator") != std::string::npos) {
                    continue;
                }
                add({"Defender exclusion", entry, "Defender preferences",
                     std::string(kind) + " is excluded from scanning", "Medium", entry});
            }
        }
    }

    // Orders by risk from High to Info, then by category and item without regard to case. The sort
    // is stable, so equal findings keep the order in which the steps added them and the report is
    // repeatable.
    std::vector<Finding> sorted() {
        auto rank = [](const std::string& r) {
            return r == "High" ? 0 : r == "Medium" ? 1 : r == "Low" ? 2 : 3;
        };
        std::stable_sort(findings_.begin(), findings_.end(),
                         [&](const Finding& a, const Finding& b) {
                             if (rank(a.risk) != rank(b.risk)) {
                                 return rank(a.risk) < rank(b.risk);
                             }
                             if (lower_ascii(a.category) != lower_ascii(b.category)) {
                                 return lower_ascii(a.category) < lower_ascii(b.category);
                             }
                             return lower_ascii(a.item) < lower_ascii(b.item);
                         });
        return findings_;
    }

    bool include_info_;
    // Variable names in lower case, values in Windows form. The scan expands from this table and
    // not from the process's own environment, whose paths belong to the host system.
    std::map<std::string, std::string> env_;
    std::string temp_root_;
    // Folders a user can write to, in the form normal_folder gives, with no empty entries.
    std::vector<std::string> writable_;
    std::map<std::string, Sig> sig_cache_;
    std::vector<Finding> findings_;
};

// Uses the ordered JSON type because the plain one sorts its keys; here they come out in the order
// they are assigned.
Ordered finding_json(const Finding& f) {
    Ordered o;
    o["category"] = f.category;
    o["item"] = f.item;
    o["location"] = f.location;
    o["reason"] = f.reason;
    o["risk"] = f.risk;
    o["path"] = f.path;
    return o;
}

std::string report_stamp() {
    auto now = std::chrono::system_clock::now() + std::chrono::minutes(local_time_offset());
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm f{};
    gmtime_r(&t, &f);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", f.tm_year + 1900, f.tm_mon + 1,
                  f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec);
    return buf;
}

}  // namespace

// Returns the exit code, the output and the error text. The arguments are checked before the scan
// starts, so a wrong one ends the run with code 1 and without writing a file.
ProgramAnswer scan_script(const ScriptRun& run) {
    std::optional<std::string> out_file;
    bool include_info = false;
    for (size_t i = 0; i < run.args.size(); ++i) {
        const std::string& a = run.args[i];
        std::string name = a.size() > 1 && a[0] == '-' ? a.substr(1) : "";
        // PowerShell accepts shortened parameter names, so this asks whether the full name starts
        // with what was typed: "-o" and "-out" both mean OutFile. An argument without a dash
        // leaves the name empty, and the empty test sends it to the error below.
        if (!name.empty() && starts_ci("OutFile", name)) {
            if (i + 1 >= run.args.size()) {
                return {1, "",
                        "Missing an argument for parameter 'OutFile'. Specify a parameter of type "
                        "'System.String' and try again.\r\n"};
            }
            // Takes the next argument as the value even if it begins with a dash, and moves i past
            // it so that it is not read as a parameter. If OutFile is given twice, the last value
            // counts.
            out_file = run.args[++i];
        } else if (!name.empty() && starts_ci("IncludeInfo", name)) {
            include_info = true;
        } else {
            return {1, "",
                    "A parameter cannot be found that matches parameter name '" + name +
                        "'.\r\n    + CategoryInfo          : InvalidArgument: (:) "
                        "[phase1-scan.ps1], ParentContainsErrorRecordException\r\n"
                        "    + FullyQualifiedErrorId : NamedParameterNotFound,phase1-scan.ps1\r\n"};
        }
    }
    Scan scan(include_info);
    std::string progress;
    auto findings = scan.run(progress);
    std::string target;
    if (out_file) {
        target = *out_file;
    } else {
        auto reports = scan.env("LOCALAPPDATA") + "\\Vyreshell\\reports";
        // Only the default report folder is created. A failure is not handled here, because
        // opening the file below then fails and gives the error. The folder of a path given with
        // -OutFile must already exist.
        if (auto n = native_path(reports)) {
            std::error_code ec;
            fs::create_directories(*n, ec);
        }
        target = reports + "\\scan-" + report_stamp() + ".json";
    }
    std::string json;
    // Sets the shape of the file by the number of findings, so a reader has to accept an object as
    // well as a list. With no findings the file still holds valid JSON.
    if (findings.empty()) {
        json = "[]";
    } else if (findings.size() == 1) {
        json = finding_json(findings[0]).dump(4);
    } else {
        Ordered list = Ordered::array();
        for (const auto& f : findings) {
            list.push_back(finding_json(f));
        }
        json = list.dump(4);
    }
    // A target that has no native form is used just as it was given.
    auto native = native_path(target).value_or(fs::path(target));
    std::ofstream file(native, std::ios::binary | std::ios::trunc);
    if (!file) {
        // The scan has already run by now, so its progress text is returned together with the
        // error.
        return {
            1, progress,
            "Exception calling \"WriteAllText\" with \"3\" argument(s): \"Could not find a part "
            "of the path '" +
                target + "'.\"\r\n"};
    }
    file << "\xEF\xBB\xBF" << json;
    // Closing flushes the text to disk, so a caller can read the complete file as soon as this
    // function returns.
    file.close();
    progress += "Findings: " + std::to_string(findings.size()) + "  ->  " + target + "\r\n";
    return {0, progress, ""};
}

}  // namespace win::sim::ps
