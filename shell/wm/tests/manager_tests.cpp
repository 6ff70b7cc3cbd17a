// The manager over stand-in windows: what it manages, the events it hears, its commands and
// actions, the state it publishes and the crash-recovery record's window lists.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "base/json.h"
#include "base/threads.h"
#include "shell/settings/store.h"
#include "shell/wm/tests/fixture.h"
#include "win/hooks.h"
#include "win/tests/sim_tool.h"
#include "win/wm_facts.h"

namespace shell::wm::tests {
namespace {

using win::Hwnd;

// Drives the window manager over a simulated desktop and checks both what it does to windows and
// what it tells the shell. The host callbacks write into a Recorder, while the fixture posts
// commands and pumps the queues on the test's own thread, so results can be read as soon as a
// helper returns. One test runs the manager on a second thread instead and waits on the condition
// variable, which is why the recorder carries a mutex. Settings reach the manager through the
// settings file, so a test writes them before the step that depends on them.
struct Recorder {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> states;
    std::vector<std::string> calls;
    std::set<int64_t> hidden;
    std::set<int64_t> bordered;
    bool shell_open_works = true;
    std::optional<ShellWindow> settings_window;

    void call(const std::string& what) {
        std::lock_guard g(lock);
        calls.push_back(what);
    }
};

// The recording callbacks capture the shared pointer by value, so the recorder lives as long as
// any copy of the host.
WmHost host_for(const std::shared_ptr<Recorder>& r, uint32_t build) {
    WmHost h;
    h.emit = [r](const std::string& name, const std::string& payload) {
        std::lock_guard g(r->lock);
        if (name == "wm://state") {
            r->states.push_back(payload);
        }
        r->changed.notify_all();
    };
    h.toggle_launcher = [r] { r->call("toggle_launcher"); };
    h.toggle_start_menu = [r] { r->call("toggle_start_menu"); };
    h.open_presets_window = [r] { r->call("open_presets_window"); };
    h.quit_shell = [r] { r->call("quit_shell"); };
    h.shell_open = [r](const std::string& target) {
        r->call("shell_open " + target);
        return r->shell_open_works;
    };
    // Absent until a test fills settings_window. The lock is not recursive, so a test must let go
    // of it before the manager asks.
    h.window = [r](const std::string& label) -> std::optional<ShellWindow> {
        std::lock_guard g(r->lock);
        return label == "settings" ? r->settings_window : std::nullopt;
    };
    h.open_settings_window = [r] { r->call("open_settings_window"); };
    h.hide_settings_window = [r] { r->call("hide_settings_window"); };
    h.show_settings_window = [r] { r->call("show_settings_window"); };
    h.focus_settings_window = [r] { r->call("focus_settings_window"); };
    h.emit_settings_changed = [r] { r->call("settings://changed"); };
    h.sync_session = [r](const std::vector<int64_t>& hidden, const std::vector<int64_t>& bordered) {
        std::lock_guard g(r->lock);
        r->hidden = {hidden.begin(), hidden.end()};
        r->bordered = {bordered.begin(), bordered.end()};
    };
    h.reveal_dock = [r] { r->call("reveal_dock"); };
    h.windows_build = [build] { return build; };
    // Colours come back with red in the lowest byte, the Windows COLORREF order: #1793d1 becomes
    // 0x00D19317. Text outside the two known colours gives 0xFFFFFFFF.
    h.color_value = [](const std::string& text) -> uint32_t {
        return text == "#1793d1" ? 0x00D19317u : text == "#2a2e38" ? 0x00382E2Au : 0xFFFFFFFFu;
    };
    // Threads run at once on the caller, so that the test sees their work when the call returns.
    h.spawn = [](const std::string&, std::function<void()> fn) {
        fn();
        return true;
    };
    return h;
}

constexpr uint32_t k_accent = 0x00D19317;
constexpr uint32_t k_border = 0x00382E2A;

std::string border_of(Hwnd h) {
    return win::sim::dwm_attribute(h, win::k_dwmwa_border_color).value_or("");
}
// Lays the colour out lowest byte first, as it sits in memory on Windows: 0x00D19317 gives the
// bytes 17 93 D1 00.
std::string color_bytes(uint32_t c) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) {
        b[static_cast<size_t>(i)] = static_cast<char>((c >> (8 * i)) & 0xFF);
    }
    return b;
}

