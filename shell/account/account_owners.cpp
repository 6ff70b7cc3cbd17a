// The page commands of the online account, the local login profile and the login window.
#include <array>

#include "shell/account/account.h"
#include "shell/account/account_commands.h"
#include "shell/account/account_session.h"
#include "shell/account/profile.h"
#include "shell/account/updater.h"
#include "shell/account/vyrebrowser.h"
#include "shell/commands/commands.h"

namespace shell::account {
namespace {

using commands::Call;
using commands::Reply;

// Success becomes an empty reply; a failure passes its message on to the page.
Reply status_reply(const base::Status& s) {
    return s ? Reply() : Reply::error(s.error());
}

// For commands that answer a value: success carries it as JSON, so T must be convertible to
// base::Json.
template <class T>
Reply result_reply(const base::Result<T>& r) {
    return r ? Reply(base::Json(*r)) : Reply::error(r.error());
}

Reply sign_in(const Call& c) {
    return status_reply(account_sign_in(c.args.text("email"), c.args.text("password")));
}
Reply sign_up(const Call& c) {
    return status_reply(
        account_sign_up(c.args.text("email"), c.args.text("password"), c.args.text("name")));
}
Reply recover(const Call& c) {
    return status_reply(account_recover(c.args.text("email")));
}
Reply reset(const Call& c) {
    return status_reply(
        account_reset(c.args.text("email"), c.args.text("code"), c.args.text("password")));
}
Reply sign_out(const Call&) {
    return status_reply(account_sign_out());
}
Reply delete_account(const Call&) {
    return status_reply(account_delete());
}
Reply set_display_name(const Call& c) {
    auto done = account_set_display_name(c.args.text("name"));
    if (!done)
        return Reply::error(done.error());
    // Sent only after the change went through, so that listeners can read the new name. The event
    // carries no data, and listeners have to ask for the state themselves.
    c.app.emit("account://changed", base::Json());
    return {};
}
Reply set_avatar(const Call& c) {
    auto url = account_set_avatar(c.args.text("path"));
    if (!url)
        return Reply::error(url.error());
    // The event goes out before the reply, so a page may hear of the change before its own call
    // returns the address.
    c.app.emit("account://changed", base::Json());
    return base::Json(*url);
}
Reply set_pin(const Call& c) {
    return status_reply(account_set_pin(c.args.text("pin")));
}
// A wrong code is an ordinary false, not an error. The same false covers a locked-out run and an
// account without a code, so the page needs account_state to tell them apart.
Reply verify_pin(const Call& c) {
    return base::Json(account_verify_pin(c.args.text("pin")));
}
Reply state(const Call&) {
    // Passed on as finished text rather than as a Json value, which keeps the member order
    // account_status_json wrote.
    return Reply::json_text(account_status_json(account_status()));
}
Reply has_pin(const Call&) {
    return base::Json(!load_account().pinHash.empty());
}

Reply view(const Call&) {
    return Reply::json_text(profile_view_json(profile_view()));
}
Reply setup(const Call& c) {
    return status_reply(profile_setup(c.args.text("name"), c.args.opt_text("password")));
}
Reply set_name(const Call& c) {
    return status_reply(profile_set_name(c.args.text("name")));
}
// Both passwords are optional texts, so an argument the page leaves out reaches the profile code
// as absent rather than as an empty password.
Reply set_password(const Call& c) {
    return status_reply(profile_set_password(c.args.opt_text("current"), c.args.opt_text("new")));
}
Reply unlock(const Call& c) {
    return result_reply(login_unlock(c.args.opt_text("password")));
}
// Needs the open login window, because its native handle is passed to login_forgot. With the
// window gone the command fails before anything is started.
Reply forgot(const Call& c) {
    auto window = c.app.window("login");
    if (!window)
        return Reply::error("the sign-in window is closed");
    return result_reply(login_forgot(window->native_handle()));
}
// A window that is already closed counts as dismissed, so repeating the call does no harm.
Reply dismiss(const Call& c) {
    if (auto window = c.app.window("login"))
        window->destroy();
    return {};
}

}  // namespace

base::Result<bool> account_session_ok() {
    return check_account_session();
}

// Signed out means nothing is pending. A signed-in account without a code is pending even when
// pin_unlocked is set; with a code, it stays pending until this run has unlocked it.
base::Result<bool> pin_unlock_pending() {
    const AccountState s = load_account();
    if (!s.signed_in())
        return false;
    return s.pinHash.empty() || !pin_unlocked;
}

base::Status register_account_owners() {
    // Each row ties the command name a page calls to its handler above. The array size is written
    // out, so a new row needs the number raised or the table won't compile.
    static constexpr std::array<commands::OwnerEntry, 19> k_owners = {{
        {"account_sign_in", sign_in},
        {"account_sign_up", sign_up},
        {"account_recover", recover},
        {"account_reset", reset},
        {"account_sign_out", sign_out},
        {"account_delete", delete_account},
        {"account_set_display_name", set_display_name},
        {"account_set_avatar", set_avatar},
        {"account_set_pin", set_pin},
        {"account_verify_pin", verify_pin},
        {"account_state", state},
        {"account_has_pin", has_pin},
        {"profile_view", view},
        {"profile_setup", setup},
        {"profile_set_name", set_name},
        {"profile_set_password", set_password},
        {"login_unlock", unlock},
        {"login_forgot", forgot},
        {"login_dismiss", dismiss},
    }};
    return commands::register_owners(k_owners);
}

// Registers in a fixed order and stops at the first failure, whose status it returns. Groups
// registered before that are not taken back here, so a caller can't treat a failure as if nothing
// had been registered.
base::Status register_account(const Wiring& wiring) {
    if (auto r = register_account_owners(); !r)
        return r;
    if (auto r = register_update_owners(wiring.quit.get()); !r)
        return r;
    return register_vyrebrowser_owners();
}

}  // namespace shell::account
