/*
 * Checks the commands used around the start of the shell: accepting the terms, finishing the
 * login, the profile switch, the companion browser and closing the login window. Commands go
 * through the app's dispatcher, by default as calls from the login window, and some functions are
 * also called directly to pass a path or the app. Most tests cover a refusal as well as a success,
 * since the text of a refusal is what the page gets. System failures are set up in the simulation
 * just before the call that should meet them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/file.h"
#include "base/threads.h"
#include "framework/headless/headless.h"
#include "shell/account/account.h"
#include "shell/app/app.h"
#include "shell/commands/commands.h"
#include "shell/core/lifecycle.h"
#include "shell/core/owners.h"
#include "shell/core/start.h"
#include "shell/settings/store.h"
#include "tests/support/shell_app.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;
namespace hl = fw::headless;
using namespace shell::core;

namespace {

struct StartOwners : shell::app::testing::ShellApp<&shell::app::register_owners> {
    hl::Answer call(const std::string& name, const std::string& args = "{}",
                    const std::string& label = "login") {
        return call_from(label, name, args);
    }
};

}  // namespace

TEST_F(StartOwners, TermsAcceptStoresTheVersionAndNothingElse) {
    auto s = shell::settings::load_settings();
    // A field that has nothing to do with the terms, so that a command writing a default record in
    // place of the stored one would be noticed.
    s.note = "keep me";
    ASSERT_TRUE(shell::settings::write_settings_file(s).ok());
    fw::WindowOptions o;
    o.label = "login";
    ASSERT_TRUE(app->build_window(o).ok());
    base::drain_main_queue();
    // The stored version has to match exactly. An empty value, an earlier version and the current
    // one with a space after it all count as not accepted.
    for (const char* stored : {"", "2026-11-16.2", "2026-11-16.3 "}) {
        s.termsAccepted = stored;
        ASSERT_TRUE(shell::settings::write_settings_file(s).ok());
        EXPECT_EQ(call("terms_state").body, "false") << '"' << stored << '"';
    }
    hl::clear_events(*app);
    auto accepted = call("terms_accept");
    EXPECT_TRUE(accepted.ok);
    EXPECT_EQ(accepted.body, "null");
    EXPECT_EQ(call("terms_state").body, "true");
    base::drain_main_queue();
    // The login window is open and could receive an event, so the empty list shows that accepting
    // the terms is stored without any notice to the pages.
    EXPECT_TRUE(hl::events(*app).empty());
    auto after = shell::settings::load_settings();
    EXPECT_EQ(after.termsAccepted, "2026-11-16.3");
    // Putting back the one field that may differ lets a single comparison cover all the others,
    // the note included.
    after.termsAccepted = s.termsAccepted;
    EXPECT_EQ(after, s);
    auto file = base::read_file(shell::settings::settings_store().path());
    ASSERT_TRUE(file.ok());
    EXPECT_NE(file->find("\"termsAccepted\": \"2026-11-16.3\""), std::string::npos);
}

TEST_F(StartOwners, LoginDoneAnswersTheGatesFirstText) {
    auto a = call("login_done");
    EXPECT_FALSE(a.ok);
    // Without the online account nobody is signed in.
    EXPECT_EQ(a.body, "Sign in to continue.");
    // A refused login must not mark the shell as started.
    EXPECT_FALSE(shell_started().load());
}

// The text "true" is refused while the arguments are decoded, so the error names the argument. A
// real boolean gets through, and only then does the missing profile show up as the error.
TEST_F(StartOwners, TheProfileSwitchDecodesItsArgumentBeforeReachingTheProfile) {
    EXPECT_EQ(call("profile_set_show_login", R"({"on":"true"})", "settings").body,
              "invalid args `on` for command `profile_set_show_login`: invalid type: string "
              "\"true\", expected a boolean");
    auto a = call("profile_set_show_login", R"({"on":true})", "settings");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.body, "no profile yet");
    // The refused switch must not create a profile as a side effect.
    EXPECT_FALSE(fs::exists(root.path() / "profile.json"));
    ASSERT_TRUE(shell::account::save_profile(shell::account::Profile{}));
    EXPECT_TRUE(call("profile_set_show_login", R"({"on":false})", "settings").ok);
    EXPECT_FALSE((*shell::account::load_profile())->showLogin);
}

TEST_F(StartOwners, TheCompanionBrowserStartsOnlyWhenItIsThere) {
    EXPECT_EQ(call("vyrebrowser_open", "{}", "settings").body, "Vyrebrowser isn't installed.");
    const fs::path exe = root.path() / "Vyrebrowser" / "vyrebrowser.exe";
    auto missing = open_vyrebrowser(exe);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "Vyrebrowser isn't installed.");
    // A path whose folder does not exist fails in the same way as a missing file.
    EXPECT_FALSE(open_vyrebrowser(exe.parent_path().parent_path() / "none" / "x.exe").ok());

    fs::create_directories(exe.parent_path());
    ASSERT_TRUE(base::write_file_atomic(exe, "MZ").ok());
    // The file is now in place, so the check for it passes and the start itself fails, once, with
    // code 1450. The error must carry that number, unlike the fixed text for a browser that is not
    // installed.
    win::sim::fail_call("CreateProcessW", 1450, 1);
    auto refused = open_vyrebrowser(exe);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("1450"), std::string::npos) << refused.error();
    // The attempt is recorded although it failed, which proves that the call was really made.
    EXPECT_EQ(win::sim::launches().back()["api"], "CreateProcessW");
}

TEST_F(StartOwners, DefaultAppsOpensTheSettingsPageOrSaysItCouldNot) {
    EXPECT_EQ(call("vyrebrowser_default_apps", "{}", "settings").body, "null");
    auto launches = win::sim::launches();
    ASSERT_FALSE(launches.empty());
    EXPECT_NE(launches.back().dump().find("ms-settings:defaultapps?registeredAppUser=Vyrebrowser"),
              std::string::npos)
        << launches.back().dump();
    // Here the page gets one fixed sentence without the system's code, unlike the failed browser
    // start above.
    win::sim::fail_call("ShellExecuteW", 2, 1);
    auto failed = call("vyrebrowser_default_apps", "{}", "settings");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.body, "Couldn't open Default apps.");
}

TEST_F(StartOwners, ClosingTheLoginWindowDestroysItWhenThereIsOne) {
    // There is no login window yet, so this call must simply do nothing.
    close_login_window(*app);
    fw::WindowOptions o;
    o.label = "login";
    ASSERT_TRUE(app->build_window(o).ok());
    base::drain_main_queue();
    close_login_window(*app);
    base::drain_main_queue();
    EXPECT_EQ(app->window("login"), nullptr);
    // The app no longer finds the window by its label, but the headless record of it remains and
    // tells a destroyed window from one that was never built.
    auto record = hl::window(*app, "login");
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(record->state.destroyed);
}
