#!/usr/bin/env bash
# The layering check catches what it is there for: on a copy of the tree (walked without git),
# every planted break must fail the check and be named by file and line, and without them the
# copy must give what the tree gives.
set -u
top="$(cd "$(dirname "$0")/.." && pwd)"
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
if [ -e "$top/.git" ]; then
  (cd "$top" && git ls-files -co --exclude-standard | tar -c --ignore-failed-read -T - 2>/dev/null) | tar -x -C "$copy"
else
  tar -c -C "$top" --exclude=node_modules --exclude='./build*' . | tar -x -C "$copy"
fi

check() { "$top/tests/layering.sh" "$copy"; }
baseline=$(check)
failed=0
if [ "$(sort <<<"$baseline")" != "$("$top/tests/layering.sh" | sort)" ]; then
  echo "the check walks the copy and the tree differently:"
  echo "$baseline" | sed 's/^/  | /'
  failed=1
fi

# file | line it is planted at | text; one break a file, so that the lines stay where planted.
cases=(
  'browser/ui/build.mjs|13|import { k_fonts } from '"'"'../../shell/ui/build.mjs'"'"';'
  'shell/commands/dispatch.cpp|10|#include "shell/wm/wm.h"'
  'shell/commands/CMakeLists.txt|5|target_link_libraries(vyre_shell_commands PRIVATE vyre_shell_wm)'
  'base/json.cpp|2|#include "framework/app.h"'
  'win/paths.cpp|2|#include "framework/app.h"'
  'shell/app/apply_ops.cpp|2|#include "win/sim/sim.h"'
  'shell/core/bar.cpp|2|#include <QString>'
  'shell/core/owners.cpp|3|#include "shell/app/app.h"'
  'shell/core/CMakeLists.txt|5|target_link_libraries(vyre_shell_core PUBLIC vyre_shell_app)'
  'framework/page/build.mjs|12|import { routedViews } from '"'"'../../shell/ui/src/lib/router.js'"'"';'
  'shell/ui/src/styles/index.css|5|@import "../../../../browser/ui/src/styles/look.css";'
  'setup/ui/build.mjs|8|import { bridgePlugin } from '"'"'../../browser/ui/build.mjs'"'"';'
  'shell/wm/wm.cpp|2|#include "shell/widgets/widgets.h"'
  'tests/layering_edges.txt|7|shell/apps shell/wm'
  'shell/platform/platform.cpp|2|#include "shell/core/windows.h"'
  'shell/services/colour.cpp|2|#include "framework/app.h"'
  'shell/surface/views.cpp|2|#include "shell/widgets/widgets.h"'
  'win/sim/registry.cpp|2|#include "framework/app.h"'
  'shell/wm/peek.cpp|2|#include <unistd.h>'
  'shell/widgets/drag.cpp|2|#include "framework/qt/app.h"'
  'shell/devices/volume.cpp|2|#include "shell/wm/internal.h"'
  'shell/ui/src/views/Osd.jsx|3|import { invoke } from '"'"'../lib/bridge.js'"'"';'
  'shell/ui/src/views/Dock.jsx|3|import * as bridge from '"'"'../lib/bridge.js'"'"';'
  'shell/apps/groups.cpp|2|#include <shell/looks/looks.h>'
  'shell/devices/display.cpp|2|#include <netdb.h>'
)
# The planted row closes a loop with shell/wm's use of shell/apps: the loop names it as a step.
loop_step='tests/layering_edges.txt:7:shell/apps shell/wm'

for c in "${cases[@]}"; do
  file=${c%%|*}
  rest=${c#*|}
  sed -i "${rest%%|*}i\\
${rest#*|}" "$copy/$file"
done

out=$(check)
status=$?
[ "$status" -eq 1 ] || { echo "the check passed with every break planted (status $status)"; failed=1; }
for c in "${cases[@]}"; do
  file=${c%%|*}
  rest=${c#*|}
  at="$file:${rest%%|*}:${rest#*|}"
  if grep -q -F "$at" <<<"$baseline"; then
    echo "$at was reported before it was planted"
    failed=1
  elif ! grep -q -x -F "  $at" <<<"$out"; then
    echo "not caught: $at"
    failed=1
  fi
done
grep -q -x -F "    $loop_step" <<<"$out" || { echo "the loop does not name its step $loop_step"; failed=1; }
[ "$failed" -eq 0 ] || echo "$out" | sed 's/^/  | /'
[ "$failed" -eq 0 ] && echo "every planted break was caught"
exit "$failed"
