#!/usr/bin/env bash
# Keeps the layers honest: each layer uses only the layers it builds on. base sees no platform,
# framework or program; the platform interface sees no framework and the framework no program;
# the command interface sees no subsystem and no subsystem the shell's assembly; a program reaches
# another program only through files and processes; the stand-in Windows is set up by main files
# and tests only; Qt stays in the framework's Qt backend and the main files. Inside a program the
# folders use each other only along the rows of tests/layering_edges.txt, every row is used, and
# no include runs back up a floor; the shell's platform and services build on base, win and the
# settings alone, its window services on those and the framework, the stand-in on base and win;
# no subsystem sees a header beyond the standard library and its own libraries, the framework's
# implementations or another's internal header; pages reach the native side through lib/api.js
# alone.
# Every broken rule is reported as file:line: text.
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
  'bench/bare_channel.h|#\s*include\s*<Q|gives the bare anchors the engine'"'"'s own channel, Qt with nothing of ours'
  'bench/bare_desk.cpp|#\s*include\s*<Q|measures bare engine windows doing the desktop'"'"'s work, Qt with nothing of ours'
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
     grep -v -E '^(shell|setup|browser)/([^/]+)/[^:]*:[0-9]+:.*[<"]\1/\2/' || true)"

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

# The edges between the folders of a program: file:line: text, from and to, for every include of
# another folder's header and every library of another folder linked. Tests and main files make
# no edges; shell/app puts the shell together and may use every folder.
edges() {
  pick '^(shell|browser)/[^/]+/.*\.(h|cpp)$' | grep -v -E "$tests|$main" | grep -v '^shell/app/' |
    hits "${inc}(shell|browser)/[^/\">]+/" | awk '{
      split($0, f, ":"); split(f[1], a, "/"); from = a[1] "/" a[2]
      match($0, /[<"](shell|browser)\/[^\/">]+\//); to = substr($0, RSTART + 1, RLENGTH - 2)
      if (from != to) print $0 "\t" from "\t" to
    }'
  pick '^(shell|browser)/[^/]+/CMakeLists\.txt$' | grep -v '^shell/app/' | xargs -r awk '
    FNR == 1 { inside = 0 }
    /target_link_libraries\(vyre_(shell|browser)_[a-z_]+/ { inside = 1 }
    inside {
      split(FILENAME, a, "/"); from = a[1] "/" a[2]; text = $0
      while (match(text, /vyre_(shell|browser)_[a-z_]+/)) {
        lib = substr(text, RSTART + 5, RLENGTH - 5); text = substr(text, RSTART + RLENGTH)
        p = lib; sub(/_.*/, "", p); d = substr(lib, length(p) + 2)
        if (d == "assets") d = "ui"
        if (p "/" d != from) print FILENAME ":" FNR ":" $0 "\t" from "\t" p "/" d
      }
      if ($0 ~ /\)/) inside = 0
    }'
}
all_edges=$(edges)
below='^(shell/(events|settings|platform|services|surface|commands)|browser/state)$'
table=tests/layering_edges.txt
rows=$( [ -f "$table" ] && grep -n -v -E '^\s*(#|$)' "$table" | sed "s|^|$table:|" )
feature_edges=$(awk -F'\t' -v below="$below" '$2 !~ below && $3 !~ below' <<<"$all_edges")
report "An edge between two folders without its row in $table:" \
  "$(awk -F'\t' 'NR == FNR { split($0, r, ":"); n = split(r[3], e, " "); if (n == 2) row[e[1] " " e[2]] = 1; next }
                  $0 != "" && !(($2 " " $3) in row) { print $1 }' <(printf '%s\n' "$rows") <(printf '%s\n' "$feature_edges"))"
report "A row of $table without its edge:" \
  "$(awk -F'\t' 'NR == FNR { if ($0 != "") edge[$2 " " $3] = 1; next }
                  { split($0, r, ":"); split(r[3], e, " "); if (!((e[1] " " e[2]) in edge)) print }' <(printf '%s\n' "$feature_edges") <(printf '%s\n' "$rows"))"
# No include runs back up a floor: the edges, those to the folders below the features with them,
# form no loop. A loop is named by its folders in order and by the includes, links and rows that
# make each of its steps, the one back to its first folder included.
named_edges=$( { awk -F'\t' '$0 != ""' <<<"$all_edges"
                 printf '%s\n' "$rows" | awk -F: '$0 != "" { split($3, e, " "); print $0 "\t" e[1] "\t" e[2] }'; } )
