#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Drives Quarlen and the Ferrovane it starts through one pipe, as a user would: OK in Quarlen;
# then in Ferrovane the warning, the current version, Update, the status and progress until
# "Finished!", and OK. Then starts Ferrovane from the root folder once more, which reads and
# shows the receiver's new version. Exit 0 when the story ran to its end with no unexpected box and the
# receiver then reports the version marker that the file check found in the installed firmware.
# Between the install and the update, ferrovane-checkfiles (when given) checks the installed files.
# Usage: update-story.sh QUARLEN [CHECKFILES]   (DEVICE_ROOT and DEVICE_COM2 set)
set -euo pipefail
source "$(dirname "$0")/lib/console-pipe.sh"
quarlen=$1
checkfiles=${2:-}
timeout=600  # seconds without a line: the paced update's quietest stretch is about 20 s

# Ferrovane, started by Quarlen, inherits the same two pipes and speaks on after Quarlen's end.
start_console env QUARLEN_FRONTEND=console FERROVANE_FRONTEND=console "$quarlen"
quarlen_pid=$console_pid

say() { echo "  > $1"; echo "$1" >&3; }
stage=quarlen unexpected=0 expected=
while IFS= read -r -t "$timeout" line <&4; do
  echo "  < $line"
  case "$stage:$line" in
    'quarlen:WINDOW 102 1') say "press OK" ;;
    quarlen:END*)
      # Until Quarlen is gone it may still take a line meant for Ferrovane.
      status=0; wait "$quarlen_pid" || status=$?
      echo "== Quarlen ended (exit status $status); the device root holds:"
      ls -l "$DEVICE_ROOT" | sed 's/^/    /'
      if [ -n "$checkfiles" ]; then
        echo "== the installed files, checked before anything is flashed"
        report=$("$checkfiles") || { echo "$report" | sed 's/^/    /'; echo "the files are not sound: no update" >&2; exit 1; }
        echo "$report" | sed 's/^/    /'
        # The version the firmware carries is the one the receiver must report afterwards.
        # The figures in brackets; a note on stand-ins may follow them.
        expected=$(echo "$report" | sed -n 's/^result: sound (.*version marker "\([^"]*\)").*$/\1/p')
      fi
      echo "== Ferrovane, started by Quarlen from the root folder"
      stage=warning ;;
    warning:BOX*) say ok; stage=version ;;
    'version:TEXT 1022 ""') ;;
    'version:TEXT 1022 '*) echo "== the receiver's current version: ${line#TEXT 1022 }"; say "press Update"; stage=update ;;
    'update:TEXT 1010 "Finished!"') say "command ok"; stage=closing ;;
    *:BOX*) echo "== unexpected box: $line" >&2; unexpected=1; say ok ;;
    closing:END*) stage=ended ;;
  esac
done
exec 3>&- 4<&-
[ "$stage" = ended ] || { echo "Ferrovane did not run to its end (stage $stage)" >&2; exit 1; }

echo "== Ferrovane started again: the receiver's version after the update"
start_console env FERROVANE_FRONTEND=console "$DEVICE_ROOT/Ferrovane.exe"
again_pid=$console_pid
version=
while IFS= read -r -t 60 line <&4; do
  echo "  < $line"
  case "$line" in
    'BOX "Warning" '*) say ok ;;
    BOX*) echo "== unexpected box: $line" >&2; unexpected=1; say ok ;;
    'TEXT 1022 ""') ;;
    'TEXT 1022 '*) version=${line#TEXT 1022 }; say "command ok" ;;
    END*) break ;;
  esac
done
exec 3>&- 4<&-
wait "$again_pid" || true
echo "== version after the update: $version"
if [ -n "$expected" ]; then
  if [ "$version" = "\"$expected\"" ]; then
    echo "== it is the version the installed firmware carries"
  else
    echo "== the receiver reports $version, the installed firmware carries \"$expected\"" >&2
    exit 1
  fi
fi
((unexpected == 0))
