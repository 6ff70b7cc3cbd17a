# What the tree's rule checks share, sourced by each after it has gone to the tree's root and set
# its exceptions (file|pattern of the offending line|why it stays): the tree's files in `all`, the
# programs' own code in `sources`, pick and hits to find lines, and report, which prints a broken
# rule and sets `status`.

if [ -e .git ]; then
  all=$(git ls-files -co --exclude-standard)
else
  all=$(find . \( -name node_modules -o -name .git -o -path './build*' \) -prune -o -type f -print | sed 's|^\./||')
fi

# One pattern for all the exceptions, as hits they excuse.
excused=$(for e in "${exceptions[@]}"; do
  file=${e%%|*}
  pattern=${e#*|}
  printf '%s\n' "^${file//./\\.}:[0-9]+:.*${pattern%%|*}"
done | paste -sd '|')

# The programs' and tools' own code; tests, fuzz targets and benchmarks build their input.
sources=$(grep -E '^(base|framework|win|shell|browser|setup|tools)/.*\.(h|cpp)$' <<<"$all" |
  grep -v -E '(^|/)tests?/|(^|/)fuzz/' || true)

# pick REGEX: the tree's files whose paths match.
pick() { grep -E "$1" <<<"$all" || true; }
# hits PATTERN: file:line: text of every line of the files on stdin that matches, less the
# known exceptions.
hits() { xargs -r -d '\n' grep -Hn -E "$1" -- 2>/dev/null | grep -v -E "$excused" || true; }

status=0
report() {
  [ -n "$2" ] || return 0
  echo "$1"
  printf '%s\n' "$2" | sed 's/^/  /'
  status=1
}
