// The stand-in for the shell's and the browser's per-user installers on this machine: the same
// switches and the same effects on the stand-in Windows as the real packages (files, uninstall
// entry, links, the browser's registration and an uninstaller that removes only what was
// installed). It carries its files appended to itself; without them it is the uninstaller. One
// source builds both: VYRE_STANDIN_BROWSER picks the browser's values.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/file.h"
#include "win/dialogs.h"
#include "win/error.h"
#include "win/files.h"
#include "win/links.h"
#include "win/processes.h"
#include "win/programs.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/sim/package/package.h"
#include "win/sim/programs.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* k_run_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The exit code of each failure in install, uninstall and main; success is 0.
constexpr int k_aborted = 2;

#ifdef VYRE_STANDIN_BROWSER
constexpr bool k_is_shell = false;
constexpr const char* k_name = "Vyrebrowser";
constexpr const char* k_app_key = "Software\\Vyreshell\\Vyrebrowser";
constexpr const char* k_uninstall_key =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vyrebrowser";
// Besides naming the program, this decides whether a package is complete, which processes are
// ended and which links count as ours.
constexpr const char* k_main_binary = "vyrebrowser.exe";
constexpr const char* k_app_id = "dev.vyre.browser";
constexpr const char* k_version = "0.1.6";
constexpr uint64_t k_content_kib = 10158;
// Relative to the install folder. The uninstaller deletes exactly these names, so a file added to
// the package must be added here too.
const char* const k_installed[] = {"vyrebrowser.exe", "uninstall.exe"};
#else
constexpr bool k_is_shell = true;
constexpr const char* k_name = "Vyreshell";
constexpr const char* k_app_key = "Software\\Vyreshell\\Vyreshell";
constexpr const char* k_uninstall_key =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vyreshell";
constexpr const char* k_main_binary = "vyreshell.exe";
constexpr const char* k_app_id = "dev.vyre.shell";
constexpr const char* k_version = "0.3.20";
// The installed content besides the uninstaller, in KiB, fixed when the package is built.
constexpr uint64_t k_content_kib = 21646;
// The nine files of the install table; the uninstaller removes these and nothing else.
const char* const k_installed[] = {
    "vyreshell.exe",
    "vyrewatchdog.exe",
    "apps\\Vyrebrowser-setup.exe",
    "apps\\Vyrebrowser.version",
    "apps\\README.md",
    "scripts\\eq-apo.ps1",
    "scripts\\phase1-scan.ps1",
    "scripts\\phase2-optimise.ps1",
    "uninstall.exe",
};
#endif

const std::string k_title = std::string(k_name) + " Setup";

struct Switches {
    bool silent = false;
    bool passive = false;
    bool no_shortcuts = false;
    // Makes no new links when installing and leaves the links alone when uninstalling.
    bool update = false;
    // Takes effect only together with silent or passive.
    bool run_after = false;
    // Kept as one text; split_args cuts it up just before the program is started.
    std::string run_args;
    std::optional<std::string> dir;  // "/D=" for the installer, "_?=" for the uninstaller
};

// Unknown arguments are skipped without an error, and so is a last "/ARGS" with no value after it.
// When a switch with a value is repeated, the later one wins.
Switches parse(int argc, char** argv) {
    Switches s;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "/S")
            s.silent = true;
        else if (a == "/P")
            s.passive = true;
        else if (a == "/NS")
            s.no_shortcuts = true;
        else if (a == "/UPDATE")
            s.update = true;
        else if (a == "/R")
            s.run_after = true;
        else if (a == "/ARGS" && i + 1 < argc)
            s.run_args = argv[++i];
        else if (a.rfind("/ARGS=", 0) == 0)
            s.run_args = a.substr(6);
        else if (a.rfind("/D=", 0) == 0) {
            // The installer system's own switch takes the rest of the command line.
            std::string d = a.substr(3);
            // An unquoted folder with spaces arrives in pieces: "/D=C:\My" and "Apps" are joined
            // to "C:\My Apps". Whatever follows "/D=" becomes part of the folder, so other
            // switches must stand before it.
            for (int j = i + 1; j < argc; ++j)
                d += std::string(" ") + argv[j];
            s.dir = d;
            break;
        } else if (a.rfind("_?=", 0) == 0)
            s.dir = a.substr(3);
    }
    return s;
}

// A missing value and an empty one both give an empty string. An empty name reads the key's
// default value.
std::string text_value(win::RegRoot root, const char* key, const char* name) {
    auto v = win::reg_get_value(root, key, name, win::k_rrf_rt_reg_sz);
    return v ? v->text : std::string();
}

