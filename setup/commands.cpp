/*
 * Answers the setup page's calls: handle_command finds the call's name in k_commands, checks how
 * deeply the arguments are nested and passes the call to the row's function. That function answers
 * through the call's responder, directly for info, launch and classic_installer, and from a
 * blocking-pool thread once install has begun its work. launch and classic_installer end the setup
 * program when they succeed and leave it open when they fail. g_installing is the one state this
 * code keeps between calls.
 */
#include "setup/commands.h"

#include <array>
#include <atomic>
#include <exception>
#include <optional>
#include <string_view>

#include "base/nesting.h"
#include "base/threads.h"
#include "framework/commands/commands.h"
#include "setup/probes.h"
#include "setup/worker.h"
#include "win/error.h"
#include "win/files.h"
#include "win/processes.h"
#include "win/programs.h"

namespace setup {
namespace {

const std::string k_running_shell_filter = "IMAGENAME eq vyreshell.exe";

// Two workers at once would run two installers over the same folder.
std::atomic<bool> g_installing{false};

// The carried version is the left operand, so the answer tells what installing it would mean: with
// 0.3.20 carried, an installed 0.3.9 gives "update", 0.3.20 gives "reinstall" and 0.4.0 gives
// "older".
std::string install_mode(const std::optional<std::string>& installed) {
    if (!installed) {
        return "install";
    }
    auto order = compare_versions(CARRIED_VERSION, *installed);
    if (order == std::strong_ordering::greater) {
        return "update";
    }
    return order == std::strong_ordering::equal ? "reinstall" : "older";
}

void install(fw::App& app, const fw::Invoke& call) {
    auto window = app.window(call.label);
    if (!window) {
        call.responder.reject("The install command must come from a window.");
        return;
    }
    // exchange sets the flag and reads its old value in one step, so of two simultaneous calls
    // just one sees false and goes on.
    if (g_installing.exchange(true)) {
        call.responder.reject("Vyreshell is already being installed. Wait until it has finished.");
        return;
    }
    // The lambda holds its own window pointer and responder, since call is a reference that need
    // not outlive this function.
    base::spawn_blocking([window, responder = call.responder] {
        try {
            auto done = install_worker(*window);
            // Cleared before the answer goes out, so a page that retries on hearing it is not
            // refused. Both catch blocks clear it too, else later installs would be refused until
            // the program restarts.
            g_installing = false;
            if (done) {
                responder.resolve(nullptr);
            } else {
                responder.reject(done.error());
            }
        } catch (const std::exception& e) {
            g_installing = false;
            responder.reject(std::string("The installation stopped unexpectedly: ") + e.what());
        } catch (...) {
            g_installing = false;
            responder.reject("The installation stopped unexpectedly.");
        }
    });
}

void launch(fw::App& app, const fw::Invoke& call) {
    if (!process_running(k_running_shell_filter)) {
        auto exe = shell_exe_path();
        if (!win::create_process(exe.string(), {}, 0)) {
            call.responder.reject("Couldn't open Vyreshell: " +
                                  win::error_description(win::last_error()));
            return;
        }
    }
    app.exit(0);
    call.responder.resolve(nullptr);
}

void classic_installer(fw::App& app, const fw::Invoke& call) {
    if (auto started = run_classic_installer(); !started) {
        call.responder.reject(started.error());
        return;
    }
    app.exit(0);
    call.responder.resolve(nullptr);
}

void info(fw::App&, const fw::Invoke& call) {
    call.responder.resolve_json_text(setup_info_json_text());
}

// Each owner answers its call once, some of them later from the blocking pool.
using CommandRow = fw::commands::BasicRow<void (*)(fw::App&, const fw::Invoke&)>;

constexpr std::array<CommandRow, 4> k_commands = {{
    {.name = "info", .owner = info},
    {.name = "launch", .owner = launch},
    {.name = "install", .owner = install},
    {.name = "classic_installer", .owner = classic_installer},
}};

}  // namespace

std::string setup_info_json_text() {
    std::optional<std::string> installed;
    // An uninstall entry whose program file is gone counts as not installed, so the mode becomes
    // "install".
    if (auto entry = read_uninstall_entry(); entry && win::file_exists(shell_exe_path())) {
        installed = entry->display_version;
    }
    const bool update = parse_setup_args().update;
    const bool running = process_running(k_running_shell_filter);
    // Writing each string through the JSON writer escapes quotes and backslashes that a registry
    // value may hold.
    auto text = [](std::string_view s) { return base::dump_compact(base::Json(std::string(s))); };
    return "{\"version\":" + text(CARRIED_VERSION) +
           ",\"installed\":" + (installed ? text(*installed) : std::string("null")) +
           ",\"mode\":" + text(install_mode(installed)) +
           ",\"update\":" + (update ? "true" : "false") +
           ",\"running\":" + (running ? "true" : "false") + "}";
}

void handle_command(fw::App& app, fw::Invoke call) {
    const CommandRow* row = fw::commands::find_row(k_commands, call.name);
    if (!row) {
        call.responder.reject(fw::commands::not_found_text(call.name));
        return;
    }
    // None of the four reads its arguments, but a text nested past the limit is refused here as
    // every program's commands refuse it, before anything could come to hold it.
    if (auto nesting = base::check_nesting(call.args); !nesting) {
        call.responder.reject("invalid args for command `" + call.name + "`: " + nesting.error());
        return;
    }
    row->owner(app, call);
}

}  // namespace setup
