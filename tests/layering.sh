#!/usr/bin/env bash
# Keeps the layers honest: Qt only in the framework's Qt backend, the programs' main files and the
# bare engine windows the benchmarks measure against,
# and no subsystem reaching into another subsystem's internals.
set -u
cd "$(dirname "$0")/.."
status=0
qt=$(git ls-files -co --exclude-standard -- '*.h' '*.cpp' | grep -v '^framework/qt/' | grep -v '/main\.cpp$' | grep -v -E '^bench/bare_(window|channel)\.cpp$' |
     xargs grep -l -E '^\s*#\s*include\s*<Q' 2>/dev/null)
if [ -n "$qt" ]; then
  echo "Qt headers outside framework/qt/ and the main files:"
  echo "$qt"
  status=1
fi
# A subsystem includes another subsystem's public headers only (never its tests or sources).
bad=$(git ls-files -co --exclude-standard -- 'shell/*.cpp' 'shell/*.h' 'setup/*.cpp' 'setup/*.h' |
      xargs grep -n -E '#\s*include\s*"(shell|setup|browser)/[^"]*/(tests|detail)/' 2>/dev/null |
      grep -v -E '^(shell|setup|browser)/([^/]+)/.*"\1/\2/' || true)
if [ -n "$bad" ]; then
  echo "Includes of another subsystem's internals:"
  echo "$bad"
  status=1
fi
# The command interface includes and links no subsystem: the subsystems link it and register the
# owners of their rows with it.
cmds=$(git ls-files -co --exclude-standard -- 'shell/commands/*.cpp' 'shell/commands/*.h' |
       xargs grep -n -E '#\s*include\s*"(shell|setup|browser)/' 2>/dev/null |
       grep -v -E '#\s*include\s*"shell/commands/' || true)
links=$(git ls-files -co --exclude-standard -- 'shell/commands/*CMakeLists.txt' |
        xargs grep -n -o -E '\bvyre_(shell|setup|browser)_[a-z_]+' 2>/dev/null |
        grep -v -E ':vyre_shell_commands$' || true)
if [ -n "$cmds$links" ]; then
  echo "The command interface reaches a subsystem (subsystems register their owners instead):"
  [ -n "$cmds" ] && echo "$cmds"
  [ -n "$links" ] && echo "$links"
  status=1
fi
# Only the stand-in's own code and tests see the stand-in's internals.
sim=$(git ls-files -co --exclude-standard -- '*.h' '*.cpp' | grep -v '^win/' |
      xargs grep -l -E '#\s*include\s*"win/sim/state\.h"' 2>/dev/null)
if [ -n "$sim" ]; then
  echo "Stand-in internals used outside win/:"
  echo "$sim"
  status=1
fi
[ "$status" -eq 0 ] && echo "layers are clean"
exit "$status"
