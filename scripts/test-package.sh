#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian packages as a maintainer builds them and a user gets them: dpkg-buildpackage builds
# the source package and both binary packages from debian/ in a copy of this tree (the unit tests
# run at build time unless DEB_BUILD_OPTIONS says nocheck); lintian --pedantic -I finds no error
# and no warning (every tag is printed), hardening-check finds the distribution's hardening in
# every program, appstreamcli finds the metainfo sound; dpkg installs both packages; every
# installed program answers --help, --version and a bad argument as the README says and its
# bash completion completes its options; the installed Quarlen carries the installed Ferrovane
# byte for byte; the installed Ferrovane runs a whole update of small files on the console against
# the installed ferrovane-receiver-sim (unpaced) and the flash then equals the file; dpkg removes
# and purges both leaving no file of them behind, and this tree is as it was.
# Needs root or sudo (dpkg) and a built build/ (run-tests.sh builds it before it calls this).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/console-pipe.sh
source scripts/lib/receiver-sim.sh
SECONDS=0
packages=(ferrovane ferrovane-receiver-sim)
# Installed name, and the name the program gives itself in its messages.
programs=(Quarlen Ferrovane ferrovane-checkfiles ferrovane-linkcheck ferrovane-receiver-sim)
declare -A self_name=([ferrovane-receiver-sim]=receiver-sim)

./scripts/install-packages.sh debhelper dpkg-dev lintian devscripts appstream bash-completion file \
  cmake libgtest-dev libwxgtk3.2-dev zlib1g-dev
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
fail() { echo "test-package: $*" >&2; exit 1; }

for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    fail "$package is installed already: this test installs and removes its own (remove it first: dpkg --purge $package)"
  fi
done

tree_status_before=$(git status --porcelain)
work=$(mktemp -d)
sim_pid=
installed=0
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  wait 2>/dev/null || true
  # A test that failed half-way leaves no package behind either.
  if ((installed)); then "${sudo_cmd[@]}" dpkg --purge "${packages[@]}" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== the packages (dpkg-buildpackage, in a copy of this tree)"
cmake --build build -j"$(nproc)" --target make-update-files sim-flash-check >/dev/null
version=$(dpkg-parsechangelog -S Version)
upstream_version=${version%-*}
src=$work/ferrovane-$upstream_version
# The tree as it stands, without what git ignores (build folders): dpkg-buildpackage writes beside
# its source folder and into debian/, never here.
mkdir "$src"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
  tar --null -T - -cf - | tar -xf - -C "$src"
tar -C "$work" --exclude="ferrovane-$upstream_version/debian" --sort=name --owner=0 --group=0 --numeric-owner \
  --mtime="@$(dpkg-parsechangelog -S Timestamp)" -cJf "$work/ferrovane_$upstream_version.orig.tar.xz" "ferrovane-$upstream_version"
if command -v ccache >/dev/null; then
  # The user's cache, named here because dh gives the build a HOME of its own; paths relative to
  # the copy, so that the next run's copy, in another folder, hits it.
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_DIR=$(ccache -k cache_dir) CCACHE_MAXSIZE=$(ccache -k max_size) \
    CCACHE_BASEDIR=$src CCACHE_NOHASHDIR=1 CCACHE_STATSLOG=$work/ccache-stats.log
fi
build_start=$SECONDS
# -jauto: every core, as a maintainer's build on this machine would take them (dh runs make with it).
(cd "$src" && dpkg-buildpackage -us -uc -jauto) >"$work/build.log" 2>&1 || { tail -n 60 "$work/build.log"; fail "dpkg-buildpackage failed"; }
echo "  dpkg-buildpackage -us -uc -jauto: $((SECONDS - build_start)) s${DEB_BUILD_OPTIONS:+ (DEB_BUILD_OPTIONS=$DEB_BUILD_OPTIONS)}"
grep -E '^[0-9]+% tests passed' "$work/build.log" | sed 's/^/  at build time: /' || true
if [ -s "$work/ccache-stats.log" ]; then
  ccache --show-log-stats | grep -E '^ *(Hits|Misses):' | tr -s ' ' | sed 's/^ */  ccache: /'
