/*
 * Opens the optimiser's window and wires the subsystem into the shell at start-up.
 * register_optimiser hands over the undo's neighbours and the window host, then registers the
 * command owners group by group and stops at the first failure. The open command later ends in
 * open_optimiser_window, which shows the window if it exists and otherwise builds one with the
 * host taken from the shared slot.
 */
#include "shell/optimiser/optimiser.h"

#include <mutex>

#include "base/unbuilt.h"
#include "framework/app.h"
#include "framework/window.h"
#include "shell/commands/commands.h"
#include "shell/optimiser/defender.h"
#include "shell/optimiser/optimise_commands.h"
#include "shell/optimiser/power.h"
#include "shell/optimiser/scan.h"
#include "shell/optimiser/store_apps.h"
#include "shell/settings/store.h"

namespace shell::optimiser {
namespace {

constexpr WindowSize k_size{1080, 720, 820, 540};

base::Given<WindowHost>& given_host() {
    // Allocated once and never deleted, so no destructor runs at exit while a lease may still
    // refer to the slot.
    static base::Given<WindowHost>& given = *new base::Given<WindowHost>();
    return given;
}

commands::Reply open_optimiser_owner(const commands::Call& call) {
    if (auto r = open_optimiser_window(call.app); !r)
        return commands::Reply::error(r.error());
    return {};
}

}  // namespace

base::Lease give_window_host(WindowHost host) {
    return given_host().give(std::move(host));
}

base::Status open_optimiser_window(fw::App& app) {
    if (auto w = app.window("optimiser")) {
        // Showing also takes a minimised window back to the state it had.
        w->show();
        w->set_focus();
        return {};
    }
    const WindowHost host = given_host().get();
    // Calling an empty std::function throws, so all three are checked before the first is used.
    if (!host.fit || !host.build || !host.apply_look)
        return base::not_available_yet("The optimiser window");
    const WindowSize fit = host.fit(k_size);
    fw::WindowOptions o;
    o.label = "optimiser";
    o.page = "index.html";
    o.title = "Vyreshell Optimiser";
    o.inner_size = {fit.width, fit.height};
    o.min_size = fw::Size{fit.min_width, fit.min_height};
    o.center = true;
    o.shadow = true;
    o.transparent = true;
    // The page draws its own title bar and drags the window by it.
    o.decorations = false;
    auto built = host.build(app, o);
    if (!built)
        return base::err(built.error());
    // A build can succeed without a window, namely when the framework refused it; there is then
    // nothing to give a look to.
    if (auto w = built.value())
        host.apply_look(*w, settings::load_settings());
    return {};
}

base::Status register_window_owners() {
    static constexpr commands::OwnerEntry k_owners[] = {{"open_optimiser", open_optimiser_owner}};
    return commands::register_owners(k_owners);
}

base::Status register_optimiser(const Wiring& wiring) {
    // Both kept with the registered owners: emptying the rows takes them back.
    commands::keep_with_owners(
        give_undo_neighbours(base::unwrap_needed<UndoNeighbours>(wiring.undo)));
    // An error returns at once; the registrations made before it are not taken back here.
    if (auto r = register_journal_owners(); !r)
        return r;
    // The host is given before its command is registered, so the command finds it from the first
    // call. The lease has to be kept: dropped here, it would withdraw the host at once.
    commands::keep_with_owners(
        give_window_host(base::unwrap_needed<WindowHost>(wiring.window_host)));
    if (auto r = register_window_owners(); !r)
        return r;
    if (auto r = register_power_owners(); !r)
        return r;
    if (auto r = register_defender_owners(); !r)
        return r;
    if (auto r = register_store_app_owners(); !r)
        return r;
    if (auto r = register_optimise_owners(); !r)
        return r;
    return register_scan_owners();
}

}  // namespace shell::optimiser
