#!/bin/sh
# A stand-in for the browser's NSIS installer, driven by the file named like it with ".mode":
#   code=N      end with exit code N at once, writing nothing
#   hang=BYTES  once the file named like it with ".go" is there, write a file of BYTES bytes
#               into the target folder, then never end
#   empty=1     end with 0 without writing the browser
#   version=V   the DisplayVersion to register (default 0.1.6)
# Otherwise it installs: vyrebrowser.exe, uninstall.exe and the uninstall entry.
mode="${0%.exe}.mode"
get() { [ -f "$mode" ] && sed -n "s/^$1=//p" "$mode" | head -n 1; }
target=""
for a in "$@"; do
  case "$a" in /D=*) target="${a#/D=}" ;; esac
done
[ -n "$target" ] || exit 3
code=$(get code)
[ -n "$code" ] && exit "$code"
hang=$(get hang)
if [ -n "$hang" ]; then
  while [ ! -f "${0%.exe}.go" ]; do sleep 0.05; done
  mkdir -p "$target"
  head -c "$hang" /dev/zero > "$target/partial.bin"
  while :; do sleep 1; done
fi
[ -n "$(get empty)" ] && exit 0
version=$(get version)
[ -n "$version" ] || version=0.1.6
mkdir -p "$target"
printf '#!/bin/sh\nexit 0\n' > "$target/vyrebrowser.exe"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vyrebrowser'
cat > "$target/uninstall.exe" <<UNINSTALL
#!/bin/sh
# Removes what the installer wrote; _?= names the folder.
dir=""
for a in "\$@"; do
  case "\$a" in _\?=*) dir="\${a#_?=}" ;; esac
done
[ -n "\$dir" ] || exit 4
rm -f "\$dir/vyrebrowser.exe"
"$VYRE_SIM_TOOL" reg-delete '$key'
exit 0
UNINSTALL
chmod +x "$target/vyrebrowser.exe" "$target/uninstall.exe"
"$VYRE_SIM_TOOL" reg-set "$key" InstallLocation REG_SZ "$target" || exit 5
"$VYRE_SIM_TOOL" reg-set "$key" DisplayIcon REG_SZ "\"$target/vyrebrowser.exe\",0" || exit 5
"$VYRE_SIM_TOOL" reg-set "$key" DisplayVersion REG_SZ "$version" || exit 5
exit 0
