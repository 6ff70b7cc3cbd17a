// The core's command owners: program housekeeping, the log, the settings record as stored, the
// settings window's pending tab and quitting.
#include "shell/core/owners.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/utf.h"
#include "shell/commands/commands.h"
#include "shell/core/bar.h"
#include "shell/core/control.h"
#include "shell/core/dock.h"
#include "shell/core/foreground.h"
#include "shell/core/lifecycle.h"
#include "shell/core/start.h"
#include "shell/core/tour.h"
#include "shell/core/windows.h"
#include "shell/events/events.h"
#include "shell/platform/platform.h"
#include "shell/settings/apply.h"
#include "shell/settings/save.h"
#include "shell/settings/store.h"
#include "shell/wm/wm.h"

namespace shell::core {
namespace {

using commands::Call;
using commands::Reply;

settings::NeighboursSlot& settings_neighbours_slot() {
    static settings::NeighboursSlot& slot = *new settings::NeighboursSlot();
    return slot;
}

Reply log_page_owner(const Call& call) {
    platform::log_page(call.label, call.args.text("kind"), call.args.text("msg"));
    return {};
}

Reply get_settings(const Call&) {
    return Reply::json_text(settings::stored_settings_json(settings::settings_store().stored()));
}

Reply take_pending_tab(const Call&) {
    auto tab = take_pending_settings_tab();
    return tab ? base::Json(std::move(*tab)) : base::Json();
}

Reply quit_app(const Call& call) {
    quit_shell(call.app, 0);
    return {};
}

// Stores the record only: the other windows keep their copy until the next change event.
Reply whats_new_seen(const Call&) {
    auto written = settings::update_settings_file([](settings::Settings& s) {
        s.whatsNewSeen = std::string(commands::k_whats_new_release);
        return true;
    });
    if (!written.ok()) {
        return Reply::error(written.error());
    }
    return {};
}

// Failures are ignored: the button either shows the folder or does nothing.
Reply open_log_folder(const Call&) {
    std::error_code ec;
    std::filesystem::create_directories(platform::logs_dir(), ec);
    const std::string text =
        base::utf16_to_utf8(base::utf8_to_utf16(platform::logs_dir().string()));
    (void)platform::shell_open(text, std::nullopt);
    return {};
}

// The action runs later on the manager's thread; a name it does not know does nothing.
Reply wm_action(const Call& call) {
    post_cli_action(call.args.text("action"), call.args.opt_unsigned_integer("arg"));
    return {};
}

Reply save_settings(const Call& call) {
    const settings::Neighbours neighbours = settings_neighbours(call.app);
    auto saved = settings::save_settings(settings::settings_store(), neighbours, call.args.body());
    if (!saved.ok()) {
        return Reply::error(saved.error());
    }
    return Reply::json_text(std::move(saved.value()));
}

}  // namespace

base::Status register_owners() {
    static constexpr std::array<commands::OwnerEntry, 8> k_owners = {{
        {"log_page", log_page_owner},
        {"wm_action", wm_action},
        {"get_settings", get_settings},
        {"open_log_folder", open_log_folder},
        {"quit_app", quit_app},
        {"take_pending_tab", take_pending_tab},
        {"whats_new_seen", whats_new_seen},
        {"save_settings", save_settings},
    }};
    // The core's own rows first: a second registration is refused by its first row's name.
    if (auto r = commands::register_owners(k_owners); !r)
        return r;
    if (auto r = register_start_owners(); !r)
        return r;
    if (auto r = register_control_owners(); !r)
        return r;
    if (auto r = register_watcher_owners(); !r)
        return r;
    return register_bar_dock_owners();
}

base::Status register_core(const Wiring& wiring) {
    // Kept with the registered owners: emptying the rows gives the defaults back.
    commands::keep_with_owners(give_start_table(wiring.start_table.get()));
    {
        WindowNeighbours n = default_window_neighbours();
        n.force_foreground = wiring.force_foreground.get();
        commands::keep_with_owners(give_window_neighbours(std::move(n)));
    }
    {
        ControlNeighbours n = default_control_neighbours();
        n.radio_states = wiring.radio_states.get();
        n.airplane_mode_on = wiring.airplane_mode_on.get();
        n.signal_rgb_installed = wiring.signal_rgb_installed.get();
        commands::keep_with_owners(give_control_neighbours(std::move(n)));
    }
    commands::keep_with_owners(settings_neighbours_slot().give(wiring.settings_neighbours.get()));
    if (auto r = register_owners(); !r)
        return r;
    // Other processes' window events reach the foreground watcher, which does nothing until it
    // runs.
    static events::Subscription& window_events = *new events::Subscription();
    window_events = events::window_events().subscribe(&foreground_changed);
    return {};
}

DockHolds shell_dock_holds() {
    DockHolds holds;
    holds.start_shows_dock = [] { return start_shows_dock().load(); };
    holds.tour_shows_dock = [] { return tour_shows_dock().load(); };
    holds.peek_showing = [] { return wm::peek_shown(); };
    return holds;
}

settings::Neighbours settings_neighbours(fw::App& app) {
    return settings_neighbours_slot()(app);
}

}  // namespace shell::core
