/*
 * Opens, toggles, hides and destroys the shell's windows by label, and serves the commands that
 * ask for it. An opener first looks for a live window of its label, and otherwise builds one and
 * applies the look from the settings. Settings, start menu and launcher are hidden and destroyed
 * later, unless their generation counter has moved by then; pop-ups are destroyed at once and
 * built afresh. Questions about the foreground, game mode and the bar go to the given neighbours,
 * fetched at the moment of use. Timer jobs keep a plain pointer to the app, so the app has to
 * outlive them.
 */
#include "shell/core/windows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>

#include "base/threads.h"
#include "base/unbuilt.h"
#include "framework/app.h"
#include "framework/window.h"
#include "shell/commands/commands.h"
#include "shell/core/bar.h"
#include "shell/services/system_facts.h"
#include "shell/settings/settings.h"
#include "shell/settings/store.h"
#include "shell/surface/foreground.h"
#include "shell/surface/views.h"
#include "shell/surface/window_look.h"
#include "shell/surface/windows.h"
#include "win/windows.h"

namespace shell::core {
namespace {

// A centred app window of its fitted size that the page draws transparent, with a shadow.
fw::WindowOptions app_window(const char* label, const char* title, const services::FitSize& fit) {
    fw::WindowOptions o;
    o.label = label;
    o.title = title;
    o.inner_size = {fit.width, fit.height};
    o.min_size = fw::Size{fit.min_width, fit.min_height};
    o.center = true;
    o.shadow = true;
    o.transparent = true;
    // The page draws its own title bar, minimise and close buttons and drag region: a system
    // frame would be a second one.
    o.decorations = false;
    return o;
}

// Guards the tab meant for a settings window that is just being built. A window already open gets
// its tab as an event instead.
std::mutex g_tab_lock;
std::optional<std::string> g_pending_tab;

// When each pop-up last lost the focus, on the timer service's clock.
std::mutex g_blur_lock;
// Holds at most one entry per pop-up, as note_window_blurred filters the labels. Guarded by
// g_blur_lock.
std::map<std::string, int64_t> g_popup_blurred_at;

// These labels must match the ones toggle_control_owner and toggle_player_owner pass on. A pop-up
// missing here would have no blur time noted, and its toggle would not be held back.
bool is_popup(const std::string& label) {
    return label == "control" || label == "player";
}

// True, once, when the pop-up lost the focus a moment ago: its toggle then opens nothing.
bool just_closed_on_blur(const std::string& label) {
    std::lock_guard g(g_blur_lock);
    auto it = g_popup_blurred_at.find(label);
    if (it == g_popup_blurred_at.end())
        return false;
    // With the guard at 400 ms, a blur at 10000 and a toggle at 10250 give 250 and true; a toggle
    // at 10400 gives 400 and false, as the limit itself is outside.
    const bool recent = base::clock_ms() - it->second < k_popup_reopen_guard_ms;
    // Erased whether recent or not, so one blur swallows at most one toggle and a second click
    // straight after opens the pop-up.
    g_popup_blurred_at.erase(it);
    return recent;
}

}  // namespace

void note_window_blurred(const std::string& label) {
    if (!is_popup(label))
        return;
    std::lock_guard g(g_blur_lock);
    g_popup_blurred_at[label] = base::clock_ms();
}

// Covers the primary monitor with a frameless window that stays on top and out of the taskbar. It
// is built hidden, then placed, sized and given its look, and shown last, so that none of those
// steps is seen.
base::Status open_login_window(fw::App& app) {
    if (auto w = app.window("login")) {
        w->show();
        w->set_focus();
        return {};
    }
    fw::WindowOptions o;
    o.label = "login";
    o.title = "Vyreshell";
    o.skip_taskbar = true;
    o.shadow = false;
    o.resizable = false;
    o.visible = false;
    o.transparent = true;
    o.decorations = false;
    o.always_on_top = true;
    auto built = surface::build_view_window(app, o);
    if (!built)
        return base::err(built.error());
    auto& w = *built.value();
    services::RectI r = services::primary_monitor_rect();
    w.set_position_physical(r.left, r.top);
    w.set_size_physical(r.right - r.left, r.bottom - r.top);
    surface::apply_window_look(w, *settings::settings_snapshot());
    w.show();
    w.set_focus();
    return {};
}

std::atomic<uint64_t>& settings_window_generation() {
    // Lives until the process ends, which destroy_later needs: its timer job keeps a reference to
    // the counter.
    static std::atomic<uint64_t> generation{0};
    return generation;
}

// An open window is brought back and told its tab by event. Without one, the tab is stored before
// the build, so it is already there when the new page asks through take_pending_settings_tab.
base::Status open_settings_window(fw::App& app, std::optional<std::string> tab) {
    if (auto w = app.window("settings")) {
        // A destroy scheduled by hide_settings_window now finds a changed count and does nothing.
        settings_window_generation().fetch_add(1);
        // Takes back the true that the hide passed, before the page is seen again.
        surface::set_webview_memory_target(*w, false);
        // Showing also takes a minimised window back to the state it had, maximised too.
        w->show();
        w->set_focus();
        if (tab)
            w->emit("settings://tab", base::Json(*tab));
        return {};
    }
    {
        // Assigned even when no tab was asked for, so one left over from an earlier opening is not
        // used by this one.
        std::lock_guard g(g_tab_lock);
        g_pending_tab = std::move(tab);
    }
    auto fit = services::fit_window_size(1120, 740, 860, 560);
    const fw::WindowOptions o = app_window("settings", "Vyreshell Settings", fit);
    auto built = surface::build_view_window(app, o);
    if (!built)
        return base::err(built.error());
    surface::apply_window_look(*built.value(), *settings::settings_snapshot());
    return {};
}

std::optional<std::string> take_pending_settings_tab() {
    std::lock_guard g(g_tab_lock);
    auto t = std::move(g_pending_tab);
    // A moved-from optional still counts as holding a value. Without the reset a second call would
    // return a leftover string instead of nothing.
    g_pending_tab.reset();
    return t;
}

namespace {

base::Given<WindowNeighbours>& given_window_neighbours() {
    // Created on first use and never deleted, so a timer job or lease that ends late in the
    // process still finds it.
    static base::Given<WindowNeighbours>& given =
        *new base::Given<WindowNeighbours>(default_window_neighbours());
    return given;
}

// Anything but a clear yes is a no: an empty function, an error and false all give false.
bool flag_on(const std::function<base::Result<bool>()>& read) {
    if (!read)
        return false;
    auto r = read();
    return r.ok() && *r;
}

// Builds and applies the look. A missing view is the answer; a failed build leaves nothing and
// is not reported further (a null window).
base::Result<std::shared_ptr<fw::Window>> build_with_look(fw::App& app, const fw::WindowOptions& o,
                                                          const settings::Settings& s) {
    if (auto has = surface::view_built(app, o.label); !has)
        return base::err(has.error());
    auto built = app.build_window(o);
    // Callers see success here, so those that go on to use the window must test the pointer first.
    if (!built)
        return std::shared_ptr<fw::Window>();
    surface::apply_window_look(*built.value(), s);
    return built.value();
}

bool visible(const fw::Window& w) {
    // The state is read once, so both parts of the answer come from the same reading; a destroyed
    // window is not visible whatever its other flag says.
    auto st = w.state();
    return !st.destroyed && st.visible;
}

// A destroy scheduled at a hide: it acts only when the window was not shown again meanwhile.
void destroy_later(fw::App& app, std::string label, int64_t ms, std::atomic<uint64_t>& counter,
                   uint64_t seen) {
    fw::App* a = &app;
    // The counter is caught by reference and must live until the job runs. For example, a hide at
    // count 7 keeps 7; a later show makes it 8, and the job leaves the window alone.
    base::run_after(ms, [a, label = std::move(label), &counter, seen] {
        if (counter.load() != seen)
            return;
        auto w = a->window(label);
        // Even with an unchanged count, a window that is gone or visible by now is not touched.
        if (w && !visible(*w))
            w->destroy();
    });
}

std::optional<fw::Monitor> framework_primary(fw::App& app) {
    for (const auto& m : app.monitors()) {
        if (m.primary)
            return m;
    }
    return std::nullopt;
}

}  // namespace

// Only force_foreground starts out answering an error; the other four forward to the surface code
// and the bar. Callers such as show_launcher drop that error and go on with set_focus alone.
WindowNeighbours default_window_neighbours() {
    WindowNeighbours n;
    n.force_foreground = [](int64_t) -> base::Status {
        return base::not_available_yet("Bringing a window to the foreground");
    };
    n.foreground_fills_screen = []() -> base::Result<bool> {
        return surface::foreground_fills_screen();
    };
    n.game_mode_active = []() -> base::Result<bool> { return surface::game_mode_active(); };
    n.bar_away_for_browser = []() -> base::Result<bool> { return surface::bar_away_for_browser(); };
    n.bar_rect = [](const settings::BarSettings& bar) -> base::Result<services::RectI> {
        const win::Rect r = core::bar_rect(bar.position, bar.height);
        return services::RectI{r.left, r.top, r.right, r.bottom};
    };
    return n;
}

base::Lease give_window_neighbours(WindowNeighbours neighbours) {
    return given_window_neighbours().give(std::move(neighbours));
}

WindowNeighbours window_neighbours() {
    return given_window_neighbours().get();
}

base::Status open_looks_window(fw::App& app) {
    if (auto w = app.window("looks")) {
        w->show();
        w->set_focus();
        return {};
    }
    auto fit = services::fit_window_size(1040, 700, 760, 520);
    const fw::WindowOptions o = app_window("looks", "Vyreshell Looks", fit);
    auto built = build_with_look(app, o, *settings::settings_snapshot());
    if (!built)
        return base::err(built.error());
    return {};
}

// Without force, the window opens only when the release last seen differs from the current one.
// This function does not write whatsNewSeen, so opening the window does not by itself mark the
// release as seen.
base::Status open_whats_new_window(fw::App& app, bool force) {
    auto s = settings::load_settings();
    if (!force && s.whatsNewSeen == commands::k_whats_new_release)
        return {};
    if (auto w = app.window("whatsnew")) {
        w->show();
        w->set_focus();
        return {};
    }
    auto o = surface::floating_window_options("whatsnew", "Vyreshell What's new", 560, 640);
    o.visible = true;
    o.center = true;
    auto built = build_with_look(app, o, s);
    if (!built)
        return base::err(built.error());
    return {};
}

base::Status open_presets_window(fw::App& app) {
    if (auto w = app.window("presets")) {
        w->show();
        w->set_focus();
        return {};
    }
    services::RectI r = services::primary_monitor_rect();
    // The monitor rectangle is in physical pixels and the window options are logical, hence the
    // divisions: 2560 by 1440 at scale 1.25 becomes 2048 by 1152.
    double sc = services::primary_monitor_scale();
    auto o = surface::floating_window_options("presets", "Vyreshell Presets",
                                              (r.right - r.left) / sc, (r.bottom - r.top) / sc);
    o.position = fw::Point{r.left / sc, r.top / sc};
    o.shadow = false;
    o.visible = true;
    o.focused = true;
    auto built = build_with_look(app, o, *settings::settings_snapshot());
    if (!built)
        return base::err(built.error());
    // A build that failed quietly leaves a null window, so the focus is asked for only when there
    // is one.
    if (auto w = built.value())
        w->set_focus();
    return {};
}

void hide_settings_window(fw::App& app) {
    auto w = app.window("settings");
    if (!w)
        return;
    w->hide();
    surface::set_webview_memory_target(*w, true);
    // fetch_add returns the old count, and the added 1 makes n the value this hide produced: 4
    // becomes 5 and n is 5. A second hide within the two minutes makes it 6, so the first job
    // drops out and the wait starts anew.
    uint64_t n = settings_window_generation().fetch_add(1) + 1;
    destroy_later(app, "settings", 120'000, settings_window_generation(), n);
}

std::atomic<bool>& start_shows_dock() {
    static std::atomic<bool> flag{false};
    return flag;
}

// Raised by toggle_start_menu when it opens the menu; close_start_menu only reads it.
std::atomic<uint64_t>& start_generation() {
    static std::atomic<uint64_t> generation{0};
    return generation;
}

// The window's state decides: a visible menu is closed, a hidden one is reused and an absent one
// is built. A build that fails quietly ends in success with no menu.
base::Status toggle_start_menu(fw::App& app) {
    auto s = settings::load_settings();
    auto w = app.window("start");
    if (w && visible(*w)) {
        close_start_menu(app);
        return {};
    }
    if (!w) {
        auto built = build_with_look(
            app, surface::floating_window_options("start", "Vyreshell Start", 680, 720), s);
        if (!built)
            return base::err(built.error());
        w = built.value();
        if (!w)
            return {};
    }
    // Raised before the show, so that a destroy still waiting from the last close cannot take this
    // window.
    start_generation().fetch_add(1);
    surface::set_webview_memory_target(*w, false);
    // Worked out at each opening, so a changed dock setting counts from the next time the menu
    // opens.
    start_shows_dock() = s.dock.enabled && s.dock.winKey;
    // The place is also worked out each time, which follows changes of monitor, scale or layout.
    // When no monitor is marked primary, the window keeps the size and position it has.
    if (auto m = framework_primary(app)) {
        auto p = services::start_menu_place(m->work_area.x, m->work_area.y, m->work_area.width,
                                            m->work_area.height, m->scale_factor,
                                            s.start.layout == "left");
        w->set_size_logical(p.width, p.height);
        w->set_position_logical(p.x, p.y);
    }
    w->show();
    w->set_focus();
    // Sent at every opening: a reused window's page is not built again, so the event is what tells
    // it.
    w->emit("start://open", base::Json());
    return {};
}

void close_start_menu(fw::App& app) {
    auto w = app.window("start");
    if (!w)
        return;
    w->emit("start://close", base::Json());
    w->hide();
    surface::set_webview_memory_target(*w, true);
    start_shows_dock() = false;
    // The count is read, not raised, since only an opening changes it. Closed at 3 and opened
    // again, the menu has count 4, and this job does nothing when its ten minutes are up.
    destroy_later(app, "start", 600'000, start_generation(), start_generation().load());
}

std::atomic<uint64_t>& launcher_generation() {
    static std::atomic<uint64_t> generation{0};
    return generation;
}

base::Status toggle_launcher(fw::App& app) {
    auto w = app.window("launcher");
    if (!w) {
        auto o = surface::floating_window_options("launcher", "Vyreshell Launcher", 720, 520);
        o.center = true;
        auto built = build_with_look(app, o, *settings::settings_snapshot());
        if (!built)
            return base::err(built.error());
        // A new launcher takes the same path as a reused one, so both are centred, focused and
        // sent the open event.
        if (auto shown = built.value())
            show_launcher(app, *shown);
        return {};
    }
    if (visible(*w)) {
        hide_launcher_window(app);
    } else {
        show_launcher(app, *w);
    }
    return {};
}

// The counter is raised first to void a waiting destroy, the window is centred before it appears,
// and the foreground is asked for once it is shown. A failure of force_foreground is ignored and
// set_focus follows either way.
void show_launcher(fw::App&, fw::Window& w) {
    launcher_generation().fetch_add(1);
    surface::set_webview_memory_target(w, false);
    w.center();
    w.show();
    (void)window_neighbours().force_foreground(w.native_handle());
    w.set_focus();
    w.emit("launcher://open", base::Json());
}

void hide_launcher_window(fw::App& app) {
    auto w = app.window("launcher");
    if (!w)
        return;
    w->hide();
    surface::set_webview_memory_target(*w, true);
    // One minute, against two for settings and ten for the start menu. Reopening raises the count
    // in show_launcher and voids the job.
    destroy_later(app, "launcher", 60'000, launcher_generation(), launcher_generation().load());
}

// Pop-ups are not kept hidden for reuse: each opening builds, places and shows a new window from
// the current settings. A missing view answers its error, whereas a failed build answers success
// and opens nothing.
base::Status toggle_popup(fw::App& app, const std::string& label, const std::string& title,
                          double width, double height, std::optional<double> anchor,
                          std::optional<std::string> zone) {
    if (auto w = app.window(label)) {
        // One between its build and its first showing is left alone.
        if (visible(*w))
            w->destroy();
        return {};
    }
    // Asked only after no window was found, because asking uses up the noted blur.
    if (just_closed_on_blur(label))
        return {};
    if (auto has = surface::view_built(app, label); !has)
        return has;
    auto s = settings::load_settings();
    services::PopupInputs in;
    in.scale = services::primary_monitor_scale();
    in.work = services::primary_work_area();
    in.bar_position = s.bar.position;
    in.width = width;
    in.height = height;
    in.zone = zone.value_or("right");
    auto n = window_neighbours();
    // With the bar disabled, no function set or an error answered, in.bar keeps its initial value.
    if (s.bar.enabled && n.bar_rect) {
        if (auto b = n.bar_rect(s.bar); b.ok())
            in.bar = *b;
    }
    if (anchor) {
        if (auto bar = app.window("bar")) {
            auto st = bar->state();
            if (!st.destroyed) {
                // A bar on the left or right edge runs downwards, so the anchor counts along y;
                // otherwise it counts along x.
                const bool vertical = in.bar_position == "left" || in.bar_position == "right";
                // The bar window's own scale comes first; the primary monitor's stands in when
                // that one is zero or less.
                const double sb = st.scale_factor > 0 ? st.scale_factor : in.scale;
                const double base_at = vertical ? st.outer_physical.y : st.outer_physical.x;
                // Turns a logical offset from the bar's start into a physical screen coordinate: a
                // bar at x 0 with anchor 900 at scale 1.5 gives 1350. The cast drops any fraction.
                in.anchor = static_cast<int32_t>(base_at + *anchor * sb);
            }
        }
    }
    auto place = services::place_popup(in);
    auto o =
        surface::floating_window_options(label.c_str(), title.c_str(), place.width, place.height);
    auto built = app.build_window(o);
    if (!built)
        return {};
    auto& w = *built.value();
    // Position and look come before the show, so the pop-up first appears in its final place.
    w.set_position_physical(place.x, place.y);
    surface::apply_window_look(w, s);
    w.show();
    w.set_focus();
    return {};
}

void hide_window_later(int64_t ms, int64_t hwnd) {
    base::run_after(ms, [hwnd] {
        // Neighbours and flags are read when the time is up, not when the job is set, so a game
        // mode that has ended by then leaves the window alone.
        auto n = window_neighbours();
        if (flag_on(n.game_mode_active) || flag_on(n.bar_away_for_browser))
            (void)win::show_window(hwnd, win::k_sw_hide);
    });
}

// The jobs that build windows hand them to a worker: the timer service never waits on the main
// thread.
void toggle_start_from_wm(fw::App& app) {
    fw::App* a = &app;
    base::spawn([a] { (void)toggle_start_menu(*a); });
}

void open_start_soon(fw::App& app) {
    fw::App* a = &app;
    base::run_after(150, [a] {
        // A toggle would close a menu that opened during the 150 ms, so the job looks first.
        auto w = a->window("start");
        if (w && visible(*w))
            return;
        base::spawn([a] { (void)toggle_start_menu(*a); });
    });
}

void focus_settings_soon(fw::App& app) {
    fw::App* a = &app;
    base::Generation done;
    // Shared, so that the count stays one and the same even if the job's function is copied.
    auto tries = std::make_shared<int>(0);
    base::run_every(50, done, [a, done, tries]() mutable {
        auto w = a->window("settings");
        if (w && visible(*w)) {
            (void)window_neighbours().force_foreground(w->native_handle());
            w->set_focus();
            done.bump();
            return;
        }
        // Twenty looks 50 ms apart make about one second. A settings window not visible by then is
        // not focused, and the job ends.
        if (++*tries >= 20)
            done.bump();
    });
}

void CoveredWidgets::check(fw::App& app) {
    const auto snapshot = settings::settings_snapshot();
    const settings::Settings& s = *snapshot;
    bool any_enabled =
        std::any_of(s.widgets.begin(), s.widgets.end(), [](const auto& w) { return w.enabled; });
    // The foreground is asked last, so it is not queried while the option is off or no widget is
    // enabled. Turning the option off while covered gives false as well and brings the widgets
    // back.
    bool now = s.home.hideWidgetsCovered && any_enabled &&
               flag_on(window_neighbours().foreground_fills_screen);
    if (now == covered_)
        return;
    covered_ = now;
    // These go back to the normal memory target when uncovered; other widgets are shown again but
    // stay on the lowered one.
    static constexpr std::string_view animated[] = {"widget-rain", "widget-lava", "widget-buddy",
                                                    "widget-visualiser"};
    for (const auto& w : app.windows()) {
        const std::string& label = w->label();
        if (!label.starts_with("widget-") || w->is_destroyed())
            continue;
        if (now) {
            (void)win::show_window(w->native_handle(), win::k_sw_hide);
            surface::set_webview_memory_target(*w, true);
        } else {
            bool keeps_normal =
                std::find(std::begin(animated), std::end(animated), label) != std::end(animated);
            // The target is set before the window returns, and it is shown without activation so
            // the focus stays where it is.
            surface::set_webview_memory_target(*w, !keeps_normal);
            (void)win::show_window(w->native_handle(), win::k_sw_shownoactivate);
        }
    }
}

void covered_widgets_watcher(fw::App& app) {
    fw::App* a = &app;
    // The job's closure shares ownership, which keeps covered_ from one second to the next after
    // this function has returned.
    auto watcher = std::make_shared<CoveredWidgets>();
    base::run_every_on_grid(1000, [a, watcher] { watcher->check(*a); });
}

namespace {

using commands::Call;
using commands::Reply;

// An opener's failure is its command's answer: a window that did not open is no success.
Reply opened(const base::Status& s) {
    if (!s)
        return Reply::error(s.error());
    return {};
}

Reply open_settings_owner(const Call& call) {
    return opened(open_settings_window(call.app, call.args.opt_text("tab")));
}
Reply open_looks_owner(const Call& call) {
    return opened(open_looks_window(call.app));
}
Reply open_whats_new_owner(const Call& call) {
    return opened(open_whats_new_window(call.app, true));
}
Reply open_presets_owner(const Call& call) {
    return opened(open_presets_window(call.app));
}
Reply settings_hide_owner(const Call& call) {
    hide_settings_window(call.app);
    return {};
}
Reply start_toggle_owner(const Call& call) {
    return opened(toggle_start_menu(call.app));
}
Reply start_hide_owner(const Call& call) {
    close_start_menu(call.app);
    return {};
}
Reply hide_launcher_owner(const Call& call) {
    hide_launcher_window(call.app);
    return {};
}
Reply toggle_control_owner(const Call& call) {
    // Both arguments may be missing: no anchor leaves in.anchor untouched, and no zone means
    // right.
    return opened(toggle_popup(call.app, "control", "Vyreshell Control Centre", 380, 660,
                               call.args.opt_number("anchor"), call.args.opt_text("zone")));
}
Reply toggle_player_owner(const Call& call) {
    return opened(toggle_popup(call.app, "player", "Vyreshell Player", 400, 600,
                               call.args.opt_number("anchor"), call.args.opt_text("zone")));
}

}  // namespace

std::span<const commands::OwnerEntry> window_owner_entries() {
    // Static because the returned span only points at the entries. The size is written out, so
    // adding a command means raising the 10 too.
    static constexpr std::array<commands::OwnerEntry, 10> k_owners = {{
        {"open_settings", open_settings_owner},
        {"open_looks", open_looks_owner},
        {"open_whats_new", open_whats_new_owner},
        {"open_presets", open_presets_owner},
        {"settings_hide", settings_hide_owner},
        {"start_toggle", start_toggle_owner},
        {"start_hide", start_hide_owner},
        {"hide_launcher", hide_launcher_owner},
        {"toggle_control", toggle_control_owner},
        {"toggle_player", toggle_player_owner},
    }};
    return k_owners;
}

}  // namespace shell::core
