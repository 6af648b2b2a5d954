#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Every test: installs and builds from nothing, runs the whole suite (unit, pty, faults, console,
# window), then the unit and window tests and the real-time runs labelled "-san" (Ferrovane's
# whole update and the faults that end in seconds, against the simulator) again under
# AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer, then the fuzz
# harnesses briefly (their own clang build), then the Debian packages (scripts/test-package.sh:
# built from debian/ in a copy of the tree, linted, installed, an update run with the installed
# programs, removed), then prints the benchmark figures.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=build ./scripts/setup.sh
echo "== all tests"
ctest --test-dir build --output-on-failure -j2 --timeout 300

for san in "address,undefined" "thread"; do
  dir=build-${san//,/-}
  echo "== unit, window and -san tests under -fsanitize=$san"
  BUILD_DIR=$dir BUILD_TYPE=Debug ./scripts/setup.sh -DSANITIZE="$san" -DWITH_BENCHMARKS=OFF
  # setarch -R: ThreadSanitizer needs an address layout without randomisation on newer kernels.
  setarch "$(uname -m)" -R ctest --test-dir "$dir" --output-on-failure -j2 -L 'unit|window|-san' --timeout 300
done

echo "== fuzz harnesses, a few seconds each (clang, build-fuzz)"
./scripts/run-fuzz.sh

echo "== the Debian packages: built, linted, installed, an update with the installed programs, removed"
./scripts/test-package.sh

echo "== benchmarks (figures, not pass/fail)"
./build/bench/link_bench
./build/bench/update_cpu_bench || echo "update_cpu_bench did not complete (figures only, not a test)"
./build/bench/transfer_bench || echo "transfer_bench did not complete (figures only, not a test)"
