#!/usr/bin/env bash
# Configures and builds into a build folder (default: build). Extra arguments go to CMake's
# configure step, e.g. tools/build.sh build-asan -DAMPLISCAN_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${1:-build}"
shift || true

# Reuse compiled objects across clones and build folders.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true

cmake -S . -B "$build_dir" "$@"
cmake --build "$build_dir" -j "$(nproc)"