class Manager : public WmTest {
  public:
    void TearDown() override {
        stop_manager(m);
        WmTest::TearDown();
    }
    void change_settings(const std::function<void(settings::Settings&)>& fn) {
        auto s = settings::load_settings();
        fn(s);
        ASSERT_TRUE(settings::write_settings_file(s).ok());
    }
    void start(uint32_t build = 22631) {
        m = WindowManager{};
        m.host = host_for(rec, build);
        start_manager(m);
        pump();
    }
    // What the thread's loop does after wakes, until nothing is left to do.
    void pump() {
        // Handling one thing can cause another: a workspace switch hides windows, and their hide
        // events are left for a later round. The count is fixed so that a manager that keeps
        // waking itself cannot hang the test.
        for (int round = 0; round < 4; ++round) {
            win::Msg msg;
            while (win::peek_message(msg)) {
            }
            // Events go first, so commands act on an up-to-date window list. flush comes last, so
            // several changes in one round can end in one published state.
            handle_events(m);
            handle_commands(m);
            flush(m);
        }
    }
    // code picks the action and arg is its parameter, such as the workspace index for 6 and 7. The
    // effects are visible on return.
    void action(uint64_t code, uint64_t arg = 0) {
        ASSERT_TRUE(post_wm_command(static_cast<uint32_t>(code), arg).ok());
        pump();
    }
    std::vector<Hwnd> order() const {
        std::vector<Hwnd> out;
        for (const auto& w : m.windows) {
            out.push_back(w.hwnd);
        }
        return out;
    }
    // Null when the window is not managed. The pointer leads into m.windows, so fetch it again
    // after anything that can change the list.
    const ManagedWindow* entry(Hwnd h) const {
        for (const auto& w : m.windows) {
            if (w.hwnd == h) {
                return &w;
            }
        }
        return nullptr;
    }
    size_t published() {
        std::lock_guard g(rec->lock);
        return rec->states.size();
    }
    base::Json last_state() {
        std::lock_guard g(rec->lock);
        return rec->states.empty() ? base::Json() : *base::parse_json(rec->states.back());
    }
    std::vector<std::string> calls() {
        std::lock_guard g(rec->lock);
        return rec->calls;
    }

    std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
    WindowManager m;
};

TEST_F(Manager, StartsWithTheOpenWindowsBottomFirstAndPublishesTheirState) {
    const Hwnd a = app("A", process("a.exe"));
    const Hwnd b = app("B", process("b.exe"));
    app("Shell page", win::current_pid());
    const Hwnd c = app("Café <b>", process("c.exe"));
    win::sim::set_foreground(c);
    start();
    EXPECT_EQ(order(), (std::vector<Hwnd>{a, b, c}));
    // Held to the end of the test, so last_state and published must not be called below: they take
    // the same lock and would deadlock.
    std::lock_guard g(rec->lock);
    ASSERT_EQ(rec->states.size(), 1u);
    // Compared as text, which pins the key order too and shows that the accented letter and the
    // angle brackets go out unescaped.
    EXPECT_EQ(rec->states[0],
              "{\"active\":0,\"occupied\":[true,false,false,false,false,false,false,false,false],"
              "\"title\":\"Café <b>\",\"exe\":\"c.exe\",\"layout\":\"floating\",\"tiling\":false,"
              "\"workspaces\":true}");
    EXPECT_EQ(wm_state_snapshot(), rec->states[0]);
}