// Package names use backslashes, which a POSIX file system takes as part of a file name.
// "apps\README.md" becomes "apps/README.md" below dir.
fs::path path_of(const fs::path& dir, const std::string& name) {
    std::string rel = name;
    for (auto& c : rel) {
        if (c == '\\')
            c = '/';
    }
    return dir / rel;
}

void fail_line(const Switches& s, const std::string& text) {
    // A silent run writes to the console of whoever started it, in red.
    if (s.silent) {
        std::fprintf(stdout, "\033[31m%s\033[0m\n", text.c_str());
    } else {
        // A passive run gets the message box too; only silent keeps to the console.
        win::message_box(0, text, k_title, win::k_mb_iconerror);
    }
    std::fflush(stdout);
}

// The processes whose program is the shell in this folder, shut down by force when found.
bool end_running_shell(const fs::path& dir) {
    // The path of this folder's main binary in Windows form, to compare with what the process
    // query reports.
    auto image = win::sim::windows_path(win::sim::real_file(dir / k_main_binary));
    if (!image.ends_with(".exe"))
        image += ".exe";
    auto snapshot = win::process_snapshot();
    if (!snapshot) {
        return true;  // no query, no check
    }
    bool ok = true;
    for (const auto& p : *snapshot) {
        // The cheap test by name comes first, so only processes with a matching name are opened.
        if (!win::names_equal_ci(p.exe_name, k_main_binary))
            continue;
        auto h = win::open_process(p.pid, win::k_process_query_limited_information);
        // A process that has ended or can't be opened is passed over and does not count as a
        // failure.
        if (!h)
            continue;
        auto path = win::query_full_image_name(*h, 32768);
        // The full path decides: the same program running from another folder is left alone.
        if (!path || !win::names_equal_ci(*path, image))
            continue;
        auto killed = win::sim::run_taskkill({"/PID", std::to_string(p.pid), "/F"});
        // The kill has already run when ok is combined, so one failure does not keep the remaining
        // processes from being ended, yet it still makes the whole call fail.
        ok = ok && killed.exit_code == 0;
    }
    return ok;
}

// A link that is missing or can't be read counts as not pointing there.
bool link_points_to(const fs::path& lnk, const fs::path& target) {
    auto link = win::load_shell_link(lnk);
    return link && win::names_equal_ci(link->target, target.string());
}

// An existing link to the previous main binary is re-pointed; otherwise a new one is made unless
// shortcuts are off.
void place_link(const fs::path& lnk, const std::vector<fs::path>& look_at, const fs::path& previous,
                const fs::path& exe, bool make_new) {
    // Only the first matching link is re-pointed, and then no new one is made. This happens
    // whatever make_new says, so an update still repairs links the user kept.
    for (const auto& candidate : look_at) {
        if (link_points_to(candidate, previous)) {
            win::save_shell_link(candidate, {exe.string(), "", k_app_id});
            return;
        }
    }
    if (make_new) {
        std::error_code ec;
        fs::create_directories(lnk.parent_path(), ec);
        win::save_shell_link(lnk, {exe.string(), "", k_app_id});
    }
}

// CommandLineToArgvW's grouping, enough for the /ARGS text.
std::vector<std::string> split_args(const std::string& line) {
    // Blanks separate arguments outside quotes, and quotes are dropped: the line --open "My Page"
    // "" gives three arguments, --open, My Page and an empty one. A backslash has no special
    // meaning here.
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            // Marks an argument as begun even if nothing stands between the quotes; without it an
            // empty quoted argument would be lost.
            any = true;
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t')) {
            if (any)
                out.push_back(cur);
            cur.clear();
            any = false;
            continue;
        }
        cur += c;
        any = true;
    }
    // The last argument has no blank after it to end it. An unclosed quote takes the rest of the
    // line.
    if (any)
        out.push_back(cur);
    return out;
}

// The browser as a web browser of the current user: its client key, its capabilities and the two
// classes its addresses and pages open with.
constexpr const char* k_client_key = "Software\\Clients\\StartMenuInternet\\Vyrebrowser";
constexpr const char* k_url_class = "Software\\Classes\\VyrebrowserURL";
constexpr const char* k_html_class = "Software\\Classes\\VyrebrowserHTML";
// A key shared with other programs, so unregistering removes one value from it and not the tree.
constexpr const char* k_registered = "Software\\RegisteredApplications";

