/*
 * Creates and steers the simulated machine: a root folder that serves as drive C: and holds JSON
 * state files in its "sim" folder. init chooses the root and the machine description; init_at sets
 * the root, seeds the state files if they are not there yet, creates the user's folders and sets
 * the environment. The path functions translate names against that root, and the functions after
 * TestRoot change or read the state files. TestRoot runs init_at in a temporary folder and puts
 * the earlier root and variables back at its end. Until a root is set, root() works out the
 * default one at each call.
 */
#include "win/sim/sim.h"

#include <stdlib.h>
#include <atomic>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "base/codec_bytes.h"
#include "base/file.h"
#include "base/image.h"
#include "win/hooks.h"
#include "win/shell.h"
#include "win/sim/desktop_paint.h"
#include "win/sim/state.h"
#include "win/sim/window_table.h"
#include "win/sim/wm_events.h"
#include "win/windows.h"

namespace win::sim {
namespace {

constexpr const char* k_first_wallpaper = "C:\\Windows\\Web\\Wallpaper\\Windows\\img0.jpg";

using base::Json;
using namespace detail;

// Guards g_root. The mutex is not recursive, so code that holds it must not call root().
std::mutex g_root_lock;
std::optional<std::filesystem::path> g_root;
// Counts the changes of g_root, so that caches of the state below the root know when to go.
std::atomic<uint64_t> g_root_epoch{1};
// Tells whether g_root has a value, so that root_epoch can answer without the lock.
std::atomic<bool> g_root_set{false};

// An empty HOME is treated like a missing one; both lead to /tmp.
std::filesystem::path home_dir() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::filesystem::path(home) : std::filesystem::path("/tmp");
}

std::string replace_all(std::string s, char from, char to) {
    std::replace(s.begin(), s.end(), from, to);
    return s;
}

// The parser stores non-negative numbers as unsigned, but a Json built from C++ ints holds signed
// ones, so both forms have to pass.
bool is_count(const Json& j) {
    return j.is_number_unsigned() || (j.is_number_integer() && j.get<int64_t>() >= 0);
}

// A description from outside is checked here once, so the state files hold only sound values.
base::Status check_description(const Json& m) {
    auto field_error = [](const std::string& what) {
        return base::err("machine description: " + what);
    };
    if (!m.is_object()) {
        return field_error("it is not a JSON object");
    }
    for (const char* key : {"user", "domain", "computer_name"}) {
        // The user name becomes a folder below "Users", where a separator would change the path.
        // All three names may be left out, but not be empty.
        if (m.contains(key) &&
            (!m[key].is_string() || m[key].get<std::string>().empty() ||
             m[key].get<std::string>().find_first_of("/\\") != std::string::npos)) {
            return field_error(std::string("\"") + key + "\" must be a plain name");
        }
    }
    if (m.contains("lang") && !m["lang"].is_null() && !m["lang"].is_string()) {
        return field_error("\"lang\" must be a text or null");
    }
    if (m.contains("version")) {
        const auto& v = m["version"];
        if (!v.is_object()) {
            return field_error("\"version\" must be an object");
        }
        // A version must be complete once it is given; leaving it out altogether selects the
        // default in machine_state_from.
        for (const char* key : {"major", "minor", "build", "product_type"}) {
            if (!v.contains(key) || !is_count(v[key])) {
                return field_error(std::string("\"version.") + key +
                                   "\" must be an unsigned number");
            }
        }
    }
    if (m.contains("monitors")) {
        if (!m["monitors"].is_array()) {
            return field_error("\"monitors\" must be a list");
        }
        for (const auto& mon : m["monitors"]) {
            // value() with a null default makes a missing key fail the is_array test. Only after
            // that is mon["rect"] read, because indexing a constant object with a missing key is
            // undefined.
            if (!mon.is_object() || !mon.value("rect", Json()).is_array() ||
                mon["rect"].size() != 4 || !mon.value("work", Json()).is_array() ||
                mon["work"].size() != 4) {
                return field_error("every monitor needs \"rect\" and \"work\" of four numbers");
            }
            for (const auto& r : {mon["rect"], mon["work"]}) {
                for (const auto& n : r) {
                    if (!n.is_number_integer()) {
                        return field_error("monitor rectangles hold whole numbers");
                    }
                }
            }
        }
    }
    // Checked before the loops below, which would otherwise walk over a value that is not a list.
    for (const char* key : {"processes", "windows", "programs"}) {
        if (m.contains(key) && !m[key].is_array()) {
            return field_error(std::string("\"") + key + "\" must be a list");
        }
    }
    for (const auto& p : m.value("processes", Json::array())) {
        if (!p.is_object() || !p.value("image", Json()).is_string()) {
            return field_error("every process needs an \"image\" path");
        }
        // Given ids must fit in 32 bits and start at the first emulated id. That lies above
        // 4194304, the limit of Linux process ids, so an emulated process cannot be mistaken for a
        // real one.
        if (p.contains("pid") &&
            (!is_count(p["pid"]) || p["pid"].get<uint64_t>() < k_first_emulated_pid ||
             p["pid"].get<uint64_t>() > UINT32_MAX)) {
            return field_error("process ids start at 5000000");
        }
    }
    // Only the class is required; windows_state_from supplies the rest.
    for (const auto& w : m.value("windows", Json::array())) {
        if (!w.is_object() || !w.value("class", Json()).is_string()) {
            return field_error("every window needs a \"class\"");
        }
    }
    if (m.contains("icons") && !m["icons"].is_object()) {
        return field_error("\"icons\" maps apps and programs to icon names");
    }
    if (m.contains("desktop_layout") && m["desktop_layout"] != "classic" &&
        m["desktop_layout"] != "newer") {
        return field_error("\"desktop_layout\" is \"classic\" or \"newer\"");
    }
    return {};
}

// Writes out each field with its default, so the state file is complete. Keys that are not named
// here are dropped: "bootId", for example, gets into the state through set_boot_id and not from a
// description.
Json machine_state_from(const Json& m) {
    Json s = Json::object();
    s["user"] = m.value("user", "vyre");
    s["domain"] = m.value("domain", "VYRE-PC");
    s["computer_name"] = m.value("computer_name", "VYRE-PC");
    s["lang"] = m.value("lang", Json());
    s["version"] = m.value(
        "version", Json{{"major", 10}, {"minor", 0}, {"build", 22631}, {"product_type", 1}});
    s["package"] = m.value("package", Json());
    s["monitors"] = m.value("monitors", Json::array());
    s["power"] = m.value("power", Json::object());
    s["client_area_animation"] = m.value("client_area_animation", true);
    s["programs"] = m.value("programs", Json::array());
    s["start_apps"] = m.value("start_apps", Json::array());
    s["icons"] = m.value("icons", Json::object());
    s["failures"] = m.value("failures", Json::object());
    // A first pass finds an id above all the given ones, so that the second cannot hand out one
    // that appears later in the list. With 5000000 and 5000020 given, a process without an id gets
    // 5000024 and the next one 5000028.
    uint32_t next_pid = k_first_emulated_pid;
    for (const auto& p : m.value("processes", Json::array())) {
        next_pid = std::max(next_pid, p.value("pid", uint32_t{0}) + 4);
    }
    Json procs = Json::array();
    for (auto p : m.value("processes", Json::array())) {
        if (!p.contains("pid")) {
            p["pid"] = next_pid;
            next_pid += 4;
        }
        // These defaults match what start_process writes, apart from the parent; end_process later
        // replaces the exit code.
        p["parent_pid"] = p.value("parent_pid", uint32_t{0});
        p["running"] = p.value("running", true);
        p["exit_code"] = p.value("exit_code", uint32_t{259});
        p["access_denied"] = p.value("access_denied", false);
        procs.push_back(p);
    }
    s["processes"] = procs;
    s["next_pid"] = next_pid;
    return s;
}

Json windows_state_from(const Json& m) {
    Json s = Json::object();
    Json list = Json::array();
    // Handles are numbered from k_first_hwnd in steps of 0x10 in the order of the list, and
    // add_window goes on from the stored "next_hwnd".
    int64_t hwnd = k_first_hwnd;
    for (const auto& w : m.value("windows", Json::array())) {
        list.push_back(Json{{"hwnd", hwnd},
                            {"class", w.value("class", "")},
                            {"title", w.value("title", "")},
                            {"pid", w.value("pid", uint32_t{0})},
                            {"visible", w.value("visible", true)},
                            {"minimized", w.value("minimized", false)},
                            {"maximized", w.value("maximized", false)},
                            {"style", w.value("style", int64_t{0})},
                            {"exstyle", w.value("exstyle", int64_t{0})},
                            {"rect", w.value("rect", Json::array({0, 0, 0, 0}))}});
        hwnd += 0x10;
    }
    s["windows"] = list;
    s["next_hwnd"] = hwnd;
    seed_desktop_layers(s, m.value("desktop_layout", "classic"), 0);
    s["foreground"] = 0;
    // The first visible window of the description becomes the foreground one, or 0 if there is
    // none. The loop reads the local list, so nothing that seed_desktop_layers puts into the state
    // can be chosen.
    for (const auto& w : list) {
        if (w["visible"].get<bool>()) {
            s["foreground"] = w["hwnd"];
            break;
        }
    }
    s["appbar_state"] = m.value("appbar_state", uint32_t{2});
    s["app_bars"] = Json::array();
    s["dwm"] = Json::object();
    s["display_resets"] = 0;
    return s;
}

// Windows' own wallpaper, which a new account's desktop shows: here a picture of the stand-in's
// own, so a first desktop is not black and a change of wallpaper has a real original.
void put_first_wallpaper() {
    const auto path = native_path(k_first_wallpaper);
    std::error_code ec;
    // An existing picture is kept. Failures here are not reported, so init_at goes on without a
    // wallpaper file.
    if (!path || std::filesystem::exists(*path, ec)) {
        return;
    }
    auto jpeg = base::image::encode_jpeg(desktop::first_wallpaper(960, 540), 90);
    std::filesystem::create_directories(path->parent_path(), ec);
    if (jpeg && !ec) {
        (void)base::write_file_atomic(*path, *jpeg);
    }
}

base::Status seed(const std::filesystem::path& dir, const Json& machine) {
    // The description is checked and all three states are built before the first write, so a
    // description that is refused leaves no state files behind.
    if (auto ok = check_description(machine); !ok) {
        return ok;
    }
    std::string error;
    std::optional<Json> registry;
    Json machine_state;
    Json windows_state;
    // A field of the wrong kind that the checks above let through ends here, not in a crash.
    try {
        registry = registry_from_description(machine.value("registry", Json::object()), error);
        machine_state = machine_state_from(machine);
        windows_state = windows_state_from(machine);
    } catch (const Json::exception& e) {
        return base::err(std::string("machine description: a field has the wrong kind (") +
                         e.what() + ")");
    }
    if (!registry) {
        return base::err("machine description: " + error);
    }
    // machine.json comes last: its presence marks a seeded root.
    if (auto ok = base::write_file_atomic(dir / k_registry_file, base::dump_pretty(*registry));
        !ok) {
        return ok;
    }
    if (auto ok = base::write_file_atomic(dir / k_windows_file, base::dump_pretty(windows_state));
        !ok) {
        return ok;
    }
    auto ok = base::write_file_atomic(dir / k_machine_file, base::dump_pretty(machine_state));
    // These files were written directly and not through update_state, so each is reported as
    // replaced, even when the last write failed.
    for (const char* file : {k_registry_file, k_windows_file, k_machine_file}) {
        note_replaced(file);
    }
    return ok;
}

// An unset or empty VYRE_MACHINE selects the default machine. A file that cannot be read or parsed
// is an error and does not fall back to it.
base::Result<Json> machine_from_environment() {
    const char* path = std::getenv("VYRE_MACHINE");
    if (!path || !*path) {
        return default_machine();
    }
    auto text = base::read_file(path);
    if (!text) {
        return base::err("machine description: " + text.error());
    }
    auto json = base::parse_file_json(*text);
    if (!json) {
        return base::err(std::string("machine description ") + path + " is not valid JSON");
    }
    return std::move(*json);
}

void set_root(const std::filesystem::path& r) {
    {
        // The root, its epoch and the flag change under one lock; the cached state is dropped only
        // after the lock has been released.
        std::lock_guard g(g_root_lock);
        g_root = r;
        g_root_epoch.fetch_add(1);
        g_root_set.store(true);
    }
    forget_state_cache();
}

}  // namespace

