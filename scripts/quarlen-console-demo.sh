#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Drives Quarlen's console front end and then the Ferrovane it starts, through one pipe, as a
# user would: presses OK, waits until Quarlen has ended (Ferrovane reads the same input), then
# answers Ferrovane's warning, waits for the version on control 1022 and "Ready", and gives OK.
# Usage: quarlen-console-demo.sh QUARLEN DEVICE_ROOT   (DEVICE_COM2 names the receiver's port)
set -euo pipefail
source "$(dirname "$0")/lib/console-pipe.sh"
program=$1
export DEVICE_ROOT=$2
mkdir -p "$DEVICE_ROOT"

# Ferrovane, started by Quarlen, inherits the same two pipes and speaks on after Quarlen's end.
start_console env QUARLEN_FRONTEND=console FERROVANE_FRONTEND=console "$program"
quarlen_pid=$console_pid

stage=quarlen seen_ready=0 seen_version=0
while IFS= read -r -t 60 line <&4; do
  echo "  < $line"
  case "$stage:$line" in
    'quarlen:WINDOW 102 1') echo "  > press OK"; echo "press OK" >&3 ;;
    quarlen:END*)
      # Until Quarlen is gone it may still take a line meant for Ferrovane.
      status=0; wait "$quarlen_pid" || status=$?
      echo "Quarlen ended with exit status $status; $DEVICE_ROOT holds:"
      ls -l "$DEVICE_ROOT" | sed 's/^/    /'
      stage=ferrovane ;;
    ferrovane:BOX*) echo "  > ok"; echo ok >&3 ;;
    'ferrovane:TEXT 1010 "Ready"') seen_ready=1 ;;
    'ferrovane:TEXT 1022 ""') ;;
    'ferrovane:TEXT 1022 '*) seen_version=1 ;;
    ferrovane:END*) stage=ended ;;
  esac
  if [ "$stage" = ferrovane ] && ((seen_ready && seen_version)); then
    echo "  > command ok"; echo "command ok" >&3; seen_ready=0 seen_version=0
  fi
done
exec 3>&- 4<&-
# Ferrovane is not our child: the end of its output (after its END line) is its end.
if [ "$stage" = ended ]; then echo "Ferrovane ended"; else echo "Ferrovane did not end (stage $stage)" >&2; exit 1; fi