// The entries form a chain: the value under RegisteredApplications holds the path of the
// Capabilities key, its associations name the two classes, and each class holds the command that
// opens the browser. A name changed in one place must change in the others.
void register_browser(const fs::path& exe) {
    using win::RegValue;
    const auto cu = win::RegRoot::current_user;
    const std::string icon = exe.string() + ",0";
    // The quotes keep a path with spaces together as one program name in the command values.
    const std::string quoted = "\"" + exe.string() + "\"";
    const std::string client = k_client_key;
    const std::string caps = client + "\\Capabilities";
    win::reg_set_value(cu, client, "", RegValue::sz("Vyrebrowser"));
    win::reg_set_value(cu, client + "\\DefaultIcon", "", RegValue::sz(icon));
    win::reg_set_value(cu, client + "\\shell\\open\\command", "", RegValue::sz(quoted));
    win::reg_set_value(cu, caps, "ApplicationName", RegValue::sz("Vyrebrowser"));
    win::reg_set_value(cu, caps, "ApplicationDescription",
                       RegValue::sz("A web browser that matches your Vyreshell look"));
    win::reg_set_value(cu, caps, "ApplicationIcon", RegValue::sz(icon));
    win::reg_set_value(cu, caps + "\\StartMenu", "StartMenuInternet", RegValue::sz("Vyrebrowser"));
    for (const char* scheme : {"http", "https"}) {
        win::reg_set_value(cu, caps + "\\URLAssociations", scheme, RegValue::sz("VyrebrowserURL"));
    }
    for (const char* ext : {".htm", ".html", ".xhtml", ".svg", ".pdf"}) {
        win::reg_set_value(cu, caps + "\\FileAssociations", ext, RegValue::sz("VyrebrowserHTML"));
    }
    win::reg_set_value(cu, k_registered, "Vyrebrowser", RegValue::sz(caps));
    win::reg_set_value(cu, k_url_class, "", RegValue::sz("Vyrebrowser URL"));
    win::reg_set_value(cu, k_url_class, "FriendlyTypeName", RegValue::sz("Vyrebrowser URL"));
    win::reg_set_value(cu, k_html_class, "", RegValue::sz("Vyrebrowser web page"));
    // "%1" is replaced by the address or file to open; its own quotes keep a path with spaces in
    // one argument.
    for (const std::string cls : {k_url_class, k_html_class}) {
        win::reg_set_value(cu, cls + "\\DefaultIcon", "", RegValue::sz(icon));
        win::reg_set_value(cu, cls + "\\shell\\open\\command", "",
                           RegValue::sz(quoted + " \"%1\""));
    }
    // Explorer and Default apps read the associations again and list the browser at once.
    win::sh_change_notify(win::k_shcne_assocchanged, win::k_shcnf_idlist);
}

void unregister_browser() {
    const auto cu = win::RegRoot::current_user;
    win::reg_delete_tree(cu, k_client_key);
    // Must name the same value that register_browser writes, or the list would keep an entry for a
    // deleted key.
    win::reg_delete_value(cu, k_registered, "Vyrebrowser");
    win::reg_delete_tree(cu, k_url_class);
    win::reg_delete_tree(cu, k_html_class);
}

