#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "base/threads.h"
#include "framework/headless/headless.h"
#include "shell/app/app.h"
#include "shell/core/lifecycle.h"
#include "shell/core/windows.h"
#include "shell/manifest/manifest.h"
#include "shell/services/system_facts.h"
#include "shell/session/shell.h"
#include "shell/settings/store.h"
#include "shell/surface/foreground.h"
#include "shell/surface/window_look.h"
#include "shell/ui/assets.h"
#include "tests/support/special_files.h"
#include "win/processes.h"
#include "win/sim/sim.h"

namespace hl = fw::headless;
using namespace shell::core;
using namespace shell::surface;
using namespace shell::app;

namespace {

struct ShellFixture : ::testing::Test {
    win::sim::TestRoot root;
    std::unique_ptr<fw::App> app;

    void SetUp() override {
        shell_started() = false;
        auto built =
            fw::AppBuilder().build(shell::manifest::generated_context(shell::ui::asset_table()));
        ASSERT_TRUE(built.ok()) << built.error();
        app = std::move(built.value());
    }
    void TearDown() override {
        finish_deferred_work();
        (void)watchdog_started();
        shell_started() = false;
    }

    void drain() { base::drain_main_queue(); }
    size_t windows_built(const std::string& label) {
        size_t n = 0;
        for (const auto& w : hl::windows(*app))
            n += w.options.label == label;
        return n;
    }
    int events_named(const std::string& name) {
        int n = 0;
        for (const auto& e : hl::events(*app))
            n += e.name == name;
        return n;
    }
};

}  // namespace

TEST_F(ShellFixture, SetupStopsAtTheLoginAndItsFirstFrameRecordsTheSessionAndBuildsTheTray) {
    // A first start on this stand-in root: its config.json is what the start writes.
    shell::settings::start_fresh_settings_store();
    auto config = shell::settings::settings_store().path();
    ASSERT_FALSE(std::filesystem::exists(config));
    // The watchdog copy would be this test program; let its start fail as Windows can.
    win::sim::fail_call("CreateProcessW", 2);
    auto r = setup_app(true, *app);
    ASSERT_TRUE(r.ok()) << r.error();
    drain();
    // The login window paints before any of them.
    EXPECT_FALSE(std::filesystem::exists(config));
    EXPECT_FALSE(hl::tray(*app).has_value());
    auto before = load_session();
    EXPECT_TRUE(!before || before->pid != win::current_pid());

    // They start half a second after that paint, when the view's first frame is up.
    base::ManualClock clock;
    run_event_handler(*app, {fw::RunEventKind::WindowPainted, "login", 0});
    clock.advance(499);
    drain();
    EXPECT_FALSE(std::filesystem::exists(config));
    clock.advance(1);
    for (int i = 0; i < 500 && !(std::filesystem::exists(config) && hl::tray(*app)); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        drain();
    }
    EXPECT_TRUE(std::filesystem::exists(config));
    auto rec = load_session();
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->pid, win::current_pid());
    EXPECT_FALSE(rec->clean_exit);

    auto tray = hl::tray(*app);
    ASSERT_TRUE(tray.has_value());
    EXPECT_EQ(tray->id, "vyreshell");
    EXPECT_EQ(tray->tooltip, "Vyreshell");
    std::vector<std::string> ids;
    for (const auto& i : tray->menu)
        ids.push_back(i.separator ? "-" : i.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"settings", "looks", "presets", "optimiser",
                                             "editWidgets", "whatsNew", "launcher", "layout",
                                             "sysinfo", "peek", "-", "quit"}));
    EXPECT_EQ(tray->menu.back().label, "Quit Vyreshell (restores taskbar)");

    // The sign-in gate cannot pass yet: the login window covers the primary monitor.
    auto login = hl::window(*app, "login");
    ASSERT_TRUE(login.has_value());
    EXPECT_TRUE(login->options.transparent);
    EXPECT_TRUE(login->options.always_on_top);
    EXPECT_FALSE(login->options.decorations);
    EXPECT_TRUE(login->options.skip_taskbar);
    EXPECT_FALSE(login->options.visible);
    auto rect = shell::services::primary_monitor_rect();
    EXPECT_NE(std::find(login->changes.begin(), login->changes.end(),
                        "set_size_physical " + std::to_string(rect.right - rect.left) + " " +
                            std::to_string(rect.bottom - rect.top)),
              login->changes.end());
}

