/*
 * Takes the program from its command line to a running event loop. The entry routine serves the
 * helper modes first, then checks packaging and Windows version, restores the previous session,
 * installs the crash hook and builds the application. The setup step records this process in the
 * session, starts the watchdog and the tray, and ends with either the shell or the login window.
 * Start-up failures that cannot be survived go through one fatal path, which shares its once-only
 * crash routine with the terminate handler: log, restore the Windows shell, abort.
 */
#include "shell/core/lib.h"

#include <cstdlib>
#include <exception>
#include <map>
#include <system_error>
#include <thread>

#include "base/file.h"
#include "base/threads.h"
#include "base/unbuilt.h"
#include "base/utf.h"
#include "shell/account/account.h"
#include "shell/apps/apps.h"
#include "shell/core/bar.h"
#include "shell/core/dock.h"
#include "shell/core/foreground.h"
#include "shell/core/platform.h"
#include "shell/core/shell.h"
#include "shell/core/start.h"
#include "shell/core/windows.h"
#include "shell/manifest/manifest.h"
#include "shell/settings/data_dir.h"
#include "shell/settings/settings.h"
#include "shell/settings/store.h"
#include "shell/ui/assets.h"
#include "shell/wallpaper/wallpaper.h"
#include "shell/widgets/widgets.h"
#include "win/dialogs.h"
#include "win/error.h"
#include "win/faults.h"
#include "win/processes.h"
#include "win/shell.h"

