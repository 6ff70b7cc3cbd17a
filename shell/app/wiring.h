#pragma once
// The one object that holds what each subsystem reaches of the others: their neighbours, hosts
// and sources. Every entry is a base::Needed named where it is filled, so one left out where the
// wiring is filled does not compile, and the check walks every member without a list of them.
// The program fills it, checks that nothing is left empty, and hands each subsystem its part
// through that subsystem's one registration.
#include <functional>

#include "base/needed.h"
#include "base/result.h"
#include "shell/account/account.h"
#include "shell/apps/apps.h"
#include "shell/core/dock.h"
#include "shell/core/owners.h"
#include "shell/looks/looks.h"
#include "shell/optimiser/optimiser.h"
#include "shell/settings/apply.h"
#include "shell/wallpaper/wallpaper.h"
#include "shell/widgets/widgets.h"
#include "shell/wm/wm.h"

namespace fw {
class App;
}

namespace shell::app {

struct Wiring {
    core::Wiring core;
    wm::Wiring wm;
    apps::Wiring apps;
    account::Wiring account;
    looks::Wiring looks;
    optimiser::Wiring optimiser;
    // What the widget sets' migration at start asks of the looks list.
    widgets::LookQueriesOf<base::Needed> widget_looks;
    // What the bar's and the dock's watchers ask of the rest of the shell, and the live
    // wallpaper's host built for the running application: handed over at set-up, before either
    // way of starting the shell.
    base::Needed<std::function<bool()>> game_mode_source;
    core::DockHoldsOf<base::Needed> dock_holds;
    base::Needed<std::function<wallpaper::LivewallHost(fw::App& app)>> livewall_host;
    // What applying changed settings reaches in the running shell, for the features that apply a
    // change of their own (a backup's import, a live wallpaper from the library).
    base::Needed<settings::NeighboursFor> settings_neighbours;
};

// The wiring of the running shell.
Wiring shell_wiring();

// Fails with a text naming the first entry left empty ("core.start_table"); null when complete.
base::Status check_wiring(const Wiring& wiring);

// Checks the wiring, then registers every subsystem with its part of it and the command
// interface's own owners. An incomplete wiring registers nothing.
base::Status register_wiring(const Wiring& wiring);

}  // namespace shell::app