fi
changes=$work/ferrovane_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).changes
debs=()
for package in "${packages[@]}"; do
  deb=$(ls "$work"/${package}_${version}_*.deb)
  debs+=("$deb")
  echo "  $(basename "$deb"): $(stat -c %s "$deb") bytes"
  dpkg-deb --field "$deb" Package Version Architecture Depends Installed-Size | sed 's/^/    /'
  dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|' >"$work/contents-$package"
done
expected_ferrovane=(/usr/share/doc/ferrovane/copyright /usr/share/doc/ferrovane/changelog.Debian.gz
  /usr/lib/udev/rules.d/70-ferrovane-gps-serial.rules
  /usr/share/applications/quarlen.desktop /usr/share/applications/ferrovane.desktop
  /usr/share/metainfo/org.example.quarlen.metainfo.xml /usr/share/metainfo/org.example.ferrovane.metainfo.xml
  /usr/share/icons/hicolor/48x48/apps/quarlen.png /usr/share/icons/hicolor/48x48/apps/ferrovane.png)
expected_receiver_sim=(/usr/share/doc/ferrovane-receiver-sim/copyright
  /usr/share/doc/ferrovane-receiver-sim/changelog.Debian.gz)
for program in "${programs[@]}"; do
  files=("/usr/bin/$program" "/usr/share/man/man1/$program.1.gz" "/usr/share/bash-completion/completions/$program")
  if [ "$program" = ferrovane-receiver-sim ]; then expected_receiver_sim+=("${files[@]}"); else expected_ferrovane+=("${files[@]}"); fi
done
for file in "${expected_ferrovane[@]}"; do
  grep -qxF "$file" "$work/contents-ferrovane" || fail "the package ferrovane lacks $file"
done
for file in "${expected_receiver_sim[@]}"; do
  grep -qxF "$file" "$work/contents-ferrovane-receiver-sim" || fail "the package ferrovane-receiver-sim lacks $file"
done
! grep -qxF /usr/bin/receiver-sim "$work"/contents-* || fail "a package installs /usr/bin/receiver-sim"
echo "  ferrovane: 4 programs, their manual pages and completion, the desktop entries, metainfo, icons, udev rules"
echo "  ferrovane-receiver-sim: the simulator, its manual page and completion"

echo "== lintian --pedantic -I (Debian $(cat /etc/debian_version), lintian $(dpkg-query -W -f='${Version}' lintian))"
lintian_status=0
lintian --pedantic -I --show-overrides "$changes" >"$work/lintian.txt" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.txt" | sed 's/^/  /'
echo "  $(grep -c '^E:' "$work/lintian.txt" || true) errors, $(grep -c '^W:' "$work/lintian.txt" || true) warnings"
! grep -q '^[EW]:' "$work/lintian.txt" && ((lintian_status == 0)) || fail "lintian found errors or warnings (status $lintian_status)"
! grep -q ' hardening-' "$work/lintian.txt" || fail "lintian found programs without the hardening flags"

