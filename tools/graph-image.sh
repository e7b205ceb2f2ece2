#!/usr/bin/env bash
# The README's loudness graph: ampliscan-cli --graph on the demo album's dynamic piano track.
#   tools/graph-image.sh [OUTPUT.png]   default docs/loudness-graph.png
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
output="$(realpath -m -- "${1:-$repo/docs/loudness-graph.png}")"

"$repo/tools/install-dependencies.sh"
"$repo/tools/build.sh" build >/dev/null
"$repo/build/stage/tools/make-demo-album" "$repo/build/demo-album" >/dev/null

work="$(mktemp -d /tmp/ampliscan-graph.XXXXXX)"
trap 'rm -rf "$work"' EXIT
# Factory settings and a fresh home: nothing of this machine shows.
HOME="$work" "$repo/build/stage/bin/ampliscan-cli" --quiet --factory --graph "$work/graphs" \
  "$repo/build/demo-album/02 Dynamic Piano.aiff" >/dev/null
mkdir -p "$(dirname "$output")"
cp "$work/graphs/02 Dynamic Piano.aiff_loudness.png" "$output"
echo "Wrote $output"
