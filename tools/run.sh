#!/usr/bin/env bash
# Sets up, builds and analyses the given files and folders, printing the results as JSON on
# stdout. Without a path it analyses the demo album, written into build/demo-album on first use.
#   tools/run.sh [PATH...]
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"

# Set-up and build talk on stderr, so that stdout carries the results alone.
"$repo/tools/install-dependencies.sh" >&2
"$repo/tools/build.sh" build >&2

if [ $# -eq 0 ]; then
  "$repo/build/stage/tools/make-demo-album" "$repo/build/demo-album"
  set -- "$repo/build/demo-album"
fi

# The window cannot show results yet; once it can, it takes over here when a display is present.
exec "$repo/build/stage/bin/ampliscan-cli" --format json "$@"
