/*
 * Answers the named requests of a PowerShell script's module: a JSON object of arguments comes in,
 * a JSON value goes out. module_call finds the handler in a table built once from k_calls and
 * returns what it gives. The registry handlers share registry_key for the path, and value_json and
 * value_of for the step between stored values and JSON. Where something is not there, a handler
 * tends to answer null, false or an empty list; an exception carries the text of a refusal or an
 * unknown name. Apart from the table nothing is kept here between calls.
 */
#include "win/sim/ps_calls.h"

#include <stdexcept>

#include "win/figures.h"
#include "win/links.h"
#include "win/registry.h"
#include "win/sim/equalizer.h"
#include "win/sim/optimise_facts.h"
#include "win/sim/optimiser_sim.h"
#include "win/sim/programs.h"
#include "win/sim/scan_facts.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

// The stand-in's side of what its PowerShell module asks while a script runs: the registry, the
// services, scheduled tasks, signatures, Defender and the programs, each answered from the
// stand-in's state as Windows would answer it.
namespace win::sim::detail {
namespace {

using base::Json;

std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// "HKCU:\Software\..." (or HKLM:, or the Win32 root names) as its root and subkey.
std::pair<RegRoot, std::string> registry_key(const std::string& key) {
    std::string k = key;
    // The provider prefix is ten characters long: "Registry::HKEY_USERS\S-1" goes on as
    // "HKEY_USERS\S-1".
    if (lower(k).starts_with("registry::")) {
        k = k.substr(10);
    }
    // The root ends at the first colon or backslash, which covers both "HKCU:\Software\App\" and
    // "HKEY_CURRENT_USER\Software\App"; with the separators trimmed at both ends each gives
    // current_user and "Software\App". A root alone has no separator and gets an empty subkey.
    const auto sep = k.find_first_of(":\\");
    const std::string head = lower(k.substr(0, sep));
    std::string rest = sep == std::string::npos ? "" : k.substr(sep + 1);
    while (!rest.empty() && (rest.front() == '\\' || rest.front() == ':')) {
        rest.erase(0, 1);
    }
    while (!rest.empty() && rest.back() == '\\') {
        rest.pop_back();
    }
    if (head == "hkcu" || head == "hkey_current_user") {
        return {RegRoot::current_user, rest};
    }
    if (head == "hklm" || head == "hkey_local_machine") {
        return {RegRoot::local_machine, rest};
    }
    if (head == "hkcr" || head == "hkey_classes_root") {
        return {RegRoot::classes_root, rest};
    }
    if (head == "hku" || head == "hkey_users") {
        return {RegRoot::users, rest};
    }
    // A path on another drive, such as "D:\x", ends here, with the drive's name as the caller
    // wrote it: 'D'.
    throw std::runtime_error("Cannot find drive. A drive with the name '" + k.substr(0, sep) +
                             "' does not exist.");
}

// The names are those of .NET's RegistryValueKind, which PowerShell shows. value_of reads the same
// names back, so the two have to change together; REG_SZ and unlisted types are both "String".
const char* type_name(uint32_t type) {
    switch (type) {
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
            return "String";
    }
}

// JSON has no byte type, so binary data becomes an array of numbers from 0 to 255; the unsigned
// loop variable keeps 0xFF from turning into -1.
Json value_json(const RegValue& v) {
    switch (v.type) {
        case k_reg_dword:
        case k_reg_qword:
            return v.number;
        case k_reg_multi_sz:
            return v.strings;
        case k_reg_binary: {
            Json bytes = Json::array();
            for (unsigned char c : v.bytes) {
                bytes.push_back(static_cast<int>(c));
            }
            return bytes;
        }
        default:
            return v.text;
    }
}

RegValue value_of(const std::string& type, const Json& value) {
    const std::string t = lower(type);
    if (t == "dword") {
        // Read as a signed 64-bit number first, so a script may send the same bits either way: -1
        // and 4294967295 both become 0xFFFFFFFF.
        return RegValue::dword(static_cast<uint32_t>(value.get<int64_t>()));
    }
    if (t == "qword") {
        return RegValue::qword(static_cast<uint64_t>(value.get<int64_t>()));
    }
    if (t == "expandstring") {
        return RegValue::expand_sz(value.get<std::string>());
    }
    if (t == "multistring") {
        return RegValue::multi_sz(value.get<std::vector<std::string>>());
    }
    if (t == "binary") {
        std::string bytes;
        for (const auto& b : value) {
            bytes.push_back(static_cast<char>(b.get<int>()));
        }
        return RegValue::binary(bytes);
    }
    // Other types are stored as a string, and a value that is not text as its JSON spelling, so
    // the number 5 becomes "5".
    return RegValue::sz(value.is_string() ? value.get<std::string>() : value.dump());
}

// The service control manager's list: every service below Services that is not a driver.
Json services() {
    const std::string root = "SYSTEM\\CurrentControlSet\\Services";
    Json out = Json::array();
    auto names = reg_enum_subkeys(RegRoot::local_machine, root);
    if (!names) {
        return out;
    }
    static const char* k_modes[] = {"Boot", "System", "Auto", "Manual", "Disabled"};
    for (const auto& name : *names) {
        const std::string key = root + "\\" + name;
        auto type = reg_get_value(RegRoot::local_machine, key, "Type", k_rrf_rt_reg_dword);
        // A Type of 1 or 2 has neither bit of 0x30 and is skipped, while 0x10 and 0x20 stay. A key
        // without a Type is listed too.
        if (type && (type->number & 0x30) == 0) {
            continue;  // a driver
        }
        auto image = reg_get_value(RegRoot::local_machine, key, "ImagePath", k_rrf_rt_any);
        auto start = reg_get_value(RegRoot::local_machine, key, "Start", k_rrf_rt_reg_dword);
        auto display = reg_get_value(RegRoot::local_machine, key, "DisplayName", k_rrf_rt_any);
        // Without a DisplayName the key's name takes its place, and without an ImagePath PathName
        // is null. Start indexes k_modes, so 2 is "Auto"; the test against 5 keeps a larger number
        // out of the array and makes it "Unknown", as a missing Start does.
        out.push_back(Json{
            {"Name", name},
            {"DisplayName", display ? display->text : name},
            {"PathName", image ? Json(image->text) : Json()},
            {"StartMode", start && start->number < 5 ? k_modes[start->number] : "Unknown"},
            {"State", service_state(name)},
        });
    }
    return out;
}

Json call_hold(const Json& args) {
    wait_while_held(args.value("name", "").c_str());
    return nullptr;
}

Json call_reg_values(const Json& args) {
    auto [root, sub] = registry_key(args.value("key", ""));
    auto values = reg_enum_values(root, sub);
    // null tells a key that could not be listed from one without values, which gives an empty
    // array.
    if (!values) {
        return nullptr;
    }
    Json out = Json::array();
    for (const auto& [name, v] : *values) {
        RegValue shown = v;
        // Only an expandable string is read a second time, and not when the script asks for the
        // raw text. If that read fails the stored text is shown; the type stays ExpandString
        // either way.
        if (v.type == k_reg_expand_sz && !args.value("raw", false)) {
            if (auto e = reg_get_value(root, sub, name, k_rrf_rt_any)) {
                shown.text = e->text;  // PowerShell shows an expandable string expanded
            }
        }
        out.push_back(
            Json{{"name", name}, {"type", type_name(v.type)}, {"value", value_json(shown)}});
    }
    return out;
}

Json call_reg_key_exists(const Json& args) {
    auto [root, sub] = registry_key(args.value("key", ""));
    return reg_enum_subkeys(root, sub).has_value();
}

Json call_reg_subkeys(const Json& args) {
    auto [root, sub] = registry_key(args.value("key", ""));
    auto keys = reg_enum_subkeys(root, sub);
    return keys ? Json(*keys) : Json();
}

Json call_reg_set(const Json& args) {
    auto [root, sub] = registry_key(args.value("key", ""));
    // Without a type the value is written as a string. A non-zero code, whichever it is, ends in
    // the one message below.
    const uint32_t rc = reg_set_value(root, sub, args.value("name", ""),
                                      value_of(args.value("type", "String"), args["value"]));
    if (rc != 0) {
        throw std::runtime_error("Requested registry access is not allowed.");
    }
    return nullptr;
}

Json call_reg_create(const Json& args) {
    auto [root, sub] = registry_key(args.value("key", ""));
    if (reg_create_key(root, sub) != 0) {
        throw std::runtime_error("Requested registry access is not allowed.");
    }
    return nullptr;
}

Json call_reg_delete_value(const Json& args) {
    auto [root, sub] = registry_key(args.value("key", ""));
    // A failed delete is answered with false and not thrown, unlike a failed write.
    return reg_delete_value(root, sub, args.value("name", "")) == 0;
}

Json call_reg_delete_key(const Json& args) {
    auto [root, sub] = registry_key(args.value("key", ""));
    return reg_delete_tree(root, sub) == 0;
}

Json call_services(const Json&) {
    return services();
}

Json call_tasks(const Json&) {
    Json out = Json::array();
    for (const auto& t : scheduled_tasks()) {
        Json actions = Json::array();
        for (const auto& a : t.actions) {
            actions.push_back(Json{{"Execute", a.execute}, {"Arguments", a.arguments}});
        }
        out.push_back(Json{{"TaskName", t.name},
                           {"TaskPath", t.path},
                           {"State", t.enabled ? "Ready" : "Disabled"},
                           {"Hidden", t.hidden},
                           {"Actions", actions}});
    }
    return out;
}

Json call_signature(const Json& args) {
    const Signature s = file_signature(args.value("path", ""));
    return Json{{"status", s.status}, {"subject", s.subject}};
}

Json call_defender_exclusions(const Json&) {
    const DefenderExclusions e = defender_exclusions();
    return Json{{"ExclusionPath", e.paths},
                {"ExclusionProcess", e.processes},
                {"ExclusionExtension", e.extensions}};
}

Json call_netsh_winhttp_proxy(const Json&) {
    return netsh_winhttp_show_proxy();
}

Json call_shell_link(const Json& args) {
    auto link = load_shell_link(args.value("path", ""));
    if (!link) {
        return nullptr;
    }
    return Json{{"TargetPath", link->target}, {"Arguments", link->arguments}};
}

Json call_program(const Json& args) {
    // Names match with or without .exe and only without a folder; a name not listed gets
    // PowerShell's own message for an unknown command, so a new program needs a branch here.
    const std::string name = lower(args.value("name", ""));
    const auto list = args.value("args", std::vector<std::string>{});
    ProgramAnswer a{1, "", ""};
    if (name == "reg" || name == "reg.exe") {
        a = run_reg(list);
    } else if (name == "powercfg" || name == "powercfg.exe") {
        a = run_powercfg(list);
    } else if (name == "dism" || name == "dism.exe") {
        note_dism_run();
        a.exit_code = 0;
        for (const auto& line : dism_output()) {
            a.out += line + "\r\n";
        }
    } else {
        throw std::runtime_error("The term '" + args.value("name", "") +
                                 "' is not recognized as the name of a cmdlet, function, "
                                 "script file, or operable program.");
    }
    return Json{{"exit", a.exit_code}, {"out", a.out}, {"err", a.err}};
}

Json call_cleanmgr(const Json&) {
    // Disk Clean-up runs the handlers whose StateFlags of the run's number are set.
    const std::string caches =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VolumeCaches";
    std::vector<std::string> handlers;
    for (const auto& h :
         reg_enum_subkeys(RegRoot::local_machine, caches).value_or(std::vector<std::string>{})) {
        // Only the presence of the value counts, not its number, and the type is left open. The
        // run is noted even when no handler is chosen.
        if (reg_get_value(RegRoot::local_machine, caches + "\\" + h, "StateFlags4242",
                          k_rrf_rt_any)) {
            handlers.push_back(h);
        }
    }
    note_cleanmgr_run(handlers);
    return nullptr;
}

Json call_restore_points(const Json&) {
    Json out = Json::array();
    for (const auto& p : restore_points()) {
        out.push_back(Json{{"Description", p.description}, {"CreatedMs", p.created_ms}});
    }
    return out;
}

Json call_restore_point_create(const Json& args) {
    if (auto made = create_restore_point(args.value("description", "")); !made) {
        throw std::runtime_error(made.error());
    }
    return nullptr;
}

Json call_os(const Json&) {
    auto mem = global_memory_status();
    if (!mem) {
        throw std::runtime_error("Access denied");
    }
    // Divided by 1024 because Win32_OperatingSystem counts memory in kilobytes: 8589934592 bytes
    // are given as 8388608. UpMs stays in milliseconds.
    return Json{{"TotalVisibleMemorySize", mem->total_phys / 1024},
                {"FreePhysicalMemory", mem->avail_phys / 1024},
                {"UpMs", get_tick_count64()}};
}

Json call_disks(const Json&) {
    Json out = Json::array();
    if (auto c = get_disk_free_space("C:\\")) {
        out.push_back(Json{{"DeviceID", "C:"}, {"FreeSpace", c->free}, {"Size", c->total}});
    }
    return out;
}

Json call_boot_record(const Json& args) {
    auto b = read_boot_record(args.value("elevated", false));
    if (!b) {
        return nullptr;
    }
    return Json{{"bootMs", b->boot_ms}, {"recordedMs", b->recorded_ms}};
}

Json call_processes(const Json&) {
    Json out = Json::array();
    for (const auto& row : process_table()) {
        std::string name = row.image;
        // Get-Process names carry no extension. The test ignores case and the cut is made on the
        // original, so "Setup.EXE" is shown as "Setup".
        if (lower(name).ends_with(".exe")) {
            name.resize(name.size() - 4);
        }
        out.push_back(Json{{"Name", name}, {"Id", row.pid}});
    }
    return out;
}

Json call_recycle_bin(const Json&) {
    return recycle_bin();
}

Json call_recycle_bin_empty(const Json&) {
    empty_recycle_bin();
    return nullptr;
}

Json call_icacls(const Json& args) {
    // icacls FILE /grant ACCOUNT:(RIGHTS): only a right that includes writing (full
    // control, modify or write) lets the account change the file; a read grant leaves it as
    // it was.
    if (take_failure("icacls.exe")) {
        // A failure set for icacls.exe is answered before the arguments are looked at, so even
        // invalid ones get exit code 5 here.
        return Json{{"exit", 5}, {"out", "Access is denied.\r\n"}};
    }
    const auto rest = args.value("args", Json::array());
    // Anything but exactly two strings leaves verb or grant empty and so falls into the invalid
    // parameter answer below.
    const std::string verb =
        rest.size() == 2 && rest[0].is_string() ? lower(rest[0].get<std::string>()) : "";
    const std::string grant =
        rest.size() == 2 && rest[1].is_string() ? rest[1].get<std::string>() : "";
    const auto colon = grant.rfind(':');
    // The shortest grant that passes looks like "a:(R)". colon + 4 counts the colon, both brackets
    // and at least one character between them, and is tested before grant[colon + 1] is read.
    if (verb != "/grant" || colon == std::string::npos || colon == 0 || grant.size() < colon + 4 ||
        grant[colon + 1] != '(' || grant.back() != ')') {
        return Json{{"exit", 87}, {"out", "Invalid parameter \"" + grant + "\"\r\n"}};
    }
    bool writes = false;
    // Each bracketed group is looked at by itself: "Users:(OI)(CI)(M)" yields OI, CI and M, and M
    // sets writes; "Users:(RX)" does not.
    for (size_t open = grant.find('(', colon); open != std::string::npos;
         open = grant.find('(', open + 1)) {
        // The grant is known to end in a closing bracket, so one is found behind each opening
        // bracket and the length cannot wrap.
        const auto close = grant.find(')', open);
        const std::string right = grant.substr(open + 1, close - open - 1);
        writes = writes || right == "F" || right == "M" || right == "W";
    }
    if (writes) {
        grant_file_write(args.value("path", ""));
    }
    return Json{{"exit", 0},
                {"out", "processed file: " + args.value("file", "") +
                            "\r\nSuccessfully processed 1 files; Failed processing 0 files\r\n"}};
}

// A handler is reached by name through its row here. The order of the rows is free, but a name may
// stand only once.
const ModuleCall k_calls[] = {
    {"hold", call_hold},
    {"reg-values", call_reg_values},
    {"reg-key-exists", call_reg_key_exists},
    {"reg-subkeys", call_reg_subkeys},
    {"reg-set", call_reg_set},
    {"reg-create", call_reg_create},
    {"reg-delete-value", call_reg_delete_value},
    {"reg-delete-key", call_reg_delete_key},
    {"services", call_services},
    {"tasks", call_tasks},
    {"signature", call_signature},
    {"defender-exclusions", call_defender_exclusions},
    {"netsh-winhttp-proxy", call_netsh_winhttp_proxy},
    {"shell-link", call_shell_link},
    {"program", call_program},
    {"cleanmgr", call_cleanmgr},
    {"restore-points", call_restore_points},
    {"restore-point-create", call_restore_point_create},
    {"os", call_os},
    {"disks", call_disks},
    {"boot-record", call_boot_record},
    {"processes", call_processes},
    {"recycle-bin", call_recycle_bin},
    {"recycle-bin-empty", call_recycle_bin_empty},
    {"icacls", call_icacls},
};

}  // namespace

ModuleCallTable module_calls_of(std::span<const ModuleCall> rows) {
    ModuleCallTable table;
    for (const auto& row : rows) {
        // emplace does not replace an entry, so without this test a second row of the same name
        // would be dropped unnoticed.
        if (!table.emplace(row.name, row.run).second) {
            throw std::logic_error(std::string("the stand-in's module call ") + row.name +
                                   " is in its table twice");
        }
    }
    return table;
}

Json module_call(const std::string& call, const Json& args) {
    // Built at the first call, and thread-safe as a local static. If building throws, the static
    // stays unset and the next call tries, and throws, again.
    static const ModuleCallTable calls = module_calls_of(k_calls);
    const auto found = calls.find(call);
    if (found == calls.end()) {
        throw std::runtime_error("the stand-in has no call " + call);
    }
    return found->second(args);
}

}  // namespace win::sim::detail
