/*
 * Runs the shell's PowerShell scripts and turns each run into one JSON value or one error text.
 * run_optimise_action puts the arguments together for run_ps_script, which finds the scripts
 * folder, names a new out file, starts PowerShell directly or through the elevation prompt and
 * reads the file back. The answer travels in a file because a process started through the
 * elevation prompt gives the caller no output stream. run_ps_script does not take script_turn
 * itself, so a caller whose script rewrites the journal must hold it around the run.
 */
#include "shell/optimiser/runner.h"

#include <atomic>
#include <chrono>
#include <filesystem>

#include "base/file.h"
#include "base/utf.h"
#include "shell/platform/platform.h"
#include "shell/platform/resources.h"
#include "shell/settings/data_dir.h"
#include "shell/settings/store.h"
#include "win/processes.h"
#include "win/programs.h"
#include "win/shell.h"

namespace shell::optimiser {
namespace {

namespace fs = std::filesystem;
using base::Json;

constexpr std::string_view k_probe = "phase2-optimise.ps1";
constexpr std::string_view k_declined =
    "Administrator permission was not granted (UAC prompt cancelled).";
constexpr std::string_view k_no_result = "the script produced no result";
constexpr std::string_view k_cancelled = "the script produced no result (was it cancelled?)";
constexpr std::string_view k_reinstall =
    "The optimiser's scripts are missing from the installation. Reinstall Vyreshell to bring "
    "them back.";

// Read and written without a lock, so a test must set it before other threads start runs.
std::function<int64_t()>& clock_hook() {
    static std::function<int64_t()> hook;
    return hook;
}

int64_t now_ms() {
    if (clock_hook()) {
        return clock_hook()();
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    // A clock set before 1970 gives a negative count; holding it at 0 keeps a minus sign out of
    // the file name.
    return ms < 0 ? 0 : ms;
}

std::optional<fs::path>& folder_hook() {
    static std::optional<fs::path> folder;
    return folder;
}

// Atomic, since runs may start on several threads; the number keeps their out files apart even
// within the same millisecond.
std::atomic<uint64_t>& run_counter() {
    static std::atomic<uint64_t> n{0};
    return n;
}

// A program that runs from inside the build tree is a development build.
bool in_build_tree(const fs::path& program_dir) {
#if defined(VYRE_BUILD_TREE) && defined(VYRE_SCRIPT_SOURCE_DIR)
    auto dir = fs::weakly_canonical(program_dir).lexically_normal().generic_string();
    auto tree = fs::weakly_canonical(fs::path(VYRE_BUILD_TREE)).lexically_normal().generic_string();
    // The added slash keeps out siblings that share a prefix: with the tree at C:/src/build,
    // C:/src/build/bin matches and C:/src/build2 does not.
    return !program_dir.empty() && (dir == tree || dir.starts_with(tree + "/"));
#else
    (void)program_dir;
    return false;
#endif
}

// Paths go to PowerShell as text; what is not valid Unicode becomes U+FFFD.
std::string path_text(const fs::path& p) {
    return base::utf16_to_utf8(base::utf8_to_utf16(p.string()));
}

// One argument of a command line that CommandLineToArgvW splits back into the same argument.
std::string quote_argument(const std::string& arg) {
    // An empty argument needs quotes, or it would vanish from the command line. Backslashes alone
    // need none, as they are literal unless a quote follows.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
        return arg;
    }
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
            out += '"';
        } else {
            out.append(backslashes, '\\');
            out += c;
        }
        backslashes = 0;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string command_line(const std::vector<std::string>& args) {
    std::string out;
    for (size_t i = 0; i < args.size(); ++i) {
        out += (i ? " " : "") + quote_argument(args[i]);
    }
    return out;
}

// PowerShell takes the en, em and horizontal-bar dashes for a parameter's dash as well.
bool starts_with_dash(std::string_view s) {
    return s.starts_with("-") || s.starts_with("\xE2\x80\x93") || s.starts_with("\xE2\x80\x94") ||
           s.starts_with("\xE2\x80\x95");
}

// True for an empty string as well.
bool blank(std::string_view s) {
    return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// Steps after PowerShell has ended: the out file alone says what happened.
base::Result<Json> read_result(const fs::path& out) {
    // The limit is 64 MiB (64 << 20 = 67,108,864 bytes). A file that cannot be read or is not
    // valid UTF-8 gets the same text as a cancelled run.
    auto bytes = base::read_regular_file(out, 64u << 20);
    if (!bytes || !base::is_valid_utf8(*bytes)) {
        return base::err(std::string(k_cancelled));
    }
    std::error_code ec;
    // Removed before parsing, so a file with broken JSON does not stay behind either. A failed
    // removal is ignored, as the bytes are already in memory.
    fs::remove(out, ec);
    auto parsed = base::parse_file_json_or_reason(*bytes);
    if (!parsed) {
        return base::err(parsed.error());
    }
    Json value = std::move(*parsed);
    if (value.is_object()) {
        // Only an object whose ok is exactly false and whose error is a string counts as a
        // failure: {"ok":false,"error":"x"} gives the error "x". An array, or {"ok":false} alone,
        // goes back as a value for the caller to judge.
        auto ok = value.find("ok");
        auto error = value.find("error");
        if (ok != value.end() && ok->is_boolean() && !ok->get<bool>() && error != value.end() &&
            error->is_string()) {
            return base::err(error->get<std::string>());
        }
    }
    return value;
}

}  // namespace

base::Result<fs::path> script_folder_for(const fs::path& program_dir) {
    const fs::path scripts = core::resource_dir(program_dir) / "scripts";
    std::error_code ec;
    // An empty program_dir, which run_ps_script passes when it cannot tell its own path, matches
    // neither branch and ends in the error. With ec a failed lookup counts as false instead of
    // throwing.
    if (!program_dir.empty() && fs::is_regular_file(scripts / k_probe, ec)) {
        return scripts;
    }
#if defined(VYRE_SCRIPT_SOURCE_DIR)
    if (in_build_tree(program_dir)) {
        return fs::path(VYRE_SCRIPT_SOURCE_DIR);
    }
#endif
    return base::err(std::string(k_reinstall));
}

// Process 1200, millisecond 5000 and run 3 give out-1200-5000-3.json.
std::string out_file_name(uint32_t pid, int64_t ms, uint64_t n) {
    return "out-" + std::to_string(pid) + "-" + std::to_string(ms) + "-" + std::to_string(n) +
           ".json";
}

base::Result<Json> run_ps_script(fw::App&, std::string_view script,
                                 const std::vector<std::string>& args, bool elevated) {
    fs::path program_dir;
    if (auto exe = win::current_exe_native_path()) {
        program_dir = fs::path(*exe).parent_path();
    }
    // A folder set through the test hook is used as it stands, without looking for k_probe in it.
    auto folder =
        folder_hook() ? base::Result<fs::path>(*folder_hook()) : script_folder_for(program_dir);
    if (!folder) {
        return base::err(folder.error());
    }
    const fs::path script_path = *folder / std::string(script);
    const fs::path out = platform::data_subdir("tmp") /
                         out_file_name(win::current_pid(), now_ms(), run_counter().fetch_add(1));
    std::error_code ec;
    // Whether this file exists is later the sign that the script answered, so a leftover of the
    // same name has to go first.
    fs::remove(out, ec);

    // -File must be the last of PowerShell's own switches, since everything after the path goes to
    // the script. -NonInteractive keeps a prompt from waiting unseen in a run without a window.
    std::vector<std::string> line = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
                                     "Bypass",     "-File",           path_text(script_path)};
    line.insert(line.end(), args.begin(), args.end());
    // The scripts keep the journal and backups in the shell's data folder, not in the profile of
    // whichever account the elevation prompt ran them as.
    add_named(line, "-DataRoot", path_text(settings::data_dir()));
    add_named(line, "-OutFile", path_text(out));

