#!/usr/bin/env bash
# Keeps the layers honest: each layer uses only the layers it builds on. base sees no platform,
# framework or program; the platform interface sees no framework and the framework no program;
# the command interface sees no subsystem and no subsystem the shell's assembly; a program reaches
# another program only through files and processes; the stand-in Windows is set up by main files
# and tests only; Qt stays in the framework's Qt backend and the main files. Every broken rule is
# reported as file:line: text.
#
#   tests/layering.sh [root]
#
# The root defaults to this tree. A root without git (a copy) is walked with find.
set -u
rules="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/source_rules.sh"
root=${1:-"$(dirname "$0")/.."}
cd "$root" || exit 2

# Known exceptions: file, a pattern of the offending line, and why it stays. The last is one
# program's build reaching into another's folder: the setup program carries the shell's scripts as
# files.
exceptions=(
  'bench/bare_window.cpp|#\s*include\s*<Q|measures a bare engine window, Qt with nothing of ours'
  'bench/bare_channel.cpp|#\s*include\s*<Q|measures a bare engine channel, Qt with nothing of ours'
  'framework/qt/smoke.cpp|#\s*include\s*"win/sim/|a test program: the page tests drive it on a fresh stand-in'
  'setup/CMakeLists.txt|/shell/\*/scripts/|packs the shell'"'"'s PowerShell scripts as files'
)
. "$rules"

cxx='\.(h|cpp)$'
inc='#\s*include\s*[<"]'
programs='shell|browser|setup'
main='(^|/)main\.cpp$'
tests='(^|/)tests?/|^bench/'

report "base includes the platform interface, the framework or a program:" \
  "$(pick "^base/.*$cxx" | hits "$inc(win|framework|$programs)/")"

report "The platform interface includes a program:" \
  "$(pick "^win/.*$cxx" | hits "$inc($programs)/")"

report "The platform interface outside its stand-in includes the framework:" \
  "$(pick "^win/.*$cxx" | grep -v '^win/sim/' | hits "${inc}framework/")"

# The subsystems link the command interface and register the owners of their rows with it.
report "The command interface includes a subsystem:" \
  "$(pick "^shell/commands/.*$cxx" | hits "$inc($programs)/" | grep -v -E ":[0-9]+:\s*${inc}shell/commands/")"
report "The command interface links a subsystem:" \
  "$(pick '^shell/commands/(.*/)?CMakeLists\.txt$' | hits "\bvyre_($programs)_[a-z_]+" | awk -F: '{
      text = substr($0, length($1) + length($2) + 3)
      gsub(/vyre_shell_commands([^a-z_]|$)/, "", text)
      if (text ~ /vyre_(shell|browser|setup)_[a-z_]/) print
    }')"

report "A subsystem includes another subsystem's internals:" \
  "$(pick "^($programs)/.*$cxx" | hits "$inc($programs)/[^\"]*/(tests|detail)/" |
     grep -v -E '^(shell|setup|browser)/([^/]+)/[^:]*:[0-9]+:.*"\1/\2/' || true)"

# The shell is put together in shell/app alone: no subsystem reaches up into it, and none registers
# another's owners, so only the main file and tests call it.
report "The shell's assembly used outside shell/app, the main files and tests:" \
  "$(pick "^shell/.*$cxx" | grep -v '^shell/app/' | grep -v -E "$main|$tests" | hits "${inc}shell/app/")"
report "A shell subsystem links the shell's assembly:" \
  "$(pick '^shell/[^/]+/CMakeLists\.txt$' | grep -v '^shell/app/' | hits '\bvyre_shell_app([^a-z_]|$)')"

code='\.(h|cpp|cmake|mjs|js|jsx|css|html|json)$|(^|/)CMakeLists\.txt$'
named='(^|[^A-Za-z0-9_-])'

# What all three programs build on, the framework (its page build included) and the top-level
# build, names none of them.
report "The framework or the top-level build reaches into a program's folder:" \
  "$(pick '^framework/|^CMakeLists\.txt$' | grep -E "$code" | hits "$named($programs)/")"

# A program's C++, CMake and page code names no other program's folder; files it carries and
# programs it starts go by their installed names.
for p in shell browser setup; do
  others=$(tr '|' '\n' <<<"$programs" | grep -v -x "$p" | paste -sd '|')
  report "$p reaches into another program's folder:" \
    "$(pick "^$p/" | grep -E "$code" | hits "$named($others)/")"
done

report "The stand-in Windows included outside the main files and tests:" \
  "$(pick "$cxx" | grep -v '^win/sim/' | grep -v -E "$main|$tests" | hits "${inc}win/sim/")"

# Only the stand-in's own code and tests see its internals.
report "Stand-in internals used outside win/:" \
  "$(pick "$cxx" | grep -v '^win/' | hits "${inc}win/sim/state\.h")"

report "Qt headers outside framework/qt/ and the main files:" \
  "$(pick "$cxx" | grep -v '^framework/qt/' | grep -v -E "$main" | hits '#\s*include\s*<Q')"

[ "$status" -eq 0 ] && echo "layers are clean"
exit "$status"