TEST_F(Manager, FloatRulesMatchWholeNamesIgnoringCase) {
    change_settings([](settings::Settings& s) {
        // Among these, Calc matches an exe name without its extension, taskmgr.exe a full exe
        // name, #32770 a window class and the last one a title.
        s.wm.floatRules = {"", "Calc", "taskmgr.exe", "#32770", "Picture In Picture"};
    });
    // Started as calc.exe, yet its window titled Report is expected not to float: the rule Calc
    // does not reach this process through its exe name, so just the window titled Calc floats.
    const uint32_t guarded = win::sim::start_process("C:\\Windows\\calc.exe", 0, true);
    struct Case {
        const char* title;
        uint32_t pid;
        const char* cls;
        int64_t style;
        bool floating;
    };
    // calculator.exe shows that Calc is no prefix match. The last two float without a rule: one
    // style lacks the maximize box, the other the sizing frame, and a window needs both to tile.
    const std::vector<Case> cases = {
        {"Calculator", process("Calc.exe"), "App", k_app_style, true},
        {"Task Manager", process("TaskMgr.EXE"), "App", k_app_style, true},
        {"Open", process("notepad.exe"), "#32770", k_app_style, true},
        {"picture in picture", process("browser.exe"), "App", k_app_style, true},
        {"Calculator", process("calculator.exe"), "App", k_app_style, false},
        {"Calc", guarded, "App", k_app_style, true},
        {"Report", guarded, "App", k_app_style, false},
        {"Fixed", process("fixed.exe"), "App", win::k_ws_caption | win::k_ws_thickframe, true},
        {"Dialog", process("dialog.exe"), "App", win::k_ws_caption | win::k_ws_maximizebox, true},
    };
    std::vector<Hwnd> made;
    for (const auto& c : cases) {
        made.push_back(app(c.title, c.pid, {0, 0, 500, 500}, c.style, c.cls));
    }
    start();
    for (size_t i = 0; i < cases.size(); ++i) {
        ASSERT_NE(entry(made[i]), nullptr) << cases[i].title;
        EXPECT_EQ(entry(made[i])->floating, cases[i].floating) << cases[i].title;
    }
}

TEST_F(Manager, AWindowThatHidesItselfIsForgottenAndComesBackAsANewEntry) {
    const Hwnd a = app("A", process("a.exe"));
    const Hwnd b = app("B", process("b.exe"));
    start();
    win::show_window(a, win::k_sw_hide);
    pump();
    EXPECT_EQ(order(), (std::vector<Hwnd>{b}));
    // Shown again, the window goes to the end of the list instead of its old first place, as its
    // earlier entry was dropped.
    win::show_window(a, win::k_sw_showna);
    pump();
    EXPECT_EQ(order(), (std::vector<Hwnd>{b, a}));
    win::sim::set_window_cloaked(b, true);
    pump();
    EXPECT_EQ(order(), (std::vector<Hwnd>{a}));
    win::sim::remove_window(a);
    pump();
    EXPECT_TRUE(order().empty());
    EXPECT_EQ(last_state()["occupied"][0], false);
}

TEST_F(Manager, SwitchingWorkspacesHidesAndShowsAndKeepsTheRecordsLists) {
    const Hwnd a = app("A", process("a.exe"));
    const Hwnd b = app("B", process("b.exe"));
    start();
    win::sim::set_foreground(a);
    pump();
    action(6, 1);
    EXPECT_FALSE(win::is_window_visible(a));
    EXPECT_FALSE(win::is_window_visible(b));
    EXPECT_EQ(order(), (std::vector<Hwnd>{a, b}));  // their own hide events are ignored
    // The recovery record must name these windows, since it was the manager that hid them and not
    // their own programs.
    EXPECT_EQ(rec->hidden, (std::set<int64_t>{a, b}));
    // Workspace 1 is empty, so focus goes to the desktop instead of staying on a hidden window.
    EXPECT_EQ(win::get_foreground_window(), win::get_shell_window());
    EXPECT_EQ(last_state()["active"], 1);

    const Hwnd c = app("C", process("c.exe"));
    pump();
    ASSERT_NE(entry(c), nullptr);
    EXPECT_EQ(entry(c)->workspace, 1u);
    EXPECT_EQ(last_state()["occupied"], base::Json::parse("[true,true,false,false,false,false,"
                                                          "false,false,false]"));

    action(6, 0);
    EXPECT_TRUE(win::is_window_visible(a));
    EXPECT_FALSE(win::is_window_visible(c));
    EXPECT_EQ(win::get_foreground_window(), a);  // the window last focused there
    EXPECT_EQ(rec->hidden, (std::set<int64_t>{c}));

    // Neither step publishes: 0 is already current, and 9 is past the last of the nine workspaces,
    // 0 to 8.
    const size_t before = published();
    action(6, 0);
    action(6, 9);
    EXPECT_EQ(published(), before);
}