    if (!elevated) {
        auto run = win::run_program("powershell.exe", line, win::k_create_no_window);
        if (!run) {
            return base::err(run.error());
        }
        // The out file decides, not the exit code: if it exists it is the answer, even when
        // PowerShell also wrote errors.
        if (!fs::exists(out, ec)) {
            std::string err = base::utf16_to_utf8(base::utf8_to_utf16(run->err));
            if (!blank(err)) {
                return base::err(err);
            }
            return base::err(std::string(k_no_result));
        }
        return read_result(out);
    }

    win::ShellExecuteExInfo info;
    // Asks for the process handle, which is needed to wait for the script's end.
    info.mask = win::k_see_mask_nocloseprocess;
    info.verb = "runas";
    info.file = "powershell.exe";
    // ShellExecuteEx takes all arguments as one string, so they have to be quoted here;
    // run_program is given the list.
    info.params = command_line(line);
    info.show_cmd = win::k_sw_hide;
    auto started = win::shell_execute_ex(info);
    if (!started) {
        return base::err(std::string(k_declined));
    }
    // A start can succeed without handing back a process; the out file is then looked for straight
    // away.
    if (auto& process = *started) {
        (void)win::wait_for_exit(*process);
        (void)win::get_exit_code(*process);
    }
    if (fs::exists(out, ec)) {
        return read_result(out);
    }
    // An elevated PowerShell's error stream cannot be read. The same arguments bound once more
    // without elevation bring PowerShell's own refusal to light; -BindOnly ends the script before
    // it does any of its work.
    line.emplace_back("-BindOnly");
    auto probe = win::run_program("powershell.exe", line, win::k_create_no_window);
    // The probe is run for its error text alone, so anything it left in the out file is dropped.
    // If it reports nothing, the text about a cancelled run remains.
    fs::remove(out, ec);
    if (probe) {
        std::string err = base::utf16_to_utf8(base::utf8_to_utf16(probe->err));
        if (!blank(err)) {
            return base::err(err);
        }
    }
    return base::err(std::string(k_cancelled));
}

void add_named(std::vector<std::string>& args, std::string_view name, const std::string& value) {
    if (starts_with_dash(value)) {
        args.push_back(std::string(name) + ":" + value);
        return;
    }
    args.emplace_back(name);
    args.push_back(value);
}

base::Result<Json> run_optimise_action(fw::App& app, std::string_view action,
                                       const std::vector<std::string>& extra, bool elevated) {
    std::vector<std::string> args;
    add_named(args, "-Action", std::string(action));
    if (action == "Plan" || action == "Apply") {
        add_named(args, "-Accent", settings::load_settings().theme.accent);
    }
    // These go in unchanged, so a caller whose value may begin with a dash must already have used
    // add_named for it.
    args.insert(args.end(), extra.begin(), extra.end());
    return run_ps_script(app, "phase2-optimise.ps1", args, elevated);
}

// The caller must keep the returned lock in a variable, as a discarded one gives up the turn at
// once. The mutex is not recursive: a thread that holds the turn must not ask for it again.
std::unique_lock<std::mutex> script_turn() {
    static std::mutex turn;
    return std::unique_lock<std::mutex>(turn);
}

namespace test_hooks {
void set_clock(std::function<int64_t()> ms) {
    clock_hook() = std::move(ms);
}
void reset_run_counter() {
    run_counter() = 0;
}
void set_script_folder(std::optional<std::filesystem::path> folder) {
    folder_hook() = std::move(folder);
}
}  // namespace test_hooks

}  // namespace shell::optimiser