echo "== hardening-check, appstreamcli"
mkdir "$work/unpacked"
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$work/unpacked"; done
# Debian 12's dpkg-buildflags has no control flow protection to give (the check looks for it).
hardening-check --nocfprotection "$work"/unpacked/usr/bin/* >"$work/hardening.txt" 2>&1 ||
  { cat "$work/hardening.txt"; fail "hardening-check: a program lacks the hardening flags"; }
echo "  every program: PIE, stack protector, fortified functions, read-only relocations, immediate binding"
appstreamcli validate-tree --pedantic --no-net "$work/unpacked" >"$work/appstream.txt" 2>&1 ||
  { cat "$work/appstream.txt"; fail "appstreamcli finds the installed metainfo unsound"; }
! grep -q '^[EWIP]:' "$work/appstream.txt" || { cat "$work/appstream.txt"; fail "appstreamcli has remarks"; }
echo "  appstreamcli validate-tree --pedantic: $(tail -n 1 "$work/appstream.txt")"

echo "== dpkg -i"
installed=1
"${sudo_cmd[@]}" dpkg -i "${debs[@]}" >"$work/dpkg-install.log" 2>&1 || { cat "$work/dpkg-install.log"; fail "dpkg -i failed"; }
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
  name=${self_name[$program]:-$program}
  help=$("$path" --help) || fail "$program --help: status $?"
  [[ "$help" == "usage: $name "* ]] || fail "$program --help does not start with its usage: $help"
  program_version=$("$path" --version) || fail "$program --version: status $?"
  [ "$program_version" = "$name $upstream_version" ] || fail "$program --version says \"$program_version\""
  status=0
  "$path" --no-such-option >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 2 ] || fail "$program --no-such-option: status $status, not 2"
  [ ! -s "$work/out" ] && [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "usage: $name" "$work/err" ||
    fail "$program --no-such-option: not one line of usage on standard error: $(cat "$work/err" "$work/out")"
  # Every option --help names is in the manual page, which has the sections a user looks for.
  manual=$(zcat "/usr/share/man/man1/$program.1.gz" | sed 's/\\-/-/g')
  options=$(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u)
  for option in $options; do
    grep -q -- "$option" <<<"$manual" || fail "the manual page of $program lacks $option"
  done
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT "EXIT STATUS" FILES EXAMPLES "SEE ALSO"; do
    grep -qx "\.SH \"*$section\"*" <<<"$manual" || fail "the manual page of $program has no $section"
  done
  # The completion bash-completion loads for the command offers every option --help names.
  completed=$(bash -c 'source /usr/share/bash-completion/bash_completion
    __load_completion "$1" || exit 1
    COMP_WORDS=("$1" --); COMP_CWORD=1; COMP_LINE="$1 --"; COMP_POINT=${#COMP_LINE}
    "$(complete -p "$1" | sed -n "s/.*-F \([^ ]*\) .*/\1/p")" "$1" -- "$1"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$program" | sort -u) || fail "no bash completion for $program"
  [ "$completed" = "$options" ] || fail "the completion of $program offers $(echo $completed), not $(echo $options)"
  echo "  $program_version: --help, --version, a bad argument (status 2, one line), the manual page, the completion"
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

echo "== the installed Ferrovane updates the installed ferrovane-receiver-sim (small files, unpaced)"
new_version=7.7.7.07.07
build/installer/payload/make-update-files --data-bytes 4800 "$root/dlgsp2.bin" "$root/Kelvo300_GPS_Firmware_R10.s" \
  "$new_version"
echo "  $(wc -l <"$root/Kelvo300_GPS_Firmware_R10.s") records, firmware version $new_version"
start_receiver_sim "$work/sim.out" /usr/bin/ferrovane-receiver-sim --no-pacing --flash "$work/flash.bin" \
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
dpkg-query -L "${packages[@]}" | sort -u >"$work/installed-paths"
"${sudo_cmd[@]}" dpkg -r "${packages[@]}" >"$work/dpkg-remove.log" 2>&1 || { cat "$work/dpkg-remove.log"; fail "dpkg -r failed"; }
"${sudo_cmd[@]}" dpkg --purge "${packages[@]}" >>"$work/dpkg-remove.log" 2>&1 || { cat "$work/dpkg-remove.log"; fail "dpkg --purge failed"; }
installed=0
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -qv "not-installed"; then
    fail "dpkg still knows $package: $(dpkg-query -W -f='${Status}' "$package")"
  fi
done
left=0
while IFS= read -r path; do
  # Folders that other packages share (/usr/bin) stay; a file, a link or our own folder must not.
  if [ -e "$path" ] && { [ ! -d "$path" ] || [[ "$path" == /usr/share/doc/ferrovane* ]]; }; then
    echo "  left behind: $path" >&2
    left=1
  fi
done <"$work/installed-paths"
((left == 0)) || fail "the packages left files behind"
echo "  removed and purged: none of their $(grep -c . "$work/installed-paths") paths left but shared folders"
[ "$(git status --porcelain)" = "$tree_status_before" ] || { git status --short; fail "the package build changed this tree"; }
echo "  this tree: as it was (git status)"
echo "== package test passed in $SECONDS s"