TEST_F(Manager, AForegroundWindowOfAnotherWorkspaceMovesToTheCurrentOne) {
    const Hwnd a = app("A", process("a.exe"));
    start();
    action(6, 4);
    // As if another program brought its hidden window back: the window has to join workspace 4 and
    // leave the list of hidden ones.
    win::sim::set_foreground(a);
    win::show_window(a, win::k_sw_showna);
    pump();
    EXPECT_EQ(entry(a)->workspace, 4u);
    EXPECT_TRUE(rec->hidden.empty());
}

TEST_F(Manager, MoveToPromoteAndFloatActOnTheManagedForegroundWindowOnly) {
    const Hwnd a = app("A", process("a.exe"));
    const Hwnd b = app("B", process("b.exe"));
    const Hwnd c = app("C", process("c.exe"));
    start();
    win::sim::set_foreground(c);
    pump();
    action(10);
    EXPECT_EQ(order(), (std::vector<Hwnd>{c, a, b}));
    action(8);
    EXPECT_TRUE(entry(c)->floating);
    action(8);
    EXPECT_FALSE(entry(c)->floating);
    action(7, 3);
    EXPECT_EQ(entry(c)->workspace, 3u);
    EXPECT_FALSE(win::is_window_visible(c));
    // With c gone, focus passes to a, which follows it in the promoted order c, a, b.
    EXPECT_EQ(win::get_foreground_window(), a);
    EXPECT_EQ(rec->hidden, (std::set<int64_t>{c}));

    win::sim::set_foreground(win::get_shell_window());
    pump();
    // A copy of whole entries, so the comparison also catches a changed workspace or floating flag
    // and not just a new order.
    const auto was = m.windows;
    action(7, 2);
    action(10);
    action(8);
    EXPECT_EQ(m.windows, was);
}

TEST_F(Manager, CloseSparesTheDesktopTheTaskbarAndTheShell) {
    const Hwnd own = app("Shell page", win::current_pid());
    const Hwnd a = app("A", process("a.exe"));
    start();
    for (Hwnd h : {own, win::get_shell_window(), win::taskbar_windows().front()}) {
        win::sim::set_foreground(h);
        action(5);
    }
    EXPECT_TRUE(win::sim::posted_messages().empty());
    win::sim::set_foreground(a);
    action(5);
    ASSERT_EQ(win::sim::posted_messages().size(), 1u);
    EXPECT_EQ(win::sim::posted_messages()[0]["hwnd"], a);
    EXPECT_EQ(win::sim::posted_messages()[0]["message"], win::k_wm_close);
    EXPECT_EQ(entry(a), nullptr);
}

TEST_F(Manager, TheLayoutCycleStoresTheSectionAndAnnouncesIt) {
    start();
    // The cycle runs floating, master-stack, grid and back to floating. On the last step the
    // stored layout returns to master-stack with tiling off, while the published layout reads
    // floating.
    const std::vector<std::pair<bool, std::string>> steps = {
        {true, "master-stack"}, {true, "grid"}, {false, "master-stack"}};
    for (const auto& [tiling, layout] : steps) {
        action(9);
        const auto s = settings::load_settings();
        EXPECT_EQ(s.wm.tiling, tiling);
        EXPECT_EQ(s.wm.layout, layout);
        EXPECT_EQ(last_state()["layout"], tiling ? layout : "floating");
    }
    const auto made = calls();
    EXPECT_EQ(std::count(made.begin(), made.end(), "settings://changed"), 3);
}