// A pipe at the settings and a link to /dev/zero at the session record: the shell starts with
// the defaults as for an unreadable file, never waiting on the pipe nor filling its memory, and
// loses nothing of what was there.
TEST_F(ShellFixture, StartsPastAPipeAtTheSettingsAndADeviceAtTheSession) {
    shell::settings::start_fresh_settings_store();
    const auto config = shell::settings::settings_store().path();
    ASSERT_TRUE(test_files::plant(config, test_files::SpecialFile::pipe));
    ASSERT_TRUE(test_files::plant(session_path(), test_files::SpecialFile::zero));
    win::sim::fail_call("CreateProcessW", 2);
    // The start looks at the last session's record, then reads the settings before setup
    // returns: a wait in open() would hold either for good.
    restore_previous_session();
    ASSERT_TRUE(setup_app(true, *app).ok());
    drain();
    EXPECT_FALSE(shell::settings::settings_store().first_run());
    // A save at the start, as for an unreadable file, keeps the pipe beside first.
    auto kept = config;
    kept += ".bad";
    EXPECT_TRUE(test_files::left_alone(config, test_files::SpecialFile::pipe) ||
                test_files::left_alone(kept, test_files::SpecialFile::pipe));
    EXPECT_TRUE(hl::window(*app, "login").has_value());
}

TEST_F(ShellFixture, AnExitBeforeTheDelayAfterTheLoginsFirstPaintStartsNothing) {
    shell::settings::start_fresh_settings_store();
    auto config = shell::settings::settings_store().path();
    win::sim::fail_call("CreateProcessW", 2);
    base::ManualClock clock;
    ASSERT_TRUE(setup_app(true, *app).ok());
    drain();
    run_event_handler(*app, {fw::RunEventKind::WindowPainted, "login", 0});
    run_event_handler(*app, {fw::RunEventKind::Exit, "", 0});
    // The waiting start is the only job on the clock, and it does not run.
    EXPECT_EQ(clock.advance(1000), 0u);
    drain();
    EXPECT_FALSE(std::filesystem::exists(config));
    EXPECT_FALSE(hl::tray(*app).has_value());
}

TEST_F(ShellFixture, AShellStartedByTheLoginWindowsSignInSeesGameMode) {
    // The gate cannot pass on a fresh root, so the shell starts later through the login window.
    shell::settings::start_fresh_settings_store();
    win::sim::fail_call("CreateProcessW", 2);
    // Only the set-up's own source can see game mode: it is given after this empty one.
    const base::Lease none = give_game_mode_source({});
    ASSERT_TRUE(setup_app(true, *app).ok());
    drain();
    ASSERT_TRUE(hl::window(*app, "login").has_value());
    foreground_flags().game_mode_active = true;
    EXPECT_TRUE(watchers_see_game_mode());
    foreground_flags().game_mode_active = false;
    EXPECT_FALSE(watchers_see_game_mode());
}

TEST_F(ShellFixture, BeforeTheStartEveryTrayItemButQuitBringsUpTheLogin) {
    ASSERT_TRUE(build_tray(*app).ok());
    for (const char* item : {"settings", "looks", "editWidgets", "peek"}) {
        hl::click_tray_item(*app, item);
        drain();
    }
    hl::click_tray_icon(*app,
                        {fw::TrayEventKind::Click, fw::MouseButton::Left, fw::ButtonState::Up});
    drain();
    EXPECT_EQ(windows_built("login"), 1u);
    EXPECT_EQ(windows_built("settings"), 0u);
    EXPECT_EQ(events_named("widgets://edit"), 0);
}

TEST_F(ShellFixture, AfterTheStartTrayItemsActAndEditWidgetsToggles) {
    shell_started() = true;
    fw::WindowOptions widget;
    widget.label = "widget-clock";
    ASSERT_TRUE(app->build_window(widget).ok());
    ASSERT_TRUE(build_tray(*app).ok());
    hl::click_tray_item(*app, "editWidgets");
    hl::click_tray_item(*app, "editWidgets");
    drain();
    std::vector<bool> sent;
    for (const auto& e : hl::events(*app)) {
        if (e.name == "widgets://edit")
            sent.push_back(e.payload.get<bool>());
    }
    EXPECT_EQ(sent, (std::vector<bool>{true, false}));
    EXPECT_FALSE(widgets_edit_on());

    hl::click_tray_item(*app, "sysinfo");
    drain();
    auto settings = hl::window(*app, "settings");
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->options.title, "Vyreshell Settings");
    EXPECT_TRUE(settings->options.center);
    EXPECT_EQ(take_pending_settings_tab(), "sysinfo");
    EXPECT_FALSE(take_pending_settings_tab().has_value());

    // A right click or a press is not a click that opens anything.
    hl::click_tray_icon(*app,
                        {fw::TrayEventKind::Click, fw::MouseButton::Right, fw::ButtonState::Up});
    drain();
    EXPECT_EQ(windows_built("settings"), 1u);
}

TEST_F(ShellFixture, SecondLaunchOpensLoginBeforeTheStartAndSettingsAfter) {
    on_second_instance(*app, {"vyreshell.exe", "--action", "launcher"}, "/");
    drain();
    EXPECT_EQ(windows_built("login"), 1u);
    EXPECT_EQ(windows_built("settings"), 0u);

    shell_started() = true;
    on_second_instance(*app, {"vyreshell.exe", "--action"}, "/");
    drain();
    EXPECT_EQ(windows_built("settings"), 0u);
    on_second_instance(*app, {"vyreshell.exe"}, "/");
    drain();
    EXPECT_EQ(windows_built("settings"), 1u);
    on_second_instance(*app, {"vyreshell.exe"}, "/");
    drain();
    EXPECT_EQ(windows_built("settings"), 1u);
}

