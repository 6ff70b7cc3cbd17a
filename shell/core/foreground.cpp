#include "shell/core/foreground.h"

#include <array>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/threads.h"
#include "base/unbuilt.h"
#include "framework/app.h"
#include "framework/window.h"
#include "shell/core/dock.h"
#include "shell/core/windows.h"
#include "shell/session/shell.h"
#include "shell/settings/settings.h"
#include "shell/settings/store.h"
#include "shell/surface/foreground.h"
#include "shell/surface/windows.h"
#include "shell/wm/wm.h"
#include "win/error.h"
#include "win/monitors.h"
#include "win/processes.h"
#include "win/session.h"
#include "win/windows.h"

namespace shell::core {
namespace {

// The window manager's window events bring a tick at once; this slow round catches what no
// event announces (a window resized to cover its monitor, a change of notification state).
constexpr int64_t k_tick_ms = 2000;
constexpr int64_t k_browser_hide_delay_ms = 230;
constexpr int64_t k_ws_thickframe = 0x00040000;
constexpr int64_t k_ws_caption = 0x00C00000;  // WS_BORDER | WS_DLGFRAME
constexpr uint32_t k_class_buffer = 64;

constexpr std::array<std::string_view, 4> k_not_games_classes = {
    "Shell_TrayWnd", "Progman", "WorkerW", "Windows.UI.Core.CoreWindow"};
constexpr std::array<std::string_view, 6> k_not_games_images = {
    "lockapp.exe",        "searchhost.exe",          "textinputhost.exe",
    "nvidia overlay.exe", "shellexperiencehost.exe", "startmenuexperiencehost.exe"};
constexpr std::string_view k_browser_image = "vyrebrowser.exe";

// Shown again by a tick while a delayed hide was pending: that hide no longer acts.
base::Generation& bar_hide_generation() {
    static base::Generation generation;
    return generation;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

template <size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view text) {
    for (auto item : list) {
        if (item == text) {
            return true;
        }
    }
    return false;
}

// The window in front as one tick sees it: its process and image name are read once and shared
// by both tests.
class Front {
  public:
    explicit Front(const ForegroundOps& ops) : ops_(ops), hwnd_(win::get_foreground_window()) {
        if (hwnd_ != 0) {
            pid_ = win::get_window_pid(hwnd_);
        }
    }
    win::Hwnd hwnd() const { return hwnd_; }
    uint32_t pid() const { return pid_; }
    // The image name in ASCII lower case; empty when it cannot be read.
    const std::string& image() {
        if (!image_read_) {
            image_read_ = true;
            if (pid_ != 0) {
                if (auto name = ops_.pid_exe_name(pid_); name.ok()) {
                    image_ = ascii_lower(*name);
                }
            }
        }
        return image_;
    }