namespace shell::core {
namespace {

// The whole command line with the program at index 0. It is filled at the top of run, before
// either lookup below is used, and setup_app still reads it later.
std::vector<std::string> g_argv;
std::terminate_handler g_previous_terminate = nullptr;
// Set by the first crash and never cleared, since the process is on its way out by then.
std::atomic<bool> g_crashing{false};

bool has_arg(std::string_view a) {
    for (size_t i = 1; i < g_argv.size(); ++i) {
        if (g_argv[i] == a)
            return true;
    }
    return false;
}

// Tells three cases apart: none when the flag is absent, an empty string when it is the last
// argument, otherwise the argument after it. With "--watchdog 42" the answer is "42".
std::optional<std::string> arg_after(std::string_view a) {
    for (size_t i = 1; i < g_argv.size(); ++i) {
        if (g_argv[i] == a) {
            if (i + 1 < g_argv.size())
                return g_argv[i + 1];
            return std::string();
        }
    }
    return std::nullopt;
}

// Runs the crash path once per process, whatever reaches it first.
void crash(const std::string& text) {
    // The exchange lets one caller through; a second crash, on another thread or raised while
    // restoring, returns here without logging or restoring again.
    if (g_crashing.exchange(true))
        return;
    write_log_from_crash("crash", text);
    restore_shell_from_crash();
}

// Rethrows the exception in flight to get its text. The payload stays empty when terminate was
// called with no exception active, or when the thrown type is neither a std::exception nor a
// string.
void on_terminate() {
    std::optional<std::string> payload;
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
    crash(panic_text("<unknown>", 0, 0, payload));
    if (g_previous_terminate)
        g_previous_terminate();
    std::abort();
}

template <class F>
void start_unnamed_thread(F f) {
    // The thread is detached, so nothing joins it and its function must own what it uses. Failure
    // to create the thread ends the process through fatal.
    try {
        base::start_thread(std::move(f)).detach();
    } catch (const std::system_error& e) {
        fatal(std::string("failed to spawn thread: ") + e.what());
    }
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

void fatal(std::string_view message, std::source_location where) {
    crash(panic_text(where.file_name(), where.line(), where.column(), message));
    std::abort();
}

void install_crash_hook() {
    // The earlier handler is kept because on_terminate still calls it after the crash path has
    // run.
    g_previous_terminate = std::set_terminate(on_terminate);
    // A fault may strike inside the allocator or with the log, session or writer's lock held: its
    // handler only appends a line made now, and the watchdog restores from the session record.
    open_crash_log();
    win::install_fault_handler([](std::string_view fault) {
        return format_log_line(0, "crash", panic_text("<signal>", 0, 0, fault));
    });
}

// Windows 11 also reports version 10.0, so the build number is the lower bound and both systems
// pass. A server at build 20348 fails on the workstation test alone and reads "NT 10.0 build 20348
// (server).".
std::optional<std::string> unsupported_windows_message() {
    auto v = windows_version();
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
    // One snapshot serves the whole check, as a map from each process to its parent. If it fails
    // the map stays empty: a packaged process then relaunches without the Explorer test, an
    // unpackaged one gives up.
    auto snap = win::process_snapshot();
    std::map<uint32_t, uint32_t> parent;
    if (snap) {
        for (const auto& e : *snap)
            parent[e.pid] = e.parent_pid;
    }
    bool relaunch = win::current_package_full_name_length() != win::k_appmodel_error_no_package;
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
        // Climbs the ancestors looking for a packaged one. The limit of ten steps ends the walk
        // even if reused process ids make the parent links circular.
        for (int step = 0; step < 10; ++step) {
            auto it = parent.find(id);
            if (it == parent.end() || it->second == 0 || it->second == id)
                return false;
            uint32_t p = it->second;
            // Moves up before the process is opened, so an ancestor that cannot be opened or named
            // is stepped over. With 300 started by 200 and 200 by 100, a failure on 200 still
            // leads on to 100.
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
            // Reaching Explorer before any packaged ancestor means an ordinary start, so there is
            // nothing to relaunch.
            if (lower.ends_with("\\explorer.exe"))
                return false;
        }
        if (!relaunch)
            return false;
    }
    auto exe = win::current_exe_path();
    if (!exe)
        return false;
    // The quotes keep a path with spaces as one argument. Only the path is handed on, which is why
    // run asks for this on a start without arguments.
    return shell_open("explorer.exe", "\"" + *exe + "\"");
}

int run(int argc, char** argv, fw::InvokeHandler dispatcher, SetupStep setup) {
    g_argv.assign(argv, argv + argc);

    // The helper modes return before the single-instance builder, the session restore and the
    // crash hook, so they touch none of these. A flag that is present ends the run here even if
    // its id does not parse.
    if (auto id = arg_after("--watchdog-launch")) {
        if (auto pid = parse_u32(*id))
            spawn_watchdog("--watchdog", *pid);
        return 0;
    }
    if (auto id = arg_after("--watchdog")) {
        run_watchdog(*id);
        return 0;
    }
    if (has_arg("--restore-shell")) {
        if (auto rec = load_session())
            restore_from_session(*rec);
        return 0;
    }
    if (g_argv.size() == 1 && relaunch_if_packaged()) {
        return 0;
    }
    if (auto msg = unsupported_windows_message()) {
        win::message_box(0, *msg, "Vyreshell", win::k_mb_iconerror);
        std::exit(1);
    }
    // Comes before setup_app writes this process into the session record, while the record still
    // describes the earlier run.
    restore_previous_session();
    install_crash_hook();
    // Looked up now because setup_app creates the file when it is missing, after which the answer
    // would be lost.
    bool config_missing = settings::settings_file_missing(settings::settings_path());

    auto ctx_result = manifest::assemble_on_big_stack(ui::asset_table());
    if (!ctx_result)
        fatal(ctx_result.error());

    fw::AppBuilder builder;
    builder.single_instance("vyreshell", on_second_instance)
        .dialogs()
        .invoke_handler(std::move(dispatcher))
        .setup([config_missing, setup = std::move(setup)](fw::App& app) -> base::Status {
            // A failed setup ends the process inside fatal, so the framework only ever gets a
            // success back from here.
            auto r = setup(config_missing, app);
            if (!r)
                fatal("Failed to setup app: " + r.error());
            return r;
        });
    auto app = builder.build(std::move(ctx_result.value()));
    if (!app)
        fatal("error while building Vyreshell: " + app.error());
    return fw::AppBuilder::run(*app.value(), run_event_handler);
}

base::Status setup_app(bool config_missing, fw::App& app) {
    // Tested ahead of the session record, the watchdog and the tray, none of which a quitting
    // start needs.
    if (has_arg("--quit"))
        app.exit_now(0);

    auto s = settings::load_settings();
    // An update that was handed over ends this start before anything is recorded or hidden. A
    // failed hand-over is not fatal: the start goes on with the present version.
    if (!s.manualUpdates) {
        auto handed_over = account::launch_pending_update();
        if (handed_over.ok() && *handed_over)
            app.exit_now(0);
    }
    uint32_t own = win::current_pid();
    // The record counts as not cleanly ended from here on, so a kill at a later point can be told
    // from a proper exit.
    update_session([own](Session& rec) {
        rec.pid = own;
        rec.clean_exit = false;
    });
    // Nothing is hidden before the watchdog waits on this process: a kill from now on is undone.
    (void)start_watchdog(own);
    if (config_missing) {
        (void)settings::write_settings_file(s);
    }
    // A tray that cannot be built fails the setup, which run turns into a fatal error; this is
    // tested before the background threads start.
    if (auto tray = build_tray(app); !tray)
        return tray;
    // What an earlier run's kill left half-written goes, off the start's way.
    start_unnamed_thread(
        [dir = settings::data_dir()] { (void)base::remove_stale_temp_files(dir); });
    start_unnamed_thread([] { (void)widgets::migrate_widget_sets(); });
    start_unnamed_thread([] { (void)apps::build_launcher_apps(false); });
    if (gate_passes(start_ops(app))) {
        return start_shell(app);
    }
    // With the gate closed the shell is not started here and the login window opens instead. Its
    // failure is only logged, and setup still succeeds.
    if (auto r = open_login_window(app); !r) {
        write_log("startup", r.error());
    }
    return {};
}

void run_event_handler(fw::App& app, const fw::RunEvent& event) {
    switch (event.kind) {
        // The live wallpaper and the bar window are closed first, their failures ignored, so that
        // restoring the Windows shell is reached either way.
        case fw::RunEventKind::Exit:
            (void)wallpaper::close_livewall();
            (void)close_bar_window(app);
            restore_shell();
            break;
        case fw::RunEventKind::WindowFocused:
            // The tutorial learns which other window took the focus; its own focus is left out,
            // and nothing is sent when it is not open.
            if (event.label != "tutorial" && app.window("tutorial")) {
                app.emit_to("tutorial", "tutorial://saw", base::Json(event.label));
            }
            break;
        default:
            break;
    }
}

base::Status start_shell(fw::App& app) {
    // What the bar's and the dock's watchers ask of the rest of the shell.
    set_game_mode_source(&game_mode_active);
    // Both hooks are set before the call below starts the shell, so a watcher it starts finds them
    // in place.
    set_dock_holds(shell_dock_holds());
    return start_shell(start_ops(app));
}

}  // namespace shell::core