TEST_F(Manager, TheRatioStepsAreClampedStoredAndAnnounced) {
    change_settings([](settings::Settings& s) { s.wm.masterRatio = 0.9f; });
    start();
    // Stored as 0.9, the ratio ends this step at the upper bound of 0.8. Two steps of action 14
    // then take off 0.05 each: 0.8, 0.75, 0.7.
    action(13);
    EXPECT_FLOAT_EQ(settings::load_settings().wm.masterRatio, 0.8f);
    action(14);
    action(14);
    EXPECT_FLOAT_EQ(settings::load_settings().wm.masterRatio, 0.7f);
    const auto made = calls();
    EXPECT_EQ(std::count(made.begin(), made.end(), "settings://changed"), 3);
}

TEST_F(Manager, ActionsReachTheShell) {
    start();
    rec->shell_open_works = false;
    action(4);
    action(0);
    action(15);
    action(16);
    action(3);
    change_settings([](settings::Settings& s) {
        s.dock.enabled = true;
        s.dock.winKey = true;
    });
    // The first action 3 added no call; with both dock settings stored, the same action reveals
    // the dock without a restart of the manager. Code 99 is unknown and does nothing.
    action(3);
    action(99);
    EXPECT_EQ(calls(), (std::vector<std::string>{"shell_open wt.exe", "shell_open powershell.exe",
                                                 "toggle_launcher", "quit_shell",
                                                 "open_presets_window", "reveal_dock"}));
}

TEST_F(Manager, TheTapTogglesTheSettingsWindow) {
    base::ManualClock clock;
    start();
    action(1);
    {
        // Released at the end of this block, before the clock moves, so that the host callbacks
        // can take it again.
        std::lock_guard g(rec->lock);
        rec->settings_window =
            ShellWindow{app("Vyreshell Settings", process("s.exe")), true, false};
    }
    clock.advance(50);
    EXPECT_EQ(calls(), (std::vector<std::string>{"open_settings_window", "focus_settings_window"}));
    rec->calls.clear();
    win::sim::set_foreground(rec->settings_window->hwnd);
    action(1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"hide_settings_window"}));
    rec->calls.clear();
    change_settings([](settings::Settings& s) { s.launcher.tapOpens = "launcher"; });
    action(1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"toggle_launcher"}));
}

TEST_F(Manager, TitleChangesRepublishOnlyForTheFocusedWindowWhenTheTitleDiffers) {
    const Hwnd a = app("A", process("a.exe"));
    const Hwnd b = app("B", process("b.exe"));
    win::sim::set_foreground(b);
    start();
    const size_t before = published();
    for (int i = 0; i < 20; ++i) {
        win::sim::set_window_title(a, "A " + std::to_string(i));
    }
    pump();
    EXPECT_EQ(published(), before);
    win::sim::set_window_title(b, "B");
    pump();
    EXPECT_EQ(published(), before);
    // Two changes before one pump end in a single state with the later title.
    win::sim::set_window_title(b, "B, edited");
    win::sim::set_window_title(b, "B, edited again");
    pump();
    EXPECT_EQ(published(), before + 1);
    EXPECT_EQ(last_state()["title"], "B, edited again");
}

TEST_F(Manager, TheFocusBorderColoursTheFocusAndConfigsTurnItOffOrWorkspacesOff) {
    change_settings([](settings::Settings& s) { s.wm.focusBorder = true; });
    const Hwnd a = app("A", process("a.exe"));
    const Hwnd b = app("B", process("b.exe"));
    win::sim::set_foreground(a);
    start();
    win::sim::set_foreground(b);
    pump();
    EXPECT_EQ(border_of(a), color_bytes(k_border));
    EXPECT_EQ(border_of(b), color_bytes(k_accent));
    // The unfocused window carries a colour set by the manager too, so both must be listed.
    EXPECT_EQ(rec->bordered, (std::set<int64_t>{a, b}));

    action(6, 2);
    WmConfigCommand c = m.config;
    c.focusBorder = false;
    c.workspaces = false;
    post_wm_config(c);
    pump();
    // 0xFFFFFFFF is the DWM value for the default border colour, so the window gets the system's
    // own border back.
    EXPECT_EQ(border_of(a), color_bytes(0xFFFFFFFF));
    EXPECT_TRUE(rec->bordered.empty());
    EXPECT_TRUE(rec->hidden.empty());
    // Turning workspaces off while workspace 2 is current has to show the windows hidden on the
    // others, or no switch could bring them back.
    EXPECT_TRUE(win::is_window_visible(a));
    EXPECT_EQ(m.current, 0u);
    EXPECT_EQ(entry(a)->workspace, 0u);
}

