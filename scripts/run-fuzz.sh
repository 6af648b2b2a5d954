#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The libFuzzer harnesses of tests/fuzz under AddressSanitizer + UndefinedBehaviorSanitizer.
#
#   ./scripts/run-fuzz.sh             installs clang if missing, builds the harnesses (only them and
#                                     what they link) in build-fuzz, runs `ctest -L fuzz`: each
#                                     harness a few seconds over its seed corpus
#   ./scripts/run-fuzz.sh SECONDS     the same build, then each harness SECONDS long, one after the
#                                     other on one core; the corpus grows in build-fuzz/fuzz-corpus/
#   ./scripts/run-fuzz.sh SECONDS NAME...   only those harnesses (version_reader ack_reader
#                                     record_reader sim_loader)
#
# A failure leaves its input in build-fuzz/fuzz-artifacts/NAME/ (crash-..., timeout-...); replay it
# with build-fuzz/tests/fuzz/fuzz_NAME FILE.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-packages.sh cmake clang libclang-rt-14-dev zlib1g-dev

build_dir=${BUILD_DIR:-build-fuzz}
echo "== building the fuzz harnesses in $build_dir"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DFUZZ=ON -DWITH_WINDOW=OFF -DWITH_BENCHMARKS=OFF >/dev/null
cmake --build "$build_dir" --target fuzzers -j"$(nproc)"

if (($# == 0)); then
  echo "== fuzz harnesses, briefly"
  ctest --test-dir "$build_dir" -L fuzz --output-on-failure
  exit 0
fi

seconds=$1
shift
names=("$@")
((${#names[@]})) || names=(version_reader ack_reader record_reader sim_loader)
declare -A max_len=([version_reader]=4096 [ack_reader]=4096 [record_reader]=4096 [sim_loader]=4096)
for name in "${names[@]}"; do
  [ -n "${max_len[$name]:-}" ] || { echo "unknown harness: $name" >&2; exit 2; }
  corpus=$build_dir/fuzz-corpus/$name
  artifacts=$build_dir/fuzz-artifacts/$name
  mkdir -p "$corpus" "$artifacts"
  echo "== $name for $seconds s (corpus $corpus)"
  "$build_dir/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len="${max_len[$name]}" \
    -print_final_stats=1 -dict="tests/fuzz/$name.dict" -artifact_prefix="$artifacts/" \
    "$corpus" "tests/fuzz/$name/corpus"
done
