#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what the build needs on a Debian machine (only what is missing), then configures and
# builds into BUILD_DIR (default: build). Extra arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-packages.sh build-essential cmake g++ libgtest-dev googletest libwxgtk3.2-dev zlib1g-dev \
  xvfb xauth x11-utils x11-xkb-utils imagemagick fonts-dejavu-core xdotool

build_dir=${BUILD_DIR:-build}
echo "== building in $build_dir"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