TEST_F(Manager, NoBorderIsColouredBeforeBuild22000) {
    change_settings([](settings::Settings& s) { s.wm.focusBorder = true; });
    const Hwnd a = app("A", process("a.exe"));
    win::sim::set_foreground(a);
    // DWM takes a border colour from build 22000, the first of Windows 11; 19045 lies below it,
    // while start defaults to 22631.
    start(19045);
    EXPECT_EQ(border_of(a), "");
    EXPECT_TRUE(rec->bordered.empty());
}

TEST_F(Manager, TilingPlacesWindowsAndADragSwapsTiles) {
    change_settings([](settings::Settings& s) {
        // Zero gaps, an even split and no animation give round numbers that hold as soon as pump
        // returns: the 1920 by 1032 area splits into two tiles 960 wide.
        s.wm.tiling = true;
        s.wm.gapOuter = 0;
        s.wm.gapInner = 0;
        s.wm.masterRatio = 0.5f;
        s.motion.animateTiling = false;
    });
    const Hwnd a = app("A", process("a.exe"));
    const Hwnd b = app("B", process("b.exe"));
    const Hwnd f = app("F", process("f.exe"), {10, 10, 300, 300}, win::k_ws_caption);
    start();
    EXPECT_EQ(win::get_window_rect(a), (win::Rect{0, 0, 960, 1032}));
    EXPECT_EQ(win::get_window_rect(b), (win::Rect{960, 0, 1920, 1032}));
    EXPECT_EQ(win::get_window_rect(f), (win::Rect{10, 10, 300, 300}));
    // The cursor decides the drop target: x 100 lies in a's tile, 0 to 960, so b and a trade
    // places.
    win::sim::set_cursor_pos({100, 500});
    win::sim::raise_win_event(win::k_event_system_movesizeend, b);
    pump();
    EXPECT_EQ(order(), (std::vector<Hwnd>{b, a, f}));
    EXPECT_EQ(win::get_window_rect(b), (win::Rect{0, 0, 960, 1032}));
    // A floating window never swaps.
    win::sim::raise_win_event(win::k_event_system_movesizeend, f);
    pump();
    // The cursor is still over the first tile, so it is the floating state that keeps the order.
    EXPECT_EQ(order(), (std::vector<Hwnd>{b, a, f}));
}

