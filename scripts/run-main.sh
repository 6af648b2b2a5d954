#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The main job, the whole story a user of the device lived: the simulated receiver (paced at the
# wire's real speed), Quarlen on the console installing into a fresh device root, a check of the
# installed files, the Ferrovane it starts updating the receiver, then Ferrovane started again to show the new version, and a
# check that the receiver's flash and loader upload equal the installed files.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/receiver-sim.sh

BUILD_DIR=build ./scripts/setup.sh

work=$(mktemp -d)
export DEVICE_ROOT=$work/device-root
mkdir -p "$DEVICE_ROOT"
sim_pid=
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; wait 2>/dev/null || true; }
trap cleanup EXIT

start_receiver_sim "$work/sim.out" ./build/receiver-sim/receiver-sim --trace "$work/trace.txt" \
  --flash "$work/flash.bin" --loader "$work/loader-upload.bin"
export DEVICE_COM2=$sim_port
echo "== simulated receiver on $DEVICE_COM2, paced at the wire's speed (trace: $work/trace.txt)"
echo "== Quarlen installs into $DEVICE_ROOT and starts Ferrovane (console; line format in docs/console.md)"
./scripts/update-story.sh ./build/installer/Quarlen ./build/tools/ferrovane-checkfiles

echo
echo "== the receiver after the update"
sim_status=0
kill -TERM "$sim_pid"; wait "$sim_pid" || sim_status=$?
sim_pid=
[ "$sim_status" -eq 0 ] || { echo "receiver-sim ended with status $sim_status" >&2; exit 1; }
./build/receiver-sim/sim-flash-check "$DEVICE_ROOT/Kelvo300_GPS_Firmware_R10.s" "$work/flash.bin" \
  "$DEVICE_ROOT/dlgsp2.bin" "$work/loader-upload.bin"
