// vyre-sim: sets up and inspects a stand-in root from the command line, for tests that are not
// written in C++.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "win/sim/optimiser_sim.h"
#include "win/sim/sim.h"
#include "win/sim/vyre_sim_cli.h"

namespace {

using vyre_sim::Call;
using vyre_sim::Command;
using vyre_sim::usage_error;
using vyre_sim::wrong_arguments;

// Kept by hand beside the command table, so a new or changed row needs its line here too. It also
// covers commands the table lacks, such as set-power-plans, which run() passes on to
// optimiser_cli.
constexpr const char* k_help = R"(vyre-sim: set up and look at a stand-in Windows root.

usage: vyre-sim [--root DIR] COMMAND [ARGS]

The root is DIR, else $VYRE_SIM_ROOT, else ~/.local/share/vyre-sim. Answers are JSON on stdout.

  init [--machine FILE]            create and seed the root (a seeded root is kept as it is)
  get version|taskbar|power|windows|processes|monitors|input|audio|ddc|displays|radios
  set-version MAJOR MINOR BUILD workstation|server
  set-package NAME|none            package identity of our processes
  set-power AC BATTERY_FLAG PERCENT SAVER
  set-animation on|off
  set-wallpaper PATH [POSITION]    every monitor's picture, as the user set it (position 0-5)
  show-taskbar | hide-taskbar      show or hide every taskbar window
  set-appbar-state N               ABM_SETSTATE value (1 auto-hide, 2 always on top)
  add-window CLASS TITLE [PID] [hidden]   prints the new handle
  open-window CLASS TITLE PID X Y WIDTH HEIGHT   an application's framed, sizable window, as
                                   the program opens it; prints the new handle
  remove-window HWND
  move-window HWND X Y WIDTH HEIGHT   place a window as MoveWindow does
  set-foreground HWND
  set-window-thread HWND THREAD    the thread a window belongs to
  set-window-style HWND STYLE EXSTYLE   GWL_STYLE and GWL_EXSTYLE bits (numbers, 0x... too)
  set-topmost HWND on|off          keep a window above the others, or not
  set-cursor X Y                   the pointer's position
  set-notification-state N         SHQueryUserNotificationState (3 full-screen D3D, 4 presenting)
  set-touch-points N               simultaneous touch contacts (0: no touch screen)
  set-keyboard-layout HKL [THREAD] a thread's layout; without THREAD every other thread's
  set-ddc MONITOR [MIN,CUR,MAX[,refuses]|silent]...   the physical monitors behind a display
                                   monitor; "refuses" answers the read but not a new level
  set-displays JSON                the display outputs with their modes (as "get displays" shows)
  set-display-refusal DEVICE CODE|none   the result every mode change of that output answers
  display-changes                  every mode change asked of an output, one JSON line each
  set-radios JSON                  the radios (as "get radios" shows them)
  set-playback NAME|none           the default playback device
  set-mute on|off                  its mute state
  set-capture NAME|none            the default recording device
  set-media ID JSON                add or change a media session (members as
                                   win/sim/media_source.h lists them); JSON null removes it
  set-media-current ID|none        the current media session
  set-media-manager on|off         whether the session manager can be obtained
  media-calls                      every transport request, one JSON line each
  set-loopback JSON                what loopback capture of the playback device delivers
  install-eqapo                    installs Equalizer APO (its folder, config.txt, registry value)
  start-process IMAGE [PARENT_PID] prints the new pid of an emulated process
  end-process PID EXIT_CODE
  set-process-memory PID BYTES     an emulated process's working set
  set-app-id PID ID                a packaged process's application user model id
  set-window-aumid HWND ID         the user model id a window declares
  fail CALL CODE [TIMES]           make a Win32 call fail (TIMES -1: until cleared)
  clear-failure CALL
  hold CALL                        hold a call at its start until released (at most a minute)
  release CALL
  reg-get KEY NAME                 KEY like HKEY_CURRENT_USER\Software\...
  reg-set KEY NAME TYPE DATA       TYPE REG_SZ|REG_EXPAND_SZ|REG_DWORD|REG_QWORD
  reg-delete KEY [NAME]            a value, or with no NAME the whole key
  message-boxes | launches | messages   every record, one JSON line each
  dwm HWND ATTRIBUTE               base64 of the last bytes set
  display-resets
  execution-states | suspends | shutdowns   every request, one JSON line each
  locks                            how many times the workstation was locked
  cursors                          the cursor reloads and the set loaded last, as JSON
  set-power-plans JSON ACTIVE      powercfg's plans ([{"guid","name"}]) and the active GUID
  active-power-plan
  set-detections JSON              Defender's detections ([{"id","resources","detected",
                                   "actionSuccess","status"}])
  set-flagged-files [PATH]...      files a Defender file scan flags
  set-scanner-exit KIND CODE|none  MpCmdRun's exit code for update|quick|full|file
  set-store-packages JSON          the Store packages ([{"name","arch","framework",
                                   "nonRemovable","manifest","refuse",...}])
  store-packages                   the installed packages' full names, one a line
  set-runas accept|decline         what the user answers the next elevation prompts
  runas-prompts | script-runs      every elevation prompt, every script PowerShell ran
  set-signature PATH STATUS [SUBJECT]  a file's Authenticode status, by its Windows path
)";