  private:
    const ForegroundOps& ops_;
    win::Hwnd hwnd_ = 0;
    uint32_t pid_ = 0;
    bool image_read_ = false;
    std::string image_;
};

bool full_screen_test(const settings::Settings& s, const ForegroundOps& ops, Front& front) {
    if (!s.home.gameMode) {
        return false;
    }
    const win::Hwnd fg = front.hwnd();
    if (fg == 0) {
        return false;
    }
    const uint32_t pid = front.pid();
    if (pid == 0 || pid == win::current_pid()) {
        return false;
    }
    // Every condition must hold: the geometry goes first, so a window in front that does not
    // cover its monitor, as most do, costs no class name.
    auto rect = win::get_window_rect(fg);
    if (!rect) {
        return false;
    }
    auto monitor = win::centre_monitor_rect(*rect);
    if (!monitor || !surface::covers(*rect, *monitor)) {
        return false;
    }
    auto cls = win::get_class_name(fg, k_class_buffer);
    if (!cls || one_of(k_not_games_classes, *cls)) {
        return false;
    }
    // A process whose image cannot be read may be one of the excluded hosts: it does not count.
    const std::string& image = front.image();
    if (image.empty() || one_of(k_not_games_images, image)) {
        return false;
    }
    // Only a covering window needs the notification state; a failed query is not busy.
    const auto state = win::query_user_notification_state();
    if (state && (*state == win::k_quns_running_d3d_full_screen ||
                  *state == win::k_quns_presentation_mode)) {
        return true;
    }
    // A covering window that is maximised or framed is an ordinary application, not a game.
    auto style = ops.window_style(fg);
    if (!style || win::is_zoomed(fg)) {
        return false;
    }
    return (*style & k_ws_thickframe) == 0 && (*style & k_ws_caption) != k_ws_caption;
}

bool browser_test(const settings::Settings& s, Front& front) {
    if (!s.bar.enabled || s.bar.style != "island" || !s.bar.hideForBrowser) {
        return false;
    }
    return front.image() == k_browser_image;
}

void game_mode_changed(fw::App& app, const ForegroundOps& ops, bool on) {
    surface::ForegroundFlags& flags = surface::foreground_flags();
    flags.taskbar_keeper_game_mode.store(on);
    const auto record = current_session();
    if (record && record->taskbar_hidden && bottom_edge_is_taskbar()) {
        for (int64_t hwnd : taskbar_windows()) {
            win::show_window(hwnd, on ? win::k_sw_hide : win::k_sw_showna);
        }
    }
    flags.wm_game_mode.store(on);
    if (on) {
        (void)ops.close_start_menu();
        (void)ops.hide_launcher_window();
    }
    app.emit_json_text("game://mode", on ? "true" : "false");
    wake_dock_watcher(app);
}

}  // namespace

ForegroundOps foreground_ops(fw::App& app) {
    fw::App* a = &app;
    ForegroundOps ops;
    ops.pid_exe_name = [](uint32_t pid) { return wm::pid_exe_name(pid); };
    // The window table keeps every style bit Windows reports; a 0 with an error is no window.
    ops.window_style = [](int64_t hwnd) -> std::optional<int64_t> {
        const int64_t style = win::get_window_long_ptr(hwnd, win::k_gwl_style);
        if (style == 0 && win::last_error() != 0) {
            return std::nullopt;
        }
        return style;
    };
    ops.close_start_menu = [a]() -> base::Status {
        close_start_menu(*a);
        return {};
    };
    ops.hide_launcher_window = [a]() -> base::Status {
        hide_launcher_window(*a);
        return {};
    };
    // Native calls beside the framework: the bar window keeps its place and its page, and a show
    // without activation never takes the foreground from the application in front.
    ops.hide_bar = [](int64_t hwnd) { win::show_window(hwnd, win::k_sw_hide); };
    ops.show_bar = [](int64_t hwnd) { win::show_window(hwnd, win::k_sw_showna); };
    return ops;
}

void foreground_tick(fw::App& app, const ForegroundOps& ops) {
    const auto snapshot = settings::settings_snapshot();
    const settings::Settings& s = *snapshot;
    Front front(ops);
    const bool f = full_screen_test(s, ops, front);
    const bool b = browser_test(s, front);
    surface::ForegroundFlags& flags = surface::foreground_flags();
    const bool was_f = flags.game_mode_active.exchange(f);
    const bool was_b = flags.bar_away_for_browser.exchange(b);
    if (f != was_f) {
        game_mode_changed(app, ops, f);
    } else if (b == was_b) {
        return;
    }
    auto bar = app.window("bar");
    if (!bar) {
        return;
    }
    const int64_t hwnd = surface::window_hwnd(*bar);
    if (f || b) {
        bar->emit_json_text("bar://away", "true");
        const int64_t delay = f ? 0 : k_browser_hide_delay_ms;
        base::run_after(delay, bar_hide_generation(), [hwnd, hide = ops.hide_bar] {
            if (surface::game_mode_active() || surface::bar_away_for_browser()) {
                hide(hwnd);
            }
        });
        return;
    }
    bar_hide_generation().bump();
    ops.show_bar(hwnd);
    bar->emit_json_text("bar://away", "false");
}

namespace {
std::mutex g_tick_lock;
std::function<void()> g_tick;
// While the bar is away for a window in front, the watcher looks four times a second: the
// shell's own windows coming to the front bring no window event.
constexpr int64_t k_away_tick_ms = 250;
std::atomic<bool> g_away_tick_pending{false};
}  // namespace

uint64_t schedule_foreground_ticks(fw::App& app, ForegroundOps ops) {
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [&app, ops = std::make_shared<ForegroundOps>(std::move(ops)), tick] {
        foreground_tick(app, *ops);
        if ((surface::game_mode_active() || surface::bar_away_for_browser()) &&
            !g_away_tick_pending.exchange(true)) {
            base::run_after(k_away_tick_ms, [tick] {
                g_away_tick_pending = false;
                (*tick)();
            });
        }
    };
    {
        std::lock_guard g(g_tick_lock);
        g_tick = *tick;
    }
    return base::run_every_on_grid(k_tick_ms, [tick] { (*tick)(); });
}

void foreground_changed() {
    std::function<void()> tick;
    {
        std::lock_guard g(g_tick_lock);
        tick = g_tick;
    }
    if (tick) {
        base::run_after(0, std::move(tick));
    }
}

void foreground_watcher(fw::App& app) {
    static std::atomic<bool> started{false};
    if (started.exchange(true)) {
        return;
    }
    schedule_foreground_ticks(app, foreground_ops(app));
}

}  // namespace shell::core
