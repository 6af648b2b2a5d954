# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the scripts that drive a program's console front end through one pipe.
#
# start_console COMMAND...  starts COMMAND in the background, its standard input and output on
#                           two fifos; opens descriptor 3 (its input) and 4 (its output) and sets
#                           console_pid.
#
# Plain fifos and $!, not a coproc: bash unsets a coproc's NAME_PID and NAME[] as soon as it has
# reaped the process, so a program that ends quickly leaves a script under `set -u` without them.
start_console() {
  local dir
  dir=$(mktemp -d)
  mkfifo "$dir/in" "$dir/out"
  "$@" <"$dir/in" >"$dir/out" &
  console_pid=$!
  # Same order as the child's redirections (input, then output): neither open waits forever.
  exec 3>"$dir/in" 4<"$dir/out"
  # Both ends are open on both sides: the names are no longer needed.
  rm -rf "$dir"
}