// Takes the words through a fixed order: --root, the command's name, the environment, the set-up
// of the root, then the handler. With --root /tmp/r set-mute on, root is /tmp/r, cmd is set-mute
// and words holds "on". Answers 0 for success, 1 for a failure at work and 2 for wrong usage.
int run(std::vector<std::string> args) {
    std::string root;
    // --root is recognised just in front of the command. After the command it is an ordinary word,
    // and alone, with no directory, it is taken for the command's name.
    if (args.size() >= 2 && args[0] == "--root") {
        root = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) {
        return usage_error("no command");
    }
    // cmd and words are named variables because Call keeps references to them; they must outlive
    // the handler's run, which temporaries would not.
    const std::string cmd = args[0];
    const std::vector<std::string> words(args.begin() + 1, args.end());
    // The choice of root travels through the environment, so it must be set before
    // win::sim::init(). Without --root the variable the caller set stays in force.
    if (!root.empty()) {
        ::setenv("VYRE_SIM_ROOT", root.c_str(), 1);
    }
    // The words of init are checked ahead of the set-up, so a mistyped option stops before a root
    // is created. The table's range of 0 to 2 words would let a single stray word through, which
    // is refused here.
    if (cmd == "init") {
        if (words.size() == 2 && words[0] == "--machine") {
            ::setenv("VYRE_MACHINE", words[1].c_str(), 1);
        } else if (!words.empty()) {
            return usage_error("init takes only --machine FILE");
        }
    }
    // Runs for each command and not just for init, so a script may start with any of them. It also
    // comes before the name is looked up, so an unknown command sets up the root too.
    if (auto ok = win::sim::init(); !ok) {
        std::fprintf(stderr, "vyre-sim: %s\n", ok.error().c_str());
        return 1;
    }
    const Call call{cmd, words};
    if (const Command* command = vyre_sim::find_command(cmd)) {
        // This is the check that lets handlers read their required words without a test. A
        // max_args of k_any is SIZE_MAX, which no count exceeds.
        if (call.n() < command->min_args || call.n() > command->max_args) {
            return wrong_arguments(call);
        }
        return command->run(call);
    }
    // Asked only after the table has no such name, so a table row wins over an optimiser command
    // of the same name. An empty answer means the name is not known there either; one that is not
    // ok carries the usage text.
    if (auto answer = win::sim::optimiser_cli(cmd, words)) {
        if (!answer->ok) {
            return usage_error(answer->out);
        }
        // The text is printed as it comes, with no line end added, so the answer has to bring its
        // own.
        std::cout << answer->out;
        return 0;
    }
    return wrong_arguments(call);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Looks at each word, not just the first, so --help works after a command too. It comes before
    // run(), so asking for help creates no root; the price is that no command can take -h or
    // --help as a value.
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(k_help, stdout);
            return 0;
        }
    }
    return run(std::move(args));
}
