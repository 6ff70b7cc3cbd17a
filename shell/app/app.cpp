// The program's start-up: its roles from the command line, the platform checks, building the
// application and the set-up step that either starts the shell or stands the login in front of it.
#include "shell/app/app.h"
#include "shell/app/wiring.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "base/file.h"
#include "base/threads.h"
#include "shell/account/account.h"
#include "shell/apps/apps.h"
#include "shell/core/bar.h"
#include "shell/core/dock.h"
#include "shell/core/lifecycle.h"
#include "shell/core/start.h"
#include "shell/core/windows.h"
#include "shell/manifest/manifest.h"
#include "shell/platform/platform.h"
#include "shell/session/shell.h"
#include "shell/settings/data_dir.h"
#include "shell/settings/settings.h"
#include "shell/settings/store.h"
#include "shell/surface/foreground.h"
#include "shell/ui/assets.h"
#include "shell/wallpaper/wallpaper.h"
#include "shell/widgets/widgets.h"
#include "win/dialogs.h"
#include "win/processes.h"

namespace shell::app {
namespace {

using core::fatal;

std::vector<std::string> g_argv;

bool has_arg(std::string_view a) {
    for (size_t i = 1; i < g_argv.size(); ++i) {
        if (g_argv[i] == a)
            return true;
    }
    return false;
}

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

// What the set-up gave the bar's and the dock's watchers and the live wallpaper; a later set-up
// (another application, in tests) takes its place.
std::mutex g_setup_lock;
std::vector<base::Lease>& g_setup_gives = *new std::vector<base::Lease>();

// The widgets' subscriptions of the running shell, made at its deferred start; a later start
// (another application, in tests) takes their place.
std::mutex g_widgets_lock;
widgets::WidgetsConnection& g_widgets = *new widgets::WidgetsConnection();

// The deferred start's threads read the data folder and the application: each is waited for
// before those go (at exit, and between the tests that start them).
std::mutex g_deferred_threads_lock;
std::vector<std::thread> g_deferred_threads;
// Deferred starts under way (queued for the blocking pool or running): the threads they start
// are pushed at their end, so finishing waits for them first.
std::condition_variable g_deferred_settled;
int g_deferred_in_flight = 0;

// Counts one deferred start from before it is queued until it has returned.
struct InFlight {
    InFlight() {
        std::lock_guard g(g_deferred_threads_lock);
        ++g_deferred_in_flight;
    }
    ~InFlight() {
        std::lock_guard g(g_deferred_threads_lock);
        --g_deferred_in_flight;
        g_deferred_settled.notify_all();
    }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
};

// With g_deferred_threads_lock held.
template <class F>
void start_deferred_thread(F f) {
    try {
        g_deferred_threads.push_back(base::start_thread(std::move(f)));
    } catch (const std::system_error& e) {
        fatal(std::string("failed to spawn thread: ") + e.what());
    }
}

// The login window's first paint after its page loaded comes before its view has drawn: what
// waits starts this long after it, once the view's first frame is up, so that it takes neither
// the processors nor the main thread from that frame.
constexpr int64_t k_deferred_after_paint_ms = 500;
// Bumped at exit: a start still waiting on its delay then never comes.
base::Generation g_deferred_wait;

std::once_flag g_deferred_work;
// Set by setup_app: only the program that set itself up has deferred work (a test that walks a
// way past the gate without it starts no watchdog, no scan and no migration).
std::atomic<bool> g_deferred_armed{false};
// The settings as setup_app read them, written out at the deferred start when config.json was
// missing.
std::mutex g_first_settings_lock;
std::optional<settings::Settings> g_first_settings;

}  // namespace

void start_deferred_work(fw::App& app) {
    if (!g_deferred_armed.load()) {
        return;
    }
    InFlight counted;
    std::call_once(g_deferred_work, [&app] {
        // The session record names this process before the watchdog, which reads it, starts.
        uint32_t own = win::current_pid();
        core::update_session([own](core::Session& rec) {
            rec.pid = own;
            rec.clean_exit = false;
        });
        {
            std::lock_guard g(g_first_settings_lock);
            // Unless the login wrote settings of its own by now.
            if (g_first_settings && settings::settings_file_missing(settings::settings_path())) {
                (void)settings::write_settings_file(*g_first_settings);
            }
            g_first_settings.reset();
        }
        // The tray is the framework's, made on the main thread; a sign-in that comes first starts
        // this from a command's thread.
        base::post_to_main([&app] {
            if (auto tray = core::build_tray(app); !tray) {
                fatal("Failed to setup app: " + tray.error());
            }
        });
        // Nothing is hidden before the watchdog waits on this process: a kill from then on is
        // undone. Its start is two starts of this program; every way past the gate waits for it
        // first (start_shell, the start table).
        core::start_watchdog_in_background(win::current_pid());
        std::lock_guard g(g_deferred_threads_lock);
        // What an earlier run's kill left half-written goes, off the start's way.
        start_deferred_thread(
            [dir = settings::data_dir()] { (void)base::remove_stale_temp_files(dir); });
        start_deferred_thread([a = &app, looks = base::unwrap_needed<widgets::LookQueries>(
                                             shell_wiring().widget_looks)] {
            {
                widgets::WidgetsConnection connection = widgets::connect_widgets(*a);
                std::lock_guard g(g_widgets_lock);
                g_widgets = std::move(connection);
            }
            (void)widgets::migrate_widget_sets(looks);
        });
        start_deferred_thread([] { (void)apps::build_launcher_apps(false); });
    });
}

int run(int argc, char** argv, fw::InvokeHandler dispatcher, SetupStep setup) {
    g_argv.assign(argv, argv + argc);

    if (auto id = arg_after("--watchdog-launch")) {
        if (auto pid = core::parse_u32(*id))
            core::spawn_watchdog("--watchdog", *pid);
        return 0;
    }
    if (auto id = arg_after("--watchdog")) {
        core::run_watchdog(*id);
        return 0;
    }
    if (has_arg("--restore-shell")) {
        if (auto rec = core::load_session())
            core::restore_from_session(*rec);
        return 0;
    }
    if (g_argv.size() == 1 && core::relaunch_if_packaged()) {
        return 0;
    }
    if (auto msg = core::unsupported_windows_message()) {
        win::message_box(0, *msg, "Vyreshell", win::k_mb_iconerror);
        std::exit(1);
    }
    core::restore_previous_session();
    core::install_crash_hook();
    bool config_missing = settings::settings_file_missing(settings::settings_path());

    auto ctx_result = manifest::assemble_on_big_stack(ui::asset_table());
    if (!ctx_result)
        fatal(ctx_result.error());

    fw::AppBuilder builder;
    builder.single_instance("vyreshell", core::on_second_instance)
        .dialogs()
        .invoke_handler(std::move(dispatcher))
        .setup([config_missing, setup = std::move(setup)](fw::App& app) -> base::Status {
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
    if (has_arg("--quit"))
        app.exit_now(0);

    auto s = settings::load_settings();
    if (!s.manualUpdates) {
        auto handed_over = account::launch_pending_update();
        if (handed_over.ok() && *handed_over)
            app.exit_now(0);
    }
    // The session record, a first config.json and the tray wait for the deferred start, with the
    // watchdog: nothing is hidden before it, and the login window paints first.
    if (config_missing) {
        std::lock_guard g(g_first_settings_lock);
        g_first_settings = s;
    }
    g_deferred_armed = true;
    // What the bar's and the dock's watchers ask of the rest of the shell, set before either way
    // of starting it: the gate passing now, or the login window's sign-in later.
    {
        const Wiring wiring = shell_wiring();
        std::vector<base::Lease> gives;
        gives.push_back(surface::give_game_mode_source(wiring.game_mode_source.get()));
        gives.push_back(
            core::give_dock_holds(base::unwrap_needed<core::DockHolds>(wiring.dock_holds)));
        gives.push_back(wallpaper::give_livewall_host(wiring.livewall_host.get()(app)));
        std::lock_guard g(g_setup_lock);
        g_setup_gives = std::move(gives);
    }
    if (core::gate_passes(start_ops(app))) {
        return start_shell(app);
    }
    // The login window paints first; what can wait starts once its first frame is up (or at the
    // sign-in, should that come first).
    if (auto r = core::open_login_window(app); !r) {
        platform::write_log("startup", r.error());
        start_deferred_work(app);
    }
    return {};
}

void finish_deferred_work() {
    std::unique_lock g(g_deferred_threads_lock);
    // A start under way has its threads still to push; its own steps are bounded.
    g_deferred_settled.wait(g, [] { return g_deferred_in_flight == 0; });
    for (auto& t : g_deferred_threads) {
        if (t.joinable()) {
            t.join();
        }
    }
    g_deferred_threads.clear();
}

void run_event_handler(fw::App& app, const fw::RunEvent& event) {
    switch (event.kind) {
        case fw::RunEventKind::Exit:
            g_deferred_wait.bump();
            finish_deferred_work();
            (void)wallpaper::close_livewall();
            (void)core::close_bar_window(app);
            core::restore_shell();
            break;
        case fw::RunEventKind::WindowPainted:
            if (event.label == "login") {
                base::run_after(k_deferred_after_paint_ms, g_deferred_wait, [a = &app] {
                    auto counted = std::make_shared<InFlight>();
                    base::spawn_blocking([a, counted] { start_deferred_work(*a); });
                });
            }
            break;
        case fw::RunEventKind::WindowBlurred:
            core::note_window_blurred(event.label);
            break;
        case fw::RunEventKind::WindowFocused:
            if (event.label != "tutorial" && app.window("tutorial")) {
                app.emit_to("tutorial", "tutorial://saw", base::Json(event.label));
            }
            break;
        default:
            break;
    }
}

base::Status start_shell(fw::App& app) {
    start_deferred_work(app);
    (void)core::watchdog_started();
    return core::start_shell(start_ops(app));
}

core::StartOps start_ops_once_watched(fw::App& app) {
    start_deferred_work(app);
    (void)core::watchdog_started();
    return start_ops(app);
}

}  // namespace shell::app