std::filesystem::path default_root() {
    const char* env = std::getenv("VYRE_SIM_ROOT");
    if (env && *env) {
        // Made absolute so that a later change of the working directory does not move the root.
        return std::filesystem::absolute(env);
    }
    return unset_root();
}

std::filesystem::path unset_root() {
    return home_dir() / ".local/share/vyre-sim";
}

namespace detail {
uint64_t root_epoch() {
    // The counter starts at 1 and only rises, so 0 is free to mean that no root is set. In that
    // case the root follows VYRE_SIM_ROOT and can change without the counter noticing.
    return g_root_set.load() ? g_root_epoch.load() : 0;
}
}  // namespace detail

std::filesystem::path root() {
    {
        std::lock_guard g(g_root_lock);
        if (g_root) {
            return *g_root;
        }
    }
    return default_root();
}

base::Status init() {
    auto r = default_root();
    // A seeded root is opened as it is. VYRE_MACHINE is not read then, so changing the description
    // has no effect on an existing machine.
    if (std::filesystem::exists(r / "sim" / k_machine_file)) {
        return init_at(r);
    }
    auto machine = machine_from_environment();
    if (!machine) {
        return base::err(machine.error());
    }
    return init_at(r, *machine);
}

base::Status init_at(const std::filesystem::path& root_in,
                     const std::optional<base::Json>& machine) {
    std::error_code ec;
    // Normalised because windows_path compares paths as text and does not resolve symbolic links.
    auto r = std::filesystem::absolute(root_in, ec).lexically_normal();
    auto dir = r / "sim";
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        return base::err("cannot create the stand-in root " + dir.string() + ": " + ec.message());
    }
    // Has to come before the seeding: put_first_wallpaper finds its file through native_path,
    // which reads the root set here.
    set_root(r);
    // State files a killed program was writing when it ended.
    (void)base::remove_stale_temp_files(dir);
    // A description passed to an already seeded root is ignored.
    if (!std::filesystem::exists(dir / k_machine_file)) {
        if (auto ok = seed(dir, machine ? *machine : default_machine()); !ok) {
            return ok;
        }
        put_first_wallpaper();
    }
    // The user comes from the state file and not from the argument, so a root that was seeded
    // earlier keeps its own profile. Folders that already exist are no error, which lets this run
    // at every start.
    auto state = read_state(k_machine_file);
    std::string user = state.value("user", "vyre");
    auto profile = r / "Users" / user;
    auto local = profile / "AppData/Local";
    auto roaming = profile / "AppData/Roaming";
    for (const auto& d : {local / "Temp", roaming / "Microsoft/Windows/Start Menu/Programs",
                          profile / "Desktop", profile / "Documents", profile / "Downloads"}) {
        std::filesystem::create_directories(d, ec);
        if (ec) {
            return base::err("cannot create " + d.string() + ": " + ec.message());
        }
    }
    ::setenv("VYRE_SIM_ROOT", r.c_str(), 1);
    ::setenv("USERPROFILE", profile.c_str(), 1);
    ::setenv("LOCALAPPDATA", local.c_str(), 1);
    ::setenv("APPDATA", roaming.c_str(), 1);
    ::setenv("TEMP", (local / "Temp").c_str(), 1);
    ::setenv("TMP", (local / "Temp").c_str(), 1);
    ::setenv("USERNAME", user.c_str(), 1);
    ::setenv("USERDOMAIN", state.value("domain", "VYRE-PC").c_str(), 1);
    ::setenv("COMPUTERNAME", state.value("computer_name", "VYRE-PC").c_str(), 1);
    // Windows sets no LANG; a machine that names one has it, the others keep this process's.
    if (auto lang = state.find("lang"); lang != state.end() && lang->is_string()) {
        ::setenv("LANG", lang->get<std::string>().c_str(), 1);
    }
    return {};
}

