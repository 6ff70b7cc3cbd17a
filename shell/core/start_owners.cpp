// The owners of the login window's commands (the gate and the terms), the login profile's switch
// and the companion browser's two buttons.
#include <array>
#include <optional>

#include "base/unbuilt.h"
#include "shell/account/account.h"
#include "shell/commands/commands.h"
#include "shell/core/start.h"
#include "shell/platform/platform.h"
#include "shell/settings/store.h"
#include "win/files.h"
#include "win/processes.h"

namespace shell::core {
namespace {

using commands::Call;
using commands::Reply;

// An ms-settings address that opens the default apps page of Windows Settings; the
// registeredAppUser part narrows it to the app registered for the current user under that name.
constexpr std::string_view k_default_apps_page =
    "ms-settings:defaultapps?registeredAppUser=Vyrebrowser";

// The holder is allocated once and never deleted, so a lease that ends late in the process's exit
// still finds it alive.
base::Given<StartTable>& given_start_table() {
    static base::Given<StartTable>& given = *new base::Given<StartTable>(nullptr);
    return given;
}

Reply login_done_owner(const Call& call) {
    const StartTable table = given_start_table().get();
    // A null table means that no lease is live; calling through it would crash, so the page gets a
    // plain error text instead.
    if (!table)
        return Reply::error(base::not_available_yet("The shell's start").text);
    // The operations table is built afresh for this call. login_done checks the gate again by
    // itself and closes the login window only after the start succeeded, so an error here leaves
    // the page open to show it.
    auto done = login_done(table(call.app));
    if (!done)
        return Reply::error(done.error());
    return {};
}

Reply terms_state(const Call&) {
    return base::Json(account::terms_accepted());
}

// Stores the version only: the record is not applied and no change event goes out.
Reply terms_accept(const Call&) {
    auto written = settings::update_settings_file([](settings::Settings& s) {
        s.termsAccepted = std::string(account::k_terms_version);
        return true;
    });
    if (!written)
        return Reply::error(written.error());
    return {};
}

Reply profile_set_show_login(const Call& call) {
    const bool on = call.args.boolean("on");
    // The edit runs inside update_profile, so only showLogin changes and the other fields keep the
    // values it was handed.
    auto saved = account::update_profile([on](account::Profile& p) -> base::Status {
        p.showLogin = on;
        return {};
    });
    if (!saved)
        return Reply::error(saved.error());
    return {};
}

Reply vyrebrowser_open(const Call&) {
    auto exe = account::vyrebrowser_exe_path();
    if (!exe)
        return Reply::error(exe.error());
    // Two failures stay apart: the path could not be worked out, handled above, or nothing could
    // be started at that path.
    if (auto started = open_vyrebrowser(*exe); !started)
        return Reply::error(started.error());
    return {};
}

Reply vyrebrowser_default_apps(const Call&) {
    if (!platform::shell_open(k_default_apps_page, std::nullopt))
        return Reply::error("Couldn't open Default apps.");
    return {};
}

}  // namespace

base::Lease give_start_table(StartTable table) {
    return given_start_table().give(table);
}

base::Status open_vyrebrowser(const std::filesystem::path& exe) {
    // Looking for the file first turns a missing program into a readable sentence; failures of the
    // process creation itself pass on the system's text.
    if (!win::get_file_attributes(exe))
        return base::err("Vyrebrowser isn't installed.");
    auto started = win::create_process(exe.string(), {}, 0);
    if (!started)
        return base::err(started.error());
    return {};
}

base::Status register_start_owners() {
    static constexpr std::array<commands::OwnerEntry, 6> k_owners = {{
        {"login_done", login_done_owner},
        {"terms_state", terms_state},
        {"terms_accept", terms_accept},
        {"profile_set_show_login", profile_set_show_login},
        {"vyrebrowser_open", vyrebrowser_open},
        {"vyrebrowser_default_apps", vyrebrowser_default_apps},
    }};
    // Registration fails when one of these names already has an owner, and register_owners in
    // owners.cpp then stops and hands that failure up.
    return commands::register_owners(k_owners);
}

}  // namespace shell::core
