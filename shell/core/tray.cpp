/*
 * Builds the tray icon and its menu, routes their events, and holds the widget edit mode that one
 * menu entry toggles. build_tray registers the two handlers; tray_menu_event finds a chosen id in
 * the row table and runs its function. Until the shell has started, entries other than quit, and a
 * left click on the icon, open the login window instead.
 */
#include <array>
#include <atomic>

#include "framework/commands/commands.h"
#include "shell/core/lifecycle.h"
#include "shell/core/windows.h"
#include "shell/optimiser/optimiser.h"
#include "shell/session/shell.h"
#include "shell/wm/wm.h"

namespace shell::core {
namespace {

std::atomic<bool> g_widgets_edit{false};

// What the menu's entries do once the shell has started; "quit" works before that too.
using TrayRow = fw::commands::BasicRow<void (*)(fw::App&)>;

// The names must match the ids given in build_tray, as the id is the only link between an entry
// and its action. The functions capture nothing, which lets them be stored as plain pointers.
constexpr std::array<TrayRow, 10> k_menu_rows = {{
    {.name = "settings",
     .owner = [](fw::App& app) { (void)open_settings_window(app, std::nullopt); }},
    {.name = "looks", .owner = [](fw::App& app) { (void)open_looks_window(app); }},
    {.name = "presets", .owner = [](fw::App& app) { (void)open_presets_window(app); }},
    {.name = "optimiser",
     .owner = [](fw::App& app) { (void)optimiser::open_optimiser_window(app); }},
    {.name = "editWidgets", .owner = [](fw::App& app) { (void)toggle_widgets_edit(app); }},
    {.name = "whatsNew", .owner = [](fw::App& app) { (void)open_whats_new_window(app, true); }},
    {.name = "launcher", .owner = [](fw::App& app) { (void)toggle_launcher(app); }},
    {.name = "layout", .owner = [](fw::App&) { (void)wm::post_wm_command(9, 0); }},
    {.name = "sysinfo",
     .owner = [](fw::App& app) { (void)open_settings_window(app, std::string("sysinfo")); }},
    {.name = "peek", .owner = [](fw::App&) { peek_windows_taskbar(8); }},
}};

}  // namespace

bool widgets_edit_on() {
    return g_widgets_edit.load();
}

// The event goes out even when the mode already had this value.
void set_widgets_edit(fw::App& app, bool on) {
    (void)g_widgets_edit.exchange(on);
    app.emit("widgets://edit", base::Json(on));
}

bool toggle_widgets_edit(fw::App& app) {
    // The command sets the mode from a task thread: the flip must not lose a change made between
    // reading the mode and storing its opposite.
    bool was = g_widgets_edit.load();
    // A failed exchange reloads was with the current value, so each retry flips the latest mode.
    // The weak form may also fail without a change, which the loop absorbs.
    while (!g_widgets_edit.compare_exchange_weak(was, !was)) {
    }
    app.emit("widgets://edit", base::Json(!was));
    return !was;
}

base::Status build_tray(fw::App& app) {
    fw::TrayOptions t;
    t.id = "vyreshell";
    t.tooltip = "Vyreshell";
    t.menu = {
        {"settings", "Settings"},
        {"looks", "Looks"},
        {"presets", "Preset slider (full screen)"},
        {"optimiser", "Optimiser"},
        {"editWidgets", "Edit widgets"},
        {"whatsNew", "What's new"},
        {"launcher", "Open launcher"},
        {"layout", "Cycle layout (tiling)"},
        {"sysinfo", "System info"},
        {"peek", "Show Windows taskbar for a moment"},
        {"", "", true},
        {"quit", "Quit Vyreshell (restores taskbar)"},
    };
    t.menu_on_left_click = false;
    t.on_menu = tray_menu_event;
    t.on_icon = tray_icon_event;
    return app.set_tray(std::move(t));
}

void tray_menu_event(fw::App& app, const std::string& id) {
    // Handled before the started check so that the user can quit from the login stage; it
    // therefore has no row in the table.
    if (id == "quit") {
        quit_shell(app, 0);
        return;
    }
    if (!shell_started()) {
        (void)open_login_window(app);
        return;
    }
    // An id without a row is ignored.
    if (const TrayRow* row = fw::commands::find_row(k_menu_rows, id)) {
        row->owner(app);
    }
}

void tray_icon_event(fw::App& app, const fw::TrayEvent& event) {
    // Acting only on the button's release gives one action per click rather than one for the press
    // and another for the release.
    if (event.kind != fw::TrayEventKind::Click || event.button != fw::MouseButton::Left ||
        event.state != fw::ButtonState::Up) {
        return;
    }
    if (shell_started()) {
        (void)open_settings_window(app, std::nullopt);
    } else {
        (void)open_login_window(app);
    }
}

}  // namespace shell::core