// With the root /r, "/r/Users/a" becomes "C:\Users\a" and "/r" itself "C:\". A path outside it is
// shown on drive Z:, so "/etc/x" becomes "Z:\etc\x".
std::string windows_path(const std::filesystem::path& native) {
    auto p = native.lexically_normal();
    auto r = root();
    auto rel = p.lexically_relative(r);
    // Compares the first whole element, so a folder below the root whose name merely starts with
    // two dots still counts as inside. The result is empty when the two paths cannot be related,
    // for instance a relative one.
    if (!rel.empty() && *rel.begin() != "..") {
        return rel == "." ? "C:\\" : "C:\\" + replace_all(rel.string(), '/', '\\');
    }
    return "Z:" + replace_all(p.string(), '/', '\\');
}

// Takes a drive letter, a colon and then a separator or the end. "C:name", which Windows resolves
// against the drive's current folder, gives nothing, and so does any drive but C and Z.
std::optional<std::filesystem::path> native_path(const std::string& windows) {
    if (windows.size() < 2 || windows[1] != ':' ||
        (windows.size() > 2 && windows[2] != '\\' && windows[2] != '/')) {
        return std::nullopt;
    }
    // The min is for a bare "C:", where substr(3) would throw; it leaves an empty rest.
    // "C:\Users\a" leaves "Users/a".
    std::string rest = replace_all(windows.substr(std::min<size_t>(3, windows.size())), '\\', '/');
    char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(windows[0])));
    if (drive == 'C') {
        return (root() / rest).lexically_normal();
    }
    if (drive == 'Z') {
        return (std::filesystem::path("/") / rest).lexically_normal();
    }
    return std::nullopt;
}

