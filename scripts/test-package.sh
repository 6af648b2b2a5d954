#!/usr/bin/env bash
# The Debian package as a user gets it: cpack builds it from build/, lintian finds no error in it
# (its warnings are printed), dpkg installs it, every installed program answers --help,
# --version and a bad argument as the README says, the installed Quarlen carries the installed
# Ferrovane byte for byte, the installed Ferrovane runs a whole update of small files on the
# console against the installed receiver-sim (unpaced) and the flash then equals the file, and
# dpkg removes and purges it leaving no file of it behind.
# Needs root or sudo (dpkg) and a built build/ (run-tests.sh builds it before it calls this).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/console-pipe.sh
source scripts/lib/receiver-sim.sh
SECONDS=0
package=ferrovane
programs=(Quarlen Ferrovane ferrovane-checkfiles ferrovane-linkcheck receiver-sim)

./scripts/install-packages.sh lintian file dpkg-dev
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
fail() { echo "test-package: $*" >&2; exit 1; }

if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
  fail "$package is installed already: this test installs and removes its own (remove it first: dpkg -r $package)"
fi

work=$(mktemp -d)
sim_pid=
installed=0
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  wait 2>/dev/null || true
  # A test that failed half-way leaves no package behind either.
  if ((installed)); then "${sudo_cmd[@]}" dpkg --purge "$package" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== the package"
cmake --build build -j"$(nproc)" >/dev/null
(cd build && cpack -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/cpack/${package}_*.deb)
echo "  $(basename "$deb"): $(stat -c %s "$deb") bytes"
dpkg-deb --field "$deb" Package Version Architecture Depends Installed-Size | sed 's/^/  /'
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
expected=(/usr/share/doc/$package/copyright /usr/share/doc/$package/changelog.gz
  /usr/lib/udev/rules.d/70-ferrovane-gps-serial.rules
  /usr/share/applications/quarlen.desktop /usr/share/applications/ferrovane.desktop
  /usr/share/icons/hicolor/48x48/apps/quarlen.png /usr/share/icons/hicolor/48x48/apps/ferrovane.png)
for program in "${programs[@]}"; do
  expected+=("/usr/bin/$program" "/usr/share/man/man1/$program.1.gz")
done
for file in "${expected[@]}"; do
  grep -qxF "$file" "$work/contents" || fail "the package lacks $file"
done
echo "  holds the ${#programs[@]} programs, their manual pages, the desktop entries, icons, udev rules and documents"

echo "== lintian"
lintian_status=0
lintian --display-level '>=warning' "$deb" >"$work/lintian.txt" 2>&1 || lintian_status=$?
sed 's/^/  /' "$work/lintian.txt"
echo "  $(grep -c '^E:' "$work/lintian.txt" || true) errors, $(grep -c '^W:' "$work/lintian.txt" || true) warnings"
! grep -q '^E:' "$work/lintian.txt" && ((lintian_status == 0)) || fail "lintian found errors (status $lintian_status)"

echo "== dpkg -i"
installed=1
"${sudo_cmd[@]}" dpkg -i "$deb" >"$work/dpkg-install.log" 2>&1 || { cat "$work/dpkg-install.log"; fail "dpkg -i failed"; }
for program in Ferrovane Quarlen; do
  size=$(stat -c %s "/usr/bin/$program")
  echo "  /usr/bin/$program: $size bytes"
done
# The sizes the build promises: the debug information stays in the build folder.
(($(stat -c %s /usr/bin/Ferrovane) <= 2 * 1024 * 1024)) || fail "/usr/bin/Ferrovane is over 2 MiB"
(($(stat -c %s /usr/bin/Quarlen) <= 4 * 1024 * 1024)) || fail "/usr/bin/Quarlen is over 4 MiB"