// Ends a running copy before any file is replaced, and writes the registry and the links only once
// the files are in place. A run that aborts therefore leaves the uninstall entry as it was.
int install(const Switches& s, const win::sim::Unpacked& package) {
    fs::path dir;
    // The folder is chosen in this order: the one given by switch, the one an earlier install
    // recorded, then a folder with the product's name in the local application data.
    if (s.dir) {
        dir = *s.dir;
    } else {
        auto local = win::known_folder(win::KnownFolder::local_app_data);
        if (!local) {
            fail_line(s, "The local application-data folder cannot be found.");
            return k_aborted;
        }
        dir = *local / k_name;
        if (auto earlier = text_value(win::RegRoot::current_user, k_app_key, "");
            !earlier.empty()) {
            dir = earlier;
        }
    }
    // Checked before anything on the machine is touched, so a package without its main program
    // changes nothing.
    bool carries_shell = false;
    for (const auto& f : package.files)
        carries_shell = carries_shell || f.name == k_main_binary;
    if (!carries_shell) {
        fail_line(s, std::string("This package carries no ") + k_name +
                         " program; build it before its package.");
        return k_aborted;
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        fail_line(s, "Error opening file for writing: " + dir.string());
        return k_aborted;
    }
    if (!end_running_shell(dir)) {
        fail_line(
            s, s.silent ? std::string(k_name) + " is running! Please close it first then try again."
                        : "Failed to kill " + std::string(k_name) +
                              ". Please close it first then try again");
        return k_aborted;
    }
    if (k_is_shell) {
        // Names in the package such as "apps\README.md" land in these two folders.
        fs::create_directories(dir / "scripts", ec);
        fs::create_directories(dir / "apps", ec);
    }
    for (const auto& f : package.files) {
        auto target = win::sim::real_file(path_of(dir, f.name));
        if (auto ok = base::write_file_atomic(target, f.bytes); !ok) {
            fail_line(s, "Error opening file for writing: " + path_of(dir, f.name).string());
            return k_aborted;
        }
        if (f.name.ends_with(".exe")) {
            // Only adds the execute bits for owner and group; the other permissions stay as they
            // were written.
            fs::permissions(target, fs::perms::owner_exec | fs::perms::group_exec,
                            fs::perm_options::add, ec);
        }
        if (!f.product_version.empty()) {
            win::sim::set_file_product_version(target, f.product_version);
        }
    }
    const auto uninstaller = dir / "uninstall.exe";
    // These bytes are written as a program of their own. When it is started and no package is
    // found in it, main takes the uninstall path.
    if (auto ok = base::write_file_atomic(uninstaller, package.installer); !ok) {
        fail_line(s, "Error opening file for writing: " + uninstaller.string());
        return k_aborted;
    }
    fs::permissions(uninstaller, fs::perms::owner_exec | fs::perms::group_exec,
                    fs::perm_options::add, ec);

    using win::RegValue;
    const auto cu = win::RegRoot::current_user;
    const auto exe = dir / k_main_binary;
    // Remembers the folder for the next install. The uninstaller does not remove this key, so
    // installing again without "/D=" returns to the same folder.
    win::reg_set_value(cu, k_app_key, "", RegValue::sz(dir.string()));
    // Must be read before MainBinaryName is overwritten below, as it is the only record of what
    // the main program was called before.
    auto previous_main = text_value(cu, k_uninstall_key, "MainBinaryName");
    // Only a bare file name may be deleted from the install folder: the recorded value comes
    // from the registry, which anyone of this user can write, and the folder also holds the
    // shell's data, so a name that Windows reads as a pattern is refused too.
    if (!previous_main.empty() && previous_main != k_main_binary &&
        previous_main.find_first_of("\\/*?") == std::string::npos &&
        previous_main.find("..") == std::string::npos) {
        win::delete_file(dir / previous_main);
    }
    // Links are searched for by this path. Without a recorded name it is the current program, so
    // existing links to it are saved afresh.
    const auto previous =
        dir / (previous_main.empty() ? std::string(k_main_binary) : previous_main);
    win::reg_set_value(cu, k_uninstall_key, "MainBinaryName", RegValue::sz(k_main_binary));
    win::reg_set_value(cu, k_uninstall_key, "DisplayName", RegValue::sz(k_name));
    win::reg_set_value(cu, k_uninstall_key, "DisplayIcon",
                       RegValue::sz("\"" + exe.string() + "\""));
    win::reg_set_value(cu, k_uninstall_key, "DisplayVersion", RegValue::sz(k_version));
    win::reg_set_value(cu, k_uninstall_key, "Publisher", RegValue::sz("Vyreshell"));
    win::reg_set_value(cu, k_uninstall_key, "InstallLocation",
                       RegValue::sz("\"" + dir.string() + "\""));
    win::reg_set_value(cu, k_uninstall_key, "UninstallString",
                       RegValue::sz("\"" + uninstaller.string() + "\""));
    win::reg_set_value(cu, k_uninstall_key, "NoModify", RegValue::dword(1));
    win::reg_set_value(cu, k_uninstall_key, "NoRepair", RegValue::dword(1));
    // EstimatedSize is in KiB. An uninstaller of 2097152 bytes gives 2048, and with the shell's
    // 21646 the entry shows 23694.
    auto size_kib = fs::file_size(uninstaller, ec) / 1024;
    win::reg_set_value(cu, k_uninstall_key, "EstimatedSize",
                       RegValue::dword(static_cast<uint32_t>(size_kib + k_content_kib)));

    // Governs new links only; place_link re-points existing ones in either case.
    const bool make_new = !s.update && !s.no_shortcuts;
    const std::string lnk = std::string(k_name) + ".lnk";
    if (auto programs = win::known_folder(win::KnownFolder::programs)) {
        // Looks for an existing link both directly in the programs folder and in a subfolder named
        // after the product; a new one goes directly into the folder.
        place_link(*programs / lnk, {*programs / lnk, *programs / k_name / lnk}, previous, exe,
                   make_new);
    }
    // A run without switches stands in for the wizard with its desktop tick box ticked.
    if (auto desktop = win::known_folder(win::KnownFolder::desktop)) {
        place_link(*desktop / lnk, {*desktop / lnk}, previous, exe, make_new);
    }
    if (!k_is_shell) {
        register_browser(exe);
    }
    if (s.run_after && (s.silent || s.passive)) {
        (void)win::create_process(exe.string(), split_args(s.run_args), 0);
    }
    if (!s.silent && !s.passive) {
        win::message_box(0, std::string(k_name) + " has been installed on your computer.",
                         "Completing " + k_title, win::k_mb_iconinformation);
    }
    return 0;
}

