#!/usr/bin/env bash
# Sets up, builds and analyses one file or folder: in the window when a display is available,
# else with the command-line program printing the reports. Without a path it analyses the demo
# album, written into build/demo-album on first use.
#   tools/run.sh [PATH...]     several paths always go to the command-line program
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"

# Set-up and build talk on stderr, so that stdout carries the reports alone.
"$repo/tools/install-dependencies.sh" >&2
"$repo/tools/build.sh" build >&2

if [ $# -eq 0 ]; then
  "$repo/build/stage/tools/make-demo-album" "$repo/build/demo-album" >&2
  set -- "$repo/build/demo-album"
fi

if [ -n "${DISPLAY:-}" ] && [ $# -eq 1 ]; then
  exec "$repo/build/stage/bin/ampliscan" "$(realpath -- "$1")"
fi
exec "$repo/build/stage/bin/ampliscan-cli" "$@"