TEST_F(ShellFixture, SecondLaunchWithQuitEndsTheLoopWithCodeZero) {
    shell_started() = true;
    on_second_instance(*app, {"vyreshell.exe", "--action", "launcher", "--quit"}, "/");
    std::vector<fw::RunEventKind> seen;
    int code =
        fw::AppBuilder::run(*app, [&](fw::App&, const fw::RunEvent& e) { seen.push_back(e.kind); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(seen.back(), fw::RunEventKind::Exit);
}

TEST_F(ShellFixture, ASecondQuitLeavesTheEndingToTheFirstWhichRestores) {
    update_session([](Session& s) { s.taskbar_hidden = true; });
    quit_shell(*app, 0);
    quit_shell(*app, 0);  // ending the process here would skip the restore below
    on_second_instance(*app, {"vyreshell.exe", "--quit"}, "/");
    int code = fw::AppBuilder::run(*app, run_event_handler);
    EXPECT_EQ(code, 0);
    auto rec = load_session();
    ASSERT_TRUE(rec.has_value());
    EXPECT_TRUE(rec->clean_exit);
    EXPECT_FALSE(rec->taskbar_hidden);
}

TEST_F(ShellFixture, OpeningTheSettingsAgainUnminimisesItAndRaisesItsGeneration) {
    ASSERT_TRUE(open_settings_window(*app, std::nullopt).ok());
    drain();
    auto w = app->window("settings");
    ASSERT_TRUE(w);
    w->minimize();
    drain();
    ASSERT_TRUE(hl::window(*app, "settings")->state.minimized);
    const uint64_t before = settings_window_generation().load();
    ASSERT_TRUE(open_settings_window(*app, std::string("looks")).ok());
    drain();
    EXPECT_EQ(settings_window_generation().load(), before + 1);
    const auto rec = hl::window(*app, "settings");
    EXPECT_FALSE(rec->state.minimized);
    EXPECT_TRUE(rec->state.visible);
    EXPECT_TRUE(rec->state.focused);
    EXPECT_EQ(windows_built("settings"), 1u);
    EXPECT_EQ(events_named("settings://tab"), 1);
}

TEST_F(ShellFixture, EditTogglesFromManyThreadsLoseNoFlip) {
    // An even number of flips in all, some racing each other: the mode ends where it began.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this] {
            for (int i = 0; i < 250; ++i)
                (void)toggle_widgets_edit(*app);
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(widgets_edit_on());
    drain();
}

TEST_F(ShellFixture, FocusTellsTheTourWindowOnly) {
    fw::WindowOptions tour;
    tour.label = "tutorial";
    ASSERT_TRUE(app->build_window(tour).ok());
    fw::WindowOptions launcher;
    launcher.label = "launcher";
    ASSERT_TRUE(app->build_window(launcher).ok());
    drain();
    hl::clear_events(*app);
    run_event_handler(*app, {fw::RunEventKind::WindowFocused, "launcher", 0});
    run_event_handler(*app, {fw::RunEventKind::WindowFocused, "tutorial", 0});
    drain();
    auto ev = hl::events(*app);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].target, "tutorial");
    EXPECT_EQ(ev[0].name, "tutorial://saw");
    EXPECT_EQ(ev[0].payload, "launcher");
}

TEST_F(ShellFixture, LightThemesGiveOpaqueBackgroundsAndTakeThemBackWhenDark) {
    fw::WindowOptions o;
    o.label = "settings";
    auto settings_w = app->build_window(o);
    o.label = "login";
    auto login_w = app->build_window(o);
    ASSERT_TRUE(settings_w.ok() && login_w.ok());
    drain();
    auto s = shell::settings::default_settings();
    s.theme.background = "#f5f5f5";
    apply_window_look(*settings_w.value(), s);
    apply_window_look(*login_w.value(), s);
    drain();
    auto st = hl::window(*app, "settings")->state;
    EXPECT_EQ(st.effect, fw::Effect::None);
    EXPECT_EQ(st.background.a, 255);
    EXPECT_EQ(st.background.r, 0xf5);
    // The login keeps its glass: the default login surface is "glass".
    EXPECT_EQ(hl::window(*app, "login")->state.effect, fw::Effect::Acrylic);

    s.theme.background = "#0f1014";
    apply_window_look(*settings_w.value(), s);
    drain();
    st = hl::window(*app, "settings")->state;
    EXPECT_EQ(st.background.a, 0);
    EXPECT_EQ(st.effect, fw::Effect::Acrylic);
}