void remove_if_empty(const fs::path& dir) {
    std::error_code ec;
    // Files the user put there keep the folder. The directory test comes first because is_empty
    // reports an error for a path that does not exist.
    if (fs::is_directory(dir, ec) && fs::is_empty(dir, ec))
        fs::remove(dir, ec);
}

// The order matters: the program is first run to restore the shell, then ended, and only then are
// its files deleted. The uninstall entry goes near the end, so when the program can't be ended the
// entry remains and the user can try again.
int uninstall(const Switches& s, const fs::path& own_dir) {
    const fs::path dir = s.dir ? fs::path(*s.dir) : own_dir;
    const auto exe = dir / k_main_binary;
    const auto cu = win::RegRoot::current_user;
    if (k_is_shell && win::file_exists(exe)) {
        if (auto restore =
                win::start_program(exe.string(), {"--restore-shell"}, win::k_create_no_window)) {
            // The wait is bounded, so a program that hangs delays the removal by 30 seconds at
            // most; it is then ended by force below.
            restore->wait(std::chrono::seconds(30));
        }
    }
    if (k_is_shell) {
        win::reg_delete_value(cu, k_run_key, k_name);
    }
    if (!end_running_shell(dir)) {
        fail_line(
            s, "Failed to kill " + std::string(k_name) + ". Please close it first then try again");
        return k_aborted;
    }
    if (!k_is_shell) {
        unregister_browser();
    }
    for (const char* name : k_installed) {
        win::delete_file(path_of(dir, name));
    }
    // The subfolders go first, as the install folder can only be empty once they are gone.
    remove_if_empty(dir / "apps");
    remove_if_empty(dir / "scripts");
    remove_if_empty(dir);
    if (!s.update) {
        auto drop = [&](const fs::path& lnk) {
            // A link of the same name that leads to another program is kept.
            if (link_points_to(lnk, exe)) {
                std::error_code ec;
                fs::remove(lnk, ec);
            }
        };
        const std::string lnk = std::string(k_name) + ".lnk";
        if (auto programs = win::known_folder(win::KnownFolder::programs)) {
            drop(*programs / k_name / lnk);
            drop(*programs / lnk);
            // Comes after the link inside was dropped, or the folder would not be empty yet.
            remove_if_empty(*programs / k_name);
        }
        if (auto desktop = win::known_folder(win::KnownFolder::desktop)) {
            drop(*desktop / lnk);
        }
    }
    win::reg_delete_tree(cu, k_uninstall_key);
    if (k_is_shell && !s.update) {
        win::reg_delete_value(cu, k_run_key, k_name);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before any call that works on the simulated Windows. Its error goes to stderr because
    // the switches are not parsed yet.
    if (auto ok = win::sim::init(); !ok) {
        std::fprintf(stderr, "%s\n", ok.error().c_str());
        return k_aborted;
    }
    const Switches s = parse(argc, argv);
    auto self = win::current_exe_native_path();
    auto bytes =
        self ? base::read_file(*self) : base::Result<std::string>(base::err("no program path"));
    if (!bytes) {
        fail_line(s, "The installer cannot read itself: " + bytes.error());
        return k_aborted;
    }
    // The program's own bytes decide its role: with a package in them it installs, otherwise it
    // uninstalls.
    if (auto package = win::sim::unpack_package(*bytes)) {
        return install(s, *package);
    }
    // self is valid here, as the bytes could only be read through it. The uninstaller's own folder
    // serves as the install folder unless "_?=" names another.
    return uninstall(s, fs::path(*self).parent_path());
}
