# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the scripts that run an update against the simulated receiver.
#
# start_receiver_sim OUT PROGRAM [OPTION]...  starts PROGRAM (a receiver-sim) in the background
#                     with its output in OUT, waits up to 10 s for its "PTY path" line and sets
#                     sim_pid and sim_port. Without a port it prints OUT and returns 1: a script
#                     that went on would talk to /dev/ttyS1 and fail far from the cause.
start_receiver_sim() {
  local out=$1
  shift
  "$@" >"$out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do grep -q '^PTY ' "$out" 2>/dev/null && break; sleep 0.1; done
  sim_port=$(sed -n 's/^PTY //p' "$out" | head -n1)
  [ -n "$sim_port" ] && return 0
  echo "receiver-sim gave no port within 10 s:" >&2
  cat "$out" >&2
  return 1
}
