#!/bin/sh
# Compiles a real installer script with makensis to prove that it builds:
#   compile.sh <makensis or empty> <installer folder> <work folder> [shell|browser]
# The files it packs are placeholders of the right names; the script cannot run here.
set -eu
makensis="${1:-}"
src="$2"
work="$3"
product="${4:-shell}"
if [ -z "$makensis" ] || ! command -v "$makensis" >/dev/null 2>&1; then
  echo "makensis is not installed (Debian package nsis): the installer script was not compiled"
  exit 77
fi
rm -rf "$work"
case "$product" in
  shell)
    script=vyreshell.nsi
    out="$work/Vyreshell_0.3.20_setup.exe"
    mkdir -p "$work/stage/apps" "$work/stage/scripts"
    for f in vyreshell.exe vyrewatchdog.exe apps/Vyrebrowser-setup.exe scripts/eq-apo.ps1 scripts/phase1-scan.ps1 \
             scripts/phase2-optimise.ps1; do
      printf 'placeholder\n' > "$work/stage/$f"
    done
    printf '0.1.6' > "$work/stage/apps/Vyrebrowser.version"
    cp "$src/apps-README.md" "$work/stage/apps/README.md"
    ;;
  browser)
    script=vyrebrowser.nsi
    out="$work/Vyrebrowser-setup.exe"
    mkdir -p "$work/stage"
    printf 'placeholder\n' > "$work/stage/vyrebrowser.exe"
    ;;
  *)
    echo "compile.sh: the product is shell or browser, not '$product'" >&2
    exit 1
    ;;
esac
"$makensis" -V2 -NOCD "-DSTAGE=$work/stage" "-DOUTFILE=$out" "$src/$script"
test -s "$out"
# The program's manifest says how it scales: per monitor.
if ! grep -a -q '<dpiAwareness[^>]*>PerMonitorV2' "$out"; then
  echo "the installer is not per-monitor DPI aware" >&2
  exit 1
fi
echo "compiled $out"