TEST_F(Manager, TheWindowsStartMenuIsSwappedAtMostOncePerSecond) {
    base::ManualClock clock(5000);
    win_key_opens_start() = true;
    start();
    win::sim::press_key(win::k_vk_lwin, true);
    win::sim::press_key(win::k_vk_lwin, false);
    pump();
    EXPECT_FALSE(win::sim::start_menu_open());  // closed with Escape
    clock.advance(150);
    EXPECT_EQ(calls(), (std::vector<std::string>{"toggle_start_menu"}));
    // 150 plus 500 puts the second press 650 ms after the first, inside the second during which no
    // other swap is made.
    clock.advance(500);
    win::sim::press_key(win::k_vk_lwin, true);
    win::sim::press_key(win::k_vk_lwin, false);
    pump();
    EXPECT_TRUE(win::sim::start_menu_open());  // left to Windows
    clock.advance(1000);
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(Manager, CommandsPostedBeforeTheThreadRunAfterItsFirstMessageInPostingOrder) {
    ASSERT_TRUE(post_wm_command(9, 0).ok());  // waits: there is no thread to wake yet
    WmHost host = host_for(rec, 22631);
    host.spawn = nullptr;
    // From here to the join the test uses EXPECT and no ASSERT: an early return would destroy a
    // joinable std::thread, which ends the process.
    std::thread thread([host] { (void)run_window_manager(host); });
    // Searches all recorded states and not just the newest, so one that was soon replaced still
    // counts, as does one recorded before the wait began. A failure shows after 20 seconds.
    auto wait_for = [&](const std::string& needle) {
        std::unique_lock l(rec->lock);
        return rec->changed.wait_for(l, std::chrono::seconds(20), [&] {
            return std::any_of(rec->states.begin(), rec->states.end(), [&](const std::string& s) {
                return s.find(needle) != std::string::npos;
            });
        });
    };
    // The first state is still floating, so the waiting layout command had not run when it was
    // published.
    EXPECT_TRUE(wait_for("\"layout\":\"floating\""));
    while (wm_thread_id().load() == 0) {
        std::this_thread::yield();
    }
    // Two threads post, and joining the first before starting the second fixes the order:
    // workspace 2, then 5.
    std::thread first([] { (void)post_wm_command(6, 2); });
    first.join();
    std::thread second([] { (void)post_wm_command(6, 5); });
    second.join();
    EXPECT_TRUE(wait_for("\"active\":5,"));
    {
        std::lock_guard g(rec->lock);
        const auto last = *base::parse_json(rec->states.back());
        EXPECT_EQ(last["layout"], "master-stack");
        EXPECT_EQ(last["tiling"], true);
        EXPECT_EQ(last["active"], 5);
    }
    (void)win::post_thread_message(wm_thread_id().load(), win::k_wm_quit, 0, 0);
    thread.join();
}

TEST_F(Manager, WindowsAnotherProgramOpensLaterAreManagedAndTheirRulesFloatThem) {
    change_settings([](settings::Settings& s) {
        s.wm.tiling = true;
        s.wm.gapOuter = 0;
        s.wm.gapInner = 0;
        s.wm.floatRules = {"Calculator.exe"};
        s.motion.animateTiling = false;
    });
    start();
    // Another program opens the windows: the manager hears of them only through its hooks.
    auto opened = [](const std::string& exe, const std::string& title) {
        // The tool prints a process id; the trip through stoul and to_string drops white space
        // around it before it goes into the next command.
        const std::string pid = std::to_string(std::stoul(
            win::tests::run_tool("start-process 'C:\\Program Files\\Apps\\" + exe + "'")));
        return static_cast<Hwnd>(std::stoll(win::tests::run_tool("open-window AppWindow '" + title +
                                                                 "' " + pid + " 40 40 500 400")));
    };
    const Hwnd calc = opened("Calculator.exe", "Calculator");
    const Hwnd editor = opened("editor.exe", "Editor");
    // A hook that never hears them must fail the test, not hang it.
    std::mutex lock;
    std::condition_variable heard;
    bool done = false;
    // me is set on the test's thread, as init captures run when the lambda is made, so the quit
    // message goes to the loop below and not to the guard itself.
    std::thread guard([&, me = win::current_thread_id()] {
        std::unique_lock l(lock);
        if (!heard.wait_for(l, std::chrono::seconds(20), [&] { return done; })) {
            (void)win::post_thread_message(me, win::k_wm_quit, 0, 0);
        }
    });
    win::Msg msg;
    // get_message blocks until something arrives and gives 0 on the guard's quit message, so the
    // loop also ends when the windows are never heard of.
    while (!(entry(calc) && entry(editor)) && win::get_message(msg) != 0) {
        handle_events(m);
    }
    {
        std::lock_guard g(lock);
        done = true;
    }
    heard.notify_all();
    // Joined before the asserts, so an early return cannot leave a thread that uses these locals.
    guard.join();
    pump();
    ASSERT_NE(entry(calc), nullptr);
    ASSERT_NE(entry(editor), nullptr);
    EXPECT_TRUE(entry(calc)->floating);
    EXPECT_FALSE(entry(editor)->floating);
    // The one tiled window fills the whole area. The floating one keeps the place it was opened
    // at: 40, 40 with 500 by 400 has its far edges at 540 and 440.
    EXPECT_EQ(win::get_window_rect(editor), (win::Rect{0, 0, 1920, 1032}));
    EXPECT_EQ(win::get_window_rect(calc), (win::Rect{40, 40, 540, 440}));
}

}  // namespace
}  // namespace shell::wm::tests
