#!/usr/bin/env bash
# Keeps every read of a data file, or of a path a page or a file named, on the one bounded reader,
# base::read_regular_file: it opens without waiting (a pipe there never holds the thread), refuses
# whatever is not a regular file (a link to /dev/zero never fills memory) and a file past the
# reader's limit. So the programs' own code calls none of the unbounded opens; what still does is
# listed below with the reason it stays.
# Every broken rule is reported as file:line: text.
#
#   tests/file_opens.sh [root]
set -u
rules="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/source_rules.sh"
root=${1:-"$(dirname "$0")/.."}
cd "$root" || exit 2

# Known exceptions: file, a pattern of the offending line, and why it stays.
exceptions=(
  'framework/app.cpp|/proc/self/cmdline|the kernel'"'"'s own file for this process'
  'framework/qt/smoke.cpp|FW_BRIDGE_JS|a test program reading the bridge script of the build'
  'framework/qt/qt_test_dialogs.cpp|read_file\(answers_path\)|answers a test wrote for the dialogs'
  'win/sim/session.cpp|/proc/sys/kernel/random/boot_id|the kernel'"'"'s own file'
  'win/sim/figures.cpp|ifstream in\("/proc/|the kernel'"'"'s own files'
  'win/sim/figures.cpp|ifstream in\(path\)|a file below /sys or /proc the kernel keeps'
  'win/sim/real_processes.cpp|read_file\("/proc/|the kernel'"'"'s own files'
  'win/sim/sim.cpp|read_file\(path\)|the stand-in'"'"'s machine description, named by the test that runs it'
  'win/sim/state.cpp|read_file\(state_path\(file\)\)|the stand-in'"'"'s own state, which stands for the system'"'"'s'
  'win/sim/protect.cpp|read_file\(file\)|the stand-in'"'"'s own key, which stands for the system'"'"'s'
  'win/sim/lockscreen.cpp|ifstream in\(path|a file checked to be a regular one just before'
  'win/sim/package/pack_main.cpp|read_file\(|a packaging tool of the build, run on its own output'
  'win/sim/package/installer_main.cpp|read_file\(\*self\)|the installer reading its own program file'
  'win/sim/launch.cpp|open\("/dev/tty"|the terminal of a program started from one'
  'win/sim/state.cpp|open\("/dev/urandom"|the system'"'"'s random source'
  'tools/account-service/service.cpp|ifstream|a test service serving its own files'
  'tools/account-service/service.cpp|read_file\(s\.data|a test service serving its own files'
  'shell/wallpaper_web/web_client.cpp|ifstream in\(ca|opened only to see that it opens; the TLS library reads it'
  'shell/wallpaper_web/live_library.cpp|ifstream in\(file|the first bytes of a video the shell downloaded itself'
  'shell/wallpaper_web/live_library.cpp|fopen\(part\.c_str\(\), "wb"\)|the shell'"'"'s own download part file'
  'shell/account/updater.cpp|fopen\(part\.c_str\(\), "wb"\)|the shell'"'"'s own download part file'
  'shell/wallpaper_web/live_library.cpp|ofstream\(part|the shell'"'"'s own download part file, made empty'
  'setup/probes.cpp|fopen\(destination\.c_str\(\), "wb"\)|the setup'"'"'s own download'
)
. "$rules"


report "A file opened without base::read_regular_file (pick a limit that fits the file):" \
  "$(grep -v '^base/' <<<"$sources" | hits '\bread_file\s*\(|ifstream|\bfopen\s*\(|\bopen\s*\([^)]*O_RDONLY')"

# A stream opened for writing waits on a pipe and writes into a device: the programs write a
# named file in place only through base::write_regular_file.
report "A file written in place without base::write_regular_file:" \
  "$(grep -E '^(shell|browser|setup)/' <<<"$sources" | hits 'ofstream')"

[ "$status" -eq 0 ] && echo "every file read is bounded and every in-place write checked"
exit "$status"