// The variables init sets, kept by a test root so that the next test starts from the same place
// (TEMP and TMP also steer std::filesystem::temp_directory_path).
constexpr const char* k_sim_variables[] = {
    "VYRE_SIM_ROOT", "USERPROFILE", "LOCALAPPDATA", "APPDATA",      "TEMP",
    "TMP",           "USERNAME",    "USERDOMAIN",   "COMPUTERNAME", "LANG"};

TestRoot::TestRoot(const std::optional<base::Json>& machine) {
    // Saved before init_at overwrites them. A variable that was not set is kept as empty optional,
    // so the destructor removes it instead of setting it to "".
    for (const char* name : k_sim_variables) {
        const char* v = std::getenv(name);
        saved_env_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    {
        std::lock_guard g(g_root_lock);
        saved_root_ = g_root;
    }
    const char* tmpdir = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/vyre-sim-XXXXXX";
    // mkdtemp writes the name it chose over the X characters, so tmpl holds the real path only
    // after this call.
    if (::mkdtemp(tmpl.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary stand-in root");
    }
    path_ = tmpl;
    // Without a description the default machine is used; VYRE_MACHINE is not consulted, so a
    // developer's setting does not change tests.
    if (auto ok = init_at(path_, machine ? *machine : default_machine()); !ok) {
        throw std::runtime_error(ok.error());
    }
    // The keyboard and the Start menu start afresh with the machine.
    reset_input();
}

TestRoot::~TestRoot() {
    // Each root restores what it found at its start, so nested ones must end in the reverse order.
    for (const auto& [name, value] : saved_env_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    {
        std::lock_guard g(g_root_lock);
        // The epoch moves forward even though an older root returns, so state cached under the
        // temporary root cannot pass as current.
        g_root = saved_root_;
        g_root_epoch.fetch_add(1);
        g_root_set.store(g_root.has_value());
    }
    forget_state_cache();
    std::error_code ec;
    // The error_code overload is used because an exception leaving a destructor ends the program.
    std::filesystem::remove_all(path_, ec);
}

void set_version(const WindowsVersionRaw& v) {
    update_state(k_machine_file, [&](Json& s) {
        s["version"] = Json{{"major", v.major},
                            {"minor", v.minor},
                            {"build", v.build},
                            {"product_type", v.product_type}};
        return true;
    });
}

void set_package(const std::optional<std::string>& full_name) {
    update_state(k_machine_file, [&](Json& s) {
        // No package is stored as null, the same as a description without one.
        s["package"] = full_name ? Json(*full_name) : Json();
        return true;
    });
}

void set_power_status(const PowerStatus& p) {
    update_state(k_machine_file, [&](Json& s) {
        s["power"] = Json{{"ac_line_status", p.ac_line_status},
                          {"battery_flag", p.battery_flag},
                          {"battery_life_percent", p.battery_life_percent},
                          {"system_status_flag", p.system_status_flag},
                          {"battery_life_time", p.battery_life_time},
                          {"battery_full_life_time", p.battery_full_life_time}};
        return true;
    });
}

void set_client_area_animation(bool on) {
    update_state(k_machine_file, [&](Json& s) {
        s["client_area_animation"] = on;
        return true;
    });
}

void set_monitors(const std::vector<SimMonitor>& monitors) {
    Json list = Json::array();
    for (const auto& m : monitors) {
        list.push_back(Json{{"device_name", m.info.device_name},
                            {"rect", rect_to_json(m.info.monitor)},
                            {"work", rect_to_json(m.info.work)},
                            {"dpi", m.dpi},
                            {"primary", m.info.primary},
                            {"info_fails", m.info_fails}});
    }
    update_state(k_machine_file, [&](Json& s) {
        s["monitors"] = list;
        return true;
    });
    // Called after the update has returned, so that it finds the new monitors in the state.
    screens_changed();
}

// Adds an entry to the state; no real process is started.
uint32_t start_process(const std::string& image_path, uint32_t parent_pid, bool access_denied) {
    uint32_t pid = 0;
    update_state(k_machine_file, [&](Json& s) {
        // The lower bound keeps ids in the emulated range even if the stored counter is missing or
        // smaller. The counter moves up by 4 each time, so the id of an ended process is not given
        // out again.
        pid = std::max(s.value("next_pid", k_first_emulated_pid), k_first_emulated_pid);
        s["next_pid"] = pid + 4;
        s["processes"].push_back(Json{{"pid", pid},
                                      {"parent_pid", parent_pid},
                                      {"image", image_path},
                                      {"running", true},
                                      {"exit_code", 259},
                                      {"access_denied", access_denied}});
        return true;
    });
    return pid;
}

void end_process(uint32_t pid, uint32_t exit_code) {
    update_state(k_machine_file, [&](Json& s) {
        for (auto& p : s["processes"]) {
            if (p.value("pid", uint32_t{0}) == pid) {
                // The entry stays in the list, so its exit code can still be read after the end.
                p["running"] = false;
                p["exit_code"] = exit_code;
                return true;
            }
        }
        // No process has this id, so nothing was changed.
        return false;
    });
}

Hwnd add_window(const WindowSpec& spec) {
    Hwnd hwnd = 0;
    update_state(k_windows_file, [&](Json& s) {
        hwnd = s.value("next_hwnd", k_first_hwnd);
        s["next_hwnd"] = hwnd + 0x10;
        auto& list = s["windows"];
        // Indexing a missing key gives null, and inserting by position needs an array.
        if (!list.is_array()) {
            list = Json::array();
        }
        // A new window goes to the front of the list, ahead of the older ones. It does not become
        // the foreground window; that takes set_foreground.
        list.insert(list.begin(), Json{{"hwnd", hwnd},
                                       {"class", spec.class_name},
                                       {"title", spec.title},
                                       {"pid", spec.pid},
                                       {"visible", spec.visible},
                                       {"minimized", spec.minimized},
                                       {"maximized", spec.maximized},
                                       {"thread", spec.thread},
                                       {"style", spec.style},
                                       {"exstyle", spec.ex_style},
                                       {"topmost", spec.topmost},
                                       {"rect", rect_to_json(spec.rect)}});
        return true;
    });
    // Sent once the window is stored, so a listener that looks it up finds it. A hidden window
    // sends no show event.
    if (spec.visible) {
        notify_window_event(k_event_object_show, hwnd);
    }
    return hwnd;
}

void remove_window(Hwnd hwnd) {
    bool removed = false;
    // The assignment both keeps the result for the test below and returns it, so an unknown handle
    // sends no destroy event.
    update_state(k_windows_file, [&](Json& s) { return removed = remove_window_from(s, hwnd); });
    if (removed) {
        notify_window_event(k_event_object_destroy, hwnd);
    }
}

void set_window_thread(Hwnd hwnd, uint32_t thread) {
    update_state(k_windows_file, [&](Json& s) {
        for (auto& w : s["windows"]) {
            if (w.value("hwnd", Hwnd{0}) == hwnd) {
                w["thread"] = thread;
                return true;
            }
        }
        return false;
    });
}

void set_window_style(Hwnd hwnd, int64_t style, int64_t ex_style) {
    update_state(k_windows_file, [&](Json& s) {
        for (auto& w : s["windows"]) {
            if (w.value("hwnd", Hwnd{0}) == hwnd) {
                // Visible, minimized, maximized and topmost are fields of their own in the window
                // entry, so their bits are taken out here and the two cannot disagree. A style of
                // 0x10CF0000, which includes the visible bit, is stored as 0x00CF0000.
                w["style"] = style & ~(k_ws_visible | k_ws_minimize | k_ws_maximize);
                w["exstyle"] = ex_style & ~k_ws_ex_topmost;
                return true;
            }
        }
        return false;
    });
}

void set_window_topmost(Hwnd hwnd, bool topmost) {
    // Goes through the ordinary window call, so the order of windows is handled there. The flags
    // make it ignore the zero position and size and leave the activation alone.
    win::set_window_pos(hwnd, topmost ? k_hwnd_topmost : k_hwnd_notopmost, 0, 0, 0, 0,
                        k_swp_nomove | k_swp_nosize | k_swp_noactivate);
}

void set_foreground(Hwnd hwnd) {
    // The handle is stored without a look at the window list, and the event is sent even if it was
    // the foreground window already.
    update_state(k_windows_file, [&](Json& s) {
        s["foreground"] = hwnd;
        return true;
    });
    notify_window_event(k_event_system_foreground, hwnd);
}

std::vector<base::Json> posted_messages() {
    return read_records(k_messages_file);
}

void fail_call(const std::string& name, int64_t code, int times) {
    update_state(k_machine_file, [&](Json& s) {
        // Replaces an earlier plan for the same name. The name must be the key that the call
        // passes to take_failure, such as "GetTempPathW" or "SHGetKnownFolderPath:Downloads".
        s["failures"][name] = Json{{"code", code}, {"times", times}};
        return true;
    });
}

void clear_failure(const std::string& name) {
    update_state(k_machine_file, [&](Json& s) {
        // Tested first so that indexing does not create an empty part. erase gives the number of
        // removed entries, so the callback returns true only if a plan was there.
        if (s.contains("failures") && s["failures"].is_object()) {
            return s["failures"].erase(name) > 0;
        }
        return false;
    });
}

void hold_call(const std::string& name) {
    update_state(k_machine_file, [&](Json& s) {
        // The entry's presence marks the hold; release_call removes it rather than storing false.
        s["holds"][name] = true;
        return true;
    });
}

void release_call(const std::string& name) {
    update_state(k_machine_file, [&](Json& s) {
        if (s.contains("holds") && s["holds"].is_object()) {
            return s["holds"].erase(name) > 0;
        }
        return false;
    });
}

uint32_t app_bar_state() {
    // Without a stored value this gives 0, while a seeded machine starts with 2 unless its
    // description says otherwise.
    return state_snapshot(k_windows_file)->value("appbar_state", uint32_t{0});
}

bool taskbar_hidden() {
    auto s = read_state(k_windows_file);
    for (const auto& w : s.value("windows", Json::array())) {
        auto cls = w.value("class", "");
        // One hidden taskbar is enough, be it the main one or that of a further screen. An entry
        // without "visible" counts as shown, and a machine without any taskbar gives false.
        if ((cls == "Shell_TrayWnd" || cls == "Shell_SecondaryTrayWnd") &&
            !w.value("visible", true)) {
            return true;
        }
    }
    return false;
}

std::vector<base::Json> message_boxes() {
    return read_records(k_message_boxes_file);
}

std::vector<base::Json> launches() {
    return read_records(k_launches_file);
}

std::vector<base::Json> shell_notifications() {
    return read_records(k_shell_notifications_file);
}

std::optional<std::string> dwm_attribute(Hwnd hwnd, uint32_t attribute) {
    auto s = read_state(k_windows_file);
    // Attributes are kept under handle and number joined by a colon, so attribute 20 of window
    // 65536 is "65536:20". The value is base64 because it stands for raw bytes.
    auto key = std::to_string(hwnd) + ":" + std::to_string(attribute);
    const auto& dwm = s.value("dwm", Json::object());
    // The key is tested first because indexing a constant object with a missing key is undefined.
    if (!dwm.contains(key) || !dwm[key].is_string()) {
        return std::nullopt;
    }
    return base::base64_decode(dwm[key].get<std::string>());
}

int display_resets() {
    return state_snapshot(k_windows_file)->value("display_resets", 0);
}

}  // namespace win::sim