loop=$( awk -F'\t' '{ print $2, $3 }' <<<"$named_edges" | sort -u | tsort 2>&1 >/dev/null |
        awk -F'\t' 'NR == FNR { edge[NR] = $0; from[NR] = $2; to[NR] = $3; n = NR; next }
             function close_loop(   i, j, a, b, line) {
               if (k == 0) return
               line = member[1]; for (i = 2; i <= k; i++) line = line " -> " member[i]
               print line " -> " member[1] ":"
               for (j = 1; j <= k; j++) {
                 a = member[j]; b = member[j % k + 1]
                 for (i = 1; i <= n; i++) if (from[i] == a && to[i] == b) print "  " edge[i]
               }
               k = 0
             }
             /input contains a loop/ { close_loop(); next }
             { sub(/^tsort: /, ""); member[++k] = $0 }
             END { close_loop() }' <(printf '%s\n' "$named_edges") - |
        awk -F'\t' '{ print $1 }' )
report "The folders of a program run in a loop:" "$loop"

report "The shell's platform or services use more than base, win and the settings:" \
  "$({ awk -F'\t' '($2 == "shell/platform" && $3 != "shell/settings") ||
                 ($2 == "shell/services" && $3 != "shell/settings" && $3 != "shell/platform") { print $1 }' <<<"$all_edges"
     pick '^shell/(platform|services)/.*\.(h|cpp)$' | grep -v -E "$tests" | hits "${inc}(framework|setup)/"; } | sed '/^$/d')"

# The window services stand below every feature and the shell's chrome: they build on the
# framework's interface, the settings, the platform and the services alone.
report "The shell's window services use more than the settings, the platform and the services:" \
  "$(awk -F'\t' '$2 == "shell/surface" && $3 !~ /^shell\/(settings|platform|services)$/ { print $1 }' <<<"$all_edges")"

report "The stand-in Windows uses more than base and win:" \
  "$(pick '^win/sim/.*\.(h|cpp)$' | grep -v -E "$tests" | hits "${inc}(framework|$programs)/")"

subsystem_code=$(pick "^($programs)/.*$cxx" | grep -v -E "$main|$tests")
# A subsystem uses the C++ standard library and the libraries named for it here; any other header
# in angle brackets (POSIX, Linux, a library nobody chose for it) is reached through win/ or the
# framework. Our own headers in angle brackets are edges, read above; Qt has its own rule.
std_headers='algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
  chrono cinttypes climits clocale cmath compare complex concepts condition_variable coroutine
  csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque
  exception execution filesystem format forward_list fstream functional future initializer_list
  iomanip ios iosfwd iostream istream iterator latch limits list locale map memory memory_resource
  mutex new numbers numeric optional ostream queue random ranges ratio regex scoped_allocator
  semaphore set shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
  string_view syncstream system_error thread tuple type_traits typeindex typeinfo unordered_map
  unordered_set utility valarray variant vector version'
# folder (or "*" for every subsystem) and the library headers it may include.
library_headers='* nlohmann/json.hpp
browser/data idn2.h'
report "A subsystem includes a header outside the standard library and its own libraries:" \
  "$(hits '#\s*include\s*<' <<<"$subsystem_code" | grep -v -E "#\s*include\s*<(Q|(base|win|framework|$programs)/)" |
     awk -v std="$std_headers" -v libs="$library_headers" '
       BEGIN {
         n = split(std, s, /[ \n]+/); for (i = 1; i <= n; i++) if (s[i] != "") ok["*" SUBSEP s[i]] = 1
         n = split(libs, l, "\n"); for (i = 1; i <= n; i++) { split(l[i], f, " "); ok[f[1] SUBSEP f[2]] = 1 }
       }
       {
         split($0, p, ":"); split(p[1], d, "/"); folder = d[1] "/" d[2]
         match($0, /<[^>]+>/); header = substr($0, RSTART + 1, RLENGTH - 2)
         if (!(("*" SUBSEP header) in ok) && !((folder SUBSEP header) in ok)) print
       }')"
report "A subsystem includes the framework's implementations:" \
  "$(hits "${inc}framework/(qt|headless)/" <<<"$subsystem_code")"
report "A subsystem includes another subsystem's internal header:" \
  "$(pick "^($programs)/.*$cxx" | hits "${inc}($programs)/[^\">]*internal\.h[\">]" |
     grep -v -E '^(shell|setup|browser)/([^/]+)/[^:]*:[0-9]+:.*[<"]\1/\2/' || true)"
# The pages reach the native side through lib/api.js alone: no other module imports a bridge, in
# any form; the entry scripts hand the framework's own module over to it.
report "A page imports the bridge other than through lib/api.js:" \
  "$(pick '^(shell|browser|setup)/ui/src/.*\.(js|jsx|mjs)$' | grep -v -E '^[a-z]+/ui/src/lib/api\.js$' |
     hits "(from|import)\s*\(?\s*['\"][^'\"]*bridge\.js['\"]" |
     grep -v -E "^[a-z]+/ui/src/(index\.jsx|preload\.js):[0-9]+:import [^;]* from '\.\./\.\./\.\./framework/js/bridge\.js';$" || true)"

[ "$status" -eq 0 ] && echo "layers are clean"
exit "$status"
