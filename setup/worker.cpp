/*
 * Carries out one install from start to end on the calling thread, sleeping between polls of other
 * processes. install_worker fills a WorkerRun, and install_worker_with takes it through waiting,
 * stopping the shell, writing the package to a temporary file, running it and checking the result.
 * Progress goes out through run.emit with percentages that only rise: 4 to 8 while preparing, 14
 * to 90 while copying, then 94 and 100. A failure ends the run with an error status and emits no
 * step of its own.
 */
#include "setup/worker.h"

#include <charconv>
#include <cmath>
#include <thread>

#include "base/json.h"
#include "framework/window.h"
#include "win/error.h"
#include "win/files.h"
#include "win/processes.h"
#include "win/programs.h"
#include "win/shell.h"

namespace setup {
namespace {

using Clock = std::chrono::steady_clock;

const std::string k_shell_filter = "IMAGENAME eq vyreshell.exe";
// Failures that carry only the system's words still tell the user what to do next.
const std::string k_what_to_do = ". Try again, or use the classic installer.";

// Truncates to full seconds, so 29.9 s counts as 29. A limit under one second becomes 0 in the
// loops that compare whole seconds, which then give up at their first time check.
int64_t whole_seconds(const WorkerRun& run, Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::seconds>(run.clock.now() - since).count();
}

int64_t whole_seconds(std::chrono::milliseconds limit) {
    return std::chrono::duration_cast<std::chrono::seconds>(limit).count();
}

// Running out of time is not an error: the caller goes on and looks for a running shell itself.
// The time is tested before the process list, so no further query starts once the limit is
// reached.
void wait_for_pid(const WorkerRun& run, uint32_t pid) {
    const auto began = run.clock.now();
    const std::string filter = "PID eq " + std::to_string(pid);
    while (true) {
        if (whole_seconds(run, began) >= whole_seconds(run.times.wait_limit) ||
            !process_running(filter)) {
            return;
        }
        run.clock.pause(run.times.process_poll);
    }
}

// Ends the shell by force, then gives it back the desktop it may have left changed. The restore
// is bounded: the setup window cannot be closed while the worker runs.
void force_end_shell(const WorkerRun& run) {
    (void)win::run_program("taskkill", {"/IM", "vyreshell.exe", "/F", "/FI", session_filter()},
                           win::k_create_no_window);
    // Ending a process takes effect with a delay, so this waits for the shell to leave the process
    // list before starting the restore from the same executable. After vanish_limit it goes on
    // regardless.
    const auto began = run.clock.now();
    while (process_running(k_shell_filter) &&
           whole_seconds(run, began) < whole_seconds(run.times.vanish_limit)) {
        run.clock.pause(run.times.process_poll);
    }
    auto exe = shell_exe_path();
    if (!win::file_exists(exe)) {
        return;
    }
    auto restore = win::start_program(exe.string(), {"--restore-shell"}, win::k_create_no_window);
    if (!restore) {
        return;
    }
    // Leaves the loop when the restore ends, when its exit code can't be read, or at the limit.
    // This limit is compared at full clock precision, unlike the whole-second ones, and a restore
    // still running then is not terminated here.
    const auto restore_began = run.clock.now();
    while (run.clock.now() - restore_began < run.times.restore_limit) {
        auto code = restore->exit_code();
        if (!code || *code != win::k_still_active) {
            return;
        }
        run.clock.pause(run.times.process_poll);
    }
}

void stop_shell(const WorkerRun& run) {
    run.emit({"prepare", 8, "Closing Vyreshell\u2026"});
    // Zero means no polite request: a shell older than QUIT_MIN_VERSION, or one whose version
    // can't be read, is ended by force on the first pass of the loop below if it is still running.
    int64_t grace = 0;
    if (auto version = installed_file_version();
        version && compare_versions(*version, QUIT_MIN_VERSION) != std::strong_ordering::less) {
        grace = whole_seconds(run.times.quit_grace);
        auto exe = shell_exe_path();
        if (win::file_exists(exe)) {
            (void)win::start_program(exe.string(), {"--quit"}, win::k_create_no_window);
        }
    }
    const auto began = run.clock.now();
    while (true) {
        // The time is read before the process query, so a shell that has quit by the deadline is
        // seen as gone rather than ended by force. With the default grace, force comes at the
        // first poll where 15 full seconds have passed.
        auto passed = whole_seconds(run, began);
        if (!process_running(k_shell_filter)) {
            return;
        }
        if (passed >= grace) {
            force_end_shell(run);
            return;
        }
        run.clock.pause(run.times.process_poll);
    }
}

bool carried_version_installed() {
    if (!win::file_exists(shell_exe_path())) {
        return false;
    }
    // An entry with another version, or no entry, does not settle it: the version read from the
    // installed file may still match. Either source is enough, but the executable must exist
    // first.
    if (auto entry = read_uninstall_entry(); entry && entry->display_version == CARRIED_VERSION) {
        return true;
    }
    auto version = installed_file_version();
    return version && *version == CARRIED_VERSION;
}

}  // namespace

WorkerClock steady_worker_clock() {
    return {[] { return Clock::now(); },
            [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
}

std::string step_json_text(const Step& step) {
    // The shortest text that reads back as the same 32-bit float, as the page is sent it.
    char pct[32];
    // to_chars ignores the locale and writes no terminating zero, so the string is built from the
    // range it returns. A pct of 14 becomes "14", and 20.5 becomes "20.5".
    auto [end, ec] = std::to_chars(pct, pct + sizeof pct, step.pct);
    return "{\"step\":" + base::dump_compact(base::Json(step.step)) +
           ",\"pct\":" + std::string(pct, ec == std::errc() ? end : pct) +
           ",\"text\":" + base::dump_compact(base::Json(step.text)) + "}";
}

// An estimate from time alone, since the silent installer is only polled for its exit code. It
// starts at 20, reaches about 64 after 9 s and flattens towards 90, so it stays below the 94 of
// the finish step.
float installer_progress(double seconds) {
    return static_cast<float>(20.0 + 70.0 * (1.0 - std::exp(-seconds / 9.0)));
}

void emit_step(fw::Window& window, std::string step, float pct, std::string text) {
    window.emit_json_text("setup://step",
                          step_json_text(Step{std::move(step), pct, std::move(text)}));
}

base::Status install_worker(fw::Window& window) {
    WorkerRun run;
    run.args = parse_setup_args();
    run.package = carried_package();
    // Capturing the window by reference is enough because the run finishes before this function
    // returns.
    run.emit = [&window](const Step& s) { emit_step(window, s.step, s.pct, s.text); };
    return install_worker_with(run);
}

// run.emit must be set, as calling an empty std::function throws.
base::Status install_worker_with(const WorkerRun& run) {
    const std::string version(CARRIED_VERSION);
    run.emit({"prepare", 4, "Getting ready\u2026"});
    if (run.args.wait_pid) {
        run.emit({"prepare", 6, "Waiting for Vyreshell to close\u2026"});
        wait_for_pid(run, *run.args.wait_pid);
    }
    if (process_running(k_shell_filter)) {
        stop_shell(run);
    }

    run.emit({"copy", 14, "Unpacking\u2026"});
    auto temp = win::temp_path();
    if (!temp) {
        return base::err("Couldn't unpack the installer: " +
                         win::error_description(win::last_error()) + k_what_to_do);
    }
    // The process id in the name keeps two setup programs running at once from writing to the same
    // file.
    auto installer =
        *temp / ("vyreshell-" + version + "-" + std::to_string(win::current_pid()) + ".exe");
    if (auto written = write_payload_bytes(installer, run.package); !written) {
        return base::err("Couldn't unpack the installer: " + written.error() + k_what_to_do);
    }
    const std::string text = run.args.update ? "Updating Vyreshell to " + version + "\u2026"
                                             : "Installing Vyreshell " + version + "\u2026";
    run.emit({"copy", 20, text});
    auto started = win::start_program(installer.string(), {"/S"}, win::k_create_no_window);
    if (!started) {
        return base::err("Couldn't start the installer: " + started.error() + k_what_to_do);
    }
    const auto began = run.clock.now();
    while (true) {
        auto code = started->exit_code();
        if (!code) {
            return base::err(code.error() + k_what_to_do);
        }
        if (*code != win::k_still_active) {
            // The temporary installer is removed before its code is judged, so success and failure
            // both clean up. The error_code overload keeps a failed removal from throwing or
            // spoiling a finished install.
            std::error_code ec;
            std::filesystem::remove(installer, ec);
            if (*code != 0) {
                return base::err("The installer stopped with code " +
                                 std::to_string(static_cast<int32_t>(*code)) +
                                 ". Try again, or use the classic installer.");
            }
            break;
        }
        const double t = std::chrono::duration<double>(run.clock.now() - began).count();
        run.emit({"copy", installer_progress(t), text});
        if (t > std::chrono::duration<double>(run.times.installer_limit).count()) {
            started->terminate(1);
            return base::err("The installer took too long and was stopped. Try again.");
        }
        run.clock.pause(run.times.installer_poll);
    }

    run.emit({"finish", 94, "Finishing up\u2026"});
    // Exit code 0 alone is not taken as proof of an install. The elapsed time is read before the
    // check, so one last check is always made at or after the limit before the run fails.
    const auto verify_began = run.clock.now();
    while (true) {
        auto passed = whole_seconds(run, verify_began);
        if (carried_version_installed()) {
            break;
        }
        if (passed >= whole_seconds(run.times.verify_limit)) {
            return base::err(
                "Vyreshell didn't end up installed. Try again, or use the classic installer.");
        }
        run.clock.pause(run.times.verify_poll);
    }
    run.emit({"done", 100, "Done"});
    return {};
}

}  // namespace setup