echo "== the installed programs' command lines"
for program in "${programs[@]}"; do
  path=/usr/bin/$program
  help=$("$path" --help) || fail "$program --help: status $?"
  [[ "$help" == "usage: $program "* ]] || fail "$program --help does not start with its usage: $help"
  version=$("$path" --version) || fail "$program --version: status $?"
  [ "$version" = "$program $(dpkg-deb --field "$deb" Version)" ] || fail "$program --version says \"$version\""
  status=0
  "$path" --no-such-option >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 2 ] || fail "$program --no-such-option: status $status, not 2"
  [ ! -s "$work/out" ] && [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "usage: $program" "$work/err" ||
    fail "$program --no-such-option: not one line of usage on standard error: $(cat "$work/err" "$work/out")"
  # Every option --help names is in the manual page.
  manual=$(zcat "/usr/share/man/man1/$program.1.gz" | sed 's/\\-/-/g')
  for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    grep -q -- "$option" <<<"$manual" || fail "the manual page of $program lacks $option"
  done
  echo "  $version: --help, --version, a bad argument (status 2, one line), the manual page"
done

echo "== the installed Quarlen writes the installed Ferrovane"
root=$work/device-root
mkdir -p "$root"
# OK, then end of input: the Ferrovane that Quarlen starts answers its boxes and closes (no port
# here, so it does not wait for a receiver). cat ends when both have closed the output.
printf 'press OK\n' |
  env QUARLEN_FRONTEND=console FERROVANE_FRONTEND=console DEVICE_ROOT="$root" DEVICE_COM2="$work/no-port" \
    /usr/bin/Quarlen 2>&1 | timeout 120 cat >"$work/quarlen.out" || { cat "$work/quarlen.out"; fail "Quarlen's run did not end"; }
grep -qx 'END 2' "$work/quarlen.out" && grep -qx 'DIALOG 102 "Ferrovane"' "$work/quarlen.out" ||
  { cat "$work/quarlen.out"; fail "Quarlen did not install and start Ferrovane"; }
cmp "$root/Ferrovane.exe" /usr/bin/Ferrovane || fail "payload 130 (Ferrovane.exe) is not /usr/bin/Ferrovane"
echo "  $root/Ferrovane.exe and /usr/bin/Ferrovane: the same $(stat -c %s /usr/bin/Ferrovane) bytes"

echo "== the installed Ferrovane updates the installed receiver-sim (small files, unpaced)"
new_version=7.7.7.07.07
build/installer/payload/make-update-files --data-bytes 4800 "$root/dlgsp2.bin" "$root/Kelvo300_GPS_Firmware_R10.s" \
  "$new_version"
echo "  $(wc -l <"$root/Kelvo300_GPS_Firmware_R10.s") records, firmware version $new_version"
start_receiver_sim "$work/sim.out" /usr/bin/receiver-sim --no-pacing --flash "$work/flash.bin" \
  --loader "$work/loader.bin" || fail "receiver-sim gave no port"
port=$sim_port

start_console env FERROVANE_FRONTEND=console DEVICE_ROOT="$root" DEVICE_COM2="$port" /usr/bin/Ferrovane
ferrovane_pid=$console_pid
say() { echo "$1" >&3; }
stage=warning unexpected=0 update_start=
while IFS= read -r -t 120 line <&4; do
  echo "$line" >>"$work/ferrovane.out"
  case "$stage:$line" in
    warning:BOX*) say ok; stage=version ;;
    'version:TEXT 1022 ""') ;;
    'version:TEXT 1022 '*) echo "  the receiver's version: ${line#TEXT 1022 }"; say "press Update"; update_start=$SECONDS; stage=update ;;
    'update:TEXT 1010 "Finished!"') echo "  Finished! after $((SECONDS - update_start)) s"; say "command ok"; stage=closing ;;
    *:BOX*) echo "  unexpected box: $line" >&2; unexpected=1; say ok ;;
    closing:END*) stage=ended ;;
  esac
done
exec 3>&- 4<&-
ferrovane_status=0
wait "$ferrovane_pid" || ferrovane_status=$?
if [ "$stage" != ended ] || ((unexpected)) || ((ferrovane_status != 0)); then
  cat "$work/ferrovane.out"
  fail "the update did not run to its end cleanly (stage $stage, exit status $ferrovane_status)"
fi
sim_status=0
kill -TERM "$sim_pid"; wait "$sim_pid" || sim_status=$?
sim_pid=
((sim_status == 0)) || { cat "$work/sim.out"; fail "receiver-sim ended with status $sim_status"; }
flash_status=0
build/receiver-sim/sim-flash-check "$root/Kelvo300_GPS_Firmware_R10.s" "$work/flash.bin" \
  "$root/dlgsp2.bin" "$work/loader.bin" >"$work/flash-check.txt" 2>&1 || flash_status=$?
sed 's/^/  /' "$work/flash-check.txt"
((flash_status == 0)) || fail "the receiver's flash is not the firmware file, or its loader upload not dlgsp2.bin"

echo "== dpkg -r, dpkg --purge"
dpkg-query -L "$package" >"$work/installed-paths"
"${sudo_cmd[@]}" dpkg -r "$package" >"$work/dpkg-remove.log" 2>&1 || { cat "$work/dpkg-remove.log"; fail "dpkg -r failed"; }
"${sudo_cmd[@]}" dpkg --purge "$package" >>"$work/dpkg-remove.log" 2>&1 || { cat "$work/dpkg-remove.log"; fail "dpkg --purge failed"; }
installed=0
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -qv "not-installed"; then
  fail "dpkg still knows $package: $(dpkg-query -W -f='${Status}' "$package")"
fi
left=0
while IFS= read -r path; do
  # Folders that other packages share (/usr/bin) stay; a file, a link or our own folder must not.
  if [ -e "$path" ] && { [ ! -d "$path" ] || [ "$path" = "/usr/share/doc/$package" ]; }; then
    echo "  left behind: $path" >&2
    left=1
  fi
done <"$work/installed-paths"
((left == 0)) || fail "the package left files behind"
echo "  removed and purged: none of its $(grep -c . "$work/installed-paths") paths left but shared folders"
echo "== package test passed in $SECONDS s"
