/*
 * Holds the checks made before the shell starts and the way it ends on a crash. Uncaught
 * exceptions and fatal errors meet in one routine that logs and restores the Windows shell a
 * single time, after which the process aborts. Native faults take a separate, smaller route that
 * only formats a log line. The version gate and the packaged-install check stand apart from this
 * and share no state with it.
 */
#include "shell/core/lifecycle.h"

#include <cstdlib>
#include <exception>
#include <map>

#include "base/utf.h"
#include "shell/core/windows.h"
#include "shell/platform/platform.h"
#include "shell/services/system_facts.h"
#include "shell/session/shell.h"
#include "win/error.h"
#include "win/faults.h"
#include "win/processes.h"
#include "win/shell.h"

namespace shell::core {
namespace {

std::terminate_handler g_previous_terminate = nullptr;
std::atomic<bool> g_crashing{false};

// Runs the crash path once per process, whatever reaches it first.
void crash(const std::string& text) {
    // Whoever sets the flag first does the work; later callers return at once, so a failure during
    // the restore cannot start it over.
    if (g_crashing.exchange(true))
        return;
    platform::write_log_from_crash("crash", text);
    restore_shell_from_crash();
}

void on_terminate() {
    std::optional<std::string> payload;
    // Null when terminate was reached without an exception, as when a joinable std::thread is
    // destroyed; the log line then carries no message.
    if (auto e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            payload = ex.what();
        } catch (const std::string& s) {
            payload = s;
        } catch (const char* s) {
            payload = s;
        } catch (...) {
        }
    }
    // Log and restore come before the previous handler, because that handler may end the process
    // and never return.
    crash(panic_text("<unknown>", 0, 0, payload));
    if (g_previous_terminate)
        g_previous_terminate();
    std::abort();
}

}  // namespace

std::atomic<bool>& shell_started() {
    static std::atomic<bool> flag{false};
    return flag;
}

std::string panic_text(std::string_view file, uint32_t line, uint32_t column,
                       std::optional<std::string_view> payload) {
    std::string t = "panicked at ";
    t += file;
    t += ':' + std::to_string(line) + ':' + std::to_string(column);
    if (payload) {
        t += ":\n";
        t += *payload;
    }
    return t;
}

// The location defaults to the caller's, so the log names the place that gave up and not this
// function.
void fatal(std::string_view message, std::source_location where) {
    crash(panic_text(where.file_name(), where.line(), where.column(), message));
    std::abort();
}

void install_crash_hook() {
    g_previous_terminate = std::set_terminate(on_terminate);
    // A fault may strike inside the allocator or with the log, session or writer's lock held: its
    // handler only appends a line made now, and the watchdog restores from the session record.
    platform::open_crash_log();
    win::install_fault_handler([](std::string_view fault) {
        return platform::format_log_line(0, "crash", panic_text("<signal>", 0, 0, fault));
    });
}

std::optional<std::string> unsupported_windows_message() {
    auto v = services::windows_version();
    // All four conditions must hold. Build 10240 is the first Windows 10 release, and Windows 11
    // passes too because its version is still 10.0.
    if (v.major == 10 && v.minor == 0 && v.build >= 10240 && v.workstation)
        return std::nullopt;
    std::string t =
        "Vyreshell runs only on Windows 10 and Windows 11 (desktop editions).\n\nDetected: NT ";
    t += std::to_string(v.major) + "." + std::to_string(v.minor) + " build " +
         std::to_string(v.build);
    if (!v.workstation)
        t += " (server)";
    t += ".";
    return t;
}

bool relaunch_if_packaged() {
    auto snap = win::process_snapshot();
    std::map<uint32_t, uint32_t> parent;
    if (snap) {
        for (const auto& e : *snap)
            parent[e.pid] = e.parent_pid;
    }
    bool relaunch = win::current_package_full_name_length() != win::k_appmodel_error_no_package;
    // A packaged process only has to look at its direct parent; an unpackaged one searches further
    // up, since it may have been started by a packaged program.
    if (relaunch) {
        // A start that Explorer made is already the relaunch; going round again would loop.
        auto it = parent.find(win::current_pid());
        if (it != parent.end()) {
            for (const auto& e : *snap) {
                if (e.pid == it->second && base::to_lower(e.exe_name) == "explorer.exe") {
                    return false;
                }
            }
        }
    } else {
        if (!snap)
            return false;
        uint32_t id = win::current_pid();
        for (int step = 0; step < 10; ++step) {
            auto it = parent.find(id);
            // The walk ends without a relaunch where the chain does: at an unlisted process, at
            // parent 0 or at a process named as its own parent.
            if (it == parent.end() || it->second == 0 || it->second == id)
                return false;
            uint32_t p = it->second;
            id = p;
            auto proc = win::open_process(p, win::k_process_query_limited_information);
            if (!proc)
                continue;
            auto path = win::query_full_image_name(*proc, 1024);
            if (!path)
                continue;
            auto lower = base::to_lower(*path);
            if (lower.find("\\windowsapps\\") != std::string::npos) {
                relaunch = true;
                break;
            }
            if (lower.ends_with("\\explorer.exe"))
                return false;
        }
        // Ten steps without a packaged ancestor count as an ordinary start.
        if (!relaunch)
            return false;
    }
    auto exe = win::current_exe_path();
    if (!exe)
        return false;
    return platform::shell_open("explorer.exe", "\"" + *exe + "\"");
}

}  // namespace shell::core
