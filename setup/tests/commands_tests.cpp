/*
 * Sends commands to the setup program through a headless application and checks the reply text,
 * the programs started and the exit code asked for. The fixture builds the application with its
 * one window. A test then arranges registry entries, files or processes below a temporary root and
 * sends a command in the page's name. It asks for the exit code at most once, because asking
 * places an exit request of its own. The last two tests do without the fixture, as they cover
 * opening the real window and falling back to the classic installer.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>

#include "base/threads.h"
#include "framework/headless/headless.h"
#include "setup/commands.h"
#include "setup/probes.h"
#include "setup/tests/support.h"
#include "setup/window.h"
#include "win/files.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/sim/programs.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;
using namespace setup;

namespace {

constexpr const char* k_url = "vyresetup://localhost/index.html";

// Gives each test its own root and application. The window must be labelled "setup", since call()
// names that label as the sender.
class Commands : public ::testing::Test {
  protected:
    win::sim::TestRoot root;
    std::unique_ptr<fw::App> app;

    void SetUp() override {
        base::mark_main_thread();
        // Puts back bare arguments, so that the --update set by the info test can't reach a later
        // test in the same process.
        set_process_args({"vyresetup"});
        fw::AppContext ctx;
        ctx.identity = {"Vyreshell Setup", "1.0.0", "dev.vyre.setup", "", "vyresetup"};
        ctx.scheme = "vyresetup";
        fw::AppBuilder b;
        b.invoke_handler(handle_command);
        auto built = b.build(std::move(ctx));
        ASSERT_TRUE(built.ok()) << built.error();
        app = std::move(built.value());
        fw::WindowOptions o;
        o.label = "setup";
        ASSERT_TRUE(app->build_window(o));
    }
    void TearDown() override {
        // Work still queued for the main thread runs while the application exists; after the reset
        // it could refer to a destroyed one.
        base::drain_main_queue();
        app.reset();
    }
    // The exit code the program asked its event loop for; none when the loop could still take
    // an exit request, so none was asked.
    std::optional<int> asked_exit() {
        // The probe works by asking for an exit itself. If that is accepted, nobody asked before,
        // but the request of -1 now stands, so a second call in the same test would find the
        // probe's own request.
        if (app->exit(-1)) {
            return std::nullopt;
        }
        return fw::AppBuilder::run(*app, [](fw::App&, const fw::RunEvent&) {});
    }
    fw::headless::Answer call(const std::string& name) {
        return fw::headless::call(*app, name, "null", "setup", k_url);
    }
    // Writes the uninstall entry and, if wanted, the program file separately, so a left-over entry
    // can be set up too. Calling it again replaces the version but never removes a program file
    // written earlier.
    void installed(const std::string& version, bool with_program) {
        auto dir = root.path() / "inst";
        fs::create_directories(dir);
        win::reg_set_value(win::RegRoot::current_user, setup::test::k_uninstall_key,
                           "DisplayVersion", win::RegValue::sz(version));
        win::reg_set_value(win::RegRoot::current_user, setup::test::k_uninstall_key,
                           "InstallLocation", win::RegValue::sz("\"" + dir.string() + "\""));
        if (with_program) {
            // The file has no .exe ending, although the launch tests look for the process as
            // vyreshell.exe.
            std::ofstream(dir / "vyreshell") << "x";
        }
    }
};

}  // namespace

// The mode compares the installed version with the carried 0.3.20, and an entry counts only if its
// program file exists. The arguments and running processes are read at the time of the call, as
// the last reply shows.
TEST_F(Commands, InfoModeFollowsTheInstalledVersion) {
    auto info = call("info");
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(info.body, R"({"version":"0.3.20","installed":null,"mode":"install","update":false,)"
                         R"("running":false})");

    installed("0.3.20", false);  // a left-over entry without the program
    EXPECT_EQ((*base::parse_json(call("info").body))["mode"], "install");

    // Parts compare as numbers: 0.3.3 is below 0.3.20 because 3 is less than 20, though as text it
    // would sort above. 0.3 is lower because it has fewer parts.
    struct Case {
        const char* installed;
        const char* mode;
    } cases[] = {
        {"0.3.3", "update"}, {"0.3.20", "reinstall"}, {"0.4.0", "older"}, {"0.3", "update"}};
    // The order matters: the last case leaves 0.3 installed, and the full reply checked after the
    // loop expects that version.
    for (const auto& c : cases) {
        installed(c.installed, true);
        auto got = *base::parse_json(call("info").body);
        EXPECT_EQ(got["installed"], c.installed);
        EXPECT_EQ(got["mode"], c.mode) << c.installed;
    }
    set_process_args({"vyresetup", "--update", "--wait", "1"});
    win::sim::start_process("C:\\Users\\vyre\\AppData\\Local\\Vyreshell\\vyreshell.exe");
    EXPECT_EQ(call("info").body,
              R"({"version":"0.3.20","installed":"0.3","mode":"update","update":true,)"
              R"("running":true})");
}

// A failed launch must not ask for an exit, or the window would close before the user could read
// the reason.
TEST_F(Commands, LaunchWithoutTheProgramSaysWhyAndStaysOpen) {
    auto r = call("launch");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body,
              "Couldn't open Vyreshell: The system cannot find the file specified. (os error 2)");
    EXPECT_EQ(asked_exit(), std::nullopt);
}

TEST_F(Commands, LaunchStartsTheInstalledShellWithoutArgumentsAndEnds) {
    // No program file is written here because copy_file throws when its target already exists.
    installed("0.3.20", false);
    auto program = root.path() / "inst" / "vyreshell";
    fs::copy_file(VYRE_FAKE_SHELL, program);
    fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
    auto r = call("launch");
    ASSERT_TRUE(r.ok) << r.body;
    EXPECT_EQ(r.body, "null");
    // One empty string means one start without arguments; an empty list would mean no start.
    EXPECT_EQ(test::launched_args("vyreshell.exe"), std::vector<std::string>{""});
    EXPECT_EQ(asked_exit(), 0);
    // The launched program polls for this file every 50 ms and ends once it appears. Without it
    // the process would outlive the test's root.
    std::ofstream(root.path() / "fake-shell.quit") << "quit";
    EXPECT_TRUE(test::wait_until_no_shell());
}

// A shell that already runs counts as success: the reply is the same "null" and setup still exits
// with 0, but no second shell is started.
TEST_F(Commands, LaunchWhileAShellRunsStartsNothingAndEnds) {
    win::sim::start_process("C:\\Users\\vyre\\AppData\\Local\\Vyreshell\\vyreshell.exe");
    auto r = call("launch");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.body, "null");
    EXPECT_TRUE(test::launched_args("vyreshell.exe").empty());
    EXPECT_EQ(asked_exit(), 0);
}

TEST_F(Commands, InstallRunsTheWorkerAndASecondOneIsRefused) {
    // The one-second sleep keeps the first installer busy while the second call arrives, and the 3
    // returns in the failure text.
    test::set_carried_package(test::script_package("sleep 1; exit 3"));
    // invoke() hands back a pending answer instead of waiting for it, which leaves room for the
    // overlapping call.
    auto first = fw::headless::invoke(*app, "install", "null", "setup", k_url);
    // The worker is on its way; a second call must not start another installer.
    auto second = call("install");
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.body, "Vyreshell is already being installed. Wait until it has finished.");
    auto answer = fw::headless::wait(*first, std::chrono::seconds(30));
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->body,
              "The installer stopped with code 3. Try again, or use the classic installer.");
    auto events = fw::headless::events(*app);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().name, "setup://step");
    EXPECT_EQ(events.front().target, "setup");
    EXPECT_EQ(events.front().payload_text,
              "{\"step\":\"prepare\",\"pct\":4,\"text\":\"Getting ready\u2026\"}");

    // No window carries the label "nowhere", so the command is refused because of its sender.
    auto outside = fw::headless::call(*app, "install", "null", "nowhere", k_url);
    EXPECT_FALSE(outside.ok);
    EXPECT_EQ(asked_exit(), std::nullopt);  // a failed install leaves the window open
}

TEST_F(Commands, ClassicInstallerThatCannotStartSaysWhyAndStaysOpen) {
    test::set_carried_package(test::script_package("exit 0"));
    // Starting a process now fails with Windows error 5, whose text must reach the page unchanged.
    win::sim::fail_call("CreateProcessW", 5);
    auto r = call("classic_installer");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "Access is denied. (os error 5)");
    EXPECT_EQ(asked_exit(), std::nullopt);
}

TEST_F(Commands, ClassicInstallerStartsTheWizardAndEnds) {
    test::set_carried_package(test::script_package("exit 0"));
    auto r = call("classic_installer");
    EXPECT_TRUE(r.ok) << r.body;
    EXPECT_EQ(r.body, "null");
    // The carried package is written to the temporary folder under its versioned name and started
    // from there, so both the file and the launch are checked.
    EXPECT_TRUE(fs::exists(*win::temp_path() / "Vyreshell_0.3.20_setup.exe"));
    EXPECT_EQ(test::launched_args("Vyreshell_0.3.20_setup.exe"), std::vector<std::string>{""});
    EXPECT_EQ(asked_exit(), 0);
}

TEST_F(Commands, UnknownNamesAreRefusedAndAskNoExit) {
    // Names must match exactly: a capital letter, an extra letter, a trailing space and an empty
    // name are each refused, with the name repeated as it was sent.
    for (const char* name : {"Info", "installs", "launch ", "classic_installers", ""}) {
        auto r = call(name);
        EXPECT_FALSE(r.ok) << name;
        EXPECT_EQ(r.body, "Command " + std::string(name) + " not found");
    }
    EXPECT_EQ(asked_exit(), std::nullopt);
}

TEST_F(Commands, DeepArgumentsAreRefusedAndRunNothing) {
    // 100000 nested arrays, far beyond the JSON parser's depth limit. It gives up at column 128,
    // the 128th opening bracket, so the depth never costs that much stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    for (const char* name : {"info", "launch", "install", "classic_installer"}) {
        auto r = fw::headless::call(*app, name, deep, "setup", k_url);
        EXPECT_FALSE(r.ok) << name;
        EXPECT_EQ(r.body, "invalid args for command `" + std::string(name) +
                              "`: recursion limit exceeded at line 1 column 128");
    }
    EXPECT_EQ(asked_exit(), std::nullopt);
    // The missing package file shows that classic_installer was refused before it did any work,
    // and the info call below that the application still answers.
    EXPECT_FALSE(fs::exists(*win::temp_path() / "Vyreshell_0.3.20_setup.exe"));
    EXPECT_TRUE(call("info").ok);
}

TEST(SetupWindow, FramelessFixedSizeHiddenUntilShownWithItsShadow) {
    win::sim::TestRoot root;
    base::mark_main_thread();
    fw::AppContext ctx;
    ctx.scheme = "vyresetup";
    fw::AppBuilder b;
    // The window is opened by the program's own setup hook here, not by the test, so its real
    // options can be checked.
    b.setup(open_setup_window);
    auto app = b.build(std::move(ctx));
    ASSERT_TRUE(app.ok()) << app.error();
    base::drain_main_queue();
    auto rec = fw::headless::window(**app, "setup");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->options.title, "Vyreshell Setup");
    EXPECT_EQ(rec->options.page, "index.html");
    EXPECT_EQ(rec->options.inner_size.width, 560);
    EXPECT_EQ(rec->options.inner_size.height, 420);
    EXPECT_FALSE(rec->options.resizable);
    EXPECT_FALSE(rec->options.decorations);
    // Created hidden and shown later: the option stays false, while the last recorded change is
    // "show" and the current state is visible.
    EXPECT_FALSE(rec->options.visible);
    EXPECT_TRUE(rec->options.center);
    ASSERT_FALSE(rec->changes.empty());
    EXPECT_EQ(rec->changes.back(), "show");
    EXPECT_TRUE(rec->state.visible);
}

// A returned exit code is passed on. No value or an exception means that no application ran, so
// the classic installer is started and the result is still 0.
TEST(SetupMain, AnApplicationThatCannotBeBuiltHandsOverToTheClassicInstaller) {
    struct Case {
        const char* what;
        std::function<std::optional<int>()> run;
        bool classic;
    } cases[] = {
        {"window closed", [] { return std::optional<int>(0); }, false},
        {"build failed", [] { return std::optional<int>(); }, true},
        {"build threw", []() -> std::optional<int> { throw std::runtime_error("no web engine"); },
         true},
    };
    for (const auto& c : cases) {
        // A new root for each case keeps one case's launches and temporary file from counting in
        // the next.
        win::sim::TestRoot root;
        test::set_carried_package(test::script_package("exit 0"));
        EXPECT_EQ(setup_main(c.run), 0) << c.what;
        auto started = test::launched_args("Vyreshell_0.3.20_setup.exe");
        EXPECT_EQ(started, c.classic ? std::vector<std::string>{""} : std::vector<std::string>{})
            << c.what;
        EXPECT_EQ(fs::exists(*win::temp_path() / "Vyreshell_0.3.20_setup.exe"), c.classic)
            << c.what;
    }
    // Not even the classic installer can start: the program still ends normally, showing nothing.
    win::sim::TestRoot root;
    win::sim::fail_call("CreateProcessW", 5);
    EXPECT_EQ(setup_main([] { return std::optional<int>(); }), 0);
}
