#!/usr/bin/env bash
# Sets up, builds and starts Ampliscan ZuDE from the staged tree (build/stage).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-dependencies.sh
tools/build.sh build

program=build/stage/bin/ampliscan
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting on a virtual one for 10 s." >&2
  exec xvfb-run -a timeout -s INT 10 "$program" "$@"
fi
exec "$program" "$@"
